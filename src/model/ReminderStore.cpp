// The reminder store's file layer. events.txt is the only copy of the user's reminders, so a
// rewrite must never lose a line that is in the file:
// - Set reads the file afresh right before changing it, and holds it open with write sharing denied
//   until the new content is on disk: another program's write in that time fails with a sharing
//   error instead of being overwritten. Only closing it and the rename remain, a few microseconds.
// - The new content goes to a temporary file beside the file that holds the data (a symbolic link's
//   target, so that the link stays a link), is checked and flushed, and then replaces it with one
//   rename. ReplaceFileA is not used: under Wine it deletes the old file before moving the new one
//   in.
// - A failure at any step leaves the file as it was, removes the temporary file, and is said to the
//   caller; a file that a rewrite would damage (UTF-16, CR-only line ends) is never rewritten.
// - A read-only file is refused here, since Wine's rename would replace it where Windows refuses.
// - Before it is replaced, the file is kept under history\ beside it (a hard link: no copy of the
//   bytes), the 30 newest versions; a version that cannot be made never stops the save.
#include "model/ReminderStore.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Large pieces: one read call each, and an unchanged file compared in few steps.
constexpr size_t ReadChunkSize = 1 << 20;
// WriteFile counts in 32 bits; pieces of this size keep every count exact.
constexpr size_t WritePieceSize = 1 << 20;
// Waits when another program holds events.txt, shared by all steps of one Set: it runs on the
// host's UI thread, so the total stays at 40 ms.
constexpr int BusyWaits = 4;
constexpr DWORD BusyWaitMs = 10;

// Closes the handle when it goes out of scope, unless it was closed or handed on before.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    if (!Valid()) return true;
    bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

bool IsBusy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool WaitIfBusy(DWORD error, int* waitsLeft) {
  if (!IsBusy(error) || *waitsLeft <= 0) return false;
  --*waitsLeft;
  Sleep(BusyWaitMs);
  return true;
}

// Opens the file for reading, others may read it too but not write it. Keeps the last error.
HANDLE OpenDenyingWriters(const std::string& path, int* waitsLeft, DWORD* error) {
  for (;;) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    *error = GetLastError();
    if (!WaitIfBusy(*error, waitsLeft)) return INVALID_HANDLE_VALUE;
  }
}

enum class ReadResult { Whole, CutShort, TooLarge };

// Reads the whole open file into the lines, comparing with what they hold; a file that grew while
// it was read is read to its end. The scan (may be null) sees every line when the bytes changed.
ReadResult ReadInto(HANDLE file, ReminderLines* lines, std::vector<char>* chunk, FlagScan* scan,
                    bool* changed) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return ReadResult::CutShort;
  try {
    if (static_cast<unsigned long long>(size.QuadPart) >= lines->Bytes().max_size() / 2) {
      return ReadResult::TooLarge;
    }
    // Both allocations come before anything changes: a file too large to hold leaves the lines as
    // they were.
    if (chunk->empty()) chunk->resize(ReadChunkSize);
    lines->Reserve(static_cast<size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    return ReadResult::TooLarge;
  }
  ReadResult result = ReadResult::Whole;
  lines->BeginRead();
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk->data(), static_cast<DWORD>(chunk->size()), &got, nullptr)) {
      result = ReadResult::CutShort;  // the lines read before it stay
      break;
    }
    if (got == 0) break;
    lines->Feed(chunk->data(), got);
  }
  *changed = lines->EndRead(scan);
  return result;
}

bool WriteWhole(HANDLE file, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    DWORD piece = static_cast<DWORD>(std::min(bytes.size() - done, WritePieceSize));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written != piece) {
      return false;
    }
    done += piece;
  }
  LARGE_INTEGER size;
  return GetFileSizeEx(file, &size) &&
         static_cast<unsigned long long>(size.QuadPart) == bytes.size();
}

// The path of the file that the open handle reaches: a symbolic link's final target, or the path
// it was opened with when the system cannot tell. Looked up at run time: systems older than the
// function do not stop the plug-in from loading, and have no such links to follow.
std::string FinalPathOf(HANDLE file, const std::string& opened) {
  using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
  static const auto finalPath = reinterpret_cast<FinalPathFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
  if (finalPath == nullptr) return opened;
  char buffer[MAX_PATH * 2];
  DWORD length = finalPath(file, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= sizeof buffer) return opened;
  std::string path(buffer, length);
  if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + path.substr(8);
  if (path.compare(0, 4, "\\\\?\\") == 0) return path.substr(4);
  return path;
}

// Earlier versions of the file kept beside it, the newest this many.
constexpr size_t KeptVersions = 30;

std::string FolderOf(const std::string& path) {
  return path.substr(0, path.find_last_of("\\/") + 1);
}

// A version's name without ".txt", with a first version of its second written "-00", so that the
// names sort by age.
std::string VersionOrder(const std::string& name) {
  std::string base = name.substr(0, name.size() - 4);
  return base.size() == std::string("events-YYYYMMDD-HHMMSS").size() ? base + "-00" : base;
}

// Keeps the file as it is now under history\ beside it, as events-YYYYMMDD-HHMMSS.txt: a second
// name for the same bytes (no copy), which the rename then leaves behind. Returns the version's
// path, or the empty text when none could be made; that never stops the save.
std::string KeepVersion(const std::string& target) {
  const std::string folder = FolderOf(target) + "history";
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return "";
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "events-%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond);
  // Several saves in one second get -01, -02, … after the stamp, each after the highest there.
  int next = 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\" + stamp + "*.txt").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      int n = 0;
      std::sscanf(found.cFileName + std::strlen(stamp), "-%d", &n);
      next = std::max(next, n + 1);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  if (next > 99) return "";
  char suffix[8] = "";
  if (next > 0) std::snprintf(suffix, sizeof suffix, "-%02d", next);
  const std::string version = folder + "\\" + stamp + suffix + ".txt";
  return CreateHardLinkA(version.c_str(), target.c_str(), nullptr) ? version : std::string();
}

// Removes all but the newest versions.
void PruneVersions(const std::string& target) {
  const std::string folder = FolderOf(target) + "history\\";
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "events-*.txt").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  if (names.size() <= KeptVersions) return;
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return VersionOrder(a) < VersionOrder(b);
  });
  for (size_t i = 0; i + KeptVersions < names.size(); ++i) DeleteFileA((folder + names[i]).c_str());
}

SaveResult ResultOfError(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return SaveResult::InUse;
    case ERROR_FILENAME_EXCED_RANGE:
      return SaveResult::PathTooLong;
    default:
      return SaveResult::WriteFailed;
  }
}

}  // namespace

ReminderStore::ReminderStore(std::string path) : path_(std::move(path)) {}

void ReminderStore::ScanAgain() {
  StartFlagScan(&scan_, scanKey_.Grid, scanKey_.Month, scanKey_.Year);
  lines_.Rescan(&scan_);
  scanValid_ = true;
}

void ReminderStore::Load(const uint8_t grid[MonthGridSize], int month, int year) {
  const bool sameKey = scanValid_ && scanKey_.Month == month && scanKey_.Year == year &&
                       std::memcmp(scanKey_.Grid, grid, MonthGridSize) == 0;
  // The flags are found while the lines are split: this runs every second, and a second pass over a
  // long file costs much more than one.
  FlagScan next;
  StartFlagScan(&next, grid, month, year);
  bool changed = false;
  try {
    int noWaits = 0;  // a busy file is simply read again at the next tick
    DWORD error = 0;
    FileHandle file(OpenDenyingWriters(path_, &noWaits, &error));
    if (!file.Valid()) {
      changed = !lines_.empty();
      lines_.Assign(std::string_view(), &next);
    } else if (ReadInto(file.Get(), &lines_, &chunk_, &next, &changed) == ReadResult::TooLarge) {
      return;  // the reminders shown stay as they were
    }
  } catch (const std::bad_alloc&) {
    // Splitting ran out of memory part-way: no lines rather than some.
    lines_ = ReminderLines();
    scanValid_ = false;
    std::memset(flags_, 0, sizeof flags_);
    return;
  }
  std::memcpy(scanKey_.Grid, grid, MonthGridSize);
  scanKey_.Month = month;
  scanKey_.Year = year;
  if (changed) {
    scan_ = next;
    scanValid_ = true;
  } else if (!sameKey) {
    ScanAgain();
  }
  FinishFlagScan(scan_, grid, flags_);
}

std::string_view ReminderStore::Find(std::string_view key) const {
  // The refresh asks for today's reminder right after the load: the scan already knows the first
  // line of every day on the grid, so a long file is not searched a second time.
  std::string_view text;
  if (scanValid_ && ScannedText(scan_, lines_, key, &text)) return text;
  return lines_.TextOf(key);
}

SaveResult ReminderStore::Set(std::string_view text, std::string_view key) {
  return Rewrite([&](const ReminderLines& lines) { return lines.BytesWith(key, text); });
}

SaveResult ReminderStore::Rewrite(const std::function<std::string(const ReminderLines&)>& change) {
  // Windows would refuse to replace these; Wine would replace a read-only file. Refuse on both.
  const DWORD attributes = GetFileAttributesA(path_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return SaveResult::NotAFile;
    if (attributes & FILE_ATTRIBUTE_READONLY) return SaveResult::ReadOnly;
  }
  int waitsLeft = BusyWaits;
  DWORD error = 0;
  // Held from the fresh read until the new file is flushed: no other program writes in between.
  FileHandle events(OpenDenyingWriters(path_, &waitsLeft, &error));
  const bool exists = events.Valid();
  if (!exists && error != ERROR_FILE_NOT_FOUND) {
    if (error == ERROR_ACCESS_DENIED) return SaveResult::Unreadable;
    return ResultOfError(error);
  }
  if (exists && GetFileType(events.Get()) != FILE_TYPE_DISK) return SaveResult::NotAFile;

  std::string target = path_;
  std::string bytes;
  try {
    if (exists) {
      target = FinalPathOf(events.Get(), path_);
      const DWORD targetAttributes = GetFileAttributesA(target.c_str());
      if (targetAttributes != INVALID_FILE_ATTRIBUTES &&
          (targetAttributes & FILE_ATTRIBUTE_READONLY)) {
        return SaveResult::ReadOnly;
      }
      bool changed = false;
      switch (ReadInto(events.Get(), &lines_, &chunk_, nullptr, &changed)) {
        case ReadResult::Whole:
          break;
        case ReadResult::CutShort:
          scanValid_ = false;
          return SaveResult::Unreadable;
        case ReadResult::TooLarge:
          return SaveResult::TooLarge;
      }
      if (changed) scanValid_ = false;
      if (lines_.Utf16() || lines_.HasLoneCR()) return SaveResult::CannotRoundTrip;
    } else {
      if (!lines_.empty()) scanValid_ = false;
      lines_.Assign(std::string_view());
    }
    bytes = change(lines_);
  } catch (const std::bad_alloc&) {
    return SaveResult::TooLarge;
  }

  const std::string temp = target + ".tmp";
  if (temp.size() >= MAX_PATH) return SaveResult::PathTooLong;
  FileHandle file(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  // A temporary file that cannot be created may be another program's: it is not ours to remove.
  if (!file.Valid()) return ResultOfError(GetLastError());
  const bool written = WriteWhole(file.Get(), bytes) && FlushFileBuffers(file.Get());
  const bool closed = file.Close();
  // The file as it was read, kept before it is replaced; made while no one else can write to it.
  const std::string version = exists && written && closed ? KeepVersion(target) : std::string();
  // From here until the rename is the only time another program could write unseen.
  events.Close();
  SaveResult result = written && closed ? SaveResult::Saved : SaveResult::WriteFailed;
  if (result == SaveResult::Saved) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (exists ? MOVEFILE_REPLACE_EXISTING : 0);
    while (!MoveFileExA(temp.c_str(), target.c_str(), flags)) {
      // The file is not read-only (that was asked above), so a denied replace means another
      // program holds it open.
      DWORD moveError = GetLastError();
      if (moveError == ERROR_ACCESS_DENIED && exists) moveError = ERROR_SHARING_VIOLATION;
      if (!WaitIfBusy(moveError, &waitsLeft)) {
        result = IsBusy(moveError) ? SaveResult::InUse : SaveResult::WriteFailed;
        break;
      }
    }
  }
  if (result != SaveResult::Saved) {
    DeleteFileA(temp.c_str());
    // The file did not change. A version that cannot go (another program holds the file) is the
    // file as it stands, and goes with the pruning.
    if (!version.empty()) DeleteFileA(version.c_str());
    return result;
  }
  if (!version.empty()) PruneVersions(target);
  // The lines are now the file's; the flags follow at the next load.
  try {
    lines_.Assign(bytes);
    if (scanKey_.Month != 0) ScanAgain();  // a load has told which grid and month to scan for
  } catch (const std::bad_alloc&) {
    lines_ = ReminderLines();
    scanValid_ = false;
  }
  return SaveResult::Saved;
}

std::string SaveFailureReason(SaveResult result) {
  switch (result) {
    case SaveResult::Saved:
      return std::string();
    case SaveResult::ReadOnly:
      return "the file is read-only";
    case SaveResult::InUse:
      return "another program is using the file";
    case SaveResult::NotAFile:
      return "it is not a file the calendar can write";
    case SaveResult::PathTooLong:
      return "the path of the calendar's folder is too long";
    case SaveResult::CannotRoundTrip:
      return "the file is written in a form the calendar cannot write back unchanged (UTF-16, or "
             "lines ended by a CR alone); change it in a text editor";
    case SaveResult::TooLarge:
      return "the file is too large for the calendar to hold";
    case SaveResult::Unreadable:
      return "the file could not be read";
    case SaveResult::WriteFailed:
      return "the file could not be written (is the disk full?)";
  }
  return "the file could not be written";
}
