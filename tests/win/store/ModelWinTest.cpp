#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/FileAccess.h"
#include "store/LocalCalendar.h"
#include "core/ReminderFile.h"
#include "store/ReminderStore.h"
#include "ImportPatch.h"
#include "support/TestEnv.h"

namespace {

// --- Replacements for the Windows calls these tests must decide --------------------------------

SYSTEMTIME FakeNow;
void WINAPI FakeGetLocalTime(SYSTEMTIME* now) {
  *now = FakeNow;
}

int FailuresLeft;  // how many calls of a patched function fail before the real one is used
void* RealFunction;

BOOL WINAPI FailingMoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) {
  if (FailuresLeft-- > 0) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  return reinterpret_cast<decltype(&MoveFileExW)>(RealFunction)(from, to, flags);
}

BOOL WINAPI FailingWriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written,
                             OVERLAPPED* overlapped) {
  *written = 0;
  SetLastError(ERROR_DISK_FULL);
  (void)file, (void)bytes, (void)size, (void)overlapped;
  return FALSE;
}

// Writes half and says so, as a full disk may: only the byte count tells.
BOOL WINAPI ShortWriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written,
                           OVERLAPPED* overlapped) {
  return reinterpret_cast<decltype(&WriteFile)>(RealFunction)(file, bytes, size / 2, written,
                                                              overlapped);
}

BOOL WINAPI FailingFlushFileBuffers(HANDLE) {
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

// The first read gets 22 bytes, the next one fails.
BOOL WINAPI BrokenReadFile(HANDLE file, void* bytes, DWORD size, DWORD* got,
                           OVERLAPPED* overlapped) {
  if (FailuresLeft-- > 0) {
    return reinterpret_cast<decltype(&ReadFile)>(RealFunction)(file, bytes, size < 22 ? size : 22,
                                                               got, overlapped);
  }
  *got = 0;
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

// Another program's writer: at the moment the new content is flushed to the temporary file (the
// latest moment before the rename), it tries to append a line to events.txt.
std::string WriterPath;
DWORD WriterError;  // what its attempt met: 0 when it wrote its line
BOOL WINAPI FlushThenAnotherWriter(HANDLE file) {
  BOOL flushed = reinterpret_cast<decltype(&FlushFileBuffers)>(RealFunction)(file);
  HANDLE other =
      CreateFileA(WriterPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  WriterError = other == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (other != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(other, "9.9.1999 other program\r\n", 24, &written, nullptr);
    CloseHandle(other);
  }
  return flushed;
}

BOOL WINAPI DeniedMoveFileExW(const wchar_t*, const wchar_t*, DWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// A folder that lets nobody make a file in it (running as root under Wine, a read-only folder's
// mode does not stop us, so the system's answer is given here).
HANDLE WINAPI NoNewFileCreateFileW(const wchar_t* path, DWORD access, DWORD share,
                                   SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                                   HANDLE templateFile) {
  if (disposition == CREATE_ALWAYS) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<decltype(&CreateFileW)>(RealFunction)(path, access, share, security,
                                                                disposition, flags, templateFile);
}

HANDLE WINAPI NoWritingCreateFileW(const wchar_t* path, DWORD access, DWORD share,
                                   SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                                   HANDLE templateFile) {
  if (access & GENERIC_WRITE && disposition == OPEN_EXISTING) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<decltype(&CreateFileW)>(RealFunction)(path, access, share, security,
                                                                disposition, flags, templateFile);
}

// Another program appends a line at the last moment before the first replace: the calendar has let
// go of the file, and the rename has not happened yet.
std::string GapLine;
bool GapWritten;
BOOL WINAPI WriterBeforeTheRename(const wchar_t* from, const wchar_t* to, DWORD flags) {
  if (!GapWritten) {
    GapWritten = true;
    HANDLE other = CreateFileA(WriterPath.c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    WriterError = other == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (other != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(other, GapLine.data(), static_cast<DWORD>(GapLine.size()), &written, nullptr);
      CloseHandle(other);
    }
  }
  return reinterpret_cast<decltype(&MoveFileExW)>(RealFunction)(from, to, flags);
}

// An appending program that writes on both sides of the rename: into the old file just before it,
// and into the new one just after.
BOOL WINAPI AppenderAroundTheRename(const wchar_t* from, const wchar_t* to, DWORD flags) {
  auto append = [](const char* line) {
    HANDLE other = CreateFileA(WriterPath.c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (other == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(other, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    CloseHandle(other);
  };
  const bool first = !GapWritten;
  GapWritten = true;
  if (first) append("9.9.1999 before the rename\r\n");
  const BOOL moved = reinterpret_cast<decltype(&MoveFileExW)>(RealFunction)(from, to, flags);
  if (first) append("9.9.1998 after the rename\r\n");
  return moved;
}

// The same moment, but the other program writes the whole file anew with its own text for the day.
BOOL WINAPI RewriterBeforeTheRename(const wchar_t* from, const wchar_t* to, DWORD flags) {
  if (!GapWritten) {
    GapWritten = true;
    HANDLE other =
        CreateFileA(WriterPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    TRUNCATE_EXISTING, 0, nullptr);
    if (other != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(other, "2.3.2027 theirs\r\n", 17, &written, nullptr);
      CloseHandle(other);
    }
  }
  return reinterpret_cast<decltype(&MoveFileExW)>(RealFunction)(from, to, flags);
}

int WINAPI NoLocaleName(LCID locale, LCTYPE type, char* name, int size) {
  // Odd months have no name at all, month 2 an empty one; the rest come from the real locale.
  int month = static_cast<int>(type - LOCALE_SMONTHNAME1) + 1;
  if (month % 2 == 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (month == 2) {
    name[0] = '\0';
    return 1;
  }
  return reinterpret_cast<decltype(&GetLocaleInfoA)>(RealFunction)(locale, type, name, size);
}

std::unique_ptr<ImportPatch> Patch(const char* function, void* replacement) {
  auto patch = std::make_unique<ImportPatch>(GetModuleHandleA(nullptr), "KERNEL32.dll", function,
                                             replacement);
  EXPECT_TRUE(patch->Active()) << function;
  RealFunction = patch->Original();
  return patch;
}

void SetToday(int day, int month, int year) {
  FakeNow = DayAt(year, month, day, 12);
}

// --- Fixture: a store of events.txt in a scratch folder, today fixed ---------------------------

class Model : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = Patch("GetLocalTime", reinterpret_cast<void*>(&FakeGetLocalTime));
    SetToday(15, 3, 2027);  // March 2027: the 1st is a Monday, 31 days
    FillMonthGrid(3, 2027, grid_);
  }
  void TearDown() override {
    // Every call must have closed what it opened.
    EXPECT_TRUE(CanOpenExclusively()) << "events.txt still open";
  }

  // A refresh's load: March 2027's grid.
  void Load() { store_.Load(grid_, 3, 2027); }
  // The key of a day of March 2027.
  static std::string Key(int day) { return FormatDateKey(day, 3, 2027); }
  std::string Find(const std::string& key) const { return std::string(store_.Find(key)); }

  std::string Path() const { return store_.Path(); }
  std::string Events() const {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(Path(), &bytes));
    return bytes;
  }
  // The folder's files beside the versions kept under history\ (which have tests of their own).
  std::string Folder() const {
    std::string names = ListFolder(dir_.Path());
    for (const char* versions : {" history", "history "}) {
      size_t at = names.find(versions);
      if (at != std::string::npos) names.erase(at, 8);
    }
    return names == "history" ? "" : names;
  }
  // Every version kept holds these bytes (a save that failed while another program held the file
  // may leave one, which is the file as it stands).
  bool VersionsHoldOnly(const std::string& bytes) const {
    for (const std::string& name : Versions())
      if (ReadWholeFile(dir_.File("history\\" + name)) != bytes) return false;
    return true;
  }
  // The version made last, as the order file beside the versions names it.
  std::string NewestVersion() const {
    std::string order = ReadWholeFile(dir_.File("history\\order.txt"));
    if (order.size() < 2) return "";
    order.resize(order.size() - 2);  // the last CR LF
    return order.substr(order.rfind('\n') + 1);
  }
  // The versions kept, in name order (the order file beside them is none).
  std::vector<std::string> Versions() const {
    std::vector<std::string> names;
    std::string listed = ListFolder(dir_.File("history\\"));
    for (size_t at = 0; at < listed.size();) {
      size_t end = listed.find(' ', at);
      if (end == std::string::npos) end = listed.size();
      if (listed.substr(at, end - at) != "order.txt") names.push_back(listed.substr(at, end - at));
      at = end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  bool CanOpenExclusively() const {
    if (!FileExists(Path()) || (GetFileAttributesA(Path().c_str()) & FILE_ATTRIBUTE_DIRECTORY)) {
      return true;
    }
    HANDLE file = CreateFileA(Path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }
  int FlagOfDay(int day) const {
    for (int i = 0; i < MonthGridSize; ++i) {
      if (grid_[i] == day) return store_.Flags()[i];
    }
    ADD_FAILURE() << "day " << day << " not on the grid";
    return 0;
  }

  ScratchDir dir_;
  ReminderStore store_{dir_.File("events.txt")};
  uint8_t grid_[MonthGridSize] = {};
  std::unique_ptr<ImportPatch> clock_;
};

// --- Clock, grid and keys ------------------------------------------------------------------------

TEST_F(Model, TodayIsReadAtEveryCall) {
  SetToday(31, 12, 2027);
  CalendarDate today = TodayDate();
  EXPECT_EQ(today.Day, 31);
  EXPECT_EQ(today.Month, 12);
  EXPECT_EQ(today.Year, 2027);
  SetToday(1, 1, 2028);
  EXPECT_EQ(TodayDate(), (CalendarDate{1, 1, 2028}));
}

TEST_F(Model, MonthNamesFallBackToEnglish) {
  std::string real[12];
  for (int i = 0; i < 12; ++i) {
    char name[80] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + i, name, sizeof name);
    real[i] = name;
  }
  {
    auto patch = Patch("GetLocaleInfoA", reinterpret_cast<void*>(&NoLocaleName));
    FillMonthNames();
  }
  const char* english[12] = {"January", "February", "March",     "April",   "May",      "June",
                             "July",    "August",   "September", "October", "November", "December"};
  for (int i = 0; i < 12; ++i) {
    int month = i + 1;
    bool fallback = month % 2 == 1 || month == 2;
    EXPECT_EQ(std::string(MonthName(month)), fallback ? english[i] : real[i]) << month;
  }
  EXPECT_STREQ(MonthName(0), "");
  EXPECT_STREQ(MonthName(13), "");
}

// Run by its own ctest entry, whose Wine process has LC_ALL=de_DE.UTF-8.
TEST(GermanLocale, LongMonthNamesInTheAnsiCodePage) {
  FillMonthNames();
  EXPECT_STREQ(MonthName(12), "Dezember");
  EXPECT_STREQ(MonthName(3), "M\xE4rz");  // Windows-1252, not UTF-8
}

// --- Loading -------------------------------------------------------------------------------------

TEST_F(Model, LoadSetsFlagsOfTodaysMonth) {
  WriteFileBytes(Path(),
                 "5.3.2027 five\n"
                 "05.3.2027 leading zero\n"
                 "6.3.2027 \n"
                 "7.3.2026 last year\n"
                 "0.3.2027 blank cells\r\n"
                 "15.3.2027 today's");
  Load();
  for (int i = 0; i < MonthGridSize; ++i) {
    int day = grid_[i];
    bool flagged = day == 0 || day == 5 || day == 15;
    EXPECT_EQ(store_.Flags()[i], flagged ? -1 : 0) << "day " << day;
  }
  EXPECT_EQ(Find(Key(15)), "today's");
  EXPECT_EQ(Find(Key(5)), "five");
  EXPECT_EQ(Find(Key(0)), "blank cells");
  EXPECT_EQ(Find("05.3.2027"), "leading zero");
  EXPECT_EQ(Find(Key(6)), "");
}

// A file is read whole whatever its size against the pieces it is read in (a mebibyte each): a
// reminder on its first and on its last line is found, and a file read again after it shrank
// holds no bytes of the longer one.
TEST_F(Model, AFileIsReadWholeAtEverySizeAroundThePiecesItIsReadIn) {
  const size_t piece = 1 << 20;
  const std::string first = "1.3.2027 first\r\n", last = "15.3.2027 last\r\n";
  for (const size_t size : {size_t{100}, piece - 1, piece, piece + 1, 3 * piece + 17}) {
    SCOPED_TRACE(size);
    const size_t filler = size - first.size() - last.size() - 2;
    WriteFileBytes(Path(), first + std::string(filler, 'x') + "\r\n" + last);
    ASSERT_EQ(Events().size(), size);
    Load();
    EXPECT_EQ(Find(Key(1)), "first");
    EXPECT_EQ(Find(Key(15)), "last");
    EXPECT_NE(FlagOfDay(15), 0) << "the 15th is marked";
  }
  WriteFileBytes(Path(), last);
  Load();
  EXPECT_EQ(Find(Key(1)), "") << "nothing of the longer file stays";
  EXPECT_EQ(Find(Key(15)), "last");
}

// Going back to a month just left takes its scan at hand, but only while the lines are the ones it
// was made of: a file changed meanwhile (read by a refresh, or rewritten by a save) is scanned
// afresh; today's reminders, searched while another month is shown, follow the file the same way.
TEST_F(Model, AMonthGoneBackToShowsTheLinesAsTheyAreNow) {
  uint8_t april[MonthGridSize];
  FillMonthGrid(4, 2027, april);
  const auto flagged = [&](const uint8_t* grid) {
    std::vector<int> days;
    for (int i = 0; i < MonthGridSize; ++i)
      if (store_.Flags()[i] != 0) days.push_back(grid[i]);
    std::sort(days.begin(), days.end());
    return days;
  };
  const auto today = [&] {
    std::vector<std::string> texts;
    for (const DayReminder& r : store_.RemindersOn(CalendarDate{15, 3, 2027}))
      texts.push_back(std::string(r.Text));
    return texts;
  };
  WriteFileBytes(Path(), "5.3.2027 five\r\n15.3.2027 today's\r\n2.4.2027 april\r\n");
  Load();
  EXPECT_EQ(flagged(grid_), (std::vector<int>{5, 15}));
  store_.Rescan(april, 4, 2027);
  EXPECT_EQ(flagged(april), (std::vector<int>{2}));
  EXPECT_EQ(today(), (std::vector<std::string>{"today's"}));
  store_.Rescan(grid_, 3, 2027);  // back: the scan at hand
  EXPECT_EQ(flagged(grid_), (std::vector<int>{5, 15}));
  store_.Rescan(april, 4, 2027);

  // A refresh on April reads a changed file: March's old scan is no longer of these lines.
  WriteFileBytes(Path(), "1.1.2000 first\r\n7.3.2027 seven\r\n15.3.2027 today's, later\r\n");
  store_.Load(april, 4, 2027);
  EXPECT_TRUE(flagged(april).empty());
  EXPECT_EQ(today(), (std::vector<std::string>{"today's, later"}));
  store_.Rescan(grid_, 3, 2027);
  EXPECT_EQ(flagged(grid_), (std::vector<int>{7, 15}));

  // A save while March is shown, then April and back to March.
  store_.Rescan(april, 4, 2027);
  EXPECT_EQ(store_.Set(FormatDateKey(9, 4, 2027), "nine"), SaveResult::Saved);
  EXPECT_EQ(flagged(april), (std::vector<int>{9}));
  EXPECT_EQ(store_.Set(Key(7), ""), SaveResult::Saved);
  EXPECT_EQ(today(), (std::vector<std::string>{"today's, later"}));
  store_.Rescan(grid_, 3, 2027);
  EXPECT_EQ(flagged(grid_), (std::vector<int>{15}));
}

// A read that fails part-way (another program locks a region for a moment) is no read: the
// reminders last read stay until a read goes through.
TEST_F(Model, AReadErrorKeepsTheRemindersLastRead) {
  WriteFileBytes(Path(), "1.3.2027 was one\r\n4.3.2027 four\r\n");
  Load();
  WriteFileBytes(Path(), "1.3.2027 one\r\n2.3.2027 two\r\n3.3.2027 three\r\n");
  {
    FailuresLeft = 1;  // the first 22 bytes come, then the read fails
    auto patch = Patch("ReadFile", reinterpret_cast<void*>(&BrokenReadFile));
    Load();
  }
  EXPECT_EQ(Find(Key(1)), "was one");
  EXPECT_EQ(Find(Key(4)), "four");
  EXPECT_EQ(FlagOfDay(2), 0);
  EXPECT_EQ(FlagOfDay(4), -1);
  Load();
  EXPECT_EQ(Find(Key(1)), "one");
  EXPECT_EQ(Find(Key(3)), "three");
  EXPECT_EQ(FlagOfDay(4), 0);
}

// --- Saving --------------------------------------------------------------------------------------

TEST_F(Model, SaveBeforeTheFirstLoadKeepsTheFile) {
  WriteFileBytes(Path(), "1.3.2027 one\n2.3.2027 two\n");
  EXPECT_EQ(store_.Set("3.3.2027", "three"), SaveResult::Saved);
  EXPECT_EQ(Events(), "1.3.2027 one\r\n2.3.2027 two\r\n3.3.2027 three\r\n");
  EXPECT_EQ(Find("1.3.2027"), "one");
  EXPECT_EQ(Find("2.3.2027"), "two");
  EXPECT_EQ(Find("3.3.2027"), "three");
  EXPECT_EQ(Folder(), "events.txt");
}

TEST_F(Model, SaveKeepsAnotherProgramsEditSinceTheLoad) {
  WriteFileBytes(Path(), "1.3.2027 one\r\n");
  Load();
  WriteFileBytes(Path(), "1.3.2027 one\r\n9.3.2027 added elsewhere\r\n");
  store_.Set("1.3.2027", "ONE");
  EXPECT_EQ(Events(), "1.3.2027 ONE\r\n9.3.2027 added elsewhere\r\n");
}

TEST_F(Model, FirstSaveAndDeletionWithoutAFile) {
  store_.Set("14.3.2027", "");
  EXPECT_TRUE(FileExists(Path()));
  EXPECT_EQ(Events(), "");
  DeleteFileA(Path().c_str());
  store_.Set("14.3.2027", "Dentist\r\nat 10");
  EXPECT_EQ(Events(), "14.3.2027 Dentist at 10\r\n");
  store_.Set("14.3.2027", "");
  EXPECT_EQ(Events(), "");
  EXPECT_EQ(Folder(), "events.txt");
}

TEST_F(Model, MoveIsRetriedWhileBrieflyBusy) {
  WriteFileBytes(Path(), "1.3.2027 one\r\n");
  FailuresLeft = 2;
  auto patch = Patch("MoveFileExW", reinterpret_cast<void*>(&FailingMoveFileExW));
  store_.Set("2.3.2027", "two");
  EXPECT_EQ(Events(), "1.3.2027 one\r\n2.3.2027 two\r\n");
  EXPECT_EQ(Folder(), "events.txt");
}

// Each way a save can fail: the file stays byte for byte as it was, no temporary file is left.
TEST_F(Model, FailedSaveLeavesTheFileAsItWas) {
  const std::string before = "1.3.2027 one\n2.3.2027 two\r\n3.3.2027 three";
  struct Case {
    const char* what;
    const char* function;  // KERNEL32 import to patch, or null
    void* replacement;
    int failures;
    std::function<HANDLE()> setUp;  // returns a handle another program holds, if any
  } cases[] = {
      {"the move keeps failing", "MoveFileExW", reinterpret_cast<void*>(&FailingMoveFileExW), 1000,
       nullptr},
      {"a write fails", "WriteFile", reinterpret_cast<void*>(&FailingWriteFile), 0, nullptr},
      {"a write is cut short", "WriteFile", reinterpret_cast<void*>(&ShortWriteFile), 0, nullptr},
      {"the flush fails", "FlushFileBuffers", reinterpret_cast<void*>(&FailingFlushFileBuffers), 0,
       nullptr},
      {"the re-read fails part-way", "ReadFile", reinterpret_cast<void*>(&BrokenReadFile), 1,
       nullptr},
      {"events.txt is read-only", nullptr, nullptr, 0,
       [&] {
         SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_READONLY);
         return INVALID_HANDLE_VALUE;
       }},
      {"another program holds it, reading, without write-sharing", nullptr, nullptr, 0,
       [&] {
         return CreateFileA(Path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
       }},
      {"another program holds it for writing", nullptr, nullptr, 0,
       [&] {
         return CreateFileA(Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteFileBytes(Path(), before);
    HANDLE other = c.setUp ? c.setUp() : INVALID_HANDLE_VALUE;
    {
      std::unique_ptr<ImportPatch> patch;
      FailuresLeft = c.failures;
      if (c.function) patch = Patch(c.function, c.replacement);
      store_.Set("2.3.2027", "changed");
      store_.Set("4.3.2027", "new");
    }
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    EXPECT_EQ(Events(), before) << c.what;
    EXPECT_EQ(Folder(), "events.txt") << c.what;
    EXPECT_TRUE(VersionsHoldOnly(before)) << c.what << ": a failed save adds no other state";
  }
}

TEST_F(Model, ReadOnlyStaysReadOnly) {
  WriteFileBytes(Path(), "1.3.2027 one\r\n");
  SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_READONLY);
  store_.Set("1.3.2027", "");
  EXPECT_TRUE(GetFileAttributesA(Path().c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Events(), "1.3.2027 one\r\n");
  SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Model, FolderInPlaceOfTheFileIsLeftAlone) {
  ASSERT_TRUE(CreateDirectoryA(Path().c_str(), nullptr));
  store_.Set("1.3.2027", "one");
  EXPECT_TRUE(GetFileAttributesA(Path().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(Folder(), "events.txt");
  RemoveDirectoryA(Path().c_str());
}

}  // namespace

namespace {

// --- Other programs and hostile files ------------------------------------------------------------

// From the fresh read until the new content is on disk, another program cannot write to events.txt:
// its write fails with a sharing error (so it knows, and may retry) instead of being overwritten.
TEST_F(Model, AnotherWriterDuringASaveIsRefusedNotLost) {
  WriteFileBytes(Path(), "1.3.2027 one\r\n");
  WriterPath = Path();
  WriterError = 12345;
  {
    auto patch = Patch("FlushFileBuffers", reinterpret_cast<void*>(&FlushThenAnotherWriter));
    EXPECT_EQ(store_.Set("2.3.2027", "two"), SaveResult::Saved);
  }
  EXPECT_EQ(WriterError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Events(), "1.3.2027 one\r\n2.3.2027 two\r\n");
  // Once the save is done, the other program's retry goes through and the next save keeps it.
  HANDLE other = CreateFileA(Path().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(other, "9.9.1999 other program\r\n", 24, &written, nullptr);
  CloseHandle(other);
  EXPECT_EQ(store_.Set("3.3.2027", "three"), SaveResult::Saved);
  EXPECT_EQ(Events(),
            "1.3.2027 one\r\n2.3.2027 two\r\n9.9.1999 other program\r\n3.3.2027 three\r\n");
}

// The calendar lets go of the file just before the rename (Wine refuses a rename over a file that
// any handle holds). A line another program appends in that moment lands in the old file; the save
// finds it there and carries it into the new one. Where that program changed the very line the
// person saw, the save does not apply, and the file is as that program left it.
TEST_F(Model, ALineWrittenJustBeforeTheReplaceIsNotLost) {
  const std::string before = "1.3.2027 one\r\n2.3.2027 seen\r\n";
  const std::string seen = "seen";
  struct Case {
    const char* what;
    std::string gapLine;
    const std::string* seen;
    SaveResult result;
    std::string after;
  } cases[] = {
      {"an appended line", "9.9.1999 other program\r\n", nullptr, SaveResult::Saved,
       "1.3.2027 one\r\n2.3.2027 mine\r\n9.9.1999 other program\r\n"},
      {"an appended line, the day as seen", "9.9.1999 other program\r\n", &seen, SaveResult::Saved,
       "1.3.2027 one\r\n2.3.2027 mine\r\n9.9.1999 other program\r\n"},
      // A second line for the day, after the one the person saw: kept, and still second.
      {"a line for the same day", "2.3.2027 theirs\r\n", &seen, SaveResult::Saved,
       "1.3.2027 one\r\n2.3.2027 mine\r\n2.3.2027 theirs\r\n"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(Path(), before);
    WriterPath = Path();
    GapLine = c.gapLine;
    GapWritten = false;
    WriterError = 12345;
    {
      auto patch = Patch("MoveFileExW", reinterpret_cast<void*>(&WriterBeforeTheRename));
      EXPECT_EQ(store_.Set("2.3.2027", "mine", c.seen), c.result) << c.what;
    }
    EXPECT_EQ(WriterError, 0u) << c.what << ": the other program could write";
    EXPECT_EQ(Events(), c.after) << c.what;
    EXPECT_EQ(Folder(), "events.txt") << c.what << ": no second name of the old file left";
    // The version kept is the old file as it was replaced, with the other program's line.
    ASSERT_FALSE(NewestVersion().empty()) << c.what;
    EXPECT_EQ(ReadWholeFile(dir_.File("history\\" + NewestVersion())), before + c.gapLine)
        << c.what;
    EXPECT_EQ(Find("2.3.2027"), "mine") << c.what;
  }
}

// The appending program goes on after the rename: its line in the old file is carried to the end of
// the new one, after what it wrote there since.
TEST_F(Model, LinesAppendedOnBothSidesOfTheReplaceAreAllKept) {
  WriteFileBytes(Path(), "1.3.2027 one\r\n");
  WriterPath = Path();
  GapWritten = false;
  {
    auto patch = Patch("MoveFileExW", reinterpret_cast<void*>(&AppenderAroundTheRename));
    EXPECT_EQ(store_.Set("2.3.2027", "mine"), SaveResult::Saved);
  }
  EXPECT_EQ(Events(),
            "1.3.2027 one\r\n2.3.2027 mine\r\n9.9.1998 after the rename\r\n"
            "9.9.1999 before the rename\r\n");
  EXPECT_EQ(Folder(), "events.txt");
}

// When the other program's write in that moment changes the day the person saw, the person's
// change does not apply: the file is the other program's, and the save says so.
TEST_F(Model, AChangeToTheSeenDayJustBeforeTheReplaceWins) {
  WriteFileBytes(Path(), "2.3.2027 seen\r\n");
  WriterPath = Path();
  GapLine = "";
  GapWritten = false;
  const std::string seen = "seen";
  // The other program truncates and writes its own version of the day in that moment.
  {
    auto patch = Patch("MoveFileExW", reinterpret_cast<void*>(&RewriterBeforeTheRename));
    EXPECT_EQ(store_.Set("2.3.2027", "mine", &seen), SaveResult::ChangedMeanwhile);
  }
  EXPECT_EQ(Events(), "2.3.2027 theirs\r\n");
  EXPECT_EQ(Find("2.3.2027"), "theirs");
  EXPECT_EQ(Folder(), "events.txt");
}

// The once-a-second read never stands in another program's way, and a file that cannot be read for
// a moment keeps the reminders last read; only a file that is really gone has none.
TEST_F(Model, AFileThatCannotBeReadForAMomentKeepsTheRemindersShown) {
  const std::string lines = "5.3.2027 five\r\n0.3.2027 blanks\r\n";
  struct Case {
    const char* what;
    std::function<HANDLE()> hold;  // what another program does; returns its handle, if any
    bool kept;
  } cases[] = {
      {"held for writing, shared as editors do",
       [&] {
         return CreateFileA(Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
       },
       true},
      {"held and shared with no one",
       [&] {
         return CreateFileA(Path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
       },
       true},
      {"a region locked",
       [&] {
         HANDLE other =
             CreateFileA(Path().c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
         LockFile(other, 4, 0, 8, 0);
         return other;
       },
       true},
      {"no file",
       [&] {
         DeleteFileA(Path().c_str());
         return INVALID_HANDLE_VALUE;
       },
       false},
      {"a folder in its place",
       [&] {
         DeleteFileA(Path().c_str());
         CreateDirectoryA(Path().c_str(), nullptr);
         return INVALID_HANDLE_VALUE;
       },
       false},
  };
  for (const Case& c : cases) {
    RemoveDirectoryA(Path().c_str());
    WriteFileBytes(Path(), lines);
    Load();
    ASSERT_EQ(Find(Key(5)), "five") << c.what;
    HANDLE other = c.hold();
    Load();
    const std::string five = Find(Key(5));
    const int32_t flag = FlagOfDay(5);
    // Another program that appends while the calendar reads is not turned away.
    HANDLE appender = CreateFileA(Path().c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    if (appender != INVALID_HANDLE_VALUE) CloseHandle(appender);
    EXPECT_EQ(five, c.kept ? "five" : "") << c.what;
    EXPECT_EQ(flag, c.kept ? -1 : 0) << c.what;
    EXPECT_EQ(Find(Key(0)), c.kept ? "blanks" : "") << c.what;
  }
  RemoveDirectoryA(Path().c_str());
}

// The versions kept go by the order they were made in, whatever the clock says, and by their size.
TEST_F(Model, VersionsArePrunedInTheOrderTheyWereMadeAndBySize) {
  // Thirty saves while the clock is a year ahead, then three after it is set right.
  SetToday(15, 3, 2028);
  WriteFileBytes(Path(), "1.3.2027 one\r\n");
  for (int i = 0; i < 30; ++i)
    ASSERT_EQ(store_.Set("1.4.2027", "ahead " + std::to_string(i)), SaveResult::Saved);
  SetToday(15, 3, 2027);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(store_.Set("1.4.2027", "set right " + std::to_string(i)), SaveResult::Saved);
  std::vector<std::string> kept = Versions();
  ASSERT_EQ(kept.size(), 30u);
  // The three made last are all there, and the three made first are gone.
  for (const char* name : {"events-20270315-120000.txt", "events-20270315-120000-01.txt",
                           "events-20270315-120000-02.txt"}) {
    EXPECT_NE(std::find(kept.begin(), kept.end(), name), kept.end()) << name;
  }
  for (const char* name : {"events-20280315-120000.txt", "events-20280315-120000-01.txt",
                           "events-20280315-120000-02.txt"}) {
    EXPECT_EQ(std::find(kept.begin(), kept.end(), name), kept.end()) << name;
  }
  EXPECT_NE(ReadWholeFile(dir_.File("history\\events-20270315-120000.txt")).find("ahead 29"),
            std::string::npos);

  // Two large versions from before (sparse files of 150 MB): with the three newest always kept,
  // no more than 200 MiB stay, so both go at the next save.
  for (const char* name : {"events-20200101-000000.txt", "events-20200101-000001.txt"}) {
    HANDLE big = CreateFileA(dir_.File(std::string("history\\") + name).c_str(), GENERIC_WRITE, 0,
                             nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = 150ll << 20;
    SetFilePointerEx(big, size, nullptr, FILE_BEGIN);
    SetEndOfFile(big);
    CloseHandle(big);
  }
  ASSERT_EQ(store_.Set("1.4.2027", "after"), SaveResult::Saved);
  kept = Versions();
  EXPECT_EQ(std::find(kept.begin(), kept.end(), "events-20200101-000000.txt"), kept.end());
  EXPECT_EQ(std::find(kept.begin(), kept.end(), "events-20200101-000001.txt"), kept.end());
  EXPECT_EQ(kept.size(), 30u);
}

// Files that reading does not take back faithfully are never rewritten; the save says why.
TEST_F(Model, AFileARewriteWouldDamageIsLeftAlone) {
  const std::string utf16(
      "\xFF\xFE"
      "1\0.\0"
      "3\0.\0"
      "2\0"
      "0\0"
      "2\0"
      "7\0 \0x\0\r\0\n\0",
      26);
  for (const std::string& file : {utf16, std::string("1.3.2027 one\r2.3.2027 two\r")}) {
    WriteFileBytes(Path(), file);
    Load();
    EXPECT_EQ(store_.Set("3.3.2027", "three"), SaveResult::CannotRoundTrip);
    EXPECT_EQ(store_.Set("1.3.2027", ""), SaveResult::CannotRoundTrip);
    EXPECT_EQ(Events(), file);
    EXPECT_EQ(Folder(), "events.txt");
  }
  // What the calendar reads faithfully saves as before: LF, a mark of UTF-8, zero bytes, 0x1A
  // inside.
  WriteFileBytes(Path(), std::string("\xEF\xBB\xBF"
                                     "x\n1.3.2027 a\0b\x1A"
                                     "c\n",
                                     20));
  EXPECT_EQ(store_.Set("3.3.2027", "three"), SaveResult::Saved);
  EXPECT_EQ(Events(), std::string("\xEF\xBB\xBF"
                                  "x\r\n1.3.2027 a\0b\x1A"
                                  "c\r\n3.3.2027 three\r\n",
                                  38));
}

// Each refusal names its cause, and leaves the file byte for byte as it was, with no version of it
// made for a save that did not happen.
TEST_F(Model, EveryFailureSaysItsCause) {
  const std::string before = "1.3.2027 one\r\n";
  std::unique_ptr<ImportPatch> patches[2];
  struct Case {
    const char* what;
    SaveResult result;
    std::function<HANDLE()> setUp;
  } cases[] = {
      {"a folder where the new file is written first", SaveResult::FolderInTheWay,
       [&] {
         CreateDirectoryA((Path() + ".tmp").c_str(), nullptr);
         return INVALID_HANDLE_VALUE;
       }},
      {"a folder that lets no new file be made", SaveResult::FolderNotWritable,
       [&] {
         patches[0] = Patch("CreateFileW", reinterpret_cast<void*>(&NoNewFileCreateFileW));
         return INVALID_HANDLE_VALUE;
       }},
      // What the system answers for a file it does not let anyone change (under Wine: a file
      // marked immutable): the rename is denied, and so is opening it for writing.
      {"the system does not allow it", SaveResult::NotAllowed,
       [&] {
         patches[0] = Patch("MoveFileExW", reinterpret_cast<void*>(&DeniedMoveFileExW));
         patches[1] = Patch("CreateFileW", reinterpret_cast<void*>(&NoWritingCreateFileW));
         return INVALID_HANDLE_VALUE;
       }},
      {"read-only", SaveResult::ReadOnly,
       [&] {
         SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_READONLY);
         return INVALID_HANDLE_VALUE;
       }},
      {"held for writing by another program", SaveResult::InUse,
       [&] {
         return CreateFileA(Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
       }},
      {"held without delete sharing", SaveResult::InUse,
       [&] {
         return CreateFileA(Path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteFileBytes(Path(), before);
    HANDLE other = c.setUp();
    EXPECT_EQ(store_.Set("2.3.2027", "two"), c.result) << c.what;
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    for (auto& patch : patches) patch.reset();
    RemoveDirectoryA((Path() + ".tmp").c_str());
    EXPECT_EQ(Events(), before) << c.what;
    EXPECT_EQ(Folder(), "events.txt") << c.what;
    EXPECT_TRUE(Versions().empty()) << c.what;
  }
  SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(Path().c_str());
  ASSERT_TRUE(CreateDirectoryA(Path().c_str(), nullptr));
  EXPECT_EQ(store_.Set("2.3.2027", "two"), SaveResult::NotAFile);
  RemoveDirectoryA(Path().c_str());
}

// A folder so deep that events.txt fits within the system's path limit but its temporary file
// does not.
TEST(LongPath, TheTemporaryFilePastThePathLimitIsRefused) {
  ScratchDir dir;
  std::string folder = dir.Path();
  while (folder.size() < 247) {
    folder += std::string(std::min<size_t>(60, 247 - folder.size()), 'd') + "\\";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder.size();
  }
  const std::string path = folder + "events.txt";
  ASSERT_LT(path.size(), static_cast<size_t>(MAX_PATH));
  ASSERT_GE(path.size() + 4, static_cast<size_t>(MAX_PATH));
  WriteFileBytes(path, "1.3.2027 one\r\n");
  ReminderStore store(path);
  EXPECT_EQ(store.Set("2.3.2027", "two"), SaveResult::PathTooLong);
  EXPECT_EQ(ReadWholeFile(path), "1.3.2027 one\r\n");
  DeleteFileA(path.c_str());
}

// A file's stamp says its size and last write and names the file itself: the same file written
// again stays the same file, another file renamed over its path does not.
TEST(FileStamps, TellAWriteFromAnotherFileInThePlace) {
  ScratchDir dir;
  const std::string path = dir.File("events.txt"), other = dir.File("other.txt");
  auto stamp = [](const std::string& file) {
    FileStamp found;
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << file;
    EXPECT_TRUE(StampOf(handle, &found));
    CloseHandle(handle);
    return found;
  };
  WriteFileBytes(path, "1.3.2027 one\r\n");
  const FileStamp first = stamp(path);
  EXPECT_EQ(first.Size, 14u);
  EXPECT_NE(first.Written, 0u);
  Sleep(20);
  WriteFileBytes(path, "1.3.2027 one\r\n2.3.2027 two\r\n");
  const FileStamp written = stamp(path);
  EXPECT_EQ(written.Size, 28u);
  EXPECT_GT(written.Written, first.Written);
  EXPECT_EQ(written.Identity, first.Identity) << "written in place: the same file";
  WriteFileBytes(other, "1.3.2027 one\r\n2.3.2027 two\r\n");
  ASSERT_TRUE(MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  const FileStamp replaced = stamp(path);
  EXPECT_EQ(replaced.Size, 28u);
  EXPECT_NE(replaced.Identity, first.Identity) << "another file renamed over the path";
}

// A folder named in letters outside the code page (Greek, Cyrillic, Japanese) holds events.txt as
// any other: read with its flags, rewritten, its versions kept and pruned beside it, nothing left
// behind, and a file taken away seen as gone.
TEST(FolderOfAnyName, TheStoreReadsWritesAndKeepsVersionsThere) {
  const char* const names[] = {
      "-\xCE\x97\xCE\xBC\xCE\xB5\xCF\x81\xCE\xBF\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xB9\xCE\xBF",
      "-\xD0\x9A\xD0\xB0\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB4\xD0\xB0\xD1\x80\xD1\x8C",
      "-\xE3\x82\xAB\xE3\x83\xAC\xE3\x83\xB3\xE3\x83\x80\xE3\x83\xBC"};
  uint8_t grid[MonthGridSize] = {};
  FillMonthGrid(3, 2027, grid);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ScratchDir dir(name);
    const std::string path = dir.File("events.txt");
    WriteFileBytes(path, "1.3.2027 one\r\n");
    ReminderStore store(path);
    store.Load(grid, 3, 2027);
    EXPECT_EQ(store.Find("1.3.2027"), "one");
    EXPECT_EQ(store.Flags()[0], -1) << "the 1st, first on the grid, has a reminder";
    const size_t saves = KeptVersions + 3;
    for (size_t i = 0; i < saves; ++i)
      ASSERT_EQ(store.Set("2.3.2027", "two " + std::to_string(i)), SaveResult::Saved) << i;
    EXPECT_EQ(ReadWholeFile(path),
              "1.3.2027 one\r\n2.3.2027 two " + std::to_string(saves - 1) + "\r\n");
    EXPECT_EQ(ListFolder(dir.Path()), "events.txt history") << "no temporary file left";
    const std::string versions = ListFolder(dir.File("history\\"));
    EXPECT_EQ(static_cast<size_t>(std::count(versions.begin(), versions.end(), ' ')), KeptVersions)
        << "the newest versions and the order file: " << versions;
    ASSERT_TRUE(DeleteFileW(Wide(path).c_str()));
    store.Load(grid, 3, 2027);
    EXPECT_EQ(store.Find("1.3.2027"), "") << "a file taken away has no reminders";
  }
}

// Prepared by a native step before this program runs (a symbolic link cannot be made from here
// under Wine): bin\linked\link\events.txt points at bin\linked\target\events.txt.
TEST(LinkedFile, ASaveWritesTheTargetAndTheLinkStays) {
  const std::string link = ProgramFolder() + "linked\\link\\events.txt";
  const std::string target = ProgramFolder() + "linked\\target\\events.txt";
  ASSERT_EQ(ReadWholeFile(link), "1.3.2027 one\r\n") << "the link was prepared";
  ReminderStore store(link);
  EXPECT_EQ(store.Set("2.3.2027", "two"), SaveResult::Saved);
  EXPECT_EQ(ReadWholeFile(target), "1.3.2027 one\r\n2.3.2027 two\r\n");
  EXPECT_EQ(ReadWholeFile(link), "1.3.2027 one\r\n2.3.2027 two\r\n");
  EXPECT_EQ(ListFolder(ProgramFolder() + "linked\\target\\"), "events.txt history")
      << "no temporary file left, and the version kept beside the data";
  EXPECT_EQ(ListFolder(ProgramFolder() + "linked\\link\\"), "events.txt");
}

}  // namespace

namespace {

// --- Earlier versions ----------------------------------------------------------------------------

// Each save keeps the file as it was under history\, named by the time of the save; the 30 newest
// stay. Today is fixed at 15 March 2027, 12:00:00, so the saves share one second.
TEST_F(Model, EverySaveKeepsThePreviousFileAsAVersion) {
  EXPECT_EQ(store_.Set("1.3.2027", "one"), SaveResult::Saved);
  EXPECT_TRUE(Versions().empty()) << "no file before the first save: nothing to keep";
  EXPECT_EQ(store_.Set("2.3.2027", "two"), SaveResult::Saved);
  EXPECT_EQ(store_.Set("3.3.2027", "three"), SaveResult::Saved);
  ASSERT_EQ(Versions(), (std::vector<std::string>{"events-20270315-120000-01.txt",
                                                  "events-20270315-120000.txt"}));
  EXPECT_EQ(ReadWholeFile(dir_.File("history\\events-20270315-120000.txt")), "1.3.2027 one\r\n");
  EXPECT_EQ(ReadWholeFile(dir_.File("history\\events-20270315-120000-01.txt")),
            "1.3.2027 one\r\n2.3.2027 two\r\n");

  for (int i = 4; i <= 40; ++i) {
    ASSERT_EQ(store_.Set("1.4.2027", "day " + std::to_string(i)), SaveResult::Saved);
  }
  std::vector<std::string> kept = Versions();
  ASSERT_EQ(kept.size(), 30u);
  // The oldest gone: the oldest kept is the file as the 11th save found it.
  EXPECT_EQ(kept.front(), "events-20270315-120000-09.txt");
  EXPECT_EQ(kept.back(), "events-20270315-120000-38.txt");
  const std::string oldest = ReadWholeFile(dir_.File("history\\" + kept.front()));
  EXPECT_NE(oldest.find("1.4.2027 day 10\r\n"), std::string::npos) << oldest;

  // Restoring by hand: a version copied over events.txt gives its reminders back.
  ASSERT_TRUE(CopyFileA(dir_.File("history\\" + kept.front()).c_str(), Path().c_str(), FALSE));
  Load();
  EXPECT_EQ(Find("1.4.2027"), "day 10");
  EXPECT_EQ(Find("3.3.2027"), "three");
}

TEST_F(Model, ASaveSucceedsWhenNoVersionCanBeKept) {
  WriteFileBytes(Path(), "1.3.2027 one\r\n");
  WriteFileBytes(dir_.File("history"), "a file where the folder would go");
  EXPECT_EQ(store_.Set("2.3.2027", "two"), SaveResult::Saved);
  EXPECT_EQ(Events(), "1.3.2027 one\r\n2.3.2027 two\r\n");
  EXPECT_EQ(ReadWholeFile(dir_.File("history")), "a file where the folder would go");
}

}  // namespace
