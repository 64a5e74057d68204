#include "core/SettingsFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SettingsFile, ReadsSectionsEntriesAndNamesWhatItSkips) {
  const std::string bytes =
      "\xEF\xBB\xBF; my calendars\r\n"
      "stray=1\r\n"
      "[calendar:Holidays]\r\n"
      "  url = https://example.invalid/h.ics  \r\n"
      "refresh=abc\r"
      "no equals here\n"
      "[Notices]\n"
      "lead=20\n"
      "[CALENDAR:holidays]\n"
      "url=second\n";
  SettingsFile f = ReadSettings(bytes);
  ASSERT_EQ(f.Sections.size(), 2u);
  const SettingsSection* h = f.Find("calendar:holidays");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Name, "calendar:Holidays");
  ASSERT_NE(h->Find("URL"), nullptr);
  EXPECT_EQ(h->Find("url")->Value, "second");  // a repeated key's last one counts
  EXPECT_EQ(h->Entries[0].Value, "https://example.invalid/h.ics");
  EXPECT_EQ(h->Entries[0].Line, 4);
  EXPECT_EQ(f.Find("notices")->Find("lead")->Value, "20");
  ASSERT_EQ(f.Problems.size(), 2u);
  EXPECT_EQ(f.Problems[0].Line, 2);
  EXPECT_EQ(f.Problems[1].Line, 6);
  EXPECT_NE(f.Problems[1].What.find("line 6"), std::string::npos);

  std::vector<SettingsProblem> problems;
  EXPECT_EQ(SettingNumber(h->Entries[1], 5, 1440, 60, problems), 60);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].What, "refresh=abc on line 5 is not a number from 5 to 1440; 60 is used");
  EXPECT_EQ(SettingNumber({"refresh", "4", 9}, 5, 1440, 60, problems), 60);
  EXPECT_EQ(SettingNumber({"refresh", "99999999999", 9}, 5, 1440, 60, problems), 60);
  EXPECT_EQ(SettingNumber({"refresh", "1440", 9}, 5, 1440, 60, problems), 1440);
}

TEST(SettingsFile, WritingChangesOnlyTheSectionItNames) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const std::vector<std::pair<std::string, std::string>> entries = {{"url", "b.ics"},
                                                                     {"refresh", "30"}};
  const Case cases[] = {
      {"new file", "", "[calendar:A]\r\nurl=b.ics\r\nrefresh=30\r\n"},
      {"appended, the file's line ends",
       "[Notices]\nlead=5",
       "[Notices]\nlead=5\n\n[calendar:A]\nurl=b.ics\nrefresh=30\n"},
      {"replaced in place, comments kept",
       "; top\r\n[calendar:a]\r\nurl=old\r\n; mine\r\nrefresh=5\r\n[Notices]\r\nlead=5\r\n",
       "; top\r\n[calendar:a]\r\nurl=b.ics\r\nrefresh=30\r\n; mine\r\n[Notices]\r\nlead=5\r\n"},
      {"last section without a final line end", "[calendar:A]",
       "[calendar:A]\r\nurl=b.ics\r\nrefresh=30\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = WithSection(c.before, "calendar:A", entries);
    EXPECT_EQ(out, c.after);
    EXPECT_EQ(ReadSettings(out).Find("calendar:A")->Find("refresh")->Value, "30");
  }
}

TEST(SettingsFile, RemovingASectionLeavesTheOthersByteForByte) {
  const std::string bytes = "[x]\r\na=1\r\n[calendar:A]\r\nurl=u\r\n; note\r\n[y]\r\nb=2";
  EXPECT_EQ(WithoutSection(bytes, "CALENDAR:a"), "[x]\r\na=1\r\n[y]\r\nb=2");
  EXPECT_EQ(WithoutSection(bytes, "calendar:B"), bytes);
  EXPECT_EQ(WithoutSection("[calendar:A]\nurl=u\n", "calendar:A"), "");
}

}  // namespace
