// The native orvendale-events program from outside, as a user runs it: exit codes, files it cannot
// read, --fix and what it leaves, and that a check without --fix writes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "orv-events-XXXXXX").string();
    path_ = mkdtemp(&pattern[0]) ? pattern : std::string();
    EXPECT_FALSE(path_.empty());
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

struct ToolRun {
  int Exit = -1;
  std::string Output;  // stdout and stderr together
};

// Runs the tool in the folder with the arguments.
ToolRun RunTool(const std::string& folder, const std::vector<std::string>& args) {
  ToolRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe";
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(ORV_EVENTS_TOOL)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(ORV_EVENTS_TOOL, argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0) run.Output.append(chunk, got);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool Has(const std::string& output, const std::string& part) {
  return output.find(part) != std::string::npos;
}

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
        "05.3.2027 Dentist\n31.4.2027 Rent\n5.3.2027 Call Anna\nfree text\n5.3.2027 Parcel\n"
        "\x1A"
        "9.9.2027 after the mark\n");
  chmod(dir.File("events.txt").c_str(), 0640);
  ToolRun run = RunTool(dir.Path(), {"check", "--fix"});
  EXPECT_EQ(run.Exit, 1) << run.Output;  // the nonexistent date and the free text are left
  EXPECT_EQ(Read(dir.File("events.txt")),
            "5.3.2027 Dentist - Call Anna - Parcel\r\n31.4.2027 Rent\r\nfree text\r\n"
            "\x1A"
            "9.9.2027 after the mark\n");
  EXPECT_TRUE(Has(run.Output,
                  "events.txt: rewritten, 3 changes:\n"
                  "  line 1: \"05.3.2027 Dentist\" is now \"5.3.2027 Dentist - Call Anna"
                  " - Parcel\"\n"
                  "  line 3: \"5.3.2027 Call Anna\" merged into line 1 and removed\n"
                  "  line 5: \"5.3.2027 Parcel\" merged into line 1 and removed\n"))
      << run.Output;
  EXPECT_TRUE(Has(run.Output, "checked again: 3 left that --fix does not mend")) << run.Output;
  EXPECT_TRUE(Has(run.Output, "events.txt:2: no such date")) << run.Output;
  struct stat info {};
  ASSERT_EQ(stat(dir.File("events.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // No temporary file left; the file as it was is kept as a version, as every save keeps one.
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"events.txt", "history"}));
  std::set<std::string> versions = Listing(dir.File("history"));
  ASSERT_EQ(versions.erase("order.txt"), 1u);
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(Read(dir.File("history/order.txt")), *versions.begin() + "\r\n");
  EXPECT_EQ(Read(dir.File("history/" + *versions.begin())),
            "05.3.2027 Dentist\n31.4.2027 Rent\n5.3.2027 Call Anna\nfree text\n5.3.2027 Parcel\n"
            "\x1A"
            "9.9.2027 after the mark\n");

  // Mended, it checks as it said; a second --fix finds nothing to mend and writes nothing.
  EXPECT_EQ(RunTool(dir.Path(), {"check"}).Exit, 1);
  ToolRun again = RunTool(dir.Path(), {"check", "--fix"});
  EXPECT_TRUE(Has(again.Output, "nothing that --fix mends; not rewritten")) << again.Output;

  Write(dir.File("events.txt"), "05.03.2027 a\n5.3.2027 b\n");
  ToolRun clean = RunTool(dir.Path(), {"check", "--fix"});
  EXPECT_EQ(clean.Exit, 0) << clean.Output;
  EXPECT_TRUE(Has(clean.Output, "checked again: nothing found")) << clean.Output;
  EXPECT_EQ(RunTool(dir.Path(), {"check"}).Exit, 0);
}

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

}  // namespace
