// The reminder file's Windows file access: opening it with the right sharing, reading it in pieces
// into the lines, writing a new file whole, and finding the file a link leads to. Paths are UTF-8,
// opened by their wide names.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/ReminderFile.h"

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

// What tells one state of a file from another without reading it: its size and its last write.
struct FileStamp {
  unsigned long long Size = 0;
  FILETIME Written = {};
};
bool StampOf(HANDLE file, FileStamp* stamp);
bool SameStamp(const FileStamp& a, const FileStamp& b);

enum class ReadResult { Whole, CutShort, TooLarge };

// Reads the whole open file into the lines, comparing with what they hold; a file that grew while
// it was read is read to its end. The scan (may be null) sees every line when the bytes changed.
// A file that cannot be read to its end, or is too large to hold, leaves the lines as they were.
ReadResult ReadInto(HANDLE file, ReminderLines* lines, std::vector<char>* chunk, FlagScan* scan,
                    bool* changed);

// Writes all the bytes, in pieces that keep every 32-bit count exact, and checks the file's size.
bool WriteWhole(HANDLE file, const std::string& bytes);

// The path of the file that the open handle reaches: a symbolic link's final target, or the path
// it was opened with when the system cannot tell.
std::string FinalPathOf(HANDLE file, const std::string& opened);

// Everything up to and including the path's last separator.
std::string FolderOf(const std::string& path);
