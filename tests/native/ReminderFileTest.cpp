#include "core/ReminderFile.h"

#include <gtest/gtest.h>

#include "core/DayLines.h"

#include <algorithm>
#include <string>
#include <vector>
#include <utility>

namespace {

using Lines = std::vector<std::string>;

Lines ToVector(const ReminderLines& lines) {
  Lines vector;
  for (size_t i = 0; i < lines.size(); ++i) vector.emplace_back(lines[i]);
  return vector;
}

Lines Split(const std::string& bytes) {
  ReminderLines lines;
  lines.Assign(bytes);
  return ToVector(lines);
}

// Reads the bytes over a block that held `before`, in pieces cut at `cuts`.
Lines ReadOver(const std::string& before, const std::string& bytes, const std::vector<size_t>& cuts,
               bool* changed = nullptr) {
  ReminderLines lines;
  lines.Assign(before);
  lines.BeginRead();
  size_t at = 0;
  for (size_t cut : cuts) {
    lines.Feed(bytes.data() + at, cut - at);
    at = cut;
  }
  lines.Feed(bytes.data() + at, bytes.size() - at);
  bool differed = lines.EndRead(nullptr);
  if (changed) *changed = differed;
  EXPECT_EQ(lines.Bytes(), bytes);
  return ToVector(lines);
}

struct ReadCase {
  const char* what;
  std::string bytes;
  Lines lines;
};

const std::string LongLine = "1.1.2027 " + std::string(6000, 'x');

const ReadCase ReadCases[] = {
    {"empty file", "", {}},
    {"LF", "a\nb\n", {"a", "b"}},
    {"CR LF", "a\r\nb\r\n", {"a", "b"}},
    {"no terminator at the end", "a\r\nb", {"a", "b"}},
    {"lone CR dropped", "a\rb\r\n", {"ab"}},
    {"CR before CR LF dropped", "a\r\r\nb", {"a", "b"}},
    {"CR at the very end", "a\n\r", {"a"}},
    {"lone CR at the end of the last line", "a\r", {"a"}},
    {"empty lines kept", "\n\r\na\n\nb\n", {"", "", "a", "", "b"}},
    {"0x1A first ends at once",
     "\x1A"
     "a\n",
     {}},
    {"0x1A at a line start ends the file",
     "a\n\x1A"
     "b\nc\n",
     {"a"}},
    {"0x1A after a dropped CR still begins the line",
     "a\n\r\x1A"
     "b\n",
     {"a"}},
    {"0x1A inside a line is text",
     "1.1.2027 a\x1A"
     "b\n\x1A",
     {"1.1.2027 a\x1A"
      "b"}},
    {"a UTF-8 mark is no part of the first line",
     "\xEF\xBB\xBF"
     "1.1.2027 x\n",
     {"1.1.2027 x"}},
    {"a UTF-8 mark alone", "\xEF\xBB\xBF", {}},
    {"a UTF-8 mark before an empty line", "\xEF\xBB\xBF\r\nb", {"", "b"}},
    {"a UTF-8 mark later is text",
     "a\n\xEF\xBB\xBF"
     "b\n",
     {"a",
      "\xEF\xBB\xBF"
      "b"}},
    {"zero bytes and high bytes taken as they stand",
     std::string("a\0b\xFF\n", 5),
     {std::string("a\0b\xFF", 4)}},
    {"long line", LongLine + "\r\n", {LongLine}},
};

TEST(ReadingLines, Table) {
  for (const ReadCase& c : ReadCases) EXPECT_EQ(Split(c.bytes), c.lines) << c.what;
}

// The file arrives in pieces over the block of the previous read: every split into two pieces, and
// a byte at a time, must read alike (a CR LF or a 0x1A can straddle a piece's edge), whatever the
// block held before.
TEST(ReadingLines, PiecesOverAnOldBlockChangeNothing) {
  const std::string olds[] = {"", "a much longer first line than the new one\nsecond\nthird\n"};
  for (const ReadCase& c : ReadCases) {
    if (c.bytes.size() > 64) continue;
    for (const std::string& old : olds) {
      for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
        EXPECT_EQ(ReadOver(old, c.bytes, {cut}), c.lines) << c.what << ", cut at " << cut;
      }
      std::vector<size_t> everyByte;
      for (size_t i = 1; i < c.bytes.size(); ++i) everyByte.push_back(i);
      EXPECT_EQ(ReadOver(old, c.bytes, everyByte), c.lines) << c.what << ", byte by byte";
    }
  }
}

// An unchanged file is only compared; any difference, a shorter or a longer file, splits again.
TEST(ReadingLines, OnlyAChangedFileIsSplitAgain) {
  const std::string file = "1.1.2027 a\r\n2.1.2027 b\r\n";
  struct Case {
    const char* what;
    std::string now;
    bool changed;
  } cases[] = {
      {"same bytes", file, false},
      {"one byte differs", "1.1.2027 a\r\n2.1.2027 c\r\n", true},
      {"cut short", file.substr(0, 10), true},
      {"grown", file + "3.1.2027 c\r\n", true},
      {"emptied", "", true},
  };
  for (const Case& c : cases) {
    bool changed = false;
    EXPECT_EQ(ReadOver(file, c.now, {c.now.size() / 2}, &changed), Split(c.now)) << c.what;
    EXPECT_EQ(changed, c.changed) << c.what;
  }
}

// A read that cannot be finished (another program locks part of the file) gives up: the block and
// the lines are as before, wherever the new bytes began to differ.
TEST(ReadingLines, AnAbortedReadLeavesTheLinesAsTheyWere) {
  const std::string file = "1.1.2027 a\r\n2.1.2027 b\r\n3.1.2027 c\r\n";
  const std::string nows[] = {"9.9.2027 z\r\n", "1.1.2027 a\r\n2.1.2027 X-longer-than-before\r\n",
                              file + "4.1.2027 d\r\n", "1.1.2027"};
  for (const std::string& now : nows) {
    for (size_t cut = 0; cut <= now.size(); ++cut) {
      ReminderLines lines;
      lines.Assign(file);
      lines.BeginRead();
      lines.Feed(now.data(), cut);
      lines.AbortRead();
      EXPECT_EQ(lines.Bytes(), file) << now << " read to " << cut;
      EXPECT_EQ(ToVector(lines), Split(file)) << now << " read to " << cut;
      // The next read starts afresh.
      lines.BeginRead();
      lines.Feed(now.data(), now.size());
      lines.EndRead(nullptr);
      EXPECT_EQ(ToVector(lines), Split(now)) << now;
    }
  }
}

TEST(ReadingLines, WrittenBytesReadBackAlike) {
  for (const ReadCase& c : ReadCases) {
    ReminderLines lines;
    lines.Assign(c.bytes);
    EXPECT_EQ(Split(lines.FileBytes()), ToVector(lines)) << c.what;
  }
}

// What the reading cannot take back faithfully: a UTF-16 file, and CRs that stand alone.
TEST(ReadingLines, FilesThatDoNotRoundTrip) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf16, loneCR;
  } cases[] = {
      {"plain CR LF", "a\r\nb\r\n", false, false},
      {"LF only", "a\nb", false, false},
      {"0x1A inside a line",
       "a\x1A"
       "b\r\n",
       false, false},
      {"UTF-16, little end first",
       std::string("\xFF\xFE"
                   "1\0.\0",
                   6),
       true, false},
      {"UTF-16, big end first",
       std::string("\xFE\xFF\0"
                   "1",
                   4),
       true, false},
      {"CR-only line ends", "a\rb\rc\r", false, true},
      {"a CR before CR LF", "a\r\r\nb\r\n", false, true},
      {"a CR at the very end", "a\n\r", false, true},
  };
  for (const Case& c : cases) {
    ReminderLines lines;
    lines.Assign(c.bytes);
    EXPECT_EQ(lines.Utf16(), c.utf16) << c.what;
    EXPECT_EQ(lines.HasLoneCR(), c.loneCR) << c.what;
  }
}

// A save's new bytes taken over the lines they were made from agree with a whole split: the lines,
// what a search and a scan find in them, the index a month change reads, and the encoding.
TEST(ReadingLines, TakingEditedBytesAgreesWithAWholeSplit) {
  const std::string base =
      "5.3.2027 five\r\n"
      "6.3.2027 six\r\n"
      "24.3.* yearly\r\n"
      "7.4.2027 april\r\n"
      "31.*.* month end\r\n"
      "9.3.2027 nine\r\n";
  struct Case {
    const char* what;
    std::string before, after;
  };
  const Case cases[] = {
      {"a line changed in the middle", base, std::string(base).replace(15, 12, "6.3.2027 SIX!")},
      {"a line appended", base, base + "8.3.2027 eight\r\n"},
      {"the first line deleted", base, base.substr(15)},
      {"the last line deleted", base, base.substr(0, base.size() - 15)},
      {"a line inserted before an equal one", base,
       std::string(base).insert(15, "6.3.2027 six\r\n")},
      {"a line that now repeats", base, std::string(base).replace(15, 12, "6.3.* six")},
      {"everything deleted", base, ""},
      {"from nothing", "", "5.3.2027 five\r\n"},
      {"a text of the same length", base, std::string(base).replace(24, 3, "XIS")},
      {"unchanged", base, base},
      {"a letter beyond ASCII in a new line", base, base + "8.3.2027 \xC3\xA9t\xC3\xA9\r\n"},
      {"the only such letter goes", base + "8.3.2027 \xC3\xA9t\xC3\xA9\r\n", base},
      {"a code page letter next to UTF-8", "1.3.2027 \xC3\xA9\r\n2.3.2027 x\r\n",
       "1.3.2027 \xC3\xA9\r\n2.3.2027 \xE9\r\n"},
      {"with the UTF-8 mark", "\xEF\xBB\xBF" + base, "\xEF\xBB\xBF" + base + "1.3.2027 a\r\n"},
      {"the mark comes", base, "\xEF\xBB\xBF" + base},
      {"a new line without its CR LF", base, base + "8.3.2027 eight"},
      {"a new line with a lone CR", base, base + "8.3.2027 ei\rght\r\n"},
      {"a new line ended by LF alone", base, base + "8.3.2027 eight\n"},
      {"an end-of-file mark comes", base, base + "\x1A" + "8.3.2027 eight\r\n"},
      {"an old block not in its written form", "5.3.2027 five\n6.3.2027 six\n",
       "5.3.2027 five\r\n6.3.2027 six\r\n7.3.2027 seven\r\n"},
  };
  uint8_t grid[MonthGridSize];
  FillMonthGrid(3, 2027, grid);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReminderLines edited, whole;
    edited.Assign(c.before);
    (void)edited.Encoding();  // known before the change, as a save finds it
    FlagScan editedScan, wholeScan;
    StartFlagScan(&editedScan, grid, 3, 2027);
    StartFlagScan(&wholeScan, grid, 3, 2027);
    edited.TakeEdited(std::string(c.after), &editedScan);
    whole.Assign(c.after, &wholeScan);
    EXPECT_EQ(edited.Bytes(), c.after);
    EXPECT_EQ(ToVector(edited), ToVector(whole));
    EXPECT_EQ(edited.Encoding(), whole.Encoding());
    EXPECT_EQ(edited.HasLoneCR(), whole.HasLoneCR());
    EXPECT_EQ(edited.EndOfLines(), whole.EndOfLines());
    EXPECT_EQ(edited.FileBytes(), whole.FileBytes());
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(edited.MayNameMonth(i, 3, 2027), whole.MayNameMonth(i, 3, 2027)) << i;
      EXPECT_EQ(edited.MayNameMonth(i, 4, 2027), whole.MayNameMonth(i, 4, 2027)) << i;
    }
    int32_t editedFlags[MonthGridSize], wholeFlags[MonthGridSize];
    FinishFlagScan(editedScan, grid, editedFlags);
    FinishFlagScan(wholeScan, grid, wholeFlags);
    EXPECT_TRUE(std::equal(editedFlags, editedFlags + MonthGridSize, wholeFlags));
    for (int day = 1; day <= 9; ++day) {
      std::vector<DayReminder> found;
      ASSERT_TRUE(ScannedRemindersOn(editedScan, edited, day, &found));
      std::vector<std::string> got, expected;
      for (const DayReminder& r : found) got.push_back(r.Key + " " + std::string(r.Text));
      for (const DayReminder& r : RemindersOn(whole, day, 3, 2027))
        expected.push_back(r.Key + " " + std::string(r.Text));
      EXPECT_EQ(got, expected) << "day " << day;
      EXPECT_EQ(edited.TextOf(FormatDateKey(day, 3, 2027)),
                whole.TextOf(FormatDateKey(day, 3, 2027)));
    }
  }
}

TEST(LineParts, DateFieldAndText) {
  struct Case {
    const char* line;
    const char* field;
    const char* text;
  } cases[] = {
      {"5.3.2027 Dentist at 10", "5.3.2027", "Dentist at 10"},
      {"14.11.2027  two spaces", "14.11.2027", " two spaces"},
      {"1.1.2027 ", "1.1.2027", ""},
      {"1.1.2027", "", "1.1.2027"},
      {" 1.1.2027 x", "", "1.1.2027 x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateField(c.line), c.field) << '"' << c.line << '"';
    EXPECT_EQ(ReminderText(c.line), c.text) << '"' << c.line << '"';
  }
}

// A day's text holds another when it is the whole text, one of its parts between joiners (the
// file's joiner or " - "), or a run of them in a row; a control byte counts as a space.
TEST(HoldingTexts, WholePartsAndRunsOfParts) {
  const std::string dot = " \xC2\xB7 ";
  const struct {
    std::string texts, text;
    bool holds;
  } cases[] = {
      {"Dentist", "Dentist", true},
      {"Dentist", "dentist", false},
      {"Dentist at 9", "Dentist", false},  // a piece of a part is not a part
      {"A" + dot + "B" + dot + "C", "B", true},
      {"A" + dot + "B" + dot + "C", "B" + dot + "C", true},
      {"A" + dot + "B" + dot + "C", "A" + dot + "C", false},  // not in a row
      {"A" + dot + "B", "A" + dot + "B" + dot + "C", false},  // more parts than held
      {"A - B", "B", true},                                   // joined by an earlier version
      {"A - B", "A" + dot + "B", true},
      {"A" + dot + "B", "A - B", true},
      {"Tab\there", "Tab\there", true},
      {"Bell\x07rings", "Bell rings", true},  // a control byte is the space drawn for it
      {"Bell rings", "Bell\x07rings", true},
      {"A" + dot, "", true},  // the empty part after a trailing joiner
      {"A", "", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsText(c.texts, c.text, dot), c.holds)
        << "\"" << c.texts << "\" holding \"" << c.text << "\"";
  }
}

TEST(FindingReminders, FirstLineWhoseFieldIsTheKey) {
  ReminderLines lines;
  lines.Assign(
      "\xEF\xBB\xBF"
      "2.1.2027 after a byte-order mark\n"
      "11.5.2027 eleventh\n"
      "21.5.2027 twenty-first\n"
      "05.03.2027 leading zeros\n"
      "14.11.2027  indented\n"
      "7.7.2027\n"
      "8.8.2027 \n"
      "8.8.2027 second of two, the first empty\n"
      "9.9.2027 first\n"
      "9.9.2027 second\n"
      "free form\n"
      "plain\n"
      " spaced\n"
      "0.3.2027 blank cells\n");
  struct Case {
    std::string key;
    std::string text;
  } cases[] = {
      {"2.1.2027", "after a byte-order mark"},  // a UTF-8 mark belongs to no line
      {"1.5.2027", ""},
      {"11.5.2027", "eleventh"},
      {"21.5.2027", "twenty-first"},
      {"5.3.2027", ""},
      {"05.03.2027", "leading zeros"},
      {"14.11.2027", " indented"},
      {"7.7.2027", ""},
      {"8.8.2027", ""},
      {"9.9.2027", "first"},
      {"0.3.2027", "blank cells"},
      {"free", "form"},
      {"", "7.7.2027"},  // the first line without a space, whole
      {"9.9.2027 first", ""},
      {"11.5.202", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lines.TextOf(c.key), c.text) << '"' << c.key << '"';
  ReminderLines none, one;
  one.Assign("1.1.2027 x\n");
  EXPECT_EQ(none.TextOf("1.1.2027"), "");
  EXPECT_EQ(one.TextOf(""), "");
}

TEST(SettingReminders, ExactBytesWritten) {
  struct Case {
    const char* what;
    std::string before;
    std::string key, text;
    std::string after;
  } cases[] = {
      {"replace in place", "1.5.2027 a\n2.5.2027 b\n3.5.2027 c\n", "2.5.2027", "B",
       "1.5.2027 a\r\n2.5.2027 B\r\n3.5.2027 c\r\n"},
      {"append a new date", "1.5.2027 a\r\n", "4.5.2027", "d", "1.5.2027 a\r\n4.5.2027 d\r\n"},
      {"first save creates the one line", "", "14.11.2027", "Dentist", "14.11.2027 Dentist\r\n"},
      {"delete moves later lines up", "1.5.2027 a\n2.5.2027 b\n3.5.2027 c", "2.5.2027", "",
       "1.5.2027 a\r\n3.5.2027 c\r\n"},
      {"delete the only line", "1.5.2027 a\r\n", "1.5.2027", "", ""},
      {"delete with no file", "", "1.5.2027", "", ""},
      {"delete a date without a line rewrites with CR LF", "1.5.2027 a\nx\n", "9.5.2027", "",
       "1.5.2027 a\r\nx\r\n"},
      {"1.5 is neither 11.5 nor 21.5", "11.5.2027 x\n21.5.2027 y\n", "1.5.2027", "z",
       "11.5.2027 x\r\n21.5.2027 y\r\n1.5.2027 z\r\n"},
      {"only the first of two lines is replaced", "9.9.2027 a\n9.9.2027 b\n", "9.9.2027", "c",
       "9.9.2027 c\r\n9.9.2027 b\r\n"},
      {"only the first of two lines is deleted", "9.9.2027 a\n9.9.2027 b\n", "9.9.2027", "",
       "9.9.2027 b\r\n"},
      {"odd lines written back untouched", "\n 1.5.2027 x\n1.5.2027\n05.5.2027 y\n", "1.5.2027",
       "new", "\r\n 1.5.2027 x\r\n1.5.2027\r\n05.5.2027 y\r\n1.5.2027 new\r\n"},
      {"line breaks in a text become spaces", "", "1.5.2027", "a\r\nb\rc\nd\n\re",
       "1.5.2027 a b c d  e\r\n"},
      {"a text of spaces is a reminder", "", "1.5.2027", "   ", "1.5.2027    \r\n"},
      {"0x1A inside a text is kept", "", "1.5.2027", "a\x1A", "1.5.2027 a\x1A\r\n"},
  };
  for (const Case& c : cases) {
    ReminderLines lines;
    lines.Assign(c.before);
    EXPECT_EQ(lines.BytesWith(c.key, c.text), c.after) << c.what;
    // The same change on a file already written with CR LF, which is built from copies of the
    // block.
    ReminderLines written;
    written.Assign(lines.FileBytes());
    EXPECT_EQ(written.BytesWith(c.key, c.text), c.after) << c.what << ", from CR LF";
  }
}

TEST(SettingReminders, SecondLineTakesOverOnceTheFirstIsDeleted) {
  ReminderLines lines;
  lines.Assign("9.9.2027 a\r\n9.9.2027 b\r\n");
  lines.Assign(lines.BytesWith("9.9.2027", ""));
  EXPECT_EQ(lines.TextOf("9.9.2027"), "b");
}

TEST(SettingReminders, TextWithLineBreaksStaysOneLine) {
  ReminderLines lines;
  EXPECT_EQ(Split(lines.BytesWith("1.5.2027", "first\r\nsecond")),
            (Lines{"1.5.2027 first second"}));
}

// Flags on the grid of March 2027 (the 1st is a Monday: 31 days, 11 blank cells).
TEST(EventFlags, OnePassAgreesWithALookupPerCell) {
  uint8_t grid[MonthGridSize];
  FillMonthGrid(3, 2027, grid);
  ReminderLines lines;
  FlagScan scan;
  StartFlagScan(&scan, grid, 3, 2027);
  lines.Assign(
      "5.3.2027 five\n"
      "05.3.2027 leading zero\n"
      "6.3.2027 \n"
      "6.3.2027 later line with a text\n"
      "7.3.2027\n"
      "8.3.2026 other year\n"
      "9.4.2027 other month\n"
      "31.3.2027   \n"
      "\xEF\xBB\xBF"
      "1.3.2027 after a mark\n"
      " 2.3.2027 leading space\n"
      "0.3.2027 blank cells\n"
      "12.3.2027 twelve\n"
      "112.3.2027 not twelve\n",
      &scan);
  int32_t flags[MonthGridSize];
  FinishFlagScan(scan, grid, flags);
  for (int i = 0; i < MonthGridSize; ++i) {
    bool expected = !RemindersOn(lines, grid[i], 3, 2027).empty();
    EXPECT_EQ(flags[i], expected ? -1 : 0) << "cell " << i << ", day " << int(grid[i]);
  }
  // The scan answers the grid's keys as a search would, and leaves other keys to it.
  for (int day = 0; day <= 31; ++day) {
    const std::string key = FormatDateKey(day, 3, 2027);
    std::string_view text;
    ASSERT_TRUE(ScannedText(scan, lines, key, &text)) << key;
    EXPECT_EQ(text, lines.TextOf(key)) << key;
  }
  std::string_view text;
  ReminderLines other;
  other.Assign("5.3.2027 stale\n");
  EXPECT_FALSE(ScannedText(scan, lines, "05.3.2027", &text)) << "not a grid key";
  EXPECT_FALSE(ScannedText(scan, lines, "5.4.2027", &text)) << "another month";
  EXPECT_FALSE(ScannedText(scan, other, "5.3.2027", &text)) << "other lines";
  // A second scan of the same lines, as a new date over an unchanged file needs, finds the same.
  FlagScan again;
  StartFlagScan(&again, grid, 3, 2027);
  lines.Rescan(&again);
  int32_t flagsAgain[MonthGridSize];
  FinishFlagScan(again, grid, flagsAgain);
  for (int i = 0; i < MonthGridSize; ++i) EXPECT_EQ(flagsAgain[i], flags[i]) << "cell " << i;
  // The same, spelled out: days 5, 6 (its second line has a text), 12, 31 and every blank cell.
  int flagged = 0;
  for (int i = 0; i < MonthGridSize; ++i) {
    bool expected = grid[i] == 0 || grid[i] == 5 || grid[i] == 6 || grid[i] == 12 || grid[i] == 31;
    EXPECT_EQ(flags[i] != 0, expected) << "day " << int(grid[i]);
    flagged += flags[i] != 0;
  }
  EXPECT_EQ(flagged, 4 + 11);
}

// A month change scans only the lines the split indexed under that month, and the repeating ones:
// it must find exactly what a pass over every line finds, for every month, whatever odd fields the
// file holds.
TEST(EventFlags, AMonthChangeFindsWhatAWholePassFinds) {
  const std::string file =
      "5.3.2027 five\r\n"
      "05.3.2027 leading zero\r\n"
      "5.03.2027 month with a leading zero\r\n"
      "6.3.2027 \r\n"
      "6.3.2027 later line with a text\r\n"
      "0.3.2027 blank cells\r\n"
      "112.3.2027 not twelve\r\n"
      "7.3.2027\tno space\r\n"
      "31.12.2026 year end\r\n"
      "1.1.2027 new year\r\n"
      "29.2.2028 leap day\r\n"
      "29.2.* yearly leap\r\n"
      "24.3.* yearly\r\n"
      "31.*.* month end\r\n"
      "1.*.* \r\n"
      "3.3.20277 five-digit year\r\n"
      "x.3.2027 no day\r\n"
      " 8.3.2027 leading space\r\n"
      "9.3.2027 nine\r\n";
  ReminderLines lines;
  lines.Assign(file);
  for (int year = 2026; year <= 2028; ++year) {
    for (int month = 1; month <= 12; ++month) {
      SCOPED_TRACE(std::to_string(month) + "." + std::to_string(year));
      uint8_t grid[MonthGridSize];
      FillMonthGrid(month, year, grid);
      FlagScan whole, indexed;
      StartFlagScan(&whole, grid, month, year);
      ReminderLines fresh;
      fresh.Assign(file, &whole);
      StartFlagScan(&indexed, grid, month, year);
      lines.Rescan(&indexed);
      int32_t wholeFlags[MonthGridSize], indexedFlags[MonthGridSize];
      FinishFlagScan(whole, grid, wholeFlags);
      FinishFlagScan(indexed, grid, indexedFlags);
      for (int i = 0; i < MonthGridSize; ++i) {
        EXPECT_EQ(indexedFlags[i], wholeFlags[i]) << "cell " << i;
        EXPECT_EQ(indexedFlags[i] != 0, !RemindersOn(lines, grid[i], month, year).empty())
            << "cell " << i;
      }
      for (int day = 0; day <= DaysInMonth(month, year); ++day) {
        std::vector<DayReminder> found;
        ASSERT_TRUE(ScannedRemindersOn(indexed, lines, day, &found)) << day;
        std::vector<std::string> keys, expected;
        for (const DayReminder& r : found) keys.push_back(r.Key + " " + std::string(r.Text));
        for (const DayReminder& r : RemindersOn(lines, day, month, year))
          expected.push_back(r.Key + " " + std::string(r.Text));
        EXPECT_EQ(keys, expected) << "day " << day;
        std::string_view text;
        ASSERT_TRUE(ScannedText(indexed, lines, FormatDateKey(day, month, year), &text));
        EXPECT_EQ(text, lines.TextOf(FormatDateKey(day, month, year))) << "day " << day;
      }
    }
  }
  // The index follows the lines: after new bytes, the old months' lines are gone from it.
  lines.Assign("2.4.2027 april\r\n");
  uint8_t grid[MonthGridSize];
  FillMonthGrid(3, 2027, grid);
  FlagScan scan;
  StartFlagScan(&scan, grid, 3, 2027);
  lines.Rescan(&scan);
  int32_t flags[MonthGridSize];
  FinishFlagScan(scan, grid, flags);
  for (int32_t flag : flags) EXPECT_EQ(flag, 0);
  FillMonthGrid(4, 2027, grid);
  StartFlagScan(&scan, grid, 4, 2027);
  lines.Rescan(&scan);
  FinishFlagScan(scan, grid, flags);
  int flagged = 0;
  for (int i = 0; i < MonthGridSize; ++i) flagged += flags[i] != 0 && grid[i] == 2;
  EXPECT_EQ(flagged, 1);
}

TEST(EventFlags, OldGridNewMonth) {
  uint8_t january[MonthGridSize];
  FillMonthGrid(1, 2027, january);
  int32_t flags[MonthGridSize];
  FlagScan scan;
  StartFlagScan(&scan, january, 2, 2027);
  ReminderLines lines;
  lines.Assign("31.1.2027 old month\n31.2.2027 key of the new month\n", &scan);
  FinishFlagScan(scan, january, flags);
  for (int i = 0; i < MonthGridSize; ++i) EXPECT_EQ(flags[i], january[i] == 31 ? -1 : 0);
  StartFlagScan(&scan, january, 2, 2027);
  lines.Assign("", &scan);
  FinishFlagScan(scan, january, flags);
  for (int32_t flag : flags) EXPECT_EQ(flag, 0);
}

}  // namespace

namespace {

// Which reminders each day shows, in the band's order: dated, yearly, monthly; a repeat whose day
// the month lacks falls on its last day. The scan of a grid agrees with a search, flags included.
TEST(RepeatingReminders, DaysThatShowThem) {
  const std::string file =
      "24.11.* Anna's birthday\r\n"
      "24.11.2026 party\r\n"
      "24.*.* bills\r\n"
      "29.2.* leap day\r\n"
      "31.*.* month end\r\n"
      "30.*.* thirtieth\r\n"
      "24.11.* second yearly\r\n"
      "1.*.* \r\n"         // no text: shows nothing
      "31.2.* never\r\n"   // no key
      "05.11.* zero\r\n";  // no key
  ReminderLines lines;
  lines.Assign(file);
  struct Case {
    int day, month, year;
    std::vector<std::string> keys;
  } cases[] = {
      {24, 11, 2026, {"24.11.2026", "24.11.*", "24.11.*", "24.*.*"}},
      {24, 11, 2027, {"24.11.*", "24.11.*", "24.*.*"}},
      {24, 10, 2026, {"24.*.*"}},
      {29, 2, 2028, {"29.2.*", "30.*.*", "31.*.*"}},  // the last day of a leap February
      {28, 2, 2027, {"29.2.*", "30.*.*", "31.*.*"}},
      {28, 2, 2028, {}},
      {29, 2, 2100, {}},  // no 29 February in 2100
      {28, 2, 2100, {"29.2.*", "30.*.*", "31.*.*"}},
      {30, 4, 2027, {"30.*.*", "31.*.*"}},
      {31, 5, 2027, {"31.*.*"}},
      {30, 5, 2027, {"30.*.*"}},
      {1, 3, 2027, {}},
      {5, 11, 2027, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys;
    for (const DayReminder& r : RemindersOn(lines, c.day, c.month, c.year)) keys.push_back(r.Key);
    EXPECT_EQ(keys, c.keys) << c.day << "." << c.month << "." << c.year;

    uint8_t grid[MonthGridSize];
    FillMonthGrid(c.month, c.year, grid);
    FlagScan scan;
    StartFlagScan(&scan, grid, c.month, c.year);
    ReminderLines scanned;
    scanned.Assign(file, &scan);
    std::vector<DayReminder> fromScan;
    if (c.day > DaysInMonth(c.month, c.year)) {
      EXPECT_FALSE(ScannedRemindersOn(scan, scanned, c.day, &fromScan)) << "no such cell";
      continue;
    }
    ASSERT_TRUE(ScannedRemindersOn(scan, scanned, c.day, &fromScan));
    keys.clear();
    for (const DayReminder& r : fromScan) keys.push_back(r.Key);
    EXPECT_EQ(keys, c.keys) << "scanned " << c.day << "." << c.month << "." << c.year;
    int32_t flags[MonthGridSize];
    FinishFlagScan(scan, grid, flags);
    for (int i = 0; i < MonthGridSize; ++i) {
      if (grid[i] == c.day) EXPECT_EQ(flags[i], c.keys.empty() ? 0 : -1) << c.day;
    }
  }
  EXPECT_EQ(RemindersOn(lines, 24, 11, 2026)[1].Text, "Anna's birthday");
  EXPECT_EQ(RemindersOn(lines, 24, 11, 2026)[2].Text, "second yearly");
}

// Every line whose key falls on a day is one of its reminders: dated lines, then yearly, then
// monthly, each in file order; an empty text is none; the same key and text twice is one reminder.
// The scan of the month's grid agrees with the search, and so does the day's flag.
TEST(SeveralReminders, ADaysRemindersInOrder) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    std::string file;
    Pairs expected;  // the reminders of 5 March 2027
  } cases[] = {
      {"one line", "5.3.2027 dentist\r\n", {{"5.3.2027", "dentist"}}},
      {"two lines of a day",
       "5.3.2027 dentist\r\n4.3.2027 other day\r\n5.3.2027 birthday\r\n",
       {{"5.3.2027", "dentist"}, {"5.3.2027", "birthday"}}},
      {"three lines, file order kept",
       "5.3.2027 c\r\n5.3.2027 a\r\n5.3.2027 b\r\n",
       {{"5.3.2027", "c"}, {"5.3.2027", "a"}, {"5.3.2027", "b"}}},
      {"monthly and yearly before the dated line in the file: dated, yearly, monthly shown",
       "5.*.* rent\r\n5.3.* Anna\r\n5.3.2027 dentist\r\n5.3.* Ben\r\n5.*.* gym\r\n"
       "5.3.2027 call\r\n",
       {{"5.3.2027", "dentist"},
        {"5.3.2027", "call"},
        {"5.3.*", "Anna"},
        {"5.3.*", "Ben"},
        {"5.*.*", "rent"},
        {"5.*.*", "gym"}}},
      {"an exact duplicate is shown once",
       "5.3.2027 dentist\r\n5.3.2027 dentist\r\n5.3.2027 birthday\r\n5.3.2027 dentist\r\n",
       {{"5.3.2027", "dentist"}, {"5.3.2027", "birthday"}}},
      {"texts that differ in a byte are two reminders",
       "5.3.2027 dentist\r\n5.3.2027 dentist \r\n5.3.2027 Dentist\r\n",
       {{"5.3.2027", "dentist"}, {"5.3.2027", "dentist "}, {"5.3.2027", "Dentist"}}},
      {"the same text under other keys is another reminder",
       "5.3.2027 tea\r\n5.3.* tea\r\n5.*.* tea\r\n5.3.* tea\r\n",
       {{"5.3.2027", "tea"}, {"5.3.*", "tea"}, {"5.*.*", "tea"}}},
      {"an empty first line hides nothing",
       "5.3.2027 \r\n5.3.2027 dentist\r\n5.3.2027 \r\n",
       {{"5.3.2027", "dentist"}}},
      {"only empty lines: no reminder", "5.3.2027 \r\n5.3.* \r\n", {}},
      {"lines the calendar never finds", "05.3.2027 zero\r\n 5.3.2027 space\r\n5.3.2027\r\n", {}},
  };
  uint8_t grid[MonthGridSize];
  FillMonthGrid(3, 2027, grid);
  for (const Case& c : cases) {
    ReminderLines lines;
    FlagScan scan;
    StartFlagScan(&scan, grid, 3, 2027);
    lines.Assign(c.file, &scan);
    Pairs searched;
    for (const DayReminder& r : RemindersOn(lines, 5, 3, 2027))
      searched.emplace_back(r.Key, std::string(r.Text));
    EXPECT_EQ(searched, c.expected) << c.what;
    std::vector<DayReminder> fromScan;
    ASSERT_TRUE(ScannedRemindersOn(scan, lines, 5, &fromScan)) << c.what;
    Pairs scanned;
    for (const DayReminder& r : fromScan) scanned.emplace_back(r.Key, std::string(r.Text));
    EXPECT_EQ(scanned, c.expected) << c.what << ", from the scan";
    int32_t flags[MonthGridSize];
    FinishFlagScan(scan, grid, flags);
    for (int i = 0; i < MonthGridSize; ++i) {
      if (grid[i] == 5) EXPECT_EQ(flags[i], c.expected.empty() ? 0 : -1) << c.what;
    }
  }
}

}  // namespace

namespace {

// A reminder turned into a repeat (or back): its line takes the new key in its own place, beside
// the key's other lines; a text one of them holds already is not written twice.
TEST(RepeatingReminders, MovingAReminderToAnotherKey) {
  const std::string dot = " \xB7 ";
  struct Case {
    const char* what;
    std::string file, from, to, after;
  } cases[] = {
      {"in its own place", "1.1.2027 a\r\n24.11.2026 Anna\r\n2.1.2027 b\r\n", "24.11.2026",
       "24.11.*", "1.1.2027 a\r\n24.11.* Anna\r\n2.1.2027 b\r\n"},
      {"back to a dated day", "24.11.* Anna\n", "24.11.*", "24.11.2027", "24.11.2027 Anna\r\n"},
      {"beside the key's line", "24.11.* Anna\r\n24.11.2026 party\r\n", "24.11.2026", "24.11.*",
       "24.11.* Anna\r\n24.11.* party\r\n"},
      {"the same text on a later line of the key",
       "24.11.* Anna\r\n24.11.* party\r\n24.11.2026 party\r\n", "24.11.2026", "24.11.*",
       "24.11.* Anna\r\n24.11.* party\r\n"},
      {"a text the line holds already is not added twice",
       "24.11.* Anna" + dot + "party\r\n24.11.2026 party\r\n", "24.11.2026", "24.11.*",
       "24.11.* Anna" + dot + "party\r\n"},
      {"beside an empty line of the key", "24.11.* \r\n24.11.2026 party\r\n", "24.11.2026",
       "24.11.*", "24.11.* \r\n24.11.* party\r\n"},
      {"nothing to move", "1.1.2027 a\r\n", "24.11.2026", "24.11.*", "1.1.2027 a\r\n"},
      {"the UTF-8 mark stays",
       "\xEF\xBB\xBF"
       "24.11.2026 Anna\r\n",
       "24.11.2026", "24.*.*",
       "\xEF\xBB\xBF"
       "24.*.* Anna\r\n"},
  };
  for (const Case& c : cases) {
    ReminderLines lines;
    lines.Assign(c.file);
    EXPECT_EQ(BytesMovingReminder(lines, c.from, c.to, dot), c.after) << c.what;
  }
}

// Whatever changes the lines, the file's bytes are built alike: the mark as found, the lines with
// CR LF, and everything from an end-of-file mark on byte for byte, after the lines, where the
// calendar never reads.
TEST(WritingTheFile, EveryChangeKeepsWhatFollowsTheEndOfFileMark) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string tail =
      "\x1A"
      "5.12.2026 after the mark\nodd\r\r\n\x1A"
      "6.12.2026 tail";
  const std::string file = mark + "3.12.2026 before\n3.12.* yearly\r\n" + tail;
  ReminderLines lines;
  lines.Assign(file);
  const std::vector<DayLine> day = DayLinesOn(lines, 3, 12, 2026);
  ASSERT_EQ(day.size(), 2u);
  const std::vector<std::string> filled = {"before", "yearly"}, box = {"before!", "yearly"};
  const struct {
    const char* what;
    std::string bytes, lines;  // the lines written before the tail
  } cases[] = {
      {"nothing changed", lines.FileBytes(), "3.12.2026 before\r\n3.12.* yearly\r\n"},
      {"a line replaced", lines.BytesWith("3.12.2026", "after"),
       "3.12.2026 after\r\n3.12.* yearly\r\n"},
      {"a line added", lines.BytesWith("4.12.2026", "new"),
       "3.12.2026 before\r\n3.12.* yearly\r\n4.12.2026 new\r\n"},
      {"a line deleted", lines.BytesWith("3.12.2026", ""), "3.12.* yearly\r\n"},
      {"a reminder moved", BytesMovingReminder(lines, "3.12.2026", "3.*.*", " - "),
       "3.*.* before\r\n3.12.* yearly\r\n"},
      {"a reminder given another key", BytesRekeying(lines, day[1], "3.12.2026"),
       "3.12.2026 before\r\n3.12.2026 yearly\r\n"},
      {"a box edit", BytesAfterBoxEdit(lines, day, filled, box, box, "3.12.2026"),
       "3.12.2026 before!\r\n3.12.* yearly\r\n"},
      {"lines changed, deleted and added",
       FileBytesOf(lines, LineEdits{{{0, ""}, {1, "3.12.* a\r\nb"}}, {"9.12.2026 z"}}),
       "3.12.* a b\r\n9.12.2026 z\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, mark + c.lines + tail) << c.what;
  // Written back, the lines read the same and the block is kept as it is.
  ReminderLines again;
  again.Assign(lines.FileBytes());
  EXPECT_EQ(again.FileBytes(), again.Bytes());
  EXPECT_EQ(ToVector(again), ToVector(lines));
}

}  // namespace
