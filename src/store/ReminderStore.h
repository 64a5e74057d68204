// src/store/ is the reminder file's Windows side: the clock and month names, code page conversion,
// the file access the core's rewrite drives, and this store. It uses core/ and base/ only.
//
// The reminder store: the lines of events.txt as last read, the has-reminder flags of the grid's
// cells, and the one way the file is changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CalendarMath.h"
#include "core/DayLines.h"
#include "core/ReminderFile.h"
#include "core/Rewrite.h"
#include "core/SaveRules.h"
#include "core/TextEncoding.h"

class ReminderStore {
 public:
  // The path is UTF-8: the file, its temporary file and its history are opened by their wide
  // names, so that a folder of any name works.
  explicit ReminderStore(std::string path = std::string());
  const std::string& Path() const { return path_; }

  // Reads the file and recomputes the flags of the grid's cells, whose keys carry this month and
  // year. A file that is not there gives no lines and no flags; one that cannot be read now (held,
  // locked, being replaced) or is too large to hold leaves the lines and flags as they were.
  void Load(const uint8_t grid[MonthGridSize], int month, int year);
  // Recomputes the flags for another grid and month from the lines as last read, without reading
  // the file: what a month change needs at once (the next Load reads the file as always).
  void Rescan(const uint8_t grid[MonthGridSize], int month, int year);
  // -1 where the cell's date has a reminder, else 0; in the grid's order.
  const int32_t* Flags() const { return flags_; }
  // The text stored for the key (first matching line wins), or the empty text. Valid until the next
  // Load or Set.
  std::string_view Find(std::string_view key) const;
  // The reminders of a day, dated first, then those repeating every year, then every month (see
  // RemindersOn). Day 0 is the blank cells' key of the month. Valid until the next Load or Set.
  std::vector<DayReminder> RemindersOn(const CalendarDate& date) const;
  // How the file's texts are written, as last read.
  FileEncoding Encoding() const { return lines_.Encoding(); }
  // A text of the file in UTF-8, every letter as it is (see EditedText).
  std::string Utf8(std::string_view text) const;

  // Stores the text, as typed (UTF-8), as the key's reminder in the file's own encoding, or deletes
  // it when the text is empty, and rewrites the file before returning. A code page file that cannot
  // hold every letter of the text is left as it was (NotInCodePage), unless it holds only ASCII,
  // which is UTF-8 too: then it becomes UTF-8 with the mark. Nothing is stored as "?". Never
  // loses another line of the file, and keeps other programs from writing to it from the fresh
  // read until the new file is on disk. With `seen`, the change applies only while the key's
  // reminder in the file is still those bytes (what the person saw): otherwise nothing is written
  // and the result is ChangedMeanwhile.
  SaveResult Set(std::string_view key, std::string_view text, const std::string* seen = nullptr);

  // The day's reminders as lines of the file (see DayLinesOn), from the lines as last read.
  std::vector<DayLine> DayLines(const CalendarDate& date) const;
  // Stores the box that showed the day's reminders, `seen`, one per line (`filled[i]` the box line
  // of `seen[i]`, as shown, UTF-8) with the lines `box` as typed: see BytesAfterBoxEdit; a new line
  // is a dated line of the day. Only while the day's reminders in the file are still `seen`: else
  // ChangedMeanwhile. The texts go in as Set writes them.
  SaveResult SetDay(const CalendarDate& date, const std::vector<DayLine>& seen,
                    const std::vector<std::string>& filled, const std::vector<std::string>& box);

  // Turns one of the day's reminders, `seen`, into one of `toKey` in its place (BytesRekeying).
  // Only while the day still has that reminder: else ChangedMeanwhile.
  SaveResult MoveDayLine(const CalendarDate& date, const DayLine& seen, std::string_view toKey);

  // Turns the reminder of `fromKey` into one of `toKey` (a repeat, or back to a day), in one
  // rewrite; its text joins a line `toKey` has already. Only while `fromKey`'s reminder is still
  // `seen`: else ChangedMeanwhile.
  SaveResult Move(std::string_view fromKey, const std::string& seen, std::string_view toKey);

  // What a change makes of the file's lines as read afresh: the new bytes (one line per reminder,
  // each ended by CR LF), or why it does not apply (then nothing is written).
  using Change = RewriteChange;
  // The same rewrite for any change: the core's, on this system's files.
  SaveResult Rewrite(const Change& change);

 private:
  // The scan's key: which grid and which month it describes.
  struct ScanKey {
    uint8_t Grid[MonthGridSize];
    int Month, Year;
  };
  void ScanAgain();
  // The lines changed outside a load: the scan and the flags follow them.
  void Adopt();

  std::string path_;
  ReminderLines lines_;
  std::vector<char> chunk_;  // the read buffer, kept between loads
  FlagScan scan_;
  ScanKey scanKey_{};
  bool scanValid_ = false;  // scan_ describes lines_ under scanKey_
  ScanKey scanOf_{};        // the grid and month scan_ was made for
  // The scan before the last, of the lines as they still are when valid.
  FlagScan spare_;
  ScanKey spareOf_{};
  bool spareValid_ = false;
  int32_t flags_[MonthGridSize] = {};
  // The reminders of a day outside the scanned month, found by a search of lines_ as they are now
  // (forgotten whenever they change).
  mutable bool searchedValid_ = false;
  mutable CalendarDate searchedDate_ = {};
  mutable std::vector<DayReminder> searched_;
  mutable const char* searchedBlock_ = nullptr;  // where the lines' bytes were
};
