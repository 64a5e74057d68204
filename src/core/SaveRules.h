// The rules every rewrite of events.txt follows (core/Rewrite carries them out): which files are
// never rewritten, what a failure is called in words, and how earlier versions are named and
// pruned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ReminderFile.h"

// What a save did. Anything but Saved left events.txt byte for byte as it was.
enum class SaveResult {
  Saved,
  ReadOnly,           // the file is marked read-only
  InUse,              // another program held the file past the short waits
  NotAFile,           // a folder or device stands in its place
  PathTooLong,        // the temporary file's path would pass the system's limit
  CannotRoundTrip,    // UTF-16, or line ends of a CR alone: a rewrite would damage it
  TooLarge,           // the file does not fit into memory
  Unreadable,         // the file exists but could not be read whole
  WriteFailed,        // the new file could not be written or put in place
  NotAllowed,         // the system does not let the file be replaced (permissions, immutable)
  FolderInTheWay,     // a folder stands where the new file is written first
  ChangedMeanwhile,   // the line the change was made for is no longer the file's
  WouldBeUtf8,        // the typed text would make other programs read the code page file as UTF-8
  FolderNotWritable,  // the folder does not let a new file be made in it
  NotInCodePage,      // the typed text has letters the code page file cannot hold
  ReplacedMeanwhile,  // another program put a file in its place since it was read
};

// Why a save failed, in words for the person, or the empty text for a save that did not fail.
std::string SaveFailureReason(SaveResult result);

// A file whose lines, written back, would not be what it holds: UTF-16 (read as bytes), or CRs
// without an LF (dropped when read). Such a file is never rewritten: CannotRoundTrip, else Saved.
SaveResult RewriteRefusal(const ReminderLines& lines);

// --- Earlier versions: before each save the file as it was is kept in the folder "history" beside
// it, named by the time of the save.

// The folder beside the file.
constexpr const char* HistoryFolderName = "history";
// A name of the versions' form, "events-*.txt": only such files are ever pruned.
bool IsVersionName(std::string_view name);
// "events-YYYYMMDD-HHMMSS.txt", or with "-01" … "-99" before ".txt" for the second and later
// versions made within one second (`within` 0 for the first).
std::string VersionName(int year, int month, int day, int hour, int minute, int second, int within);
// The number of a version name with this stamp ("events-YYYYMMDD-HHMMSS"): 0 for the plain name,
// 1 … 99 for "-01" … "-99", -1 for any other name.
int VersionNumberWithin(std::string_view name, std::string_view stamp);

// One version found in the history folder.
struct KeptVersion {
  std::string Name;
  uint64_t Size;
};

// The order the versions were made in, oldest first, one name a line, kept beside them: their
// names follow the clock, which may be set back.
constexpr const char* VersionOrderName = "order.txt";
// The names the order file lists, in its order (a line's CR and empty lines left out).
std::vector<std::string_view> OrderedNames(std::string_view order);

// What is kept: the 30 newest versions, and of those no more than 200 MiB in all (a large file
// would otherwise keep gigabytes), but always the 3 newest, so that the last saves can be undone
// whatever the file's size.
constexpr size_t KeptVersions = 30;
constexpr size_t AlwaysKeptVersions = 3;
constexpr uint64_t KeptVersionBytes = 200ull << 20;

struct PrunePlan {
  std::vector<std::string> Remove;  // oldest first
  std::string Order;                // the order file afterwards: the kept versions, oldest first
};

// Which versions go, given those in the folder, the order file's bytes and the version just made.
// The order file tells the order they were made in; versions it does not name (made before it
// existed, or by hand) count as older than all it names, and go by name among themselves. The
// version just made is the newest, whatever its name.
PrunePlan PlanPrune(std::vector<KeptVersion> versions, std::string_view order,
                    std::string_view newest);
