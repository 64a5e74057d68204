// The reminder file's Windows file access: opening it with the right sharing, reading it in pieces
// into the lines, finding the file a link leads to, and the file system the core's rewrite drives
// (WinFiles). Paths are UTF-8, opened by their wide names.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/Owned.h"
#include "core/ReminderFile.h"
#include "core/Rewrite.h"

// Waits when another program holds events.txt, shared by all steps of one save: a save runs on the
// host's UI thread, so the total stays at 40 ms.
constexpr int BusyWaits = 4;
constexpr DWORD BusyWaitMs = 10;

// The error says another program holds the file.
bool IsBusy(DWORD error);
// Sleeps once and takes one wait when the error says the file is held and waits are left.
bool WaitIfBusy(DWORD error, int* waitsLeft);

// Opens an existing file for reading while others go on reading, writing, even replacing it: the
// once-a-second read must never stand in another program's way. Keeps the error.
HANDLE OpenSharingAll(const std::string& path, DWORD* error);

// Opens an existing file for reading; others may read it (and rename it away) but not write it, for
// as long as the handle is open. Keeps the last error. Returns INVALID_HANDLE_VALUE when it cannot.
HANDLE OpenDenyingWriters(const std::string& path, int* waitsLeft, DWORD* error);

// The file is really not there: no such file or folder, or a folder stands in its place. Other
// failures to open it (held, locked, being replaced, not allowed) pass.
bool IsGone(const std::string& path, DWORD error);

// Whether a rename may replace the file now: no other program holds it open without letting it be
// deleted. Waits while it is held; the error says why not.
bool CanReplace(const std::string& path, int* waitsLeft, DWORD* error);

// Its size, last write and identity (its index on its volume).
bool StampOf(HANDLE file, FileStamp* stamp);
// A file's size and last write, looked at without opening it (a cheap look at whether it changed);
// false when it is not there or is a folder. The identity is left as it was.
bool LookAtFile(const std::string& path, FileStamp* stamp);
// The same size and last write.
bool SameStamp(const FileStamp& a, const FileStamp& b);

enum class ReadResult { Whole, CutShort, TooLarge };

// Reads the whole open file into the lines, comparing with what they hold; a file that grew while
// it was read is read to its end. The scan (may be null) sees every line when the bytes changed.
// A file that cannot be read to its end, or is too large to hold, leaves the lines as they were.
ReadResult ReadInto(HANDLE file, ReminderLines* lines, std::vector<char>* chunk, FlagScan* scan,
                    bool* changed);

// The path of the file that the open handle reaches: a symbolic link's final target, or the path
// it was opened with when the system cannot tell.
std::string FinalPathOf(HANDLE file, const std::string& opened);

// The rewrite's file system on Windows. The fresh read holds the file with write sharing denied
// until Release, so no other program writes in between. All steps of one rewrite share the short
// waits for a file another program holds.
class WinFiles final : public RewriteFiles {
 public:
  // `chunk` is a read buffer its owner keeps between rewrites, or null for one of its own.
  explicit WinFiles(std::vector<char>* chunk = nullptr)
      : chunk_(chunk != nullptr ? chunk : &own_) {}
  Gap GapPolicy() const override { return Gap::WritersKeptOut; }
  char Separator() const override { return '\\'; }
  SaveResult Hold(const std::string& path, bool* exists, std::string* target) override;
  SaveResult ReadHeld(ReminderLines* lines, bool* changed, FileStamp* stamp) override;
  void Release() override { held_.reset(); }
  SaveResult CreateTemp(const std::string& target, std::string* temp) override;
  bool WriteTemp(const char* data, size_t size, size_t* written) override;
  bool FlushTemp(uint64_t size) override;
  bool CloseTemp() override;
  SaveResult CanReplace(const std::string& target) override;
  SaveResult Replace(const std::string& temp, const std::string& target, bool exists) override;
  bool StampOf(const std::string& path, FileStamp* stamp) override;
  bool ReadAll(const std::string& path, std::string* bytes) override;
  bool MakeFolder(const std::string& path) override;
  bool Link(const std::string& existing, const std::string& name) override;
  std::vector<FolderEntry> List(const std::string& folder) override;
  bool WriteSmall(const std::string& path, const std::string& bytes, bool append) override;
  void Remove(const std::string& path) override;
  bool Now(LocalTime* now) override;

 private:
  std::optional<FileHandle> held_;
  std::optional<FileHandle> temp_;
  int waitsLeft_ = BusyWaits;
  std::vector<char> own_;
  std::vector<char>* chunk_;
};
