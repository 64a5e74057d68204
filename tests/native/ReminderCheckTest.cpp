#include "core/ReminderCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using K = CheckKind;
using Found = std::vector<std::pair<size_t, CheckKind>>;  // line, kind

const char* Name(CheckKind kind) {
  switch (kind) {
    case K::Utf16:
      return "Utf16";
    case K::LoneCR:
      return "LoneCR";
    case K::EndMark:
      return "EndMark";
    case K::AfterEndMark:
      return "AfterEndMark";
    case K::MixedEncoding:
      return "MixedEncoding";
    case K::NotUtf8:
      return "NotUtf8";
    case K::BadRepeat:
      return "BadRepeat";
    case K::NotAReminder:
      return "NotAReminder";
    case K::SpaceBefore:
      return "SpaceBefore";
    case K::NoSpace:
      return "NoSpace";
    case K::LeadingZero:
      return "LeadingZero";
    case K::NoSuchDate:
      return "NoSuchDate";
    case K::NoText:
      return "NoText";
    case K::Duplicate:
      return "Duplicate";
    case K::BlankCellKey:
      return "BlankCellKey";
  }
  return "?";
}

std::string Show(const Found& found) {
  std::string text;
  for (const auto& f : found) text += std::to_string(f.first) + ":" + Name(f.second) + " ";
  return text;
}

CheckReport Check(const std::string& bytes) {
  ReminderLines lines;
  lines.Assign(bytes);
  return CheckReminders(lines);
}

Found FoundIn(const CheckReport& report) {
  Found found;
  for (const CheckFinding& f : report.Findings) found.emplace_back(f.Line, f.Kind);
  return found;
}

struct CheckCase {
  const char* what;
  std::string bytes;
  Found found;
};

const std::string Utf16Le(
    "\xFF\xFE"
    "5\0.\0"
    "3\0.\0"
    "2\0"
    "0\0"
    "2\0"
    "7\0 \0a\0\r\0\n\0",
    24);
const std::string Utf16Be(
    "\xFE\xFF"
    "\0"
    "5\0.\0"
    "3\0 \0a",
    10);

const CheckCase CheckCases[] = {
    {"empty file", "", {}},
    {"clean lines, CR LF and LF", "5.3.2027 Dentist\r\n6.3.2027 x\n29.2.2028 leap\n", {}},
    {"blank lines hide nothing", "\r\n \t \r\n5.3.2027 a\r\n\r\n", {}},
    {"two spaces: the text begins with one", "5.3.2027  a\r\n", {}},
    {"same day in another month is another day", "5.3.2027 a\n5.4.2027 b\n5.3.2028 c\n", {}},

    {"leading zero in the day", "05.3.2027 a\n", {{1, K::LeadingZero}}},
    {"leading zero in the month", "5.03.2027 a\n", {{1, K::LeadingZero}}},
    {"leading zero in the year", "5.3.02027 a\n", {{1, K::LeadingZero}}},
    {"leading zeros everywhere", "1.1.2027 ok\n01.01.2027 a\n", {{2, K::LeadingZero}}},

    {"31 April", "31.4.2027 a\n", {{1, K::NoSuchDate}}},
    {"29 February of a common year", "29.2.2027 a\n", {{1, K::NoSuchDate}}},
    {"29 February 1900 (not a leap year)", "29.2.1900 a\n", {{1, K::NoSuchDate}}},
    {"month 13", "1.13.2027 a\n", {{1, K::NoSuchDate}}},
    {"month 0", "1.0.2027 a\n", {{1, K::NoSuchDate}}},
    {"day 32", "32.1.2027 a\n", {{1, K::NoSuchDate}}},
    {"a two-digit year", "5.3.27 a\n", {{1, K::NoSuchDate}}},
    {"year past any clock", "5.3.40000 a\n", {{1, K::NoSuchDate}}},
    {"the year before the calendar's first", "31.12.1600 a\n", {{1, K::NoSuchDate}}},
    {"the year after its last", "1.1.10000 a\n", {{1, K::NoSuchDate}}},
    {"a part too long for a number", "5.3.123456789012345678901 a\n", {{1, K::NoSuchDate}}},
    {"no such date with a leading zero: not mendable", "31.04.2027 a\n", {{1, K::NoSuchDate}}},

    {"day 0: the blank cells' key, a note", "0.3.2027 blank\n", {{1, K::BlankCellKey}}},
    {"day 0 with a leading zero", "00.3.2027 x\n", {{1, K::LeadingZero}}},
    {"day 0 of no month", "0.13.2027 x\n", {{1, K::NoSuchDate}}},

    {"a date alone", "5.3.2027\n", {{1, K::NoSpace}}},
    {"a tab after the date", "5.3.2027\tDentist\n", {{1, K::NoSpace}}},
    {"text right after the date", "5.3.2027Dentist\n", {{1, K::NoSpace}}},
    {"a date and a space, no text", "5.3.2027 \n", {{1, K::NoText}}},

    {"free text", "Shopping list\n", {{1, K::NotAReminder}}},
    {"a comment", "# birthdays\n", {{1, K::NotAReminder}}},
    {"ISO date", "2027-03-05 a\n", {{1, K::NotAReminder}}},
    {"slashes", "5/3/2027 a\n", {{1, K::NotAReminder}}},
    {"two parts", "5.3 a\n", {{1, K::NotAReminder}}},
    {"four parts", "5.3.2027.1 a\n", {{1, K::NotAReminder}}},
    {"a space before the date", " 5.3.2027 a\n", {{1, K::SpaceBefore}}},
    {"a tab before the date", "\t5.3.2027 a\n", {{1, K::SpaceBefore}}},

    {"several lines of a day are several reminders",
     "5.3.2027 a\n6.3.2027 x\n5.3.2027 b\n5.3.2027 c\n",
     {}},
    {"an exact duplicate of an earlier line",
     "5.3.2027 a\n5.3.2027 b\n6.3.2027 a\n5.3.2027 a\n5.3.2027 a\n",
     {{4, K::Duplicate}, {5, K::Duplicate}}},
    {"texts that differ in a byte are no duplicates", "5.3.2027 a\n5.3.2027 a \n5.3.2027 A\n", {}},
    {"an empty line beside the day's others", "5.3.2027 \n5.3.2027 b\n", {{1, K::NoText}}},
    {"an empty line twice", "5.3.2027 \n5.3.2027 \n", {{1, K::NoText}, {2, K::Duplicate}}},
    {"a line with a leading zero counts as the day it is mended to",
     "05.3.2027 a\n5.3.2027 a\n5.3.2027 b\n05.3.2027 b\n",
     {{1, K::LeadingZero}, {2, K::Duplicate}, {4, K::LeadingZero}, {4, K::Duplicate}}},
    {"a second blank cells' line", "0.3.2027 a\n0.3.2027 b\n", {{1, K::BlankCellKey}}},
    {"a blank cells' line twice",
     "0.3.2027 a\n0.3.2027 a\n",
     {{1, K::BlankCellKey}, {2, K::Duplicate}}},

    {"an end-of-file mark at the very end hides nothing", "5.3.2027 a\r\n\x1A", {}},
    {"an end-of-file mark and blank lines hide nothing", "5.3.2027 a\r\n\x1A\r\n\r\n", {}},
    {"lines after an end-of-file mark",
     "5.3.2027 a\r\n\x1A"
     "6.3.2027 b\r\n7.3.2027 c\r\n",
     {{2, K::EndMark}, {3, K::AfterEndMark}}},
    {"a mark on a line of its own",
     "5.3.2027 a\n\x1A\n\n8.3.2027 x\n",
     {{2, K::EndMark}, {4, K::AfterEndMark}}},
    {"two marks",
     "1.3.2027 a\n\x1A"
     "2.3.2027 b\n\x1A"
     "3.3.2027 c\n",
     {{2, K::EndMark}, {3, K::AfterEndMark}}},
    {"a mark inside a line is text",
     "1.3.2027 a\x1A"
     "b\n",
     {}},

    {"lines merged by a lone CR", "5.3.2027 a\r6.3.2027 b\r\n7.3.2027 c\r\n", {{1, K::LoneCR}}},
    {"CR-only line ends", "5.3.2027 a\r6.3.2027 b\r", {{1, K::LoneCR}}},
    {"a lone CR at a line start merges nothing", "5.3.2027 a\n\r6.3.2027 b\n", {{0, K::LoneCR}}},
    {"a merged line is checked too", "05.3.2027 a\rb\n", {{1, K::LoneCR}, {1, K::LeadingZero}}},

    {"UTF-16 little-endian", Utf16Le, {{0, K::Utf16}}},
    {"UTF-16 big-endian", Utf16Be, {{0, K::Utf16}}},
    {"a UTF-8 mark before the first date is no part of it",
     "\xEF\xBB\xBF"
     "5.3.2027 a\r\n05.3.2027 b\r\n",
     {{2, K::LeadingZero}}},
    {"UTF-8 byte-order mark on an empty first line", "\xEF\xBB\xBF\r\n5.3.2027 a\r\n", {}},

    {"UTF-8 throughout", "5.3.2027 Caf\xC3\xA9\r\n6.3.2027 M\xC3\xBCller\r\n", {}},
    {"the code page throughout", "5.3.2027 Caf\xE9\r\n6.3.2027 M\xFCller\r\n", {}},
    {"UTF-8 and the code page mixed: the lines that break UTF-8",
     "5.3.2027 Caf\xC3\xA9\r\n6.3.2027 M\xFCller\r\n7.3.2027 plain\r\n8.3.2027 \xDF\r\n",
     {{2, K::MixedEncoding}, {4, K::MixedEncoding}}},
    {"not UTF-8 behind a UTF-8 mark",
     "\xEF\xBB\xBF"
     "5.3.2027 Caf\xC3\xA9\r\n6.3.2027 M\xFCller\r\n",
     {{2, K::NotUtf8}}},

    {"repeating keys", "24.11.* Anna\r\n1.*.* Rent\r\n29.2.* leap\r\n31.*.* end\r\n", {}},
    {"a repeating and a dated line of one day are both shown",
     "24.11.* Anna\r\n24.11.2026 party\r\n24.*.* bills\r\n",
     {}},
    {"a second line of the same repeating key", "24.11.* Anna\r\n24.11.* Ben\r\n", {}},
    {"a repeating line twice",
     "24.11.* Anna\r\n1.*.* Rent\r\n24.11.* Anna\r\n1.*.* Rent\r\n",
     {{3, K::Duplicate}, {4, K::Duplicate}}},
    {"the same text under a dated and a repeating key: two reminders",
     "24.11.2026 Anna\r\n24.11.* Anna\r\n24.*.* Anna\r\n",
     {}},
    {"stars where no key has them",
     "*.11.2024 a\r\n5.*.2025 b\r\n0.*.* c\r\n32.*.* d\r\n31.2.* e\r\n5.13.* f\r\n"
     "05.11.* g\r\n5.*.*.* h\r\n",
     {{1, K::BadRepeat},
      {2, K::BadRepeat},
      {3, K::BadRepeat},
      {4, K::BadRepeat},
      {5, K::BadRepeat},
      {6, K::BadRepeat},
      {7, K::BadRepeat},
      {8, K::BadRepeat}}},
    {"a repeating key alone, or with no text",
     "24.11.*\r\n1.*.* \r\n",
     {{1, K::NoSpace}, {2, K::NoText}}},
};

// Why a starred key is not one, in words a person can act on.
TEST(CheckingReminders, BadRepeatingKeysSayWhy) {
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"*.11.2024 a", "a star stands for the year (24.11.*) or the month and year (24.*.*)"},
      {"31.2.* a", "February has no day 31 in any year"},
      {"0.*.* a", "no month has a day 0"},
      {"32.*.* a", "no month has a day 32"},
      {"5.13.* a", "there is no month 13"},
      {"05.11.* a", "leading zero in the key"},
  };
  for (const auto& c : cases) {
    const CheckReport report = Check(std::string(c.line) + "\r\n");
    ASSERT_EQ(report.Findings.size(), 1u) << c.line;
    EXPECT_NE(report.Findings[0].Reason.find(c.why), std::string::npos)
        << c.line << ": " << report.Findings[0].Reason;
    EXPECT_FALSE(report.Findings[0].Mendable) << c.line;
  }
}

TEST(CheckingReminders, SaysHowTheFileIsRead) {
  const struct {
    std::string bytes;
    FileEncoding encoding;
  } cases[] = {
      {"5.3.2027 plain\r\n", FileEncoding::CodePage},
      {"5.3.2027 Caf\xE9\r\n", FileEncoding::CodePage},
      {"5.3.2027 Caf\xC3\xA9\r\n", FileEncoding::Utf8},
      {"\xEF\xBB\xBF"
       "5.3.2027 plain\r\n",
       FileEncoding::Utf8WithMark},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.bytes).Encoding, c.encoding) << c.bytes;
}

TEST(CheckingReminders, Table) {
  for (const CheckCase& c : CheckCases) {
    EXPECT_EQ(Show(FoundIn(Check(c.bytes))), Show(c.found)) << c.what;
  }
}

TEST(CheckingReminders, FindingsCarryTheLineAsReadAndSayWhy) {
  struct Why {
    std::string bytes;
    size_t index;  // of the finding
    std::string text, reason;
  };
  const Why cases[] = {
      {"31.4.2027 a\n", 0, "31.4.2027 a", "April 2027 has 30 days"},
      {"29.2.2027 a\n", 0, "29.2.2027 a", "2027 is not a leap year"},
      {"1.13.2027 a\n", 0, "1.13.2027 a", "no month 13"},
      {"5.3.27 a\n", 0, "5.3.27 a", "only the years 1601 to 9999, not 27"},
      {"05.03.2027 a\n", 0, "05.03.2027 a", "looks for 5.3.2027"},
      {"x\n5.3.2027 a\n5.3.2027 b\n5.3.2027 a\n", 1, "5.3.2027 a",
       "line 2 already holds the same reminder"},
      {"5.3.2027 a\n\x1A"
       "6.3.2027 b\nc\n",
       0,
       "\x1A"
       "6.3.2027 b",
       "end-of-file mark"},
      {"5.3.2027 a\n\x1A"
       "6.3.2027 b\nc\n",
       1, "c", "after the end-of-file mark on line 2"},
      {"5.3.2027 a\rb\n", 0, "5.3.2027 ab", "will not save"},
  };
  for (const Why& c : cases) {
    CheckReport report = Check(c.bytes);
    ASSERT_LT(c.index, report.Findings.size()) << c.bytes;
    EXPECT_EQ(report.Findings[c.index].Text, c.text) << c.bytes;
    EXPECT_NE(report.Findings[c.index].Reason.find(c.reason), std::string::npos)
        << report.Findings[c.index].Reason;
  }
}

TEST(CheckingReminders, NotesAreNoProblemsAndLinesAfterAMarkAreCounted) {
  CheckReport note = Check("0.3.2027 blank\n1.3.2027 a\n");
  EXPECT_EQ(note.Findings.size(), 1u);
  EXPECT_EQ(note.Problems(), 0u);
  EXPECT_EQ(Check("a\n\x1A"
                  "b\nc\n")
                .Lines,
            3u);
  EXPECT_EQ(Check("1.3.2027 a\n2.3.2027 b\n").Lines, 2u);
}

// --- Mending -------------------------------------------------------------------------------------

MendResult Mend(const std::string& bytes) {
  ReminderLines lines;
  lines.Assign(bytes);
  return MendReminders(lines);
}

struct MendCase {
  const char* what;
  std::string bytes;
  std::string mended;  // "" when there is nothing to mend
  size_t changes;
};

const MendCase MendCases[] = {
    {"leading zeros dropped", "05.03.2027 a\n", "5.3.2027 a\r\n", 1},
    {"several lines of a day are kept as they are", "5.3.2027 a\n5.3.2027 b\n5.3.2027 c\n", "", 0},
    {"an exact duplicate dropped, the first kept in its place",
     "5.3.2027 a\r\n6.3.2027 x\r\n5.3.2027 b\r\n5.3.2027 a\r\n5.3.2027 a\r\n",
     "5.3.2027 a\r\n6.3.2027 x\r\n5.3.2027 b\r\n", 2},
    {"a line with a leading zero that repeats a later one: the first kept, mended",
     "05.3.2027 a\n5.3.2027 a\n", "5.3.2027 a\r\n", 2},
    {"a line with a leading zero that repeats an earlier one goes", "5.3.2027 a\n05.3.2027 a\n",
     "5.3.2027 a\r\n", 1},
    {"an empty line twice: one goes", "5.3.2027 \n5.3.2027 \n", "5.3.2027 \r\n", 1},
    {"the blank cells' key dropped twice", "00.3.2027 x\n0.3.2027 x\n0.3.2027 y\n",
     "0.3.2027 x\r\n0.3.2027 y\r\n", 2},
    {"lines it cannot mend keep their bytes",
     "31.4.2027 a\n5.3.2027 a\n05.3.2027 b\nfree text\n5.3.2027\n \t\n5.3.2027\tc\nfree text\n"
     "31.4.2027 a\n",
     "31.4.2027 a\r\n5.3.2027 a\r\n5.3.2027 b\r\nfree text\r\n5.3.2027\r\n \t\r\n5.3.2027\tc\r\n"
     "free text\r\n31.4.2027 a\r\n",
     1},
    {"everything from an end-of-file mark on kept as it was",
     "05.3.2027 a\r\n\x1A"
     "5.3.2027 a\nno CR LF here\n",
     "5.3.2027 a\r\n\x1A"
     "5.3.2027 a\nno CR LF here\n",
     1},
    {"a UTF-8 mark stays, and the line behind it is compared without it",
     "\xEF\xBB\xBF"
     "5.3.2027 a\n05.3.2027 a\n",
     "\xEF\xBB\xBF"
     "5.3.2027 a\r\n",
     1},
    {"a UTF-8 file keeps its bytes", "5.3.2027 Caf\xC3\xA9\n5.3.2027 Caf\xC3\xA9\n",
     "5.3.2027 Caf\xC3\xA9\r\n", 1},
    {"repeating lines: only an exact duplicate goes",
     "24.11.* a\n24.11.* b\n05.11.* c\n05.3.2027 d\n24.11.* a\n24.*.* a\n",
     "24.11.* a\r\n24.11.* b\r\n05.11.* c\r\n5.3.2027 d\r\n24.*.* a\r\n", 2},
    {"texts that differ in a byte both stay, joined ones too",
     "5.3.2027 A \xB7 B\n5.3.2027 A\n5.3.2027 a\n5.3.2027 A \n", "", 0},
    {"nothing to mend: no bytes, no rewrite", "31.4.2027 a\n5.3.2027 b\nfree\n", "", 0},
    {"nothing to mend in an LF file either", "5.3.2027 a\n6.3.2027 b\n", "", 0},
};

TEST(MendingReminders, Table) {
  for (const MendCase& c : MendCases) {
    MendResult result = Mend(c.bytes);
    EXPECT_FALSE(result.Refused) << c.what;
    EXPECT_EQ(result.Bytes, c.mended) << c.what;
    EXPECT_EQ(result.Changes.size(), c.changes) << c.what;
  }
}

TEST(MendingReminders, SaysWhatChangedLineByLine) {
  MendResult result = Mend("05.3.2027 a\n6.3.2027 x\n5.3.2027 b\n5.3.2027 a\n");
  ASSERT_EQ(result.Changes.size(), 2u);
  EXPECT_EQ(result.Changes[0], "line 1: \"05.3.2027 a\" is now \"5.3.2027 a\"");
  EXPECT_EQ(result.Changes[1], "line 4: \"5.3.2027 a\" repeats line 1 and is removed");
}

TEST(MendingReminders, RefusesFilesTheCalendarWillNotRewrite) {
  for (const std::string& bytes : {Utf16Le, Utf16Be, std::string("05.3.2027 a\r6.3.2027 b\r\n"),
                                   std::string("05.3.2027 a\n\rb\n")}) {
    MendResult result = Mend(bytes);
    EXPECT_TRUE(result.Refused) << bytes;
    EXPECT_TRUE(result.Bytes.empty());
    EXPECT_TRUE(result.Changes.empty());
  }
}

// Every file of the check table, mended and checked again: nothing mendable is left, every finding
// it could not mend is still there, and a second mend changes nothing.
TEST(MendingReminders, MendedFilesCheckCleanOfWhatWasMendable) {
  std::vector<std::string> files;
  for (const CheckCase& c : CheckCases) files.push_back(c.bytes);
  for (const MendCase& c : MendCases) files.push_back(c.bytes);
  files.push_back("05.3.2027 \n5.3.2027 \n06.3.2027 \n6.3.2027 b\n7.3.2027 \n07.3.2027 c\n");
  files.push_back(
      "05.3.2027 a\n31.4.2027 x\n5.3.2027 \n0.3.2027 n\nfree\n00.3.2027 m\n5.3.2027 b\n"
      "5.3.2027\n\x1A"
      "9.9.2027 after\n");
  for (const std::string& bytes : files) {
    MendResult result = Mend(bytes);
    if (result.Refused || result.Changes.empty()) continue;
    CheckReport before = Check(bytes), after = Check(result.Bytes);
    std::vector<CheckKind> kept, left;
    for (const CheckFinding& f : before.Findings) {
      if (!f.Mendable && !f.Note) kept.push_back(f.Kind);
    }
    for (const CheckFinding& f : after.Findings) {
      EXPECT_FALSE(f.Mendable) << bytes << " left: " << f.Text;
      if (!f.Note) left.push_back(f.Kind);
    }
    std::sort(kept.begin(), kept.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept) << bytes;
    EXPECT_TRUE(Mend(result.Bytes).Changes.empty()) << bytes;
  }
}

}  // namespace
