// The store: the lines as last read, the flags, and the rewrite. The rewrite is the core's
// procedure (core/Rewrite.h) on Windows' files (WinFiles): the fresh read holds the file with write
// sharing denied, so another program's write until the new content is on disk fails with a sharing
// error instead of being overwritten. ReplaceFileA is not used: under Wine it deletes the old file
// before moving the new one in. A read-only file is refused, since Wine's rename would replace it
// where Windows refuses.
#include "store/ReminderStore.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <utility>

#include "store/CodePage.h"
#include "store/FileAccess.h"

ReminderStore::ReminderStore(std::string path) : path_(std::move(path)) {}

static bool SameKey(const int month, const int year, const uint8_t* grid, int otherMonth,
                    int otherYear, const uint8_t* otherGrid) {
  return month == otherMonth && year == otherYear &&
         std::memcmp(grid, otherGrid, MonthGridSize) == 0;
}

void ReminderStore::ScanAgain() {
  // The scan before stays at hand: going back to the month just left (today's, after a look at
  // the next) finds it scanned already, while the lines are the same.
  if (spareValid_ && SameKey(spareOf_.Month, spareOf_.Year, spareOf_.Grid, scanKey_.Month,
                             scanKey_.Year, scanKey_.Grid)) {
    std::swap(scan_, spare_);
    std::swap(scanOf_, spareOf_);
    spareValid_ = scanValid_;
    scanValid_ = true;
    return;
  }
  if (scanValid_) {
    std::swap(scan_, spare_);
    spareOf_ = scanOf_;
    spareValid_ = true;
  }
  StartFlagScan(&scan_, scanKey_.Grid, scanKey_.Month, scanKey_.Year);
  lines_.Rescan(&scan_);
  scanOf_ = scanKey_;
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
    spareValid_ = false;
    searchedValid_ = false;
    std::memset(flags_, 0, sizeof flags_);
    return;
  }
  std::memcpy(scanKey_.Grid, grid, MonthGridSize);
  scanKey_.Month = month;
  scanKey_.Year = year;
  if (changed) {
    searchedValid_ = false;
    spareValid_ = false;
    scan_ = next;
    scanOf_ = scanKey_;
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

std::string ReminderStore::Utf8(std::string_view text) const {
  return EditedText(text, lines_.Encoding());
}

std::vector<DayReminder> ReminderStore::RemindersOn(const CalendarDate& date) const {
  // The refresh asks for today's every second: the scan of the grid knows them at once.
  std::vector<DayReminder> reminders;
  if (scanValid_ && scan_.Month == date.Month && scan_.Year == date.Year &&
      ScannedRemindersOn(scan_, lines_, date.Day, &reminders)) {
    return reminders;
  }
  // The bottom band asks for today's while another month is shown, at every change of month and
  // every tick: a search of a long file is made once for the lines as they are.
  // The texts point into the block: a read that was given up may have moved it.
  if (!searchedValid_ || !(searchedDate_ == date) || searchedBlock_ != lines_.Bytes().data()) {
    searched_ = ::RemindersOn(lines_, date.Day, date.Month, date.Year);
    searchedDate_ = date;
    searchedBlock_ = lines_.Bytes().data();
    searchedValid_ = true;
  }
  return searched_;
}

std::vector<DayLine> ReminderStore::DayLines(const CalendarDate& date) const {
  return DayLinesOn(lines_, date.Day, date.Month, date.Year);
}

SaveResult ReminderStore::SetDay(const CalendarDate& date, const std::vector<DayLine>& seen,
                                 const std::vector<std::string>& filled,
                                 const std::vector<std::string>& box) {
  const std::string datedKey = FormatDateKey(date.Day, date.Month, date.Year);
  return Rewrite([&](const ReminderLines& read, std::string* bytes) {
    const std::vector<DayLine> dayLines = DayLinesOn(read, date.Day, date.Month, date.Year);
    if (!SameReminders(dayLines, seen)) return SaveResult::ChangedMeanwhile;
    // The file keeps its encoding, as for one reminder (Set): a file of ASCII alone becomes UTF-8
    // with the mark when a text needs it, one with code page letters refuses such a text.
    ReminderLines asUtf8;
    const ReminderLines* lines = &read;
    std::vector<std::string> stored(box.size());
    for (size_t i = 0; i < box.size(); ++i) {
      if (StoredText(box[i], lines->Encoding(), &stored[i])) continue;
      if (lines != &read || FirstNonAscii(read.Bytes()) < read.Bytes().size())
        return SaveResult::NotInCodePage;
      asUtf8.Assign(std::string(Utf8Mark) + read.Bytes());
      lines = &asUtf8;
      i = static_cast<size_t>(-1);  // every text again, now as UTF-8
    }
    // The lines' places are those of the fresh read; their keys and texts are what was seen.
    *bytes = BytesAfterBoxEdit(
        *lines, lines == &read ? dayLines : DayLinesOn(*lines, date.Day, date.Month, date.Year),
        filled, box, stored, datedKey);
    if (lines->Encoding() == FileEncoding::CodePage && FirstNonAscii(*bytes) < bytes->size() &&
        DetectEncoding(*bytes) != FileEncoding::CodePage) {
      return SaveResult::WouldBeUtf8;
    }
    return SaveResult::Saved;
  });
}

SaveResult ReminderStore::MoveDayLine(const CalendarDate& date, const DayLine& seen,
                                      std::string_view toKey) {
  return Rewrite([&](const ReminderLines& lines, std::string* bytes) {
    for (const DayLine& line : DayLinesOn(lines, date.Day, date.Month, date.Year)) {
      if (line.Key != seen.Key || line.Text != seen.Text) continue;
      *bytes = BytesRekeying(lines, line, toKey);
      return SaveResult::Saved;
    }
    return SaveResult::ChangedMeanwhile;
  });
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

SaveResult ReminderStore::Rewrite(const Change& change) {
  WinFiles files(&chunk_);
  RewriteJob job;
  job.Path = path_;
  job.Change = change;
  job.Lines = &lines_;
  job.LinesChanged = [this] { Adopt(); };
  std::string now;
  bool replaced = false;
  const SaveResult result = RewriteFile(files, job, &now, &replaced);
  if (!replaced) return result;
  searchedValid_ = false;
  spareValid_ = false;
  // The lines are now the file's: those the change left as they were keep their split (the held
  // lines are the fresh read the change was made from), and the flags are scanned again.
  try {
    if (scanKey_.Month != 0) {
      FlagScan next;
      StartFlagScan(&next, scanKey_.Grid, scanKey_.Month, scanKey_.Year);
      lines_.TakeEdited(std::move(now), &next);
      scan_ = next;
      scanOf_ = scanKey_;
      scanValid_ = true;
      FinishFlagScan(scan_, scanKey_.Grid, flags_);
    } else {
      lines_.TakeEdited(std::move(now));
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
  spareValid_ = false;
  searchedValid_ = false;
  if (scanKey_.Month == 0) return;  // no load has told which grid and month to scan for yet
  ScanAgain();
  FinishFlagScan(scan_, scanKey_.Grid, flags_);
}
