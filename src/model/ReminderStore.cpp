// The store: the lines as last read, the flags, and the rewrite. events.txt is the only copy of
// the user's reminders, so a rewrite must never lose a line that is in the file:
// - It reads the file afresh right before changing it, and holds it open with write sharing denied
//   until the new content is on disk: another program's write in that time fails with a sharing
//   error instead of being overwritten. Only closing it and the rename remain, a few microseconds.
// - The new content goes to a temporary file beside the file that holds the data (a symbolic link's
//   target, so that the link stays a link), is checked and flushed, and then replaces it with one
//   rename. ReplaceFileA is not used: under Wine it deletes the old file before moving the new one
//   in.
// - A failure at any step leaves the file as it was, removes the temporary file, and is said to the
//   caller; a file that a rewrite would damage (UTF-16, CR-only line ends) is never rewritten.
// - A read-only file is refused here, since Wine's rename would replace it where Windows refuses.
// - Before it is replaced, the file is kept under history\ beside it; a version that cannot be
//   made never stops the save.
#include "model/ReminderStore.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <utility>

#include "base/Owned.h"
#include "model/FileAccess.h"
#include "model/History.h"

namespace {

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

SaveResult ReminderStore::Set(std::string_view key, std::string_view text) {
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
      if (RewriteRefusal(lines_) != SaveResult::Saved) return RewriteRefusal(lines_);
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
