// The store: the lines as last read, the flags, and the rewrite. events.txt is the only copy of
// the user's reminders, so a rewrite must never lose a line that is in the file:
// - It reads the file afresh right before changing it, and holds it open with write sharing denied
//   until the new content is on disk: another program's write in that time fails with a sharing
//   error instead of being overwritten.
// - The new content goes to a temporary file beside the file that holds the data (a symbolic link's
//   target, so that the link stays a link), is checked and flushed, and then replaces it with one
//   rename. ReplaceFileA is not used: under Wine it deletes the old file before moving the new one
//   in. Wine also refuses a rename over a file that any handle holds, so the file is let go just
//   before the rename; a program that writes in that moment writes into the old file, which stays
//   reachable as the history version. After the rename that version is looked at, and whatever was
//   written into it meanwhile is carried into the new file by doing the change again on top of it.
// - A failure at any step leaves the file as it was, removes the temporary file, and is said to the
//   caller; a file that a rewrite would damage (UTF-16, CR-only line ends) is never rewritten.
// - A read-only file is refused here, since Wine's rename would replace it where Windows refuses.
// - Before it is replaced, the file is kept under history\ beside it; a version that cannot be
//   made never stops the save.
#include "store/ReminderStore.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <utility>

#include "base/Owned.h"
#include "store/CodePage.h"
#include "store/FileAccess.h"
#include "store/History.h"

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

// Why a rename over the file failed. Wine refuses one over a file that any handle holds, Windows
// over one held without delete sharing, and both over one they may not change: opening it for
// writing tells these apart.
SaveResult WhyNotReplaced(const std::string& target, DWORD error) {
  if (error != ERROR_ACCESS_DENIED) return ResultOfError(error);
  FileHandle probe(CreateFileW(WideOfUtf8(target).c_str(), GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  if (probe.Valid()) return SaveResult::InUse;
  const DWORD why = GetLastError();
  return why == ERROR_ACCESS_DENIED ? SaveResult::NotAllowed : ResultOfError(why);
}

// The bytes of the file named `path` when it was written to since it had the stamp; false when it
// was not (or cannot be read, which leaves nothing to carry over).
bool WrittenSince(const std::string& path, const FileStamp& stamp, std::string* bytes) {
  DWORD error = 0;
  FileHandle file(OpenSharingAll(path, &error));
  FileStamp now;
  if (!file.Valid() || !StampOf(file.Get(), &now) || SameStamp(now, stamp)) return false;
  ReminderLines read;
  std::vector<char> chunk;
  bool changed = false;
  if (ReadInto(file.Get(), &read, &chunk, nullptr, &changed) != ReadResult::Whole) return false;
  *bytes = read.Bytes();
  return true;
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
    DWORD error = 0;
    FileHandle file(OpenSharingAll(path_, &error));
    // Held, locked or being replaced, read part-way or too large to hold: the reminders last read
    // stay, and the next tick reads again. Only a file that is really not there has none.
    if (!file.Valid()) {
      if (IsGone(path_, error)) {
        changed = !lines_.empty();
        lines_.Assign(std::string_view(), &next);
      }
    } else if (ReadInto(file.Get(), &lines_, &chunk_, &next, &changed) != ReadResult::Whole) {
      changed = false;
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

void ReminderStore::Rescan(const uint8_t grid[MonthGridSize], int month, int year) {
  const bool sameKey = scanValid_ && scanKey_.Month == month && scanKey_.Year == year &&
                       std::memcmp(scanKey_.Grid, grid, MonthGridSize) == 0;
  std::memcpy(scanKey_.Grid, grid, MonthGridSize);
  scanKey_.Month = month;
  scanKey_.Year = year;
  if (!sameKey) ScanAgain();
  FinishFlagScan(scan_, grid, flags_);
}

std::string_view ReminderStore::Find(std::string_view key) const {
  // The refresh asks for today's reminder right after the load: the scan already knows the first
  // line of every day on the grid, so a long file is not searched a second time.
  std::string_view text;
  if (scanValid_ && ScannedText(scan_, lines_, key, &text)) return text;
  return lines_.TextOf(key);
}

std::string ReminderStore::Shown(std::string_view text, bool* whole) const {
  return ShownText(text, lines_.Encoding(), whole);
}

std::vector<DayReminder> ReminderStore::RemindersOn(const CalendarDate& date) const {
  // The refresh asks for today's every second: the scan of the grid knows them at once.
  std::vector<DayReminder> reminders;
  if (scanValid_ && scan_.Month == date.Month && scan_.Year == date.Year &&
      ScannedRemindersOn(scan_, lines_, date.Day, &reminders)) {
    return reminders;
  }
  return ::RemindersOn(lines_, date.Day, date.Month, date.Year);
}

SaveResult ReminderStore::Move(std::string_view fromKey, const std::string& seen,
                               std::string_view toKey) {
  return Rewrite([&](const ReminderLines& lines, std::string* bytes) {
    if (lines.TextOf(fromKey) != seen || lines.Find(fromKey) == lines.size())
      return SaveResult::ChangedMeanwhile;
    *bytes = BytesMovingReminder(lines, fromKey, toKey, MiddleDot(lines.Encoding()));
    return SaveResult::Saved;
  });
}

SaveResult ReminderStore::Set(std::string_view key, std::string_view text,
                              const std::string* seen) {
  return Rewrite([&](const ReminderLines& lines, std::string* bytes) {
    // The store's own lines answer from the refresh's scan, without a search of a long file.
    if (seen != nullptr && (&lines == &lines_ ? Find(key) : lines.TextOf(key)) != *seen)
      return SaveResult::ChangedMeanwhile;
    // The file keeps its encoding: the text goes in as the file is written.
    const FileEncoding encoding = lines.Encoding();
    std::string stored;
    if (!StoredText(text, encoding, &stored)) {
      // A file of ASCII alone (or none yet) reads the same as UTF-8: made UTF-8, with the mark,
      // it keeps every letter typed and every other line's bytes, as an import does with such a
      // file. A file with code page letters keeps its code page, and the text is refused.
      if (FirstNonAscii(lines.Bytes()) < lines.Bytes().size()) return SaveResult::NotInCodePage;
      ReminderLines asUtf8;
      asUtf8.Assign(std::string(Utf8Mark) + lines.Bytes());
      *bytes = asUtf8.BytesWith(key, std::string(text));
      return SaveResult::Saved;
    }
    *bytes = lines.BytesWith(key, stored);
    // Code page letters that happen to form UTF-8 could make the whole file read as UTF-8.
    if (encoding == FileEncoding::CodePage && FirstNonAscii(stored) < stored.size() &&
        DetectEncoding(*bytes) != FileEncoding::CodePage) {
      return SaveResult::WouldBeUtf8;
    }
    return SaveResult::Saved;
  });
}

// What one replace left behind.
struct ReminderStore::Replaced {
  std::string Target;   // the file that holds the data (a link's target)
  std::string Written;  // the bytes now in it
  std::string Watch;    // a second name for the file it replaced, or ""
  bool WatchIsVersion;  // that name is a history version, kept; else it goes
  FileStamp ReadStamp;  // the replaced file as it was read, while no one else could write to it
};

SaveResult ReminderStore::Replace(const Change& change, bool keepVersion,
                                  const std::string* expected, Replaced* done) {
  // Windows would refuse to replace these; Wine would replace a read-only file. Refuse on both.
  const DWORD attributes = GetFileAttributesW(WideOfUtf8(path_).c_str());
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
      const DWORD targetAttributes = GetFileAttributesW(WideOfUtf8(target).c_str());
      if (targetAttributes != INVALID_FILE_ATTRIBUTES &&
          (targetAttributes & FILE_ATTRIBUTE_READONLY)) {
        return SaveResult::ReadOnly;
      }
      bool changed = false;
      switch (ReadInto(events.Get(), &lines_, &chunk_, nullptr, &changed)) {
        case ReadResult::Whole:
          break;
        case ReadResult::CutShort:
          return SaveResult::Unreadable;
        case ReadResult::TooLarge:
          return SaveResult::TooLarge;
      }
      if (changed) Adopt();
      if (!StampOf(events.Get(), &done->ReadStamp)) return SaveResult::Unreadable;
    } else if (!lines_.empty()) {
      lines_.Assign(std::string_view());
      Adopt();
    }
    if (expected != nullptr && lines_.Bytes() != *expected) return SaveResult::ChangedMeanwhile;
    const SaveResult refusal = RewriteRefusal(lines_);
    if (refusal != SaveResult::Saved) return refusal;
    const SaveResult applies = change(lines_, &bytes);
    if (applies != SaveResult::Saved) return applies;
  } catch (const std::bad_alloc&) {
    return SaveResult::TooLarge;
  }

  const std::string temp = target + ".tmp";
  if (WideOfUtf8(temp).size() >= MAX_PATH) return SaveResult::PathTooLong;
  const DWORD tempAttributes = GetFileAttributesW(WideOfUtf8(temp).c_str());
  if (tempAttributes != INVALID_FILE_ATTRIBUTES && (tempAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return SaveResult::FolderInTheWay;
  FileHandle file(CreateFileW(WideOfUtf8(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  // A temporary file that cannot be created may be another program's: it is not ours to remove.
  if (!file.Valid()) {
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? SaveResult::FolderNotWritable : ResultOfError(error);
  }
  const bool written = WriteWhole(file.Get(), bytes) && FlushFileBuffers(file.Get());
  const bool closed = file.Close();
  SaveResult result = written && closed ? SaveResult::Saved : SaveResult::WriteFailed;
  // A file another program holds without letting it go cannot be replaced: say so before a version
  // of it is made, which could then not be removed either.
  if (result == SaveResult::Saved && exists && !CanReplace(target, &waitsLeft, &error))
    result = IsBusy(error) ? SaveResult::InUse : SaveResult::NotAllowed;
  // The file as it was read, kept before it is replaced; made while no one else can write to it.
  std::string watch;
  bool watchIsVersion = false;
  if (result == SaveResult::Saved && exists) {
    if (keepVersion) watch = KeepVersion(target);
    watchIsVersion = !watch.empty();
    if (watch.empty() &&
        CreateHardLinkW(WideOfUtf8(target + ".was").c_str(), WideOfUtf8(target).c_str(), nullptr))
      watch = target + ".was";
  }
  events.Close();
  if (result == SaveResult::Saved) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (exists ? MOVEFILE_REPLACE_EXISTING : 0);
    while (!MoveFileExW(WideOfUtf8(temp).c_str(), WideOfUtf8(target).c_str(), flags)) {
      const DWORD moveError = GetLastError();
      const SaveResult why = exists ? WhyNotReplaced(target, moveError) : ResultOfError(moveError);
      if (why != SaveResult::InUse || !WaitIfBusy(ERROR_SHARING_VIOLATION, &waitsLeft)) {
        result = why;
        break;
      }
    }
  }
  if (result != SaveResult::Saved) {
    DeleteFileW(WideOfUtf8(temp).c_str());
    // The file did not change, and the version made for it goes again.
    if (watchIsVersion)
      ForgetVersion(watch);
    else if (!watch.empty())
      DeleteFileW(WideOfUtf8(watch).c_str());
    return result;
  }
  done->Target = target;
  done->Written = std::move(bytes);
  done->Watch = watch;
  done->WatchIsVersion = watchIsVersion;
  return SaveResult::Saved;
}

SaveResult ReminderStore::Rewrite(const Change& change) {
  Replaced first;
  SaveResult result = Replace(change, true, nullptr, &first);
  if (result != SaveResult::Saved) return result;
  std::string now = std::move(first.Written);
  // A program that opened the file just before the replace may have written into the old file;
  // that is then read from its second name and carried into the new file. Bounded, as every round
  // needs another such writer.
  std::string lastWatch = first.Watch;
  FileStamp lastStamp = first.ReadStamp;
  bool carried = true;  // everything written into a replaced file has reached the new one
  for (int round = 0; round < 3 && !lastWatch.empty(); ++round) {
    std::string gap;
    if (!WrittenSince(lastWatch, lastStamp, &gap)) break;
    carried = false;
    Change carry;
    std::string added, redone;
    const std::string& read = lines_.Bytes();  // what the last pass read, before its change
    SaveResult applies = SaveResult::Saved;
    const std::string* expected = nullptr;
    if (gap.size() >= read.size() && gap.compare(0, read.size(), read) == 0) {
      // Lines appended, as logging and syncing programs write: they go to the end of the file as
      // it is now, whatever else reached it meanwhile.
      added = gap.substr(read.size());
      carry = [&](const ReminderLines& fresh, std::string* bytes) {
        *bytes = fresh.Bytes();
        if (!bytes->empty() && bytes->back() != '\n') *bytes += "\r\n";
        *bytes += added;
        return SaveResult::Saved;
      };
    } else {
      // Written otherwise: the change is done again on top of what that program left, as long as
      // the new file is still ours alone; where the change no longer applies, the other program's
      // file is put back as it left it.
      ReminderLines gapLines;
      gapLines.Assign(gap);
      applies = RewriteRefusal(gapLines);
      if (applies == SaveResult::Saved) applies = change(gapLines, &redone);
      if (applies != SaveResult::Saved) redone = gap;
      expected = &now;
      carry = [&](const ReminderLines&, std::string* bytes) {
        *bytes = redone;
        return SaveResult::Saved;
      };
    }
    Replaced again;
    if (Replace(carry, false, expected, &again) != SaveResult::Saved) break;
    carried = true;
    if (lastWatch != first.Watch) DeleteFileW(WideOfUtf8(lastWatch).c_str());
    now = std::move(again.Written);
    if (applies != SaveResult::Saved) result = SaveResult::ChangedMeanwhile;
    lastWatch = again.Watch;
    lastStamp = again.ReadStamp;
  }
  // A second name that is no version goes, unless it holds writes that could not be carried over.
  if (lastWatch != first.Watch && carried) DeleteFileW(WideOfUtf8(lastWatch).c_str());
  if (first.WatchIsVersion) {
    PruneVersions(first.Target, first.Watch);
  } else if (!first.Watch.empty() && (carried || lastWatch != first.Watch)) {
    DeleteFileW(WideOfUtf8(first.Watch).c_str());
  }
  // The lines are now the file's; split and scanned for the flags in one pass.
  try {
    if (scanKey_.Month != 0) {
      FlagScan next;
      StartFlagScan(&next, scanKey_.Grid, scanKey_.Month, scanKey_.Year);
      lines_.Take(std::move(now), &next);
      scan_ = next;
      scanValid_ = true;
      FinishFlagScan(scan_, scanKey_.Grid, flags_);
    } else {
      lines_.Take(std::move(now));
      scanValid_ = false;
    }
  } catch (const std::bad_alloc&) {
    lines_ = ReminderLines();
    scanValid_ = false;
  }
  return result;
}

void ReminderStore::Adopt() {
  scanValid_ = false;
  if (scanKey_.Month == 0) return;  // no load has told which grid and month to scan for yet
  ScanAgain();
  FinishFlagScan(scan_, scanKey_.Grid, flags_);
}
