// For any bytes: reading never fails and no line holds a CR or an LF; reading in pieces over the
// block of another file gives the same lines as reading the bytes whole, and a read given up
// part-way leaves them as they were; writing the lines and
// reading them back gives the same lines; a reminder set into them survives the same trip, built
// from copies of the block or line by line alike; and the one-pass flags and a day's reminders,
// dated and repeating, agree with a search.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/CalendarMath.h"
#include "core/ReminderFile.h"
#include "core/SaveRules.h"
#include "core/TextEncoding.h"

static void Check(bool ok) {
  if (!ok) std::abort();
}

static std::vector<std::string> ToVector(const ReminderLines& lines) {
  std::vector<std::string> vector;
  for (size_t i = 0; i < lines.size(); ++i) vector.emplace_back(lines[i]);
  return vector;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  ReminderLines lines;
  lines.Assign(bytes);
  const std::vector<std::string> list = ToVector(lines);
  for (const std::string& line : list) {
    Check(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
    Check(line.empty() || line[0] != 0x1A);
  }

  // The same bytes in two pieces, cut where the first byte says, over a block that held other
  // lines.
  ReminderLines pieces;
  pieces.Assign("stale\r\n" + std::string(40, 's') + "\n" + std::string(bytes.substr(0, size / 2)));
  size_t cut = size ? data[0] % (size + 1) : 0;
  pieces.BeginRead();
  pieces.Feed(bytes.data(), cut);
  pieces.Feed(bytes.data() + cut, size - cut);
  pieces.EndRead(nullptr);
  Check(pieces.Bytes() == bytes);
  Check(ToVector(pieces) == list);

  // A read of other bytes given up part-way leaves these lines as they were.
  pieces.BeginRead();
  pieces.Feed("stale\r\n", size % 8);
  pieces.Feed(bytes.data(), cut);
  pieces.AbortRead();
  Check(pieces.Bytes() == bytes);
  Check(ToVector(pieces) == list);

  // Written and read back, the lines are the same, for every file the calendar rewrites at all: one
  // with a CR alone is never rewritten (the CRs would go; after one, the bytes of a UTF-8 mark would
  // become the file's mark).
  ReminderLines reread;
  reread.Assign(lines.FileBytes());
  const bool rewritten = RewriteRefusal(lines) == SaveResult::Saved;
  if (rewritten) Check(ToVector(reread) == list);

  // Set a reminder whose key is the first line's date field (or a fixed key) and whose text is the
  // second byte's worth of raw input.
  std::string key = list.empty() ? std::string("1.1.2027") : std::string(DateField(list[0]));
  if (key.empty()) key = "1.1.2027";
  std::string text = size > 1 ? std::string(bytes.substr(1, data[1] % 16)) : std::string("x");
  const std::string changedBytes = lines.BytesWith(key, text);
  // The file written first, as the calendar leaves it, then changed from copies of its block.
  if (rewritten) Check(reread.BytesWith(key, text) == changedBytes);
  ReminderLines changed;
  changed.Assign(changedBytes);
  const bool had = lines.Find(key) < lines.size();
  if (rewritten && text.empty()) Check(changed.size() == lines.size() - (had ? 1 : 0));
  if (rewritten && !text.empty()) {
    Check(changed.size() == lines.size() + (had ? 0 : 1));
    Check(changed.TextOf(key) == OneLine(text));
  }
  ReminderLines again;
  again.Assign(changed.FileBytes());
  Check(ToVector(again) == ToVector(changed));

  // The encoding: a UTF-8 file is valid UTF-8 after its mark, and decoding it letter by letter and
  // encoding the letters again gives its bytes back.
  const FileEncoding encoding = DetectEncoding(bytes);
  if (encoding == FileEncoding::Utf8) {
    Check(IsValidUtf8(bytes) && FirstNonAscii(bytes) < size);
    std::string again;
    size_t at = 0;
    char32_t c = 0;
    while (at < size) {
      Check(NextUtf8(bytes, &at, &c));
      AppendUtf8(c, &again);
    }
    Check(again == bytes);
  } else if (encoding == FileEncoding::CodePage) {
    Check(FirstNonAscii(bytes) == size || !IsValidUtf8(bytes));
  }

  // Flags of a real grid, with today's month taken from the input.
  int month = size ? 1 + data[size - 1] % 12 : 3;
  uint8_t grid[MonthGridSize];
  FillMonthGrid(month, 2027, grid);
  FlagScan scan;
  StartFlagScan(&scan, grid, month, 2027);
  ReminderLines scanned;
  scanned.Assign(bytes, &scan);
  int32_t flags[MonthGridSize];
  FinishFlagScan(scan, grid, flags);
  for (int i = 0; i < MonthGridSize; ++i) {
    // A day's reminders from the scan are those a search finds, dated and repeating alike.
    const std::vector<DayReminder> searched = RemindersOn(lines, grid[i], month, 2027);
    std::vector<DayReminder> scannedDay;
    Check(ScannedRemindersOn(scan, scanned, grid[i], &scannedDay));
    Check(scannedDay.size() == searched.size());
    for (size_t k = 0; k < searched.size(); ++k) {
      Check(scannedDay[k].Key == searched[k].Key && scannedDay[k].Text == searched[k].Text);
    }
    Check(flags[i] == (searched.empty() ? 0 : -1));
  }
  // A lookup answered by the scan agrees with a search, for the grid's keys and for others.
  for (const std::string& key :
       {FormatDateKey(grid[8], month, 2027), FormatDateKey(0, month, 2027),
        FormatDateKey(31, month, 2027), std::string("05.") + scan.Suffix.substr(1)}) {
    std::string_view text;
    if (ScannedText(scan, scanned, key, &text)) Check(text == scanned.TextOf(key));
  }
  return 0;
}
