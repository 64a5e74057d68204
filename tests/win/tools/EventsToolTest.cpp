// orvendale-events.exe from outside, under the same Windows file rules as the calendar: it reads
// while another program holds the file, never writes without --fix, and with --fix goes through the
// calendar's own rewrite (refused while another program denies writers, or on a read-only file).
// Import goes through the same rewrite and takes UTC and named-zone times to the process's time
// zone; export converts the code page's texts and writes its bytes unchanged to standard output.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/TestEnv.h"
#include "tests/ToolBytesCases.h"

namespace {

using ToolRun = ProgramRun;

ToolRun RunTool(const std::string& arguments, const ScratchDir& dir) {
  return RunProgram("orvendale-events.exe", arguments, dir.Path());
}

bool Has(const std::string& output, const std::string& part) {
  return output.find(part) != std::string::npos;
}

FILETIME LastWrite(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  return data.ftLastWriteTime;
}

bool Same(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Another program's handle on the file, with the given sharing, for the test's scope.
class Held {
 public:
  Held(const std::string& path, DWORD share)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                            OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
  }
  ~Held() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  HANDLE handle_;
};

TEST(EventsToolWin, ExitStatusLineNumbersAndReasons) {
  struct Case {
    const char* what;
    std::string bytes;
    DWORD exit;
    const char* said;
  };
  const Case cases[] = {
      {"clean", "5.3.2027 Dentist\r\n6.3.2027 Rent\r\n", 0,
       "events.txt: 2 lines, read in the Windows ANSI code page, nothing found"},
      {"a note only", "0.3.2027 blank cells\r\n", 0, "events.txt:1: note: day 0"},
      {"a leading zero", "1.3.2027 x\r\n05.3.2027 Dentist\r\n", 1,
       "events.txt:2: leading zero in the date: the calendar looks for 5.3.2027"},
      {"several lines of a day", "5.3.2027 a\r\n5.3.2027 b\r\n", 0,
       "events.txt: 2 lines, read in the Windows ANSI code page, nothing found"},
      {"an exact duplicate", "5.3.2027 a\r\n5.3.2027 b\r\n5.3.2027 a\r\n", 1,
       "events.txt:3: line 1 already holds the same reminder"},
      {"no such date", "31.4.2027 Rent\r\n", 1,
       "events.txt:1: no such date (April 2027 has 30 days)"},
      {"after an end-of-file mark",
       "5.3.2027 a\r\n\x1A"
       "6.3.2027 b\r\n",
       1, "events.txt:2: an end-of-file mark"},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "5\0",
                   4),
       1, "events.txt: the file is UTF-16"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileBytes(dir.File("events.txt"), c.bytes);
    ToolRun run = RunTool("check", dir);  // events.txt of the current folder
    EXPECT_EQ(run.ExitCode, c.exit) << c.what << "\n" << run.Output;
    EXPECT_TRUE(Has(run.Output, c.said)) << c.what << "\n" << run.Output;
  }
}

TEST(EventsToolWin, FileItCannotReadGivesStatus2) {
  ScratchDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.File("folder.txt").c_str(), nullptr));
  WriteFileBytes(dir.File("locked.txt"), "05.3.2027 a\r\n");
  const std::string listing = ListFolder(dir.Path());
  {
    Held locked(dir.File("locked.txt"), 0);  // another program allows no sharing at all
    const char* const arguments[] = {"check",
                                     "check missing.txt",
                                     "check --fix missing.txt",
                                     "check folder.txt",
                                     "check locked.txt",
                                     "check --fix locked.txt"};
    for (const char* arguments : arguments) {
      ToolRun run = RunTool(arguments, dir);
      EXPECT_EQ(run.ExitCode, 2u) << arguments << "\n" << run.Output;
      EXPECT_TRUE(Has(run.Output, "orvendale-events: cannot read ")) << run.Output;
    }
  }
  EXPECT_TRUE(Has(RunTool("check folder.txt", dir).Output, "it is a folder"));
  EXPECT_EQ(ReadWholeFile(dir.File("locked.txt")), "05.3.2027 a\r\n");
  EXPECT_EQ(ListFolder(dir.Path()), listing);
}

// A check reads while another program denies writers, as the calendar does while it saves: a tool
// that opened the file for writing, or replaced it, would fail or change it.
TEST(EventsToolWin, WithoutFixNothingIsWritten) {
  ScratchDir dir;
  const std::string bytes = "05.3.2027 a\n5.3.2027 b\n5.3.2027 b\n";
  const std::string path = dir.File("events.txt");
  WriteFileBytes(path, bytes);
  const FILETIME before = LastWrite(path);
  const std::string listing = ListFolder(dir.Path());
  {
    Held reader(path, FILE_SHARE_READ);
    ToolRun run = RunTool("check events.txt", dir);
    EXPECT_EQ(run.ExitCode, 1u) << run.Output;
    EXPECT_TRUE(
        Has(run.Output, "events.txt: 3 lines, read in the Windows ANSI code page, 2 problems"))
        << run.Output;
  }
  EXPECT_EQ(ReadWholeFile(path), bytes);
  EXPECT_TRUE(Same(LastWrite(path), before));
  EXPECT_EQ(ListFolder(dir.Path()), listing);
}

TEST(EventsToolWin, FixRewritesThroughTheCalendarsStoreAndChecksAgain) {
  ScratchDir dir;
  const std::string path = dir.File("events.txt");
  WriteFileBytes(path,
                 "05.3.2027 Dentist\n31.4.2027 Rent\n5.3.2027 Call Anna\n5.3.2027 Dentist\n"
                 "\x1A"
                 "9.9.2027 after the mark\n");
  ToolRun run = RunTool("check --fix", dir);
  EXPECT_EQ(run.ExitCode, 1u) << run.Output;  // the nonexistent date and the mark are left
  // A day's other lines stay apart; only the exact duplicate goes.
  EXPECT_EQ(ReadWholeFile(path),
            "5.3.2027 Dentist\r\n31.4.2027 Rent\r\n5.3.2027 Call Anna\r\n"
            "\x1A"
            "9.9.2027 after the mark\n");
  EXPECT_TRUE(Has(run.Output, "events.txt: rewritten, 2 changes:")) << run.Output;
  EXPECT_TRUE(Has(run.Output, "line 4: \"5.3.2027 Dentist\" repeats line 1 and is removed"))
      << run.Output;
  EXPECT_TRUE(Has(run.Output, "checked again: 2 left that --fix does not mend")) << run.Output;
  EXPECT_EQ(ListFolder(dir.Path()), "events.txt history") << "no temporary file left";
  // Like every save of the calendar, the fix keeps the file as it was, noted in the order file.
  const std::string listed = ListFolder(dir.File("history\\"));
  ASSERT_EQ(listed.size(), std::string("events-YYYYMMDD-HHMMSS.txt order.txt").size()) << listed;
  const std::string version = listed.substr(0, listed.find(' '));
  EXPECT_EQ(ReadWholeFile(dir.File("history\\order.txt")), version + "\r\n");
  EXPECT_EQ(ReadWholeFile(dir.File("history\\" + version)),
            "05.3.2027 Dentist\n31.4.2027 Rent\n5.3.2027 Call Anna\n5.3.2027 Dentist\n\x1A"
            "9.9.2027 after the mark\n");

  WriteFileBytes(path, "05.03.2027 a\r\n5.3.2027 b\r\n");
  ToolRun clean = RunTool("check --fix events.txt", dir);
  EXPECT_EQ(clean.ExitCode, 0u) << clean.Output;
  EXPECT_TRUE(Has(clean.Output, "checked again: nothing found")) << clean.Output;
  EXPECT_EQ(RunTool("check", dir).ExitCode, 0u);
}

TEST(EventsToolWin, FixLeavesWhatTheCalendarWouldNotRewrite) {
  struct Case {
    const char* what;
    std::string bytes;
    DWORD attributes;
    bool held;  // another program holds it, denying writers
    DWORD exit;
    const char* said;
  };
  const Case cases[] = {
      {"lone CRs", "05.3.2027 a\r6.3.2027 b\r\n", FILE_ATTRIBUTE_NORMAL, false, 2, "not rewritten"},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "0\0"
                   "5\0",
                   6),
       FILE_ATTRIBUTE_NORMAL, false, 2, "not rewritten"},
      {"read-only", "05.3.2027 a\r\n", FILE_ATTRIBUTE_READONLY, false, 2, "the file is read-only"},
      {"in use", "05.3.2027 a\r\n", FILE_ATTRIBUTE_NORMAL, true, 2, "another program is using"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string path = dir.File("events.txt");
    WriteFileBytes(path, c.bytes);
    SetFileAttributesA(path.c_str(), c.attributes);
    ToolRun run;
    if (c.held) {
      Held other(path, FILE_SHARE_READ);
      run = RunTool("check --fix", dir);
    } else {
      run = RunTool("check --fix", dir);
    }
    EXPECT_EQ(run.ExitCode, c.exit) << c.what << "\n" << run.Output;
    EXPECT_TRUE(Has(run.Output, c.said)) << c.what << "\n" << run.Output;
    EXPECT_EQ(ReadWholeFile(path), c.bytes) << c.what;
    EXPECT_EQ(ListFolder(dir.Path()), "events.txt") << c.what;
  }
}

// The same steps and bytes as the native build's test: whatever the code page, a UTF-8 file is
// mended and imported into alike, and letters the code page lacks make a new file UTF-8.
TEST(EventsToolWin, WritesTheSameBytesAsTheNativeBuild) {
  ScratchDir dir;
  WriteFileBytes(dir.File("events.txt"), ToolBytesStart);
  WriteFileBytes(dir.File("in.ics"), ToolBytesIcs);
  for (const ToolBytesStep& step : ToolBytesSteps) {
    ToolRun run = RunTool(step.Arguments, dir);
    EXPECT_EQ(run.ExitCode, 0u) << step.What << "\n" << run.Output;
    EXPECT_EQ(ReadWholeFile(dir.File(step.File)), step.After) << step.What << "\n" << run.Output;
  }
}

// Cyrillic fits no Western code page: an ANSI file that must hold it becomes UTF-8 whole, its old
// version kept and the change said; with --keep-encoding it stays ANSI and the event is named.
TEST(EventsToolWin, ImportNeverWritesALetterAsAQuestionMark) {
  if (GetACP() == CP_UTF8 || GetACP() == 1251)
    GTEST_SKIP() << "code page " << GetACP() << " holds Cyrillic";
  const std::string ics =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270306\r\nSUMMARY:\xD0\x9A\xD0\xBE"
      "\xD1\x84\xD0\xB5\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270307\r\n"
      "SUMMARY:Gym\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  {
    ScratchDir dir;
    WriteFileBytes(dir.File("events.txt"), "5.3.2027 Dentist\r\n");
    WriteFileBytes(dir.File("in.ics"), ics);
    ToolRun kept = RunTool("import --keep-encoding in.ics", dir);
    EXPECT_EQ(kept.ExitCode, 1u) << kept.Output;
    EXPECT_TRUE(Has(kept.Output, "left out      6.3.2027")) << kept.Output;
    EXPECT_EQ(ReadWholeFile(dir.File("events.txt")), "5.3.2027 Dentist\r\n7.3.2027 Gym\r\n");
  }
  ScratchDir dir;
  WriteFileBytes(dir.File("events.txt"), "5.3.2027 Dentist\r\n");
  WriteFileBytes(dir.File("in.ics"), ics);
  ToolRun run = RunTool("import in.ics", dir);
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  EXPECT_TRUE(Has(run.Output, "the whole file is now UTF-8")) << run.Output;
  EXPECT_EQ(ReadWholeFile(dir.File("events.txt")),
            "\xEF\xBB\xBF"
            "5.3.2027 Dentist\r\n6.3.2027 \xD0\x9A\xD0\xBE\xD1\x84\xD0\xB5\r\n7.3.2027 Gym\r\n");
  std::string version = ReadWholeFile(dir.File("history\\order.txt"));
  ASSERT_GT(version.size(), 2u);
  version.resize(version.size() - 2);
  EXPECT_EQ(ReadWholeFile(dir.File("history\\" + version)), "5.3.2027 Dentist\r\n");
}

// Export of a file whose lines end with a CR alone is refused, as the calendar's store refuses to
// rewrite it: read line by line, its reminders would run together.
TEST(EventsToolWin, ExportRefusesAFileOfLoneCRs) {
  ScratchDir dir;
  WriteFileBytes(dir.File("events.txt"), "a\r15.11.2026 b\r");
  ToolRun run = RunTool("export -o out.ics", dir);
  EXPECT_EQ(run.ExitCode, 2u) << run.Output;
  EXPECT_TRUE(Has(run.Output, "CRs without an LF")) << run.Output;
  EXPECT_FALSE(Has(ListFolder(dir.Path()), "out.ics"));
}

TEST(EventsToolWin, ImportGoesThroughTheCalendarsStoreAndKeepsTheFileAsItWas) {
  ScratchDir dir;
  const std::string path = dir.File("events.txt");
  WriteFileBytes(path, "5.3.2027 Dentist\n");
  WriteFileBytes(
      dir.File("in.ics"),
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
      "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270305\r\nSUMMARY:Call Anna\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:19800704\r\nRRULE:FREQ=YEARLY\r\n"
      "SUMMARY:Birthday\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n");
  ToolRun run = RunTool("import in.ics", dir);
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  EXPECT_EQ(ReadWholeFile(path), "5.3.2027 Dentist\r\n5.3.2027 Call Anna\r\n4.7.* Birthday\r\n");
  EXPECT_TRUE(Has(run.Output, "events.txt: 2 added, 0 already there")) << run.Output;
  EXPECT_EQ(ListFolder(dir.Path()), "events.txt history in.ics");
  // The version named in the history's order file holds the file as it was.
  std::string version = ReadWholeFile(dir.File("history\\order.txt"));
  ASSERT_GT(version.size(), 2u);
  version.resize(version.size() - 2);
  EXPECT_EQ(ListFolder(dir.File("history\\")), version + " order.txt");
  EXPECT_EQ(ReadWholeFile(dir.File("history\\" + version)), "5.3.2027 Dentist\n");

  // The same file again adds nothing and writes nothing: no second version.
  ToolRun again = RunTool("import in.ics events.txt", dir);
  EXPECT_EQ(again.ExitCode, 0u) << again.Output;
  EXPECT_TRUE(Has(again.Output, "0 added, 2 already there")) << again.Output;
  EXPECT_EQ(ListFolder(dir.File("history\\")), version + " order.txt");

  // Refused while another program keeps writers out, as a save in the calendar is.
  WriteFileBytes(dir.File("more.ics"),
                 "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270306\r\n"
                 "SUMMARY:More\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  const std::string before = ReadWholeFile(path);
  {
    Held other(path, FILE_SHARE_READ);
    ToolRun refused = RunTool("import more.ics", dir);
    EXPECT_EQ(refused.ExitCode, 2u) << refused.Output;
    EXPECT_TRUE(Has(refused.Output, "another program is using")) << refused.Output;
  }
  EXPECT_EQ(ReadWholeFile(path), before);
}

// subscribe and unsubscribe write orvendale.ini through the calendar's own rewrite on Windows
// files (refused while another program keeps writers out), keep no version under history, which
// is events.txt's, and calendars reads a file calendar by a Windows path.
TEST(EventsToolWin, SubscribeWritesOrvendaleIniThroughTheCalendarsRewrite) {
  ScratchDir dir;
  const std::string ini = dir.File("orvendale.ini");
  WriteFileBytes(ini, "; mine\r\n[Notices]\r\nlead=20\r\n");
  WriteFileBytes(
      dir.File("team.ics"),
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270306\r\n"
      "RRULE:FREQ=WEEKLY;BYDAY=MO,FR\r\nSUMMARY:Sync\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  ToolRun run = RunTool("subscribe Holidays webcal://example.invalid/h.ics", dir);
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  run = RunTool("subscribe Team \"" + dir.File("team.ics") + "\" --refresh 10 events.txt", dir);
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  EXPECT_EQ(ReadWholeFile(ini),
            "; mine\r\n[Notices]\r\nlead=20\r\n\r\n[calendar:Holidays]\r\n"
            "url=webcal://example.invalid/h.ics\r\n\r\n[calendar:Team]\r\nurl=" +
                dir.File("team.ics") + "\r\nrefresh=10\r\n");
  EXPECT_EQ(ListFolder(dir.Path()), "orvendale.ini team.ics");

  run = RunTool("calendars", dir);
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  EXPECT_TRUE(Has(run.Output,
                  "Holidays  https://example.invalid/h.ics\r\n  every 60 minutes\r\n"
                  "  not fetched yet"))
      << run.Output;
  EXPECT_TRUE(Has(run.Output, "  every 10 minutes\r\n  1 event\r\n")) << run.Output;

  {
    Held other(ini, FILE_SHARE_READ);
    ToolRun refused = RunTool("unsubscribe Holidays", dir);
    EXPECT_EQ(refused.ExitCode, 2u) << refused.Output;
  }
  run = RunTool("unsubscribe Holidays", dir);
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  EXPECT_EQ(ReadWholeFile(ini), "; mine\r\n[Notices]\r\nlead=20\r\n\r\n[calendar:Team]\r\nurl=" +
                                    dir.File("team.ics") + "\r\nrefresh=10\r\n");
  EXPECT_EQ(ListFolder(dir.Path()), "orvendale.ini team.ics");
}

// Wine takes a process's time zone from TZ, as its Unix side reads it, and ctest runs this program
// with TZ=Pacific/Auckland: a UTC evening in January is the next morning there (UTC+13 in
// summer), so a conversion in any other zone, or none, gives another line.
TEST(EventsToolWin, ImportTakesAUtcTimeAtTheLocalDateOfTheProcessTimeZone) {
  char zone[64] = "";
  GetEnvironmentVariableA("TZ", zone, sizeof zone);
  ASSERT_STREQ(zone, "Pacific/Auckland") << "ctest sets the zone this test expects";
  ScratchDir dir;
  WriteFileBytes(dir.File("utc.ics"),
                 "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20270115T203000Z\r\n"
                 "SUMMARY:Call\r\nEND:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nDTSTART:20270715T203000Z\r\nSUMMARY:Winter call\r\n"
                 "END:VEVENT\r\nEND:VCALENDAR\r\n");
  ToolRun run = RunTool("import utc.ics", dir);
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  // July is winter there: UTC+12.
  EXPECT_EQ(ReadWholeFile(dir.File("events.txt")),
            "16.1.2027 9:30 Call\r\n16.7.2027 8:30 Winter call\r\n");
}

// Times in named zones, in a process in Pacific/Auckland (as above): a Windows zone name, an IANA
// name through the table of common zones, one behind a vendor's prefix, each through the system's
// list of zones; a zone known nowhere keeps its time as written, said, and the import exits 1.
TEST(EventsToolWin, ImportTakesNamedZoneTimesToTheProcessTimeZone) {
  char zone[64] = "";
  GetEnvironmentVariableA("TZ", zone, sizeof zone);
  ASSERT_STREQ(zone, "Pacific/Auckland") << "ctest sets the zone this test expects";
  ScratchDir dir;
  WriteFileBytes(dir.File("events.txt"), "15.1.2027 Holiday\r\n");
  WriteFileBytes(
      dir.File("zones.ics"),
      "BEGIN:VCALENDAR\r\n"
      "BEGIN:VEVENT\r\nDTSTART;TZID=\"W. Europe Standard Time\":20270115T233000\r\n"
      "SUMMARY:Late\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nDTSTART;TZID=US/Mountain:20270612T190000\r\nSUMMARY:Game\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\nDTSTART;TZID=/example.org/2020_1/Australia/Sydney:20270115T090000\r\n"
      "SUMMARY:Sydney\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nDTSTART;TZID=Mars/Olympus:20270120T190000\r\nSUMMARY:Launch\r\n"
      "END:VEVENT\r\nEND:VCALENDAR\r\n");
  ToolRun run = RunTool("import zones.ics", dir);
  EXPECT_EQ(run.ExitCode, 1u) << run.Output;
  // Berlin's 23:30 in winter is 22:30 UTC, 11:30 the next day in Auckland's summer; Denver's
  // 19:00 in summer is 01:00 UTC, 13:00 in Auckland's winter; Sydney's 09:00 in summer is
  // 22:00 UTC the day before, 11:00 in Auckland.
  EXPECT_EQ(ReadWholeFile(dir.File("events.txt")),
            "15.1.2027 Holiday\r\n16.1.2027 11:30 Late\r\n13.6.2027 13:00 Game\r\n"
            "15.1.2027 11:00 Sydney\r\n20.1.2027 19:00 Launch\r\n");
  EXPECT_TRUE(Has(run.Output, "\"Launch\" (zones.ics line 14): its time zone \"Mars/Olympus\""))
      << run.Output;
  EXPECT_TRUE(Has(run.Output, "1 time in an unknown zone kept as written")) << run.Output;
}

TEST(EventsToolWin, ExportWritesCodePageTextsAsUtf8AndItsBytesUnchanged) {
  ScratchDir dir;
  // A code page letter that every Western code page and UTF-8 agree on: the e with an acute.
  std::string cafe = "Caf";
  const wchar_t acute = 0x00E9;
  char bytes[8];
  BOOL lost = FALSE;
  const bool utf8 = GetACP() == CP_UTF8;
  const int length = WideCharToMultiByte(CP_ACP, 0, &acute, 1, bytes, sizeof bytes, nullptr,
                                         utf8 ? nullptr : &lost);
  ASSERT_GT(length, 0);
  if (lost) GTEST_SKIP() << "code page " << GetACP() << " has no e with an acute";
  cafe.append(bytes, static_cast<size_t>(length));
  WriteFileBytes(dir.File("events.txt"), "3.1.2027 " + cafe + "\r\n0.1.2027 blank\r\n");
  ToolRun run = RunTool("export", dir);  // to standard output, shared with standard error here
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  EXPECT_TRUE(Has(run.Output, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n")) << run.Output;
  EXPECT_TRUE(Has(run.Output, "SUMMARY:Caf\xC3\xA9\r\n")) << run.Output;
  EXPECT_FALSE(Has(run.Output, "\r\r\n")) << "standard output turned LF into CR LF";
  EXPECT_TRUE(Has(run.Output, "1 reminder exported from events.txt; left out: 1 blank-cell line"))
      << run.Output;

  ToolRun toFile = RunTool("export -o out.ics events.txt", dir);
  EXPECT_EQ(toFile.ExitCode, 0u) << toFile.Output;
  EXPECT_TRUE(Has(ReadWholeFile(dir.File("out.ics")), "SUMMARY:Caf\xC3\xA9\r\n"));
}

// The tool installed under a folder named in Greek, given paths in that folder: it reads, imports
// through the calendar's rewrite (a version kept there), exports to a file there, and names the
// paths with their own letters.
TEST(EventsToolWin, WorksFromAFolderOfAnyName) {
  ScratchDir dir(
      "-\xCE\x97\xCE\xBC\xCE\xB5\xCF\x81\xCE\xBF\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xB9\xCE\xBF");
  ASSERT_TRUE(CreateDirectoryW(Wide(dir.File("host")).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Wide(dir.File("Orvendale")).c_str(), nullptr));
  const std::string tool = dir.File("host\\orvendale-events.exe");
  ASSERT_TRUE(CopyWholeFile(ProgramFolder() + "orvendale-events.exe", tool));
  const std::string events = dir.File("Orvendale\\events.txt");
  WriteFileBytes(events, "5.3.2027 Dentist\r\n");
  WriteFileBytes(dir.File("in.ics"),
                 "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270306\r\n"
                 "SUMMARY:Call Anna\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");

  ToolRun imported =
      RunProgramAt(tool, "import \"" + dir.File("in.ics") + "\" \"" + events + "\"", dir.Path());
  EXPECT_EQ(imported.ExitCode, 0u) << imported.Output;
  EXPECT_EQ(ReadWholeFile(events), "5.3.2027 Dentist\r\n6.3.2027 Call Anna\r\n");
  EXPECT_TRUE(Has(imported.Output, events)) << "the path in UTF-8: " << imported.Output;
  EXPECT_EQ(ListFolder(dir.File("Orvendale\\")), "events.txt history");

  ToolRun checked = RunProgramAt(tool, "check \"" + events + "\"", dir.Path());
  EXPECT_EQ(checked.ExitCode, 0u) << checked.Output;

  ToolRun exported = RunProgramAt(
      tool, "export -o \"" + dir.File("out.ics") + "\" \"" + events + "\"", dir.Path());
  EXPECT_EQ(exported.ExitCode, 0u) << exported.Output;
  EXPECT_TRUE(Has(ReadWholeFile(dir.File("out.ics")), "SUMMARY:Call Anna\r\n"));
}

TEST(EventsToolWin, SaysItsVersion) {
  ScratchDir dir;
  ToolRun run = RunTool("--version", dir);
  EXPECT_EQ(run.ExitCode, 0u);
  EXPECT_EQ(run.Output, "orvendale-events " ORV_VERSION "\r\n");  // a text line on Windows
}

}  // namespace
