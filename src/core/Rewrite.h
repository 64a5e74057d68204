// The one way events.txt is rewritten, free of any system: read it afresh while others cannot write
// to it, refuse a file a rewrite would damage, make the change, write the new file beside the old
// one and flush it, keep the old one as a version, replace it, carry over what another program
// wrote in the moment before the replace, and prune the versions. The procedure drives the small
// file system below; Windows and POSIX each implement it, and tests use a fake one. Every failure
// is a SaveResult, worded by SaveFailureReason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ReminderFile.h"
#include "core/SaveRules.h"

// What tells one state of a file from another without reading it. `Identity` names the file itself
// (its inode, or volume and index), which a rename of another file over the path changes.
struct FileStamp {
  uint64_t Size = 0;
  uint64_t Written = 0;  // the last write, in the system's own unit
  uint64_t Identity = 0;
};

// One entry of a folder.
struct FolderEntry {
  std::string Name;
  uint64_t Size = 0;
  bool IsFile = false;  // a file of its own (not a folder, not a link)
};

// The local time a version is named by.
struct LocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// What a rewrite needs of a file system. One object serves one rewrite at a time: it holds at most
// one file open for the fresh read and one temporary file open for writing.
class RewriteFiles {
 public:
  // Whether the system can keep other programs from writing to the file between the fresh read and
  // Release. Where it can (Windows' sharing), only the moment between Release and the replace is
  // open to them, and what they write then is carried into the new file. Where it cannot (POSIX),
  // what they write into the file meanwhile is carried the same way, but a file that another
  // program put in its place (or made, where there was none) since the fresh read would be lost to
  // the replace: that refuses the rewrite (ReplacedMeanwhile).
  enum class Gap { WritersKeptOut, WritersPossible };
  virtual Gap GapPolicy() const = 0;

  // The separator this system writes between a folder and a name.
  virtual char Separator() const = 0;

  // Opens the file at `path` for the fresh read, keeping other writers out where the system can.
  // Saved with `exists` when it is open, Saved without it when there is no file (then the new file
  // is made at `target`); else why it cannot be rewritten (a folder or device, read-only, held,
  // not allowed). `target` is the file that holds the data: a link's target, so that the link
  // stays a link.
  virtual SaveResult Hold(const std::string& path, bool* exists, std::string* target) = 0;
  // Reads the held file whole into the lines (`changed` when their bytes differ from before); its
  // stamp is taken before the bytes, so a write during the read shows as a later stamp. Saved,
  // Unreadable or TooLarge; the lines stay as they were unless Saved.
  virtual SaveResult ReadHeld(ReminderLines* lines, bool* changed, FileStamp* stamp) = 0;
  // Lets the held file go (and so lets other writers in again). Harmless when none is held.
  virtual void Release() = 0;

  // Makes a new, empty temporary file in the folder of `target` and opens it for writing; `temp` is
  // its path. A temporary file that cannot be made may be another program's: it is not removed.
  virtual SaveResult CreateTemp(const std::string& target, std::string* temp) = 0;
  // Writes up to `size` bytes at the end of the temporary file; false for an error. `written` may
  // be less than `size`: the procedure writes the rest again.
  virtual bool WriteTemp(const char* data, size_t size, size_t* written) = 0;
  // Puts the temporary file's bytes on the disk; false when it could not, or when it does not hold
  // `size` bytes.
  virtual bool FlushTemp(uint64_t size) = 0;
  // Closes the temporary file; false when the system reports a failure (a late write error).
  virtual bool CloseTemp() = 0;

  // Whether the file can be replaced now (no other program holds it without letting it go); waits
  // a little while it is held. Saved, or why not.
  virtual SaveResult CanReplace(const std::string& target) = 0;
  // Renames `temp` over `target` (or to it, when no file was there) in one step, waiting a little
  // while it is held. Saved, or why not: the file at `target` is then as it was.
  virtual SaveResult Replace(const std::string& temp, const std::string& target, bool exists) = 0;

  // Plain file operations, for the versions and the writes that came late. None ever stops a save.
  virtual bool StampOf(const std::string& path, FileStamp* stamp) = 0;
  // The whole file, read while others may go on writing it.
  virtual bool ReadAll(const std::string& path, std::string* bytes) = 0;
  // A folder at the path, made when there is none.
  virtual bool MakeFolder(const std::string& path) = 0;
  // A second name for the file (a hard link); false when the name is taken or it cannot be made.
  virtual bool Link(const std::string& existing, const std::string& name) = 0;
  virtual std::vector<FolderEntry> List(const std::string& folder) = 0;
  // Writes the bytes as the whole file, or at its end (made when there is none).
  virtual bool WriteSmall(const std::string& path, const std::string& bytes, bool append) = 0;
  virtual void Remove(const std::string& path) = 0;
  virtual bool Now(LocalTime* now) = 0;

 protected:
  ~RewriteFiles() = default;
};

// What a change makes of the file's lines as read afresh: the new bytes, or why it does not apply
// (then nothing is written).
using RewriteChange = std::function<SaveResult(const ReminderLines& lines, std::string* bytes)>;

struct RewriteJob {
  std::string Path;
  RewriteChange Change;
  // The lines as last read, read afresh into and compared with; afterwards what the last fresh read
  // found (the file before the change). The caller's own, so that an unchanged file costs no split.
  ReminderLines* Lines = nullptr;
  // Told when a fresh read changed the lines, before the change sees them. May be empty.
  std::function<void()> LinesChanged;
  // Whether the file as it was is kept under history. The versions there are events.txt's; a
  // settings file rewritten the same way keeps none, so that none passes for a reminder file.
  bool KeepVersion = true;
};

// Rewrites the file. When it was replaced, `replaced` is set and `written` holds the bytes now in
// it: Saved, or ChangedMeanwhile when a late writer's file was put back because the change no
// longer applied to it. Otherwise the file is byte for byte as it was, no temporary file is left
// and no new version kept.
SaveResult RewriteFile(RewriteFiles& files, const RewriteJob& job, std::string* written,
                       bool* replaced);

// A small file of the calendar's own (orvendale.ini) rewritten the same way from its bytes as read,
// without a version under history (whose names are events.txt's).
SaveResult RewriteWholeFile(RewriteFiles& files, const std::string& path,
                            const std::function<std::string(const std::string&)>& change);

// Everything up to and including the path's last separator ('/' and, where the system writes
// '\\', that too).
std::string FolderOfPath(const std::string& path, char separator);
