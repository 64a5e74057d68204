// The native orvendale-events program from outside, as a user runs it: exit codes, files it cannot
// read, --fix and what it leaves, and that a check without --fix writes nothing; export read back
// by an independent reader (libical), import into files of every kind, and the two in turn.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/ToolBytesCases.h"

namespace {

namespace fs = std::filesystem;

// A private folder under the system's temporary folder for one test, removed with everything in it
// when the Scratch goes out of scope, so no case sees another's files or history.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "orv-events-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern becomes the folder's
    // name; on failure path_ stays empty and the EXPECT records it.
    path_ = mkdtemp(&pattern[0]) ? pattern : std::string();
    EXPECT_FALSE(path_.empty());
  }
  ~Scratch() {
    // The error_code overload reports a failed removal instead of throwing, which a destructor
    // must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Binary mode writes CR, LF, NUL and every other byte as given. The unnamed stream is flushed and
// closed at the end of the statement, before any tool run reads the file.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every byte, with no line-ending translation, so comparisons hold byte for byte; a file that
// cannot be opened reads as an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names only, in a set, so comparisons ignore the order the folder yields and reveal any temporary
// file or history folder a run left behind.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Exit stays -1 when the pipe cannot be made or the tool does not exit normally, a value no case
// expects.
struct ToolRun {
  int Exit = -1;
  std::string Output;  // stdout and stderr together, or stdout alone when stderr goes to a file
};

// Runs the tool in the folder with the arguments; with `zone`, in that time zone (TZ); with
// `errorFile`, its standard error goes there instead.
ToolRun RunTool(const std::string& folder, const std::vector<std::string>& args,
                const std::string& zone = "", const std::string& errorFile = "") {
  // The child sends standard output and standard error into one pipe, moves into the folder, sets
  // TZ when a zone is given, and sends standard error to errorFile when one is given. It then runs
  // the tool at ORV_EVENTS_TOOL, and exit 127 marks a failed chdir, open or execv. The parent
  // collects all output, then waits for the status.
  ToolRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe";
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    // Both descriptors go to the write end before the pipe's own descriptors are closed, so the
    // parent reads one stream with messages in the order the tool wrote them.
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    // _exit leaves the child without running the test process's exit handlers or flushing stream
    // buffers it copied at fork.
    if (chdir(folder.c_str()) != 0) _exit(127);
    // Set in the child alone, so the test process keeps its own TZ.
    if (!zone.empty()) setenv("TZ", zone.c_str(), 1);
    // This comes after descriptor 2 was pointed at the pipe, so this dup2 wins: the file takes
    // standard error while standard output stays on the pipe.
    if (!errorFile.empty()) {
      const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (error < 0) _exit(127);
      dup2(error, 2);
      close(error);
    }
    // argv[0] is the tool's own path, and args outlives the call because the child either becomes
    // the tool or exits.
    std::vector<char*> argv{const_cast<char*>(ORV_EVENTS_TOOL)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(ORV_EVENTS_TOOL, argv.data());
    _exit(127);
  }
  // The parent closes its write end so read returns 0 once the child and anything inheriting the
  // pipe close theirs; left open, the loop would wait forever.
  close(pipeFds[1]);
  // Reading everything before waitpid keeps a tool that writes more than the pipe holds from
  // blocking while the parent waits on it.
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0) run.Output.append(chunk, got);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A tool ended by a signal gives -1.
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool Has(const std::string& output, const std::string& part) {
  return output.find(part) != std::string::npos;
}

// Exit 0 when nothing is found and 1 when a line has a problem, with a summary naming the file in
// every case, an empty file included. The UTF-16 bytes get an explicit length of 4 so the NUL
// after "5" stays in the string.
TEST(EventsTool, ExitStatusSaysWhetherAnythingWasFound) {
  struct Case {
    const char* what;
    std::string bytes;
    int exit;
  };
  const Case cases[] = {
      {"empty file", "", 0},
      {"clean", "5.3.2027 Dentist\r\n6.3.2027 Rent\r\n", 0},
      {"a note only", "0.3.2027 blank cells\r\n", 0},
      {"a leading zero", "05.3.2027 Dentist\r\n", 1},
      {"no such date", "31.4.2027 Rent\r\n", 1},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "5\0",
                   4),
       1},
  };
  for (const Case& c : cases) {
    Scratch dir;
    Write(dir.File("events.txt"), c.bytes);
    ToolRun run = RunTool(dir.Path(), {"check"});  // events.txt of the current folder
    EXPECT_EQ(run.Exit, c.exit) << c.what << "\n" << run.Output;
    EXPECT_TRUE(Has(run.Output, "events.txt: ")) << run.Output;
  }
}

// Each problem comes as file:line: reason, then the line itself indented four spaces, with a tab
// shown as \t and the line break left off. The summary counts the file's 4 lines and its 3
// problems.
TEST(EventsTool, SaysLineNumberLineAndReason) {
  Scratch dir;
  Write(dir.File("mine.txt"),
        "5.3.2027 Dentist\r\n05.3.2027 Call Anna\r\n29.2.2027 Rent\r\n5.3.2027\tx\r\n");
  ToolRun run = RunTool(dir.Path(), {"check", "mine.txt"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_TRUE(Has(run.Output,
                  "mine.txt:2: leading zero in the date: the calendar looks for "
                  "5.3.2027 and never finds this line [--fix mends this]\n"
                  "    05.3.2027 Call Anna\n"))
      << run.Output;
  EXPECT_TRUE(Has(run.Output, "mine.txt:3: no such date (February 2027 has 28 days")) << run.Output;
  EXPECT_TRUE(Has(run.Output, "mine.txt:4: no space after the date")) << run.Output;
  EXPECT_TRUE(Has(run.Output, "    5.3.2027\\tx\n")) << run.Output;
  EXPECT_TRUE(
      Has(run.Output, "mine.txt: 4 lines, read in the Windows ANSI code page, 3 problems\n"))
      << run.Output;
}

TEST(EventsTool, FileItCannotReadGivesStatus2) {
  Scratch dir;
  fs::create_directory(dir.File("folder.txt"));
  // A FIFO with no writer: reading it would wait forever.
  ASSERT_EQ(mkfifo(dir.File("fifo.txt").c_str(), 0600), 0);
  // Exit 2 for anything that cannot be read and for a bad command line. The FIFO case shows the
  // tool refuses a non-regular file before reading it, or the run would hang. The final listing
  // shows that no case created events.txt or left a file behind, --fix on a folder or device
  // included.
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {{"check"}, "cannot read events.txt: No such file or directory"},
      {{"check", "--fix", "missing.txt"}, "cannot read missing.txt"},
      {{"check", "folder.txt"}, "cannot read folder.txt: it is a folder"},
      {{"check", "--fix", "folder.txt"}, "cannot read folder.txt: it is a folder"},
      {{"check", "fifo.txt"}, "cannot read fifo.txt: it is not a regular file"},
      {{"check", "--fix", "/dev/zero"}, "cannot read /dev/zero: it is not a regular file"},
      {{"check", "--frobnicate"}, "unknown option --frobnicate"},
      {{"inspect"}, "usage: orvendale-events check"},
  };
  for (const Case& c : cases) {
    ToolRun run = RunTool(dir.Path(), c.args);
    EXPECT_EQ(run.Exit, 2) << run.Output;
    EXPECT_TRUE(Has(run.Output, c.said)) << run.Output;
  }
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"fifo.txt", "folder.txt"}));
}

TEST(EventsTool, ALongLineIsShownAsItsBeginning) {
  Scratch dir;
  // 20 MB without a space after the date, and a UTF-8 letter across the 80th character.
  std::string line = "5.3.2027\t" + std::string(69, 'x') + "\xC3\xBC" + std::string(20 << 20, 'y');
  // The line is 9 bytes of date and tab, 69 'x', a two-byte letter and 20 << 20 bytes of 'y'. The
  // shown line stops after 80 characters, the letter counted once and kept whole, then a
  // three-byte marker. The whole output stays under 1000 bytes, and a failure prints only its
  // first 400.
  Write(dir.File("events.txt"), line + "\r\n");
  ToolRun run = RunTool(dir.Path(), {"check"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_TRUE(
      Has(run.Output, "    5.3.2027\\t" + std::string(69, 'x') + "\xC3\xBC" + "y\xE2\x80\xA6\n"))
      << run.Output.substr(0, 400);
  EXPECT_LT(run.Output.size(), 1000u);
}

TEST(EventsTool, WithoutFixNothingIsWritten) {
  Scratch dir;
  const std::string bytes = "05.3.2027 a\n5.3.2027 b\n5.3.2027 c\n";
  Write(dir.File("events.txt"), bytes);
  // Without --fix the file keeps its bytes, its inode and its modification time to the nanosecond,
  // and nothing else appears; an equal inode also rules out a new file renamed into place.
  struct stat before {};
  ASSERT_EQ(stat(dir.File("events.txt").c_str(), &before), 0);
  ToolRun run = RunTool(dir.Path(), {"check"});
  EXPECT_EQ(run.Exit, 1);
  struct stat after {};
  ASSERT_EQ(stat(dir.File("events.txt").c_str(), &after), 0);
  EXPECT_EQ(Read(dir.File("events.txt")), bytes);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced either
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"events.txt"});
}

TEST(EventsTool, FixMendsWhatItCanChecksAgainAndSaysWhatItChanged) {
  Scratch dir;
  Write(dir.File("events.txt"),
        "05.3.2027 Dentist\n31.4.2027 Rent\n5.3.2027 Call Anna\nfree text\n5.3.2027 Dentist\n"
        "\x1A"
        "9.9.2027 after the mark\n");
  // Checked after the rewrite, this mode shows that the file's permissions carry over to the new
  // bytes.
  chmod(dir.File("events.txt").c_str(), 0640);
  ToolRun run = RunTool(dir.Path(), {"check", "--fix"});
  EXPECT_EQ(run.Exit, 1) << run.Output;  // the nonexistent date and the free text are left
  EXPECT_EQ(Read(dir.File("events.txt")),
            "5.3.2027 Dentist\r\n31.4.2027 Rent\r\n5.3.2027 Call Anna\r\nfree text\r\n"
            "\x1A"
            "9.9.2027 after the mark\n");
  EXPECT_TRUE(Has(run.Output,
                  "events.txt: rewritten, 2 changes:\n"
                  "  line 1: \"05.3.2027 Dentist\" is now \"5.3.2027 Dentist\"\n"
                  "  line 5: \"5.3.2027 Dentist\" repeats line 1 and is removed\n"))
      << run.Output;
  EXPECT_TRUE(Has(run.Output, "checked again: 3 left that --fix does not mend")) << run.Output;
  EXPECT_TRUE(Has(run.Output, "events.txt:2: no such date")) << run.Output;
  struct stat info {};
  ASSERT_EQ(stat(dir.File("events.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // No temporary file left; the file as it was is kept as a version, as every save keeps one.
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"events.txt", "history"}));
  // history holds order.txt and exactly one version. order.txt holds that version's name and CR
  // LF, and the version holds the bytes from before the rewrite.
  std::set<std::string> versions = Listing(dir.File("history"));
  ASSERT_EQ(versions.erase("order.txt"), 1u);
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(Read(dir.File("history/order.txt")), *versions.begin() + "\r\n");
  EXPECT_EQ(Read(dir.File("history/" + *versions.begin())),
            "05.3.2027 Dentist\n31.4.2027 Rent\n5.3.2027 Call Anna\nfree text\n5.3.2027 Dentist\n"
            "\x1A"
            "9.9.2027 after the mark\n");

  // Mended, it checks as it said; a second --fix finds nothing to mend and writes nothing.
  EXPECT_EQ(RunTool(dir.Path(), {"check"}).Exit, 1);
  // A second --fix finds nothing it mends and says the file was not rewritten.
  ToolRun again = RunTool(dir.Path(), {"check", "--fix"});
  EXPECT_TRUE(Has(again.Output, "nothing that --fix mends; not rewritten")) << again.Output;

  // Here every problem is one --fix mends, both zeros of "05.03.2027" included, so the check after
  // rewriting finds nothing, the exit is 0, and a plain check agrees.
  Write(dir.File("events.txt"), "05.03.2027 a\n5.3.2027 b\n");
  ToolRun clean = RunTool(dir.Path(), {"check", "--fix"});
  EXPECT_EQ(clean.Exit, 0) << clean.Output;
  EXPECT_TRUE(Has(clean.Output, "checked again: nothing found")) << clean.Output;
  EXPECT_EQ(RunTool(dir.Path(), {"check"}).Exit, 0);
}

// Files the tool will not rewrite: lone CRs, UTF-16 and a read-only file. Each ends with exit 2
// and "not rewritten", keeps its bytes, and gets no history folder, since no version is kept
// without a write.
TEST(EventsTool, FixLeavesFilesTheCalendarWouldNotRewrite) {
  struct Case {
    const char* what;
    std::string bytes;
    mode_t mode;
    int exit;
  };
  const Case cases[] = {
      {"lone CRs", "05.3.2027 a\r6.3.2027 b\r\n", 0644, 2},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "0\0"
                   "5\0.\0",
                   8),
       0644, 2},
      {"read-only", "05.3.2027 a\n", 0444, 2},
  };
  for (const Case& c : cases) {
    Scratch dir;
    Write(dir.File("events.txt"), c.bytes);
    chmod(dir.File("events.txt").c_str(), c.mode);
    ToolRun run = RunTool(dir.Path(), {"check", "--fix"});
    EXPECT_EQ(run.Exit, c.exit) << c.what << "\n" << run.Output;
    EXPECT_TRUE(Has(run.Output, "not rewritten")) << run.Output;
    EXPECT_EQ(Read(dir.File("events.txt")), c.bytes) << c.what;
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"events.txt"}) << c.what;
  }
}

// events.txt is a relative symlink into data. After --fix it is still a link, the file it points
// to holds the mended bytes, and history is made beside that file, not beside the link.
TEST(EventsTool, FixThroughALinkKeepsTheLink) {
  Scratch dir;
  fs::create_directory(dir.File("data"));
  Write(dir.File("data/events.txt"), "05.3.2027 a\n");
  fs::create_symlink("data/events.txt", dir.File("events.txt"));
  ToolRun run = RunTool(dir.Path(), {"check", "--fix"});
  EXPECT_EQ(run.Exit, 0) << run.Output;
  EXPECT_TRUE(fs::is_symlink(dir.File("events.txt")));
  EXPECT_EQ(Read(dir.File("data/events.txt")), "5.3.2027 a\r\n");
  // The version is kept beside the file that holds the data.
  EXPECT_EQ(Listing(dir.File("data")), (std::set<std::string>{"events.txt", "history"}));
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"data", "events.txt"}));
}

// --- export and import

// The events of a calendar file as libical reads them: start (a date, or a date and time), the
// repeat rule's frequency and day of the month, and the summary.
std::vector<std::string> LibicalEvents(const std::string& ics) {
  // Each VEVENT becomes one string: the start as YYYY-MM-DD, " with a time" unless DTSTART is a
  // bare date, the RRULE frequency and its first BYMONTHDAY if any, then " | " and the summary or
  // "(none)". An X-LIC-ERROR property, which libical adds where it could not parse, fails the
  // test, and so does a missing UID.
  std::vector<std::string> events;
  icalcomponent* calendar = icalparser_parse_string(ics.c_str());
  // A string that does not parse to a VCALENDAR at the top fails the test; anything libical did
  // return is freed first.
  if (calendar == nullptr || icalcomponent_isa(calendar) != ICAL_VCALENDAR_COMPONENT) {
    ADD_FAILURE() << "libical found no calendar";
    if (calendar != nullptr) icalcomponent_free(calendar);
    return events;
  }
  for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
       event != nullptr;
       event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    EXPECT_EQ(icalcomponent_get_first_property(event, ICAL_XLICERROR_PROPERTY), nullptr)
        << "libical found an error in " << icalcomponent_as_ical_string(event);
    const icaltimetype start = icalcomponent_get_dtstart(event);
    char line[64];
    std::snprintf(line, sizeof line, "%04d-%02d-%02d%s", start.year, start.month, start.day,
                  start.is_date ? "" : " with a time");
    std::string text = line;
    icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    if (rule != nullptr) {
      const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
      text += std::string(" ") + icalrecur_freq_to_string(recurrence.freq);
      // by_month_day ends with ICAL_RECURRENCE_ARRAY_MAX, so a first element equal to it means the
      // rule names no day of the month.
      if (recurrence.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX)
        text += " on " + std::to_string(recurrence.by_month_day[0]);
    }
    const char* summary = icalcomponent_get_summary(event);
    // The summary is copied into text before icalcomponent_free releases the calendar and
    // everything inside it.
    text += std::string(" | ") + (summary ? summary : "(none)");
    icalproperty* uid = icalcomponent_get_first_property(event, ICAL_UID_PROPERTY);
    EXPECT_NE(uid, nullptr);
    events.push_back(text);
  }
  icalcomponent_free(calendar);
  return events;
}

// Drops each line that starts with name, splitting after every '\n' so CR LF endings stay on kept
// lines; a last line without '\n' is kept or dropped the same way.
std::string Without(const std::string& ics, const std::string& name) {
  std::string kept;
  size_t at = 0;
  while (at < ics.size()) {
    const size_t end = ics.find('\n', at);
    const std::string line = ics.substr(at, end == std::string::npos ? end : end + 1 - at);
    if (line.compare(0, name.size(), name) != 0) kept += line;
    at = end == std::string::npos ? ics.size() : end + 1;
  }
  return kept;
}

TEST(EventsToolIcs, ExportIsReadBackByAnIndependentReader) {
  Scratch dir;
  const std::string longText(90, 'x');
  // A code page file (Windows-1252 in this build): the e with an acute and the euro sign.
  Write(dir.File("events.txt"),
        "14.11.2026 Dentist at 10\r\n"
        "24.12.* Christmas Eve\r\n"
        "29.2.* Leap day\r\n"
        "31.*.* Books; pens, paper \\ ink\r\n"
        "3.1.2027 Caf\xE9 \x80 5 " +
            longText +
            "\r\n"
            "0.3.2027 blank cells\r\n"
            "31.4.2027 no such day\r\n"
            "14.11.2026 Dentist at 10\r\n"
            "free text\r\n");
  ToolRun run = RunTool(dir.Path(), {"export", "-o", "out.ics"});
  EXPECT_EQ(run.Exit, 0) << run.Output;
  EXPECT_TRUE(Has(run.Output,
                  "orvendale-events: 5 reminders exported from events.txt to out.ics; left out: "
                  "1 blank-cell line (day 0), 1 line naming no real date, 1 line repeating an "
                  "earlier one, 1 line that is no reminder\n"))
      << run.Output;
  EXPECT_TRUE(Has(run.Output, "events.txt:8: left out: line 1 holds the same reminder"))
      << run.Output;
  const std::string ics = Read(dir.File("out.ics"));
  // Yearly lines start in 2000, a leap year, so 29.2.* begins on a real day, and the monthly one
  // starts in January 2000 with BYMONTHDAY 31. The code page text arrives as UTF-8.
  const std::vector<std::string> expected = {
      "2026-11-14 | Dentist at 10",
      "2000-12-24 YEARLY | Christmas Eve",
      "2000-02-29 YEARLY | Leap day",
      "2000-01-31 MONTHLY on 31 | Books; pens, paper \\ ink",
      "2027-01-03 | Caf\xC3\xA9 \xE2\x82\xAC 5 " + longText,
  };
  EXPECT_EQ(LibicalEvents(ics), expected);
  // Content lines: CR LF after each, none longer than 75 octets.
  size_t at = 0;
  // If find returns npos, the last line has no CR LF; the ASSERT stops there, before end - at
  // could wrap.
  while (at < ics.size()) {
    const size_t end = ics.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "the last line has no CR LF";
    EXPECT_LE(end - at, 75u) << ics.substr(at, end - at);
    EXPECT_EQ(ics.substr(at, end - at).find('\n'), std::string::npos) << "an LF without a CR";
    at = end + 2;
  }
  EXPECT_NE(ics.find("PRODID:-//Orvendale//orvendale-events "), std::string::npos);

  // To standard output, the same file; the count goes to standard error only.
  ToolRun toOutput = RunTool(dir.Path(), {"export"}, "", dir.File("stderr.txt"));
  // With standard error sent to a file, Output is standard output alone, the calendar itself.
  // DTSTAMP lines are dropped from both sides because they hold the time of each export.
  EXPECT_EQ(toOutput.Exit, 0);
  EXPECT_EQ(Without(toOutput.Output, "DTSTAMP:"), Without(ics, "DTSTAMP:"));
  EXPECT_TRUE(Has(Read(dir.File("stderr.txt")), "5 reminders exported from events.txt;"));

  // Never over the reminder file itself.
  const std::string reminders = Read(dir.File("events.txt"));
  // Exporting onto the reminder file is refused with exit 2, and its bytes stay as they were.
  ToolRun over = RunTool(dir.Path(), {"export", "-o", "events.txt"});
  EXPECT_EQ(over.Exit, 2) << over.Output;
  EXPECT_TRUE(Has(over.Output, "events.txt holds the reminders being exported")) << over.Output;
  EXPECT_EQ(Read(dir.File("events.txt")), reminders);
}

TEST(EventsToolIcs, ImportAddsWhatTheCalendarCanShowInTheFilesOwnForm) {
  // Each case starts from the given events.txt, or none for "-", imports in.ics under the given
  // TZ, and compares the whole file afterwards. A file of LF lines comes back with CR LF endings
  // while its double and trailing spaces stay.
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string file;  // events.txt before; "-" for none at all
    std::string ics;
    std::string zone;
    int exit;
    std::string after;
    const char* said;
  };
  // calendar and event wrap a case's lines in the smallest VCALENDAR and VEVENT frame, every event
  // with the same UID.
  auto calendar = [](const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + events +
           "END:VCALENDAR\r\n";
  };
  auto event = [](const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:x@test\r\n" + lines + "END:VEVENT\r\n";
  };
  // UTC 20:30 on 15 January is 9:30 the next day in Auckland at UTC+13 and 12:30 in Los Angeles at
  // UTC-8; a floating time is kept as written. An all-day DTEND is exclusive, so 28.2 to 2.3 in
  // 2027 gives two days. A weekly repeat is skipped and named, with exit 1. Folded lines lose
  // their first space or tab, and the escaped \n becomes a space.
  const Case cases[] = {
      {"all-day into a file of LF lines", "5.3.2027 Dentist\n6.3.2027  two  spaces \n",
       calendar(event("DTSTART;VALUE=DATE:20270305\r\nSUMMARY:Call Anna\r\n")), "", 0,
       "5.3.2027 Dentist\r\n6.3.2027  two  spaces \r\n5.3.2027 Call Anna\r\n",
       "events.txt: 1 added, 0 already there, 0 skipped"},
      {"UTC at the local date", "",
       calendar(event("DTSTART:20270115T203000Z\r\nDTEND:20270115T213000Z\r\nSUMMARY:Call\r\n")),
       "Pacific/Auckland", 0, "16.1.2027 9:30 Call\r\n", "1 added"},
      {"UTC in another zone", "", calendar(event("DTSTART:20270115T203000Z\r\nSUMMARY:Call\r\n")),
       "America/Los_Angeles", 0, "15.1.2027 12:30 Call\r\n", "1 added"},
      {"floating as written", "", calendar(event("DTSTART:20270115T073000\r\nSUMMARY:Run\r\n")),
       "Pacific/Auckland", 0, "15.1.2027 7:30 Run\r\n", "1 added"},
      {"several days", "",
       calendar(
           event("DTSTART;VALUE=DATE:20270228\r\nDTEND;VALUE=DATE:20270302\r\nSUMMARY:Ski\r\n")),
       "", 0, "28.2.2027 Ski\r\n1.3.2027 Ski\r\n", "2 added"},
      {"yearly and monthly", "",
       calendar(event("DTSTART;VALUE=DATE:19800704\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Birthday\r\n") +
                event("DTSTART;VALUE=DATE:20270131\r\nRRULE:FREQ=MONTHLY\r\nSUMMARY:Rent\r\n")),
       "", 0, "4.7.* Birthday\r\n31.*.* Rent\r\n", "2 added"},
      {"another repeat left out and listed", "",
       calendar(event("DTSTART;VALUE=DATE:20270104\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Gym\r\n") +
                event("DTSTART;VALUE=DATE:20270105\r\nSUMMARY:Once\r\n")),
       "", 1, "5.1.2027 Once\r\n", "skipped       \"Gym\" (in.ics line 4): it repeats WEEKLY"},
      {"folded and escaped lines", "",
       calendar(
           event("DTSTART;VALUE=DATE:20270105\r\nSUMMARY:Milk\\, bread\\;\r\n  eggs\\nand\r\n\t"
                 " jam\r\n")),
       "", 0, "5.1.2027 Milk, bread; eggs and jam\r\n", "1 added"},
      {"a UTF-8 mark and LF lines", "",
       bom + "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;VALUE=DATE:20270105\nSUMMARY:Caf\xC3\xA9\n"
             "END:VEVENT\nEND:VCALENDAR\n",
       "", 0, "5.1.2027 Caf\xE9\r\n", "1 added"},
      {"a character the code page lacks: the file becomes UTF-8, never \"?\"",
       "1.1.2027 New year\r\n",
       calendar(event("DTSTART;VALUE=DATE:20270105\r\nSUMMARY:\xC5\x81\xC3\xB3"
                      "d\xC5\xBA\r\n")),
       "", 0,
       bom + "1.1.2027 New year\r\n5.1.2027 \xC5\x81\xC3\xB3"
             "d\xC5\xBA\r\n",
       "the whole file is now UTF-8"},
      {"a UTF-8 file takes UTF-8, a line of its own", bom + "1.1.2027 Neujahr\r\n",
       calendar(event("DTSTART;VALUE=DATE:20270101\r\nSUMMARY:\xC5\x81\xC3\xB3"
                      "d\xC5\xBA\r\n")),
       "", 0,
       bom + "1.1.2027 Neujahr\r\n1.1.2027 \xC5\x81\xC3\xB3"
             "d\xC5\xBA\r\n",
       "1 added"},
      {"a repeated rule part is refused, not read as one of them", "",
       calendar(event("DTSTART;VALUE=DATE:20270105\r\nRRULE:FREQ=YEARLY;FREQ=MONTHLY\r\n"
                      "SUMMARY:Twice\r\n")),
       "", 1, "", "\"Twice\" (in.ics line 4): its repeat rule names FREQ twice"},
      {"no file yet", "-", calendar(event("DTSTART;VALUE=DATE:20270105\r\nSUMMARY:First\r\n")), "",
       0, "5.1.2027 First\r\n", "1 added"},
  };
  // Read gives "" for a file never written, which is what the refused case expects.
  for (const Case& c : cases) {
    Scratch dir;
    if (c.file != "-") Write(dir.File("events.txt"), c.file);
    Write(dir.File("in.ics"), c.ics);
    ToolRun run = RunTool(dir.Path(), {"import", "in.ics"}, c.zone);
    EXPECT_EQ(run.Exit, c.exit) << c.what << "\n" << run.Output;
    EXPECT_EQ(Read(dir.File("events.txt")), c.after) << c.what << "\n" << run.Output;
    EXPECT_TRUE(Has(run.Output, c.said)) << c.what << "\n" << run.Output;
  }
}

TEST(EventsToolIcs, NamedZoneTimesComeOnThePersonsOwnClock) {
  // A time in a named zone is turned into the person's TZ. 19:00 Mountain time in January is 02:00
  // UTC, 3:00 the next day in Berlin; in June 19:00 at UTC-6 is 01:00 UTC, 3:00 in Berlin at
  // UTC+2. The Windows zone name and the name behind a vendor prefix give the same result.
  struct Case {
    const char* what;
    const char* zone;  // the person's (TZ)
    std::string events;
    int exit;
    std::string after;
    const char* said;
  };
  // UID is built from the summary so two events in one file differ; start goes right after DTSTART
  // and carries its own parameters and colon.
  auto event = [](const std::string& start, const std::string& summary) {
    return "BEGIN:VEVENT\r\nUID:" + summary + "@test\r\nDTSTART" + start +
           "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
  };
  // A VTIMEZONE under a name no system database holds, at -0400 in summer, so 8:00 on 29 August
  // 2014 is 12:00 UTC and 6:00 in Denver.
  const std::string newYork =
      "BEGIN:VTIMEZONE\r\nTZID:custom_America/New_York\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
      "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
      "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  // After the Tokyo event, 9:00 at UTC+9 and so 1:00 in Berlin, a UTC time is read in the person's
  // zone again: 12:00Z is 13:00. An unknown zone keeps the time as written, is named in the
  // output, and gives exit 1.
  const Case cases[] = {
      {"a game at 19:00 US/Mountain is 03:00 the next day in Europe", "Europe/Berlin",
       event(";TZID=US/Mountain:20270115T190000", "Game"), 0, "16.1.2027 3:00 Game\r\n",
       "1 added"},
      {"in summer on both sides", "Europe/Berlin",
       event(";TZID=America/Denver:20270612T190000", "Game"), 0, "13.6.2027 3:00 Game\r\n",
       "1 added"},
      {"a Windows zone name", "Europe/Berlin",
       event(";TZID=Mountain Standard Time:20270115T190000", "Game"), 0, "16.1.2027 3:00 Game\r\n",
       "1 added"},
      {"an IANA name behind a vendor's prefix", "Europe/Berlin",
       event(";TZID=/vendor.example/20050126_1/America/Denver:20270115T190000", "Game"), 0,
       "16.1.2027 3:00 Game\r\n", "1 added"},
      {"from Europe to the southern summer", "Australia/Sydney",
       event(";TZID=Europe/Berlin:20270115T233000", "Late"), 0, "16.1.2027 9:30 Late\r\n",
       "1 added"},
      {"the file's own zone, a name no system knows", "America/Denver",
       newYork + event(";TZID=custom_America/New_York:20140829T080000", "Call"), 0,
       "29.8.2014 6:00 Call\r\n", "1 added"},
      {"the person's zone again after a named one", "Europe/Berlin",
       event(";TZID=Asia/Tokyo:20270115T090000", "Tokyo") + event(":20270116T120000Z", "Noon"), 0,
       "15.1.2027 1:00 Tokyo\r\n16.1.2027 13:00 Noon\r\n", "2 added"},
      {"a zone nobody knows: as written, said, exit 1", "Europe/Berlin",
       event(";TZID=Mars/Olympus:20270115T190000", "Launch"), 1, "15.1.2027 19:00 Launch\r\n",
       "not exact     \"Launch\" (in.ics line 4): its time zone \"Mars/Olympus\" is not "
       "described in the file and not known to this system: its time is kept as written"},
  };
  for (const Case& c : cases) {
    Scratch dir;
    Write(dir.File("in.ics"), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" +
                                  c.events + "END:VCALENDAR\r\n");
    ToolRun run = RunTool(dir.Path(), {"import", "in.ics"}, c.zone);
    EXPECT_EQ(run.Exit, c.exit) << c.what << "\n" << run.Output;
    EXPECT_EQ(Read(dir.File("events.txt")), c.after) << c.what << "\n" << run.Output;
    EXPECT_TRUE(Has(run.Output, c.said)) << c.what << "\n" << run.Output;
  }
}

// Cyrillic titles, which Windows-1252 lacks, into every kind of file: no letter becomes "?", and
// nothing is written until all of it can be.
TEST(EventsToolIcs, TextsTheCodePageLacksKeepEveryLetter) {
  // Each case imports one text the code page cannot hold and one it can. versionKept says whether
  // history appears: it does whenever an existing file is written, an empty one included, and not
  // for a new file or one left as it was.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string meeting =
      "\xD0\x92\xD1\x81\xD1\x82\xD1\x80\xD0\xB5\xD1\x87\xD0\xB0";  // Встреча
  const std::string ics =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270105\r\nSUMMARY:" + meeting +
      "\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270106\r\nSUMMARY:Caf\xC3\xA9\r\n"
      "END:VEVENT\r\nEND:VCALENDAR\r\n";
  const std::string ascii =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270107\r\nSUMMARY:Gym\r\n"
      "END:VEVENT\r\nEND:VCALENDAR\r\n";
  struct Case {
    const char* what;
    std::string file;  // "-": none
    std::string ics;
    bool keep;  // --keep-encoding
    int exit;
    std::string after;
    std::vector<std::string> said;
    bool versionKept;
  };
  // A code page file that must take the Cyrillic text is converted whole to UTF-8 with the mark,
  // and the old bytes are kept under history. With --keep-encoding that line is left out and
  // named, the other is added in the code page, and the exit is 1. An ASCII file that gets ASCII
  // alone gets no mark.
  const Case cases[] = {
      {"a new file is made as UTF-8 with the mark",
       "-",
       ics,
       false,
       0,
       bom + "5.1.2027 " + meeting + "\r\n6.1.2027 Caf\xC3\xA9\r\n",
       {"made as UTF-8 (with the UTF-8 mark)", "2 added", "; written"},
       false},
      {"an empty file too",
       "",
       ics,
       false,
       0,
       bom + "5.1.2027 " + meeting + "\r\n6.1.2027 Caf\xC3\xA9\r\n",
       {"made as UTF-8"},
       true},
      {"a code page file is converted whole, its old version kept",
       "5.1.2027 Th\xE9 \xB7 cake\r\n",
       ics,
       false,
       0,
       bom + "5.1.2027 Th\xC3\xA9 \xC2\xB7 cake\r\n5.1.2027 " + meeting +
           "\r\n6.1.2027 Caf\xC3\xA9\r\n",
       {"Windows-1252 lacks letters of the texts imported: the whole file is now UTF-8",
        "kept under history"},
       true},
      {"a UTF-8 file takes them as they are",
       "5.1.2027 Th\xC3\xA9\r\n",
       ics,
       false,
       0,
       "5.1.2027 Th\xC3\xA9\r\n5.1.2027 " + meeting + "\r\n6.1.2027 Caf\xC3\xA9\r\n",
       {"2 added, 0 already there"},
       true},
      {"--keep-encoding leaves them out and names them",
       "5.1.2027 Th\xE9\r\n",
       ics,
       true,
       1,
       "5.1.2027 Th\xE9\r\n6.1.2027 Caf\xE9\r\n",
       {"left out      5.1.2027 ", "(in.ics line 2: Windows-1252 lacks some of its letters",
        "1 left out for letters Windows-1252 lacks"},
       true},
      {"--keep-encoding with nothing else to add writes nothing",
       "5.1.2027 Th\xE9\r\n",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270105\r\nSUMMARY:" + meeting +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       true,
       1,
       "5.1.2027 Th\xE9\r\n",
       {"not changed"},
       false},
      {"a file of ASCII alone that gets ASCII alone stays a code page file",
       "1.1.2027 New\r\n",
       ascii,
       false,
       0,
       "1.1.2027 New\r\n7.1.2027 Gym\r\n",
       {"1 added"},
       true},
  };
  for (const Case& c : cases) {
    Scratch dir;
    if (c.file != "-") Write(dir.File("events.txt"), c.file);
    Write(dir.File("in.ics"), c.ics);
    std::vector<std::string> args{"import"};
    if (c.keep) args.push_back("--keep-encoding");
    args.push_back("in.ics");
    ToolRun run = RunTool(dir.Path(), args);
    EXPECT_EQ(run.Exit, c.exit) << c.what << "\n" << run.Output;
    EXPECT_EQ(Read(dir.File("events.txt")), c.after) << c.what << "\n" << run.Output;
    for (const std::string& said : c.said)
      EXPECT_TRUE(Has(run.Output, said)) << c.what << ": " << said << "\n" << run.Output;
    // No "?" anywhere in the result, which is how a letter lost to the code page would show.
    EXPECT_FALSE(Has(Read(dir.File("events.txt")), "?")) << c.what;
    const bool kept = fs::exists(dir.File("history"));
    EXPECT_EQ(kept, c.versionKept) << c.what;
    // The version is the history file whose name starts with "events-", and it must hold the bytes
    // from before the import.
    if (kept && c.file != "-") {
      std::string version;
      for (const auto& entry : fs::directory_iterator(dir.File("history"))) {
        if (entry.path().filename().string().rfind("events-", 0) == 0) version = entry.path();
      }
      EXPECT_EQ(Read(version), c.file) << c.what << ": the file as it was";
    }
  }
}

// Export, then import of that export into the same file: nothing changes, whatever the file holds.
// Over the seed files of the fuzzers, files of every kind a person keeps, and the files the real
// calendars of the corpus make when imported.
TEST(EventsToolIcs, ExportThenImportIntoTheSameFileChangesNothing) {
  // Hand-made files of every kind are joined by the fuzz seed files and by the events.txt that
  // importing each real calendar into a new file makes, in Berlin time. Each is exported, then
  // imported back into itself: nothing may be added, the bytes must stay, and no history may
  // appear, since nothing is written.
  const std::string bom = "\xEF\xBB\xBF";
  std::vector<std::pair<std::string, std::string>> files = {
      {"joined texts, code page", "3.12.2026 Call Anna \xB7 Office closed\r\n"},
      {"joined texts, UTF-8", "3.12.2026 Call Anna \xC2\xB7 Office closed \xC2\xB7 \xC3\xA9\r\n"},
      {"joined by hyphens", "3.12.2026 A - B - C\n4.12.2026 A-B\n"},
      {"repeats", "24.12.* Eve\r\n29.2.* Leap\r\n31.*.* Rent\r\n1.*.* Pay \xB7 day\r\n"},
      {"day 0 and lines of one key",
       "0.3.2027 blank\r\n5.3.2027 a\r\n5.3.2027 b\r\n5.3.2027 a\r\n"},
      {"years at the ends and outside",
       "1.1.1601 first\r\n31.12.9999 last\r\n1.1.1600 x\r\n1.1.10000 y\r\n"},
      {"control bytes and tabs",
       "5.3.2027 a\tb\x01"
       "c\x7F\r\n6.3.2027 \\n; \\, x\r\n"},
      {"a UTF-8 mark and bytes that are not UTF-8", bom + "5.3.2027 a \xFF b\r\n"},
      {"text after an end-of-file mark",
       "5.3.2027 a\r\n\x1A"
       "6.3.2027 b\r\n"},
  };
  for (const auto& entry : fs::directory_iterator(ORV_FUZZ_CORPUS))
    files.emplace_back(entry.path().filename(), Read(entry.path()));
  // The real calendars: imported into a new file first, as a person starts.
  for (const auto& entry : fs::directory_iterator(ORV_ICS_CORPUS)) {
    if (entry.path().extension() != ".ics") continue;
    Scratch dir;
    ToolRun run = RunTool(dir.Path(), {"import", entry.path(), "events.txt"}, "Europe/Berlin");
    // Exit 1 is allowed here, as some events of a real calendar may be skipped; a calendar that
    // adds nothing may leave no events.txt, which is then not used.
    ASSERT_LE(run.Exit, 1) << entry.path() << "\n" << run.Output;
    if (fs::exists(dir.File("events.txt")))
      files.emplace_back(entry.path().filename(), Read(dir.File("events.txt")));
  }
  size_t roundTrips = 0;
  for (const auto& file : files) {
    Scratch dir;
    Write(dir.File("events.txt"), file.second);
    ToolRun out = RunTool(dir.Path(), {"export", "-o", "out.ics"});
    // find_first_of only decides whether the byte-by-byte scan is needed; the scan finds a CR that
    // is last in the file or not followed by LF.
    if (file.second.find_first_of('\r') != std::string::npos) {
      // A lone CR: export refuses such a file, as the calendar refuses to save into it.
      bool loneCR = false;
      for (size_t i = 0; i < file.second.size(); ++i) {
        if (file.second[i] == '\r' && (i + 1 >= file.second.size() || file.second[i + 1] != '\n'))
          loneCR = true;
      }
      // Such a file is refused with exit 2, no out.ics is made, and it is not counted as a round
      // trip.
      if (loneCR) {
        EXPECT_EQ(out.Exit, 2) << file.first << "\n" << out.Output;
        EXPECT_TRUE(Has(out.Output, "CRs without an LF")) << file.first << "\n" << out.Output;
        EXPECT_FALSE(fs::exists(dir.File("out.ics"))) << file.first;
        continue;
      }
    }
    ASSERT_EQ(out.Exit, 0) << file.first << "\n" << out.Output;
    ToolRun in = RunTool(dir.Path(), {"import", "out.ics"}, "Europe/Berlin");
    EXPECT_EQ(in.Exit, 0) << file.first << "\n" << in.Output;
    EXPECT_EQ(Read(dir.File("events.txt")), file.second) << file.first << "\n" << in.Output;
    EXPECT_TRUE(Has(in.Output, " 0 added, ")) << file.first << "\n" << in.Output;
    EXPECT_FALSE(fs::exists(dir.File("history"))) << file.first << ": nothing written";
    ++roundTrips;
  }
  // More than half of all files must complete the round trip, so a run in which export refuses
  // most of them fails.
  EXPECT_GT(roundTrips, files.size() / 2) << "the files were exported";
}

TEST(EventsToolIcs, WritesTheSameBytesAsTheWindowsBuild) {
  // The steps of ToolBytesSteps run in order in one folder, each on the files the previous step
  // left, and after each the named file must equal step.After byte for byte.
  Scratch dir;
  Write(dir.File("events.txt"), ToolBytesStart);
  Write(dir.File("in.ics"), ToolBytesIcs);
  for (const ToolBytesStep& step : ToolBytesSteps) {
    std::vector<std::string> args;
    std::string arguments = step.Arguments;
    // Arguments split at single spaces. std::min turns npos into the string's end, and the loop
    // runs once more with at equal to the size so the last word is taken; two spaces in a row
    // would give an empty argument.
    for (size_t at = 0; at <= arguments.size();) {
      const size_t space = std::min(arguments.find(' ', at), arguments.size());
      args.push_back(arguments.substr(at, space - at));
      at = space + 1;
    }
    ToolRun run = RunTool(dir.Path(), args);
    EXPECT_EQ(run.Exit, 0) << step.What << "\n" << run.Output;
    EXPECT_EQ(Read(dir.File(step.File)), step.After) << step.What << "\n" << run.Output;
  }
}

TEST(EventsToolIcs, InvalidCalendarFilesWriteNothingAndNameTheLine) {
  // A calendar file that is invalid anywhere, even after good events, imports nothing: exit 2, the
  // file and line named, events.txt unchanged, and nothing new in the folder. A missing calendar
  // in an empty folder does not create events.txt either.
  struct Case {
    const char* what;
    std::string ics;
    const char* said;
  };
  const Case cases[] = {
      {"not a calendar", "Dentist on 5 March\r\n", "in.ics:1: broken line"},
      {"a vCard", "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\n", "in.ics:1: not an iCalendar file"},
      {"a broken line",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270105\r\nSUMMARY Gym\r\n"
       "END:VEVENT\r\nEND:VCALENDAR\r\n",
       "in.ics:4: broken line: no ':'"},
      {"a bad date after good events",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270105\r\nSUMMARY:Good\r\n"
       "END:VEVENT\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270231\r\nSUMMARY:Bad\r\nEND:VEVENT\r\n"
       "END:VCALENDAR\r\n",
       "in.ics:7: bad date in DTSTART: \"20270231\""},
      {"cut short", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n",
       "in.ics:2: BEGIN:VEVENT is never closed"},
  };
  for (const Case& c : cases) {
    Scratch dir;
    const std::string before = "5.1.2027 Dentist\n";
    Write(dir.File("events.txt"), before);
    Write(dir.File("in.ics"), c.ics);
    ToolRun run = RunTool(dir.Path(), {"import", "in.ics"});
    EXPECT_EQ(run.Exit, 2) << c.what << "\n" << run.Output;
    EXPECT_TRUE(Has(run.Output, c.said)) << c.what << "\n" << run.Output;
    EXPECT_TRUE(Has(run.Output, "nothing imported; events.txt is unchanged")) << run.Output;
    EXPECT_EQ(Read(dir.File("events.txt")), before) << c.what;
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"events.txt", "in.ics"})) << c.what;
  }
  Scratch dir;
  ToolRun missing = RunTool(dir.Path(), {"import", "nowhere.ics"});
  EXPECT_EQ(missing.Exit, 2);
  EXPECT_TRUE(Has(missing.Output, "cannot read nowhere.ics")) << missing.Output;
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{});
}

// A real calendar file with several events on one date: each event a line of its own beside the
// day's line already there, nothing joined; the same file imported again adds nothing.
TEST(EventsToolIcs, ARealDayOfSeveralEventsKeepsThemApartAndASecondImportAddsNothing) {
  // Read under UTC so the written times do not depend on the machine's zone. The file begins with
  // the UTF-8 mark, so the new texts go in as UTF-8, and the two timed events of 10.10.2010 each
  // become a line of their own after "Dentist".
  Scratch dir;
  const std::string before =
      "\xEF\xBB\xBF"
      "10.10.2010 Dentist\r\n";
  Write(dir.File("events.txt"), before);
  const std::string ics = std::string(ORV_ICS_CORPUS) + "/unicode-fields.ics";
  ToolRun run = RunTool(dir.Path(), {"import", ics}, "UTC");
  EXPECT_EQ(run.Exit, 1) << run.Output;  // its third event has no date: skipped, and said
  EXPECT_TRUE(Has(run.Output, "\nleft out by kind: events without a start 1\n")) << run.Output;
  EXPECT_EQ(Read(dir.File("events.txt")),
            before +
                "10.10.2010 10:00 Non-ASCII Test: \xC3\x84\xC3\x96\xC3\x9C \xC3\xA4\xC3\xB6"
                "\xC3\xBC \xE2\x82\xAC\r\n"
                "10.10.2010 0:00 \xC3\xA5\xC3\xA4\xC3\xB6\r\n")
      << run.Output;
  const std::string once = Read(dir.File("events.txt"));
  const std::set<std::string> versions = Listing(dir.File("history"));

  // Both events now match lines already there, so nothing is written and history gets no new
  // version.
  ToolRun again = RunTool(dir.Path(), {"import", ics}, "UTC");
  EXPECT_EQ(again.Exit, 1) << again.Output;
  EXPECT_TRUE(Has(again.Output, "events.txt: 0 added, 2 already there")) << again.Output;
  EXPECT_EQ(Read(dir.File("events.txt")), once);
  EXPECT_EQ(Listing(dir.File("history")), versions) << "nothing written, so no new version";
}

TEST(EventsToolIcs, ExportThenImportIntoAnEmptyFileGivesTheSameFileAndTwiceAddsNothing) {
  // The file ends with a second "24.12.* Christmas Eve", which export leaves out as a repeat.
  // new.txt therefore receives everything before that last line, with the long folded text joined
  // into one line again. The second import finds all 6 reminders already there.
  Scratch dir;
  const std::string file =
      "14.11.2026 Dentist at 10\r\n24.12.* Christmas Eve\r\n29.2.* Leap day\r\n"
      "31.*.* Books; pens, paper \\ ink\r\n3.1.2027 Caf\xE9 \x80 5 and a text long enough to be "
      "folded in the calendar file, twice over if it goes on like this\r\n"
      "3.1.2027 a second reminder of the day\r\n"
      "24.12.* Christmas Eve\r\n";
  Write(dir.File("events.txt"), file);
  ASSERT_EQ(RunTool(dir.Path(), {"export", "-o", "out.ics"}).Exit, 0);
  Write(dir.File("new.txt"), "");
  ToolRun run = RunTool(dir.Path(), {"import", "out.ics", "new.txt"});
  EXPECT_EQ(run.Exit, 0) << run.Output;
  EXPECT_EQ(Read(dir.File("new.txt")), file.substr(0, file.rfind("24.12.*")));
  const std::set<std::string> versions = Listing(dir.File("history"));

  ToolRun again = RunTool(dir.Path(), {"import", "out.ics", "new.txt"});
  EXPECT_EQ(again.Exit, 0) << again.Output;
  EXPECT_TRUE(Has(again.Output,
                  "new.txt: 0 added, 6 already there, 0 "
                  "skipped; not changed"))
      << again.Output;
  EXPECT_EQ(Read(dir.File("new.txt")), file.substr(0, file.rfind("24.12.*")));
  EXPECT_EQ(Listing(dir.File("history")), versions) << "nothing written, so no new version";
}

}  // namespace

namespace {

// subscribe, unsubscribe and calendars on orvendale.ini beside the events.txt given, else beside
// the one in the current folder; the rest of the file is kept byte for byte, and nothing goes
// under history, which holds events.txt's versions alone.
TEST(EventsToolCalendars, SubscribeAndUnsubscribeWriteOrvendaleIniBesideEventsTxt) {
  // The ini beside sub/events.txt already holds a comment and a section. Each subscribe adds its
  // section after a blank line, and unsubscribe removes it with its blank line, so the user's part
  // stays byte for byte. The webcal address is stored as given while the output shows it as https.
  // A second unsubscribe exits 1, and sub holds only the ini throughout.
  Scratch dir;
  fs::create_directory(dir.File("sub"));
  const std::string ini = dir.File("sub/orvendale.ini");
  const std::string mine = "; mine\n[Notices]\nlead=20\n";
  Write(ini, mine);
  ToolRun run = RunTool(
      dir.Path(), {"subscribe", "Holidays", "webcal://example.invalid/h.ics", "sub/events.txt"});
  EXPECT_EQ(run.Exit, 0) << run.Output;
  EXPECT_NE(run.Output.find("https://example.invalid/h.ics"), std::string::npos) << run.Output;
  run = RunTool(dir.Path(), {"subscribe", "Team", "https://example.invalid/t.ics", "--refresh",
                             "15", "sub/events.txt"});
  EXPECT_EQ(run.Exit, 0) << run.Output;
  EXPECT_EQ(Read(ini), mine +
                           "\n[calendar:Holidays]\nurl=webcal://example.invalid/h.ics\n"
                           "\n[calendar:Team]\nurl=https://example.invalid/t.ics\nrefresh=15\n");
  run = RunTool(dir.Path(), {"unsubscribe", "Holidays", "sub/events.txt"});
  EXPECT_EQ(run.Exit, 0) << run.Output;
  EXPECT_EQ(Read(ini), mine + "\n[calendar:Team]\nurl=https://example.invalid/t.ics\nrefresh=15\n");
  EXPECT_EQ(RunTool(dir.Path(), {"unsubscribe", "Holidays", "sub/events.txt"}).Exit, 1);
  EXPECT_EQ(Listing(dir.File("sub")), std::set<std::string>{"orvendale.ini"});

  // Bad names, addresses and intervals write nothing.
  const std::string before = Read(ini);
  // A name with '/', an ftp address, a refresh below the allowed range and a missing address each
  // exit 2 and leave the ini as it was; args[1] names the failing case.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"subscribe", "a/b", "https://x.invalid/c.ics", "sub/events.txt"},
        std::vector<std::string>{"subscribe", "C", "ftp://x.invalid/c.ics", "sub/events.txt"},
        std::vector<std::string>{"subscribe", "C", "https://x.invalid/c.ics", "--refresh", "2",
                                 "sub/events.txt"},
        std::vector<std::string>{"subscribe", "C"}}) {
    run = RunTool(dir.Path(), args);
    EXPECT_EQ(run.Exit, 2) << args[1] << ": " << run.Output;
  }
  EXPECT_EQ(Read(ini), before);

  // Without events.txt named: the current folder's.
  EXPECT_EQ(RunTool(dir.File("sub"), {"subscribe", "Here", "/tmp/x.ics"}).Exit, 0);
  // Run inside sub with no events.txt named, the ini beside the current folder's events.txt takes
  // the new section.
  EXPECT_NE(Read(ini).find("[calendar:Here]\nurl=/tmp/x.ics\n"), std::string::npos);
}

TEST(EventsToolCalendars, CalendarsSaysEachOnesStateEventsWhatIsLeftOutAndBadLines) {
  // Output is compared whole, so its order is fixed: the bad refresh first, named by its ini line
  // with 60 used instead, then each calendar in ini order. The web one is never fetched by the
  // tool, team.ics is read and its BYSETPOS event left out and counted, and the missing file gives
  // its system error; a problem makes the exit 1.
  Scratch dir;
  Write(dir.File("team.ics"),
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTART;VALUE=DATE:20270101\r\n"
        "SUMMARY:A\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:2\r\nDTSTART;VALUE=DATE:20270101\r\n"
        "RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=1\r\nSUMMARY:B\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  Write(dir.File("orvendale.ini"),
        "[calendar:Web]\nurl=https://example.invalid/w.ics\n"
        "[calendar:Team]\nurl=team.ics\nrefresh=soon\n"
        "[calendar:Gone]\nurl=missing.ics\n");
  ToolRun run = RunTool(dir.Path(), {"calendars"});
  EXPECT_EQ(run.Exit, 1) << run.Output;
  EXPECT_EQ(run.Output,
            "orvendale.ini:5: refresh=soon on line 5 is not a number from 5 to 1440; 60 is used\n"
            "Web  https://example.invalid/w.ics\n"
            "  every 60 minutes\n"
            "  not fetched yet (the calendar fetches it while it runs; this tool does not use the "
            "network)\n"
            "Team  team.ics\n"
            "  every 60 minutes\n"
            "  2 events\n"
            "  left out: 1 event (repeats by BYSETPOS)\n"
            "Gone  missing.ics\n"
            "  every 60 minutes\n"
            "  cannot read the file: No such file or directory\n");

  // What the calendar kept of a web calendar: its copy and its state.
  fs::create_directory(dir.File("calendars"));
  // The kept copy and state file change what the web calendar shows: feed-refresh replaces the
  // interval. Under UTC0, attempted and problem-since at 1800000000 read 15.1.2027 8:00, while
  // updated, 1000 seconds earlier, reads 7:43 with the seconds dropped.
  fs::copy_file(dir.File("team.ics"), dir.File("calendars/Web.ics"));
  Write(dir.File("calendars/Web.state"),
        "[state]\nattempted=1800000000\nupdated=1799999000\nproblem=server error\n"
        "reason=server answered 500\nproblem-since=1800000000\nfailures=1\nfeed-refresh=720\n");
  run = RunTool(dir.Path(), {"calendars"}, "UTC0");
  EXPECT_NE(run.Output.find("Web  https://example.invalid/w.ics\n"
                            "  every 720 minutes\n"
                            "  server error since 15.1.2027 8:00 (server answered 500); showing "
                            "the copy of 15.1.2027 7:43\n"
                            "  2 events\n"),
            std::string::npos)
      << run.Output;
}

}  // namespace
