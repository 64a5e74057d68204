// A day's reminders as lines, and the file after the box that showed them one per line is stored.
#include "core/DayLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Joins each line's Key and Text with one space, so a whole day compares against plain strings:
// Key "3.12.*" with Text "y1" gives "3.12.* y1", the form every expected list uses.
std::vector<std::string> Texts(const std::vector<DayLine>& day) {
  std::vector<std::string> texts;
  for (const DayLine& line : day) texts.push_back(line.Key + " " + line.Text);
  return texts;
}

// Each case assigns a whole file and asks DayLinesOn for one date. As the third case traces, the
// result puts fully dated lines first, then yearly ones, then monthly ones, each group in file
// order, however the file mixes them.
TEST(DayLines, EveryLineOfTheDayInGroupOrder) {
  struct Case {
    const char* name;
    std::string file;
    int day, month, year;
    std::vector<std::string> want;
  };
  // A line counts only when its key fits the date and its text is not empty. A repeat of both key
  // and text appears once, while the same text under another key appears again. On 28.2.2027, in a
  // February of 28 days, 29.2.* and 31.*.* come up but 30.2.* does not, and day 0 is asked for as
  // itself.
  const Case cases[] = {
      {"one line", "3.12.2026 a\r\n", 3, 12, 2026, {"3.12.2026 a"}},
      {"two lines of a key, both",
       "3.12.2026 a\r\n4.12.2026 x\r\n3.12.2026 b\r\n",
       3,
       12,
       2026,
       {"3.12.2026 a", "3.12.2026 b"}},
      {"three, dated then yearly then monthly, each in file order",
       "3.*.* m1\r\n3.12.* y1\r\n3.12.2026 d1\r\n3.*.* m2\r\n3.12.2026 d2\r\n3.12.* y2\r\n",
       3,
       12,
       2026,
       {"3.12.2026 d1", "3.12.2026 d2", "3.12.* y1", "3.12.* y2", "3.*.* m1", "3.*.* m2"}},
      {"same key and text once",
       "3.12.2026 a\r\n3.12.2026 a\r\n3.12.2026 b\r\n",
       3,
       12,
       2026,
       {"3.12.2026 a", "3.12.2026 b"}},
      {"same text, other key: both",
       "3.12.2026 a\r\n3.12.* a\r\n",
       3,
       12,
       2026,
       {"3.12.2026 a", "3.12.* a"}},
      {"empty texts and other days are none",
       "3.12.2026 \r\n3.12.2027 a\r\n13.12.2026 b\r\n",
       3,
       12,
       2026,
       {}},
      {"repeats past the month's end fall on its last day",
       "30.2.* y\r\n29.2.* leap\r\n31.*.* m\r\n",
       28,
       2,
       2027,
       {"29.2.* leap", "31.*.* m"}},
      {"blank cells' key", "0.12.2026 blank\r\n", 0, 12, 2026, {"0.12.2026 blank"}},
  };
  for (const Case& c : cases) {
    ReminderLines lines;
    lines.Assign(c.file);
    EXPECT_EQ(Texts(DayLinesOn(lines, c.day, c.month, c.year)), c.want) << c.name;
  }
}

// The file holds "3.12.2026 a" at positions 0 and 2 with another line between. DayLinesOn gives
// one DayLine for both, and its Lines lists each zero-based position, so both copies stay tied to
// that one reminder.
TEST(DayLines, DuplicateLinesBelongToTheirReminder) {
  ReminderLines lines;
  lines.Assign("3.12.2026 a\r\nx y\r\n3.12.2026 a\r\n");
  const std::vector<DayLine> day = DayLinesOn(lines, 3, 12, 2026);
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0].Lines, (std::vector<size_t>{0, 2}));
}

// The file begins with the UTF-8 mark, and 3.12.2026 has two dated lines and a yearly one between
// lines of other days, so every expected file shows what stays around the day, the mark included.
TEST(DayLines, BoxEditsWriteTheFileByteForByte) {
  const std::string file =
      "\xEF\xBB\xBF"
      "1.12.2026 before\r\n3.12.2026 dentist\r\n3.12.* birthday\r\n"
      "3.12.2026 gym\r\n9.12.2026 after\r\n";
  struct Case {
    const char* name;
    std::string box;
    std::string want;
  };
  const Case cases[] = {
      {"keep", "dentist\r\ngym\r\nbirthday", file},
      {"reorder keeps the file's order", "birthday\r\ngym\r\ndentist", file},
      {"change one: only its text, in its place", "dentist\r\ngym\r\nbirthday party",
       "\xEF\xBB\xBF"
       "1.12.2026 before\r\n3.12.2026 dentist\r\n3.12.* birthday party\r\n"
       "3.12.2026 gym\r\n9.12.2026 after\r\n"},
      {"delete one", "dentist\r\nbirthday",
       "\xEF\xBB\xBF"
       "1.12.2026 before\r\n3.12.2026 dentist\r\n3.12.* birthday\r\n"
       "9.12.2026 after\r\n"},
      {"add one: a dated line at the end", "dentist\r\ngym\r\nbirthday\r\ncall mum",
       file + "3.12.2026 call mum\r\n"},
      {"empty lines are none", "dentist\r\n\r\ngym\r\nbirthday\r\n", file},
      {"empty deletes the day", "",
       "\xEF\xBB\xBF"
       "1.12.2026 before\r\n9.12.2026 after\r\n"},
      {"change two and add one", "dentist 9:00\r\nswim\r\nbirthday\r\ntea",
       "\xEF\xBB\xBF"
       "1.12.2026 before\r\n3.12.2026 dentist 9:00\r\n3.12.* birthday\r\n"
       "3.12.2026 swim\r\n9.12.2026 after\r\n3.12.2026 tea\r\n"},
  };
  ReminderLines lines;
  lines.Assign(file);
  // The box shows the texts in DayLinesOn order, dated first, so "birthday" comes last although it
  // is second of the day's lines in the file. Every case below depends on that order, which the
  // ASSERT pins.
  const std::vector<DayLine> day = DayLinesOn(lines, 3, 12, 2026);
  std::vector<std::string> filled;
  for (const DayLine& line : day) filled.push_back(line.Text);
  ASSERT_EQ(filled, (std::vector<std::string>{"dentist", "gym", "birthday"}));
  // Matching goes by content: a reordered box writes the file as it was, a changed text stays in
  // its line under its key, a deleted text loses its line, empty box lines count for nothing, and
  // an unmatched text is added under "3.12.2026". In the last case "swim" is written where "gym"
  // stood and "tea" after the file's last line.
  for (const Case& c : cases) {
    const std::vector<std::string> box = BoxLines(c.box);
    EXPECT_EQ(BytesAfterBoxEdit(lines, day, filled, box, box, "3.12.2026"), c.want) << c.name;
  }
}

// What a person does in the box of the 14th, matched to what it showed by content: the lines left
// as they were stay (key, text, place), a changed line keeps the key and place of the line it is
// most like, a line like none is a new dated one, a shown line like none goes. The file around the
// day shows the places.
TEST(DayLines, TheBoxIsMatchedToWhatItShowedByContent) {
  // The two lines framing the day show, in each expected file, whether a line kept its place or,
  // coming after last, was added at the end.
  const std::string first = "1.12.2026 first\r\n", last = "20.12.2026 last\r\n";
  struct Case {
    const char* name;
    std::string day;  // the day's lines, between first and last
    std::string box;
    std::string want;  // the file afterwards
  };
  // Where the deleted line is the dated one, the changed yearly or monthly line keeps its own key.
  // With two equal texts, the box position decides which "Gym" changed, and a lone "Gym" keeps the
  // dated one. "Buy milk" resembles neither line, so it is added after last and "Anna birthday"
  // goes; when every line is replaced, the first new line takes a deleted dated line's place. The
  // multi-byte case compares by letter, so one letter more still matches.
  const Case cases[] = {
      {"a dated line deleted, the yearly one changed",
       "14.12.2026 Dentist\r\n14.12.* Anna birthday\r\n", "Anna birthday X",
       first + "14.12.* Anna birthday X\r\n" + last},
      {"a dated line deleted, the monthly one changed", "14.12.2026 Dentist\r\n14.*.* Pay rent\r\n",
       "Pay rent X", first + "14.*.* Pay rent X\r\n" + last},
      {"of three, the first deleted and the second changed",
       "14.12.2026 Dentist\r\n14.12.* Anna birthday\r\n14.*.* Pay rent\r\n",
       "Anna birthday X\r\nPay rent",
       first + "14.12.* Anna birthday X\r\n14.*.* Pay rent\r\n" + last},
      {"the first deleted, the yearly one changed", "14.12.2026 A\r\n14.12.2026 B\r\n14.12.* Y\r\n",
       "B\r\nY X", first + "14.12.2026 B\r\n14.12.* Y X\r\n" + last},
      {"swapped lines change nothing", "14.12.2026 A\r\n14.12.* B\r\n", "B\r\nA",
       first + "14.12.2026 A\r\n14.12.* B\r\n" + last},
      {"swapped, and one changed", "14.12.2026 Dentist\r\n14.12.* Anna birthday\r\n",
       "Anna's birthday\r\nDentist",
       first + "14.12.2026 Dentist\r\n14.12.* Anna's birthday\r\n" + last},
      {"two equal texts, the first changed", "14.12.2026 Gym\r\n14.*.* Gym\r\n", "Gym X\r\nGym",
       first + "14.12.2026 Gym X\r\n14.*.* Gym\r\n" + last},
      {"two equal texts, the second changed", "14.12.2026 Gym\r\n14.*.* Gym\r\n", "Gym\r\nGym X",
       first + "14.12.2026 Gym\r\n14.*.* Gym X\r\n" + last},
      {"two equal texts, one left: the first", "14.12.2026 Gym\r\n14.*.* Gym\r\n", "Gym",
       first + "14.12.2026 Gym\r\n" + last},
      {"a line edited beyond recognition is a new one",
       "14.12.2026 Dentist\r\n14.12.* Anna birthday\r\n", "Dentist\r\nBuy milk",
       first + "14.12.2026 Dentist\r\n" + last + "14.12.2026 Buy milk\r\n"},
      {"every line replaced: new lines, the first in a dated one's place",
       "14.12.2026 Dentist\r\n14.12.* Anna birthday\r\n", "Buy milk\r\nCall mum",
       first + "14.12.2026 Buy milk\r\n" + last + "14.12.2026 Call mum\r\n"},
      {"letters, not bytes, are compared",
       "14.12.2026 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\r\n14.*.* \xD0\x96\xD0\xB8\r\n",
       "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1!\r\n\xD0\x96\xD0\xB8",
       first +
           "14.12.2026 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1!\r\n14.*.* \xD0\x96\xD0\xB8\r\n" +
           last},
  };
  for (const Case& c : cases) {
    ReminderLines lines;
    lines.Assign(first + c.day + last);
    const std::vector<DayLine> day = DayLinesOn(lines, 14, 12, 2026);
    std::vector<std::string> filled;
    for (const DayLine& line : day) filled.push_back(line.Text);
    const std::vector<std::string> box = BoxLines(c.box);
    EXPECT_EQ(BytesAfterBoxEdit(lines, day, filled, box, box, "14.12.2026"), c.want) << c.name;
  }
}

// A day without a reminder takes one before an end-of-file mark, and what follows the mark stays
// byte for byte.
TEST(DayLines, ANewLineGoesBeforeTheEndOfFileMark) {
  // The first line ends in LF alone and 14.12.2026 shows nothing, so filled is empty. The result
  // ends that line in CR LF, puts the new dated line before the end-of-file mark, keeps the
  // leading space of " X" (two spaces after the key), and leaves every byte from the mark on
  // unchanged.
  ReminderLines lines;
  const std::string tail =
      "\x1A"
      "5.12.2026 after the mark\r\n6.12.2026 tail\r\n";
  lines.Assign("3.12.2026 before\n" + tail);
  const std::vector<std::string> box = {" X"};
  EXPECT_EQ(BytesAfterBoxEdit(lines, DayLinesOn(lines, 14, 12, 2026), {}, box, box, "14.12.2026"),
            "3.12.2026 before\r\n14.12.2026  X\r\n" + tail);
}

// How alike a changed line must be to keep its key: half of the letters of both, in order.
TEST(DayLines, AChangedLineIsTheShownLineItIsMostLike) {
  // The test's numbers bear out that letters shared in order are counted in both texts and must
  // reach half of both lengths together. "Y" and "Y X" share "Y": 2 of 4 letters, exactly half, so
  // they match. "abcd" and "axxxxxbxxxxx" share "ab": 4 of 16, so they do not.
  struct Case {
    std::vector<std::string> filled, box;
    std::vector<size_t> became;
  };
  const size_t none = NoBoxLine;
  const Case cases[] = {
      {{"Y"}, {"Y X"}, {0}},     // exactly half
      {{"A"}, {"B X"}, {none}},  // nothing in common
      {{"Dentist"}, {"Anna birthday X"}, {none}},
      {{"abcd"}, {"axxxxxbxxxxx"}, {none}},  // in common, but less than half
      {{"Dentist", "Gym"}, {"Gym 7pm", "Dentist at 9"}, {1, 0}},
      {{"a", "b"}, {}, {none, none}},
      {{}, {"a"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchBoxLines(c.filled, c.box), c.became);
}

// The two "a" lines with "x y" between are one reminder. Changing it to "b" rewrites the first
// copy and removes the second, and an empty box removes both. The LF endings come back as CR LF,
// "x y" included.
TEST(DayLines, AChangedReminderTakesItsDuplicatesAlong) {
  ReminderLines lines;
  lines.Assign("3.12.2026 a\nx y\n3.12.2026 a\n");
  const std::vector<DayLine> day = DayLinesOn(lines, 3, 12, 2026);
  const std::vector<std::string> filled = {"a"}, changed = {"b"}, none;
  EXPECT_EQ(BytesAfterBoxEdit(lines, day, filled, changed, changed, "3.12.2026"),
            "3.12.2026 b\r\nx y\r\n");
  EXPECT_EQ(BytesAfterBoxEdit(lines, day, filled, none, none, "3.12.2026"), "x y\r\n");
}

// BytesRekeying gives the dated "b" another key in its own place. In the second case its later
// duplicate goes, since the reminder moves as a whole. In the third, "3.12.*" already holds "b",
// so both dated copies go and the yearly line stays.
TEST(DayLines, ARekeyedReminderKeepsItsPlace) {
  struct Case {
    const char* name;
    std::string file, toKey, want;
  };
  const Case cases[] = {
      {"the second line of a key, to yearly", "3.12.2026 a\r\nx y\r\n3.12.2026 b\r\n", "3.12.*",
       "3.12.2026 a\r\nx y\r\n3.12.* b\r\n"},
      {"its duplicates go along", "3.12.2026 b\r\n3.12.2026 a\r\n3.12.2026 b\r\n", "3.*.*",
       "3.*.* b\r\n3.12.2026 a\r\n"},
      {"the key holds the text already", "3.12.* b\r\n3.12.2026 a\r\n3.12.2026 b\r\n", "3.12.*",
       "3.12.* b\r\n3.12.2026 a\r\n"},
  };
  for (const Case& c : cases) {
    ReminderLines lines;
    lines.Assign(c.file);
    const auto day = DayLinesOn(lines, 3, 12, 2026);
    // Takes the first DayLine keyed "3.12.2026" with text "b"; ASSERT_NE ends the case before *b
    // if there is none.
    const auto b = std::find_if(day.begin(), day.end(), [](const DayLine& l) {
      return l.Key == "3.12.2026" && l.Text == "b";
    });
    ASSERT_NE(b, day.end()) << c.name;
    EXPECT_EQ(BytesRekeying(lines, *b, c.toKey), c.want) << c.name;
  }
}

// CR LF, LF and a lone CR each end a line, and empty lines between and at the end are dropped, so
// "" gives no lines.
TEST(DayLines, BoxLinesSplitAtEveryBreak) {
  EXPECT_EQ(BoxLines("a\r\nb\nc\rd\r\n\r\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(BoxLines("").empty());
}

// The line added on 1.12.2026 shifts the day's lines down one place yet keeps the reminders the
// same, while "b!" for "b" makes them differ.
TEST(DayLines, SameRemindersIgnoresWhereTheLinesAre) {
  ReminderLines before, after, changed;
  before.Assign("3.12.2026 a\r\n3.12.2026 b\r\n");
  after.Assign("1.12.2026 new\r\n3.12.2026 a\r\n3.12.2026 b\r\n");
  changed.Assign("3.12.2026 a\r\n3.12.2026 b!\r\n");
  const auto seen = DayLinesOn(before, 3, 12, 2026);
  EXPECT_TRUE(SameReminders(seen, DayLinesOn(after, 3, 12, 2026)));
  EXPECT_FALSE(SameReminders(seen, DayLinesOn(changed, 3, 12, 2026)));
}

}  // namespace

namespace {

// Weeks begin on Monday and week 1 holds the year's first Thursday. 1.1.2027 is a Friday, so it
// and the Sunday after stay in week 53 of 2026, and Monday 4.1.2027 starts week 1. Monday
// 29.12.2025 already starts week 1 of 2026.
TEST(DayLines, IsoWeekAcrossTheTurnOfTheYear) {
  struct Case {
    int day, month, year, week;
  };
  const Case cases[] = {
      {3, 12, 2026, 49},  {1, 1, 2026, 1},   {29, 12, 2025, 1}, {28, 12, 2025, 52},
      {31, 12, 2026, 53}, {1, 1, 2027, 53},  {3, 1, 2027, 53},  {4, 1, 2027, 1},
      {1, 1, 2021, 53},   {31, 12, 2024, 1}, {30, 12, 2024, 1}, {29, 12, 2024, 52},
      {28, 12, 2020, 53}, {1, 1, 2017, 52},  {2, 1, 2017, 1},   {15, 6, 2000, 24},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsoWeek(c.day, c.month, c.year), c.week) << c.day << "." << c.month << "." << c.year;
}

}  // namespace
