// Measures the plug-in as shipped, from outside: the built Orvendale.plg is loaded and started as
// the reference host does it, and only its window sees messages. For events.txt of 1,000, 100,000
// and 1,000,000 lines it times
//   - a refresh (WM_TIMER to the calendar's window), beside the read floor: CreateFileA, one
//     ReadFile of the whole file and counting its line feeds;
//   - a save through the real input box (a click on a day, a text, Enter), beside two floors: the
//     save floor (the same read, then the same bytes written to a new file and flushed) and the
//     durable floor (the same read, the bytes written to a temporary file beside events.txt,
//     flushed, and renamed over it with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH): the
//     least that a save which loses nothing must cost;
//   - where a save spends its time: the file calls it makes (and the hiding of the box) are timed
//     through the plug-in's imports, and "other" is the rest of the save;
//   - the private memory held after loading the file, above the figure for an empty file;
//   - the refresh and a month change with a subscribed calendar of 10,000 events beside 1,000
//     reminders, against the same without it.
// Each size is measured three times over and the median of the three is shown, so that one
// disturbed round does not decide a figure. Both sides of each ratio run in this process, on the
// same file, one after the other, so that a busy machine slows both alike.
//
// Then, for each size, saves run while another thread appends a line to events.txt every few
// milliseconds, as an editor or a sync tool would (append access, every kind of sharing, trying
// again while the file is locked); the lines it wrote that are missing from events.txt afterwards
// were lost by a save.
//   product_bench PLUGIN_DIR
// PLUGIN_DIR holds Orvendale.plg and the skin; events.txt and a settings file are written there.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DevHostControl.h"
#include "ImportPatch.h"
#include "OwnedWindow.h"
#include "PluginRunner.h"
#include "host/BexilSDK.h"
#include "host/PluginAbi.h"

namespace {

// The default settings' cell size: the plug-in writes its defaults into the empty settings file.
const int CellSize = 23;
// How often a figure is measured: the median of the rounds is shown.
const int Rounds = 3;
// What the plug-in must reach; shown as met or missed beside each ratio.
const double RefreshTarget = 1.25;  // times the read floor
const double SaveTarget = 1.5;      // times the durable floor
const double MonthChangeTarget = 20;  // ms

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart * 1000.0 / frequency.QuadPart;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Committed private memory of the process. Wine reports 0 for PrivateUsage, so the address space is
// walked instead.
size_t PrivateBytes() {
  size_t total = 0;
  MEMORY_BASIC_INFORMATION info;
  for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return total;
}

unsigned Random() {
  static unsigned state = 12345;
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

int ClickedDay(const SYSTEMTIME& today);

// About 45 bytes a line: a real date, one in twenty in this month, the rest spread over twenty
// years, a tenth of the days with three reminders; written in pieces so that the benchmark itself
// holds little of the file. The day the saves are made on is left to them: the box opens on all of
// a day's reminders, and a day of a person's calendar holds a few, not the thousands a million
// random lines put on one day.
bool WriteEvents(const std::string& path, int lines, const SYSTEMTIME& today) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  static const char* const texts[] = {
      "Dentist at ten, bring the card",   "Call the garage about tyres",
      "Birthday: buy flowers and a gift", "Pay the electricity bill",
      "Team meeting in the small room",   "Return the library books"};
  std::string chunk;
  bool ok = true;
  const int clicked = ClickedDay(today);
  int year = today.wYear, month = today.wMonth, day = 1;
  for (int i = 0; i < lines && ok; ++i) {
    // Of every twelve lines, the first three fall on one day: a tenth of the days hold three
    // reminders, as a person's busy days do.
    if (i % 12 > 2 || i % 12 == 0) {
      year = today.wYear;
      month = today.wMonth;
      if (i % 20 != 0) {
        year = today.wYear - 10 + static_cast<int>(Random() % 20);
        month = 1 + static_cast<int>(Random() % 12);
      }
      day = 1 + static_cast<int>(Random() % 28);
      if (day == clicked) ++day;
    }
    char line[96];
    // One line in a hundred comes back every year or every month, as birthdays and bills do.
    const char* text = texts[Random() % (sizeof texts / sizeof *texts)];
    if (i % 200 == 50) {
      std::snprintf(line, sizeof line, "%d.%d.* %s %06d\r\n", day, month, text, i % 1000000);
    } else if (i % 200 == 150) {
      std::snprintf(line, sizeof line, "%d.*.* %s %06d\r\n", day, text, i % 1000000);
    } else {
      std::snprintf(line, sizeof line, "%d.%d.%d %s %06d\r\n", day, month, year, text, i % 1000000);
    }
    chunk += line;
    if (chunk.size() >= (1 << 20) || i + 1 == lines) {
      DWORD written = 0;
      ok = WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) &&
           written == chunk.size();
      chunk.clear();
    }
  }
  CloseHandle(file);
  return ok;
}

// ---- the floors ----

// The least a refresh must do: open the file, read it in one call, find its lines.
double ReadFloor(const std::string& path, std::vector<char>& buffer, size_t* lines) {
  const double start = Now();
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD got = 0;
  if (file != INVALID_HANDLE_VALUE) {
    ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
    CloseHandle(file);
  }
  *lines = static_cast<size_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
  return Now() - start;
}

// Writes the buffer to a new file and flushes it; false when any step fails.
bool WriteFlushed(const std::string& path, const std::vector<char>& buffer) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr) &&
      written == buffer.size() && FlushFileBuffers(file);
  return CloseHandle(file) && ok;
}

// The least a save must do: read the file whole and write the same bytes to a new file, flushed.
double SaveFloor(const std::string& path, const std::string& copy, std::vector<char>& buffer) {
  const double start = Now();
  size_t lines = 0;
  ReadFloor(path, buffer, &lines);
  WriteFlushed(copy, buffer);
  const double took = Now() - start;
  DeleteFileA(copy.c_str());
  return took;
}

// The least a save that loses nothing must do: the same read, the bytes to a temporary file beside
// the file, flushed, and renamed over it in one step that is itself on disk when it returns. The
// file keeps its bytes.
double DurableFloor(const std::string& path, std::vector<char>& buffer) {
  const std::string temp = path + ".floor";
  const double start = Now();
  size_t lines = 0;
  ReadFloor(path, buffer, &lines);
  const bool ok =
      WriteFlushed(temp, buffer) &&
      MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  const double took = Now() - start;
  if (!ok) {
    DeleteFileA(temp.c_str());
    std::fprintf(stderr, "the durable floor could not replace %s\n", path.c_str());
    std::exit(1);
  }
  return took;
}

size_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<size_t>(data.nFileSizeLow);
}

std::string ReadAll(const std::string& path) {
  std::string bytes(FileSize(path), '\0');
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  DWORD got = 0;
  if (file != INVALID_HANDLE_VALUE) {
    ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
  }
  bytes.resize(got);
  return bytes;
}

// Removes a folder of files (the versions the saves kept).
void RemoveFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// ---- where a save spends its time ----

// The steps of a save, each the time spent in the plug-in's calls of one or a few imports.
enum Step {
  StepCreateFile,
  StepReadFile,
  StepWriteFile,
  StepFlush,
  StepCloseHandle,
  StepHardLink,
  StepFindFiles,
  StepDeleteFile,
  StepMoveFile,
  StepAttributes,
  StepCreateDirectory,
  StepFileSize,
  StepHideBox,
  // The steps of a month change: the host's calls that build and show the new window (through a
  // timed copy of each window object's table) and the system calls the face makes.
  StepNewWindow,
  StepLoadSkin,
  StepLayers,
  StepFonts,
  StepPictures,
  StepDayNumbers,
  StepBands,
  StepInputBox,
  StepPresent,
  StepDestroyWindow,
  StepCount
};
const char* const StepNames[StepCount] = {"CreateFileW",
                                          "ReadFile",
                                          "WriteFile",
                                          "FlushFileBuffers",
                                          "CloseHandle",
                                          "CreateHardLinkW",
                                          "FindFirst/NextFileW, FindClose",
                                          "DeleteFileW",
                                          "MoveFileExW",
                                          "GetFileAttributesW",
                                          "CreateDirectoryW",
                                          "GetFileSizeEx",
                                          "ShowWindow (hiding the box)",
                                          "CreateBexilWND (new window)",
                                          "LoadSkin",
                                          "CreateLayer",
                                          "fonts: CreateFont*, text extents",
                                          "pictures: load, draw, free",
                                          "DrawLayerText (day numbers)",
                                          "bands: DrawTextDC, DrawTextA",
                                          "input box: made, its text set",
                                          "Redraw, SetVisible (present)",
                                          "DestroyWindow (old window)"};

// While a save or a month change is timed, milliseconds spent in each step. A call made while another timed call is
// under way (the box's hiding sends the plug-in notifications at once) counts as part of the outer
// one, so that the steps never add up to more than the save.
bool g_timing = false;
int g_callDepth = 0;
double g_spent[StepCount] = {};

class StepTimer {
 public:
  explicit StepTimer(Step step) : step_(step), outer_(g_callDepth++ == 0), start_(Now()) {}
  ~StepTimer() {
    --g_callDepth;
    if (outer_ && g_timing) g_spent[step_] += Now() - start_;
  }
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;

 private:
  Step step_;
  bool outer_;
  double start_;
};

// The imports patched in the plug-in, each with its original entry.
enum Import {
  ImportCreateFile,
  ImportReadFile,
  ImportWriteFile,
  ImportFlush,
  ImportCloseHandle,
  ImportHardLink,
  ImportFindFirst,
  ImportFindNext,
  ImportFindClose,
  ImportDeleteFile,
  ImportMoveFile,
  ImportAttributes,
  ImportCreateDirectory,
  ImportFileSize,
  ImportShowWindow,
  ImportNewWindow,
  ImportLoadImage,
  ImportDrawPicture,
  ImportFreePicture,
  ImportCreateFont,
  ImportCreateFontIndirect,
  ImportTextExtent,
  ImportDrawText,
  ImportSetWindowText,
  ImportDestroyWindow,
  ImportCount
};
void* g_original[ImportCount] = {};

// A patched import that only times its step: the original called through, under a timer.
template <Import Which, Step Timed, typename Result, typename... Args>
Result WINAPI TimedCall(Args... args) {
  StepTimer timer(Timed);
  return reinterpret_cast<Result(WINAPI*)(Args...)>(g_original[Which])(args...);
}
template <Import Which, Step Timed, typename Result, typename... Args>
void* TimedCallFor(Result(WINAPI*)(Args...)) {
  return reinterpret_cast<void*>(&TimedCall<Which, Timed, Result, Args...>);
}

// The window objects' operations, timed: every window the plug-in makes gets a copy of the host's
// table whose slots time the call and go on to the host's own.
HostWindowVtbl g_hostTable = {}, g_timedTable = {};
template <Step Timed, auto Slot, typename Result, typename... Args>
Result __stdcall TimedSlot(HostWindow* self, Args... args) {
  StepTimer timer(Timed);
  return (g_hostTable.*Slot)(self, args...);
}
template <Step Timed, auto Slot, typename Result, typename... Args>
void TimeSlot(Result(__stdcall* HostWindowVtbl::*slot)(HostWindow*, Args...)) {
  g_timedTable.*slot = &TimedSlot<Timed, Slot, Result, Args...>;
}
void TimeWindow(HostWindow* window) {
  if (window == nullptr || window->Vtbl == &g_timedTable) return;
  if (g_hostTable.Redraw == nullptr) {
    g_hostTable = *window->Vtbl;
    g_timedTable = g_hostTable;
    TimeSlot<StepLoadSkin, &HostWindowVtbl::LoadSkin>(&HostWindowVtbl::LoadSkin);
    TimeSlot<StepLayers, &HostWindowVtbl::CreateLayer>(&HostWindowVtbl::CreateLayer);
    TimeSlot<StepDayNumbers, &HostWindowVtbl::DrawLayerText>(&HostWindowVtbl::DrawLayerText);
    TimeSlot<StepBands, &HostWindowVtbl::DrawTextDC>(&HostWindowVtbl::DrawTextDC);
    TimeSlot<StepInputBox, &HostWindowVtbl::CreateChildWindow>(
        &HostWindowVtbl::CreateChildWindow);
    TimeSlot<StepPresent, &HostWindowVtbl::Redraw>(&HostWindowVtbl::Redraw);
    TimeSlot<StepPresent, &HostWindowVtbl::SetVisible>(&HostWindowVtbl::SetVisible);
    TimeSlot<StepPictures, &HostWindowVtbl::AddPicture>(&HostWindowVtbl::AddPicture);
  }
  window->Vtbl = &g_timedTable;
}
HostWindow* __stdcall TimedCreateBexilWND(int x, int y, int windowParam, int zOrder, int flags,
                                          WNDPROC callback, int windowParam2, int zero) {
  HostWindow* window;
  {
    StepTimer timer(StepNewWindow);
    window = reinterpret_cast<decltype(&CreateBexilWND)>(g_original[ImportNewWindow])(
        x, y, windowParam, zOrder, flags, callback, windowParam2, zero);
  }
  TimeWindow(window);
  return window;
}

// The gap in which another program could write to events.txt unseen during a save: from the plug-in
// letting go of the file to the end of the rename that replaces it. The end of its fresh read (a
// ReadFile that gives no more bytes), each CloseHandle and the end of MoveFileExA are noted. A
// save that closed the file right after reading it would leave the whole write of the new file
// open to others: that span is shown beside the real one.
double g_readEnd = 0, g_lastClose = 0, g_moveEnd = 0;
// The gaps of the save's first rename (what follows it, the look at the old file and the pruning,
// closes handles of its own).
double g_openGap = 0, g_closedGap = 0;
bool g_firstMove = true;
BOOL WINAPI TimedReadFile(HANDLE file, void* bytes, DWORD size, DWORD* got,
                          OVERLAPPED* overlapped) {
  StepTimer timer(StepReadFile);
  BOOL ok = reinterpret_cast<decltype(&ReadFile)>(g_original[ImportReadFile])(file, bytes, size,
                                                                              got, overlapped);
  if (ok && got != nullptr && *got == 0) g_readEnd = Now();
  return ok;
}
BOOL WINAPI TimedCloseHandle(HANDLE handle) {
  StepTimer timer(StepCloseHandle);
  BOOL ok = reinterpret_cast<decltype(&CloseHandle)>(g_original[ImportCloseHandle])(handle);
  g_lastClose = Now();
  return ok;
}
BOOL WINAPI TimedMoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) {
  StepTimer timer(StepMoveFile);
  g_moveEnd = 0;
  const double closed = g_lastClose;
  BOOL ok = reinterpret_cast<decltype(&MoveFileExW)>(g_original[ImportMoveFile])(from, to, flags);
  g_moveEnd = Now();
  g_lastClose = closed;
  if (g_firstMove) {
    g_openGap = g_moveEnd - closed;
    g_closedGap = g_moveEnd - g_readEnd;
    g_firstMove = false;
  }
  return ok;
}

// A save that fails says so in a message box, which would wait for a click that never comes: the
// box is answered at once and counted.
int g_messages = 0;
int WINAPI CountedMessageBoxW(HWND, const wchar_t* text, const wchar_t*, UINT) {
  ++g_messages;
  std::fprintf(stderr, "the plug-in said: %ls\n", text ? text : L"");
  return IDOK;
}

struct TimedImport {
  Import Which;
  const char* Dll;
  const char* Function;
  void* Replacement;
};

// ---- another program appending while saves run ----

// Appends a line of its own to events.txt every few milliseconds until told to stop, opening the
// file as an editor or a sync tool would and trying again while the file is locked. Written holds
// the numbers of the lines it wrote whole.
struct Appender {
  std::string Path;
  std::atomic<bool> Stop{false};
  std::vector<int> Written;
  int GaveUp = 0;  // lines not written: the file stayed locked for a second

  static std::string Line(int number) {
    char line[64];
    std::snprintf(line, sizeof line, "1.1.1990 appended by another program %06d\r\n", number);
    return line;
  }

  static DWORD WINAPI Run(void* param) {
    auto* self = static_cast<Appender*>(param);
    for (int number = 0; !self->Stop; ++number) {
      const std::string line = Line(number);
      bool written = false;
      for (int attempt = 0; attempt < 1000 && !written; ++attempt) {
        HANDLE file = CreateFileA(self->Path.c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
          const DWORD error = GetLastError();
          if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
              error != ERROR_FILE_NOT_FOUND && error != ERROR_ACCESS_DENIED)
            break;
          Sleep(1);
          continue;
        }
        DWORD done = 0;
        written = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &done, nullptr) &&
                  done == line.size();
        written = CloseHandle(file) && written;
        if (!written) break;
      }
      if (written)
        self->Written.push_back(number);
      else
        ++self->GaveUp;
      Sleep(3);
    }
    return 0;
  }
};

// ---- driving the plug-in ----

// The day in row 2, column 4 of this month's grid (Monday first): always a day of the month.
int ClickedDay(const SYSTEMTIME& today) {
  SYSTEMTIME first = today;
  first.wDay = 1;
  FILETIME asFileTime;
  SystemTimeToFileTime(&first, &asFileTime);
  FileTimeToSystemTime(&asFileTime, &first);
  const int firstColumn = (first.wDayOfWeek + 6) % 7 + 1;
  return 7 + 4 - firstColumn + 1;
}

struct Calendar {
  HWND Window;
  HWND Box;
  POINT Click;  // in the window's own coordinates, as a mouse message carries them
  std::string Key;
  std::string Events;
};

// Saves the text through the box as a person would: a click on the day, the text, Enter. The time
// of the Enter alone is returned, and its steps are in g_spent; false in *saved when the line did
// not reach events.txt.
double SaveThroughBox(const Calendar& calendar, const std::string& text, bool* saved) {
  SendMessageA(calendar.Window, WM_LBUTTONUP, 0, MAKELPARAM(calendar.Click.x, calendar.Click.y));
  if (!IsWindowVisible(calendar.Box)) {
    std::fprintf(stderr, "the click at %ld,%ld opened no input box\n", calendar.Click.x,
                 calendar.Click.y);
    std::exit(1);
  }
  SetWindowTextA(calendar.Box, text.c_str());
  SendMessageA(calendar.Box, EM_SETSEL, text.size(), text.size());
  const int messages = g_messages;
  std::fill(std::begin(g_spent), std::end(g_spent), 0.0);
  g_firstMove = true;
  g_timing = true;
  const double start = Now();
  SendMessageA(calendar.Box, WM_CHAR, VK_RETURN, 1);  // the box sends EN_CHANGE: the plug-in saves
  const double took = Now() - start;
  g_timing = false;
  const std::string stored = ReadAll(calendar.Events);
  const std::string line = calendar.Key + text + "\r\n";
  *saved =
      g_messages == messages && !IsWindowVisible(calendar.Box) &&
      (stored.compare(0, line.size(), line) == 0 || stored.find("\n" + line) != std::string::npos);
  if (!*saved) SendMessageA(calendar.Box, WM_KEYDOWN, VK_ESCAPE, 0);  // the text came back: close
  return took;
}

// One round's figures for one size, each the median of its repetitions.
struct Figures {
  double Refresh, ReadFloor, Save, SaveFloor, DurableFloor, SaveWithoutVersions;
  double OpenGap, ClosedGap;
  double Steps[StepCount + 1];  // the last: the rest of the save
  double RefreshSteps[StepCount + 1];  // the same for a refresh of the unchanged file
};

Figures MeasureRound(const Calendar& calendar, const std::string& dir, int lines,
                     const SYSTEMTIME& today) {
  Figures figures = {};
  // The first round's saves added a line: the floor must find the lines the file has now.
  const std::string now = ReadAll(calendar.Events);
  const size_t fileLines = static_cast<size_t>(std::count(now.begin(), now.end(), '\n'));
  std::vector<char> buffer(now.size());
  std::vector<double> refresh, readFloor, refreshSteps[StepCount + 1];
  for (int i = 0; i < 30; ++i) {
    std::fill(std::begin(g_spent), std::end(g_spent), 0.0);
    g_timing = true;
    double start = Now();
    SendMessageA(calendar.Window, WM_TIMER, 0, 0);
    const double took = Now() - start;
    g_timing = false;
    refresh.push_back(took);
    double timed = 0;
    for (int step = 0; step < StepCount; ++step) {
      refreshSteps[step].push_back(g_spent[step]);
      timed += g_spent[step];
    }
    refreshSteps[StepCount].push_back(took - timed);
    size_t counted = 0;
    readFloor.push_back(ReadFloor(calendar.Events, buffer, &counted));
    if (counted != fileLines) {
      std::fprintf(stderr, "read floor counted %zu lines of %zu\n", counted, fileLines);
      std::exit(1);
    }
  }
  figures.Refresh = Median(refresh);
  for (int step = 0; step <= StepCount; ++step)
    figures.RefreshSteps[step] = Median(refreshSteps[step]);
  figures.ReadFloor = Median(readFloor);

  // Saves with earlier versions kept (as shipped), then with a file where the versions' folder
  // would go, so that none can be kept.
  const std::string history = dir + "history";
  for (bool versions : {true, false}) {
    std::vector<double> save, saveFloor, durableFloor, openGap, closedGap;
    std::vector<double> steps[StepCount + 1];
    const int saves = lines >= 100000 ? 10 : 30;
    if (!versions) {
      RemoveFolder(history);
      WriteEvents(history, 0, today);
    }
    for (int i = 0; i < saves; ++i) {
      // Texts of two lengths in turn, so that every save changes the file's size.
      const std::string text = i % 2 ? "saved in the box" : "saved in the box again";
      bool saved = false;
      const double took = SaveThroughBox(calendar, text, &saved);
      if (!saved) {
        std::fprintf(stderr, "the save of \"%s\" did not reach %s\n", text.c_str(),
                     calendar.Events.c_str());
        std::exit(1);
      }
      save.push_back(took);
      double counted = 0;
      for (int step = 0; step < StepCount; ++step) {
        steps[step].push_back(g_spent[step]);
        counted += g_spent[step];
      }
      steps[StepCount].push_back(took - counted);
      openGap.push_back(g_openGap);
      closedGap.push_back(g_closedGap);
      buffer.resize(FileSize(calendar.Events));
      // The first flush after a save may pay for some of the save's own writing: the floors take
      // turns at coming first.
      if (i % 2) durableFloor.push_back(DurableFloor(calendar.Events, buffer));
      saveFloor.push_back(SaveFloor(calendar.Events, dir + "floor-copy.txt", buffer));
      if (i % 2 == 0) durableFloor.push_back(DurableFloor(calendar.Events, buffer));
    }
    if (versions) {
      figures.Save = Median(save);
      figures.SaveFloor = Median(saveFloor);
      figures.DurableFloor = Median(durableFloor);
      figures.OpenGap = Median(openGap);
      figures.ClosedGap = Median(closedGap);
      for (int step = 0; step <= StepCount; ++step) figures.Steps[step] = Median(steps[step]);
    } else {
      figures.SaveWithoutVersions = Median(save);
      DeleteFileA(history.c_str());
    }
  }
  return figures;
}

// The median of the rounds, figure by figure.
Figures MedianOfRounds(const std::vector<Figures>& rounds) {
  auto median = [&](auto pick) {
    std::vector<double> values;
    for (const Figures& round : rounds) values.push_back(pick(round));
    return Median(values);
  };
  Figures figures = {};
  figures.Refresh = median([](const Figures& f) { return f.Refresh; });
  figures.ReadFloor = median([](const Figures& f) { return f.ReadFloor; });
  figures.Save = median([](const Figures& f) { return f.Save; });
  figures.SaveFloor = median([](const Figures& f) { return f.SaveFloor; });
  figures.DurableFloor = median([](const Figures& f) { return f.DurableFloor; });
  figures.SaveWithoutVersions = median([](const Figures& f) { return f.SaveWithoutVersions; });
  figures.OpenGap = median([](const Figures& f) { return f.OpenGap; });
  figures.ClosedGap = median([](const Figures& f) { return f.ClosedGap; });
  for (int step = 0; step <= StepCount; ++step)
    figures.Steps[step] = median([step](const Figures& f) { return f.Steps[step]; });
  for (int step = 0; step <= StepCount; ++step)
    figures.RefreshSteps[step] = median([step](const Figures& f) { return f.RefreshSteps[step]; });
  return figures;
}

// Saves while another program appends; how many of its lines events.txt lost.
struct Gap {
  int Saves = 0, FailedSaves = 0;
  size_t Appended = 0, Lost = 0;
  int GaveUp = 0;
};

Gap MeasureGap(const Calendar& calendar) {
  Gap gap;
  Appender appender;
  appender.Path = calendar.Events;
  HANDLE thread = CreateThread(nullptr, 0, &Appender::Run, &appender, 0, nullptr);
  if (thread == nullptr) {
    std::fprintf(stderr, "cannot start the appending thread\n");
    std::exit(1);
  }
  Sleep(20);  // the appender is under way before the first save
  for (int i = 0; i < 10; ++i) {
    const std::string text = i % 2 ? "saved while appending" : "saved while appending again";
    bool saved = false;
    SaveThroughBox(calendar, text, &saved);
    ++gap.Saves;
    if (!saved) ++gap.FailedSaves;
  }
  Sleep(20);  // and still after the last one
  appender.Stop = true;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  const std::string stored = ReadAll(calendar.Events);
  for (int number : appender.Written)
    if (stored.find(Appender::Line(number)) == std::string::npos) ++gap.Lost;
  gap.Appended = appender.Written.size();
  gap.GaveUp = appender.GaveUp;
  return gap;
}

// The calendar's window after a month change: the change builds the month on a new window.
void FollowWindow(Calendar* calendar) {
  HostWindow* window = DevLastWindow();
  calendar->Window = window ? window->Vtbl->GetHandle(window) : nullptr;
  calendar->Box = calendar->Window ? FindOwnedWindow(calendar->Window, "Edit") : nullptr;
  if (calendar->Window == nullptr || calendar->Box == nullptr) {
    std::fprintf(stderr, "a month change left no window or no input box\n");
    std::exit(1);
  }
}

// The plug-in's time for a month change by the wheel (to the next month and back again), median
// of 20, and the median time of each of its steps (the last: the rest).
struct MonthChange {
  double Took;
  double Steps[StepCount + 1];
};
MonthChange MeasureMonthChange(Calendar* calendar) {
  std::vector<double> took, steps[StepCount + 1];
  RECT place;
  GetWindowRect(calendar->Window, &place);
  for (int i = 0; i < 20; ++i) {
    const int delta = i % 2 ? WHEEL_DELTA : -WHEEL_DELTA;
    std::fill(std::begin(g_spent), std::end(g_spent), 0.0);
    g_timing = true;
    const double start = Now();
    SendMessageA(calendar->Window, WM_MOUSEWHEEL, MAKEWPARAM(0, delta),
                 MAKELPARAM(place.left + 80, place.top + 80));
    const double spent = Now() - start;
    g_timing = false;
    took.push_back(spent);
    double counted = 0;
    for (int step = 0; step < StepCount; ++step) {
      steps[step].push_back(g_spent[step]);
      counted += g_spent[step];
    }
    steps[StepCount].push_back(spent - counted);
    FollowWindow(calendar);
  }
  MonthChange change = {};
  change.Took = Median(took);
  for (int step = 0; step <= StepCount; ++step) change.Steps[step] = Median(steps[step]);
  return change;
}

// The steps of a save or a month change, ms (median), one column a size.
void PrintSteps(const char* title, const std::vector<const double*>& steps,
                const std::vector<double>& wholes, const int* sizes) {
  std::printf("\n%s, ms (median):\n%-34s", title, "step");
  for (size_t i = 0; i < steps.size(); ++i) std::printf(" | %9d", sizes[i]);
  std::printf("\n");
  for (int step = 0; step <= StepCount; ++step) {
    bool any = step == StepCount;
    for (const double* s : steps) any = any || s[step] >= 0.0005;
    if (!any) continue;
    std::printf("%-34s", step < StepCount ? StepNames[step] : "other (the plug-in's own work)");
    for (const double* s : steps) std::printf(" | %9.3f", s[step]);
    std::printf("\n");
  }
  std::printf("%-34s", "the whole");
  for (double whole : wholes) std::printf(" | %9.3f", whole);
  std::printf("\n(a call made inside another timed call counts as part of the outer one)\n");
}

// ---- a subscribed calendar ----

// A calendar of `events` events as a work or holidays feed holds them: one in thirty repeating
// (weekly on two weekdays, monthly, yearly), the rest single, all-day or timed, spread over the
// three years around today.
std::string BigCalendar(int events, const SYSTEMTIME& today) {
  std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvendale bench//EN\r\n";
  char line[160];
  for (int i = 0; i < events; ++i) {
    const int year = today.wYear - 1 + static_cast<int>(Random() % 3);
    const int month = 1 + static_cast<int>(Random() % 12), day = 1 + static_cast<int>(Random() % 28);
    ics += "BEGIN:VEVENT\r\n";
    std::snprintf(line, sizeof line, "UID:bench-%d@orvendale\r\nSUMMARY:Meeting number %d\r\n", i, i);
    ics += line;
    if (i % 2) {
      std::snprintf(line, sizeof line, "DTSTART;VALUE=DATE:%04d%02d%02d\r\n", year, month, day);
    } else {
      std::snprintf(line, sizeof line, "DTSTART:%04d%02d%02dT%02d%02d00Z\r\nDURATION:PT1H\r\n",
                    year, month, day, 6 + static_cast<int>(Random() % 12),
                    static_cast<int>(Random() % 4) * 15);
    }
    ics += line;
    if (i % 30 == 0) {
      const char* rules[] = {"FREQ=WEEKLY;BYDAY=MO,TH", "FREQ=MONTHLY;BYMONTHDAY=15;COUNT=40",
                             "FREQ=YEARLY", "FREQ=WEEKLY;INTERVAL=2;BYDAY=FR"};
      ics += std::string("RRULE:") + rules[(i / 30) % 4] + "\r\n";
    }
    ics += "END:VEVENT\r\n";
  }
  return ics + "END:VCALENDAR\r\n";
}

struct Subscribed {
  double Without, With, MonthWithout, MonthWith;
};

// The refresh (median of 30) and a month change (median of 20) of the calendar as it is now.
void MeasureCalendar(Calendar* calendar, double* refresh, double* month) {
  std::vector<double> took;
  for (int i = 0; i < 30; ++i) {
    const double start = Now();
    SendMessageA(calendar->Window, WM_TIMER, 0, 0);
    took.push_back(Now() - start);
  }
  *refresh = Median(took);
  *month = MeasureMonthChange(calendar).Took;
}

// The same events.txt, the plug-in started without and then with a calendar of 10,000 events
// subscribed from a file beside it; with it, measured once its copy is read and the month
// expanded. Without and with take turns, Rounds times, so that a busy machine slows both alike.
Subscribed MeasureSubscribed(devhost::PluginRunner* plugin, Calendar* calendar,
                             const std::string& dir, const SYSTEMTIME& today) {
  WriteEvents(calendar->Events, 1000, today);
  const std::string ini = dir + "orvendale.ini", state = dir + "calendars\\Work.state";
  const std::string big = BigCalendar(10000, today);
  HANDLE file = CreateFileA((dir + "big.ics").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, big.data(), static_cast<DWORD>(big.size()), &written, nullptr);
  CloseHandle(file);
  std::vector<double> refresh[2], month[2];
  for (int round = 0; round < Rounds; ++round) {
    for (bool with : {false, true}) {
      DeleteFileA(ini.c_str());
      DeleteFileA(state.c_str());
      if (with) {
        file = CreateFileA(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        const char text[] = "[calendar:Work]\r\nurl=big.ics\r\n";
        WriteFile(file, text, sizeof text - 1, &written, nullptr);
        CloseHandle(file);
      }
      std::string error;
      if (!plugin->Restart(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
      }
      FollowWindow(calendar);
      if (with) {
        // The worker has read the file once its state is written; a tick then takes the copy.
        const double start = Now();
        while (GetFileAttributesA(state.c_str()) == INVALID_FILE_ATTRIBUTES &&
               Now() - start < 60000)
          Sleep(10);
        Sleep(100);
      }
      for (int i = 0; i < 3; ++i) SendMessageA(calendar->Window, WM_TIMER, 0, 0);
      double refreshed = 0, changed = 0;
      MeasureCalendar(calendar, &refreshed, &changed);
      refresh[with].push_back(refreshed);
      month[with].push_back(changed);
    }
  }
  DeleteFileA(ini.c_str());
  return {Median(refresh[0]), Median(refresh[1]), Median(month[0]), Median(month[1])};
}

const char* Verdict(double ratio, double target) {
  return ratio <= target ? "met" : "missed";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: product_bench PLUGIN_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '\\') dir += '\\';
  const std::string events = dir + "events.txt";
  SYSTEMTIME today;
  GetLocalTime(&today);

  auto wineVersion = reinterpret_cast<const char* (*)()>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
  std::printf("product benchmark: Orvendale.plg, %s, %s\n",
              sizeof(void*) == 4
                  ? "the 32-bit build (the product)"
                  : "the 64-bit build of the same sources (32-bit code cannot run here)",
              wineVersion ? (std::string("under Wine ") + wineVersion()).c_str() : "on Windows");
  std::fflush(stdout);

  WriteEvents(events, 0, today);
  const std::string settings = dir + "bench-settings.ini";
  DeleteFileA(settings.c_str());
  DevSetStoreFile(1, settings.c_str());
  devhost::PluginRunner plugin;
  std::string error;
  if (!plugin.Load(dir + "Orvendale.plg", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const TimedImport timedImports[] = {
      {ImportCreateFile, "KERNEL32.dll", "CreateFileW",
       TimedCallFor<ImportCreateFile, StepCreateFile>(&CreateFileW)},
      {ImportReadFile, "KERNEL32.dll", "ReadFile", reinterpret_cast<void*>(&TimedReadFile)},
      {ImportWriteFile, "KERNEL32.dll", "WriteFile",
       TimedCallFor<ImportWriteFile, StepWriteFile>(&WriteFile)},
      {ImportFlush, "KERNEL32.dll", "FlushFileBuffers",
       TimedCallFor<ImportFlush, StepFlush>(&FlushFileBuffers)},
      {ImportCloseHandle, "KERNEL32.dll", "CloseHandle",
       reinterpret_cast<void*>(&TimedCloseHandle)},
      {ImportHardLink, "KERNEL32.dll", "CreateHardLinkW",
       TimedCallFor<ImportHardLink, StepHardLink>(&CreateHardLinkW)},
      {ImportFindFirst, "KERNEL32.dll", "FindFirstFileW",
       TimedCallFor<ImportFindFirst, StepFindFiles>(&FindFirstFileW)},
      {ImportFindNext, "KERNEL32.dll", "FindNextFileW",
       TimedCallFor<ImportFindNext, StepFindFiles>(&FindNextFileW)},
      {ImportFindClose, "KERNEL32.dll", "FindClose",
       TimedCallFor<ImportFindClose, StepFindFiles>(&FindClose)},
      {ImportDeleteFile, "KERNEL32.dll", "DeleteFileW",
       TimedCallFor<ImportDeleteFile, StepDeleteFile>(&DeleteFileW)},
      {ImportMoveFile, "KERNEL32.dll", "MoveFileExW", reinterpret_cast<void*>(&TimedMoveFileExW)},
      {ImportAttributes, "KERNEL32.dll", "GetFileAttributesW",
       TimedCallFor<ImportAttributes, StepAttributes>(&GetFileAttributesW)},
      {ImportCreateDirectory, "KERNEL32.dll", "CreateDirectoryW",
       TimedCallFor<ImportCreateDirectory, StepCreateDirectory>(&CreateDirectoryW)},
      {ImportFileSize, "KERNEL32.dll", "GetFileSizeEx",
       TimedCallFor<ImportFileSize, StepFileSize>(&GetFileSizeEx)},
      {ImportShowWindow, "USER32.dll", "ShowWindow",
       TimedCallFor<ImportShowWindow, StepHideBox>(&ShowWindow)},
  };
  // The month change's calls; one the plug-in does not make is left out of its table.
  const TimedImport monthImports[] = {
      {ImportNewWindow, "BexilEx.dll", "CreateBexilWND",
       reinterpret_cast<void*>(&TimedCreateBexilWND)},
      {ImportLoadImage, "tremby.dll", "LoadImageEx",
       TimedCallFor<ImportLoadImage, StepPictures>(&LoadImageEx)},
      {ImportDrawPicture, "tremby.dll", "DrawPicture",
       TimedCallFor<ImportDrawPicture, StepPictures>(&DrawPicture)},
      {ImportFreePicture, "tremby.dll", "FreePicture",
       TimedCallFor<ImportFreePicture, StepPictures>(&FreePicture)},
      {ImportCreateFont, "GDI32.dll", "CreateFontA",
       TimedCallFor<ImportCreateFont, StepFonts>(&CreateFontA)},
      {ImportCreateFontIndirect, "GDI32.dll", "CreateFontIndirectA",
       TimedCallFor<ImportCreateFontIndirect, StepFonts>(&CreateFontIndirectA)},
      {ImportTextExtent, "GDI32.dll", "GetTextExtentPoint32A",
       TimedCallFor<ImportTextExtent, StepFonts>(&GetTextExtentPoint32A)},
      {ImportDrawText, "USER32.dll", "DrawTextA",
       TimedCallFor<ImportDrawText, StepBands>(&DrawTextA)},
      {ImportSetWindowText, "USER32.dll", "SetWindowTextW",
       TimedCallFor<ImportSetWindowText, StepInputBox>(&SetWindowTextW)},
      {ImportDestroyWindow, "USER32.dll", "DestroyWindow",
       TimedCallFor<ImportDestroyWindow, StepDestroyWindow>(&DestroyWindow)},
  };
  std::vector<std::unique_ptr<ImportPatch>> patches;
  for (const TimedImport& timed : timedImports) {
    patches.push_back(std::make_unique<ImportPatch>(plugin.Module(), timed.Dll, timed.Function,
                                                    timed.Replacement));
    // A step that is not imported would read 0 ms and mislead.
    if (!patches.back()->Active()) {
      std::fprintf(stderr, "the plug-in does not import %s from %s\n", timed.Function, timed.Dll);
      return 1;
    }
    g_original[timed.Which] = patches.back()->Original();
  }
  for (const TimedImport& timed : monthImports) {
    patches.push_back(std::make_unique<ImportPatch>(plugin.Module(), timed.Dll, timed.Function,
                                                    timed.Replacement));
    if (patches.back()->Active()) g_original[timed.Which] = patches.back()->Original();
  }
  auto messageBox = std::make_unique<ImportPatch>(plugin.Module(), "USER32.dll", "MessageBoxW",
                                                 reinterpret_cast<void*>(&CountedMessageBoxW));

  devhost::HostRecords host;
  host.Fill(1, DevHostMainWindow(), 1);
  plugin.Start(&host.Context);
  DevSetTracing(0);  // the call trace is for tests; here it would only grow
  HostWindow* window = DevLastWindow();
  TimeWindow(window);
  Calendar calendar = {};
  calendar.Window = window ? window->Vtbl->GetHandle(window) : nullptr;
  calendar.Box = calendar.Window ? FindOwnedWindow(calendar.Window, "Edit") : nullptr;
  if (calendar.Window == nullptr || calendar.Box == nullptr) {
    std::fprintf(stderr, "the plug-in made no window or no input box\n");
    return 1;
  }
  RECT client;
  GetClientRect(calendar.Window, &client);
  // The middle of the window is the middle of the grid's centre column: row 2 of the grid.
  calendar.Click = {client.right / 2, 2 * CellSize + CellSize / 2};
  char key[16];
  std::snprintf(key, sizeof key, "%d.%d.%d ", ClickedDay(today), today.wMonth, today.wYear);
  calendar.Key = key;
  calendar.Events = events;

  for (int i = 0; i < 3; ++i) SendMessageA(calendar.Window, WM_TIMER, 0, 0);
  const size_t emptyPrivate = PrivateBytes();

  const int sizes[] = {1000, 100000, 1000000};
  std::vector<Figures> results;
  std::vector<long long> memory, bytes;
  std::vector<Gap> gaps;
  std::vector<MonthChange> monthChanges;
  for (int lines : sizes) {
    if (!WriteEvents(events, lines, today)) {
      std::fprintf(stderr, "cannot write %s\n", events.c_str());
      return 1;
    }
    bytes.push_back(static_cast<long long>(FileSize(events)));
    SendMessageA(calendar.Window, WM_TIMER, 0, 0);  // the load of a changed file
    memory.push_back(static_cast<long long>(PrivateBytes()) - static_cast<long long>(emptyPrivate));
    std::vector<Figures> rounds;
    for (int round = 0; round < Rounds; ++round)
      rounds.push_back(MeasureRound(calendar, dir, lines, today));
    results.push_back(MedianOfRounds(rounds));
    gaps.push_back(MeasureGap(calendar));
    monthChanges.push_back(MeasureMonthChange(&calendar));
    std::printf("measured %d lines\n", lines);
    std::fflush(stdout);
  }

  std::printf("\n%-9s | %7s | %7s | %-13s | %7s | %7s | %8s | %-13s | %s\n", "lines", "refresh",
              "read", "refresh ratio", "save", "save", "durable", "save ratio", "memory above");
  std::printf("%-9s | %7s | %7s | %-13s | %7s | %7s | %8s | %-13s | %s\n", "", "ms", "floor ms",
              "(<= 1.25x)", "ms", "floor ms", "floor ms", "(<= 1.5x)", "an empty file");
  for (size_t i = 0; i < results.size(); ++i) {
    const Figures& r = results[i];
    const double refreshRatio = r.Refresh / r.ReadFloor, saveRatio = r.Save / r.DurableFloor;
    std::printf(
        "%-9d | %7.2f | %7.2f | %5.2fx %-6s | %7.2f | %7.2f | %8.2f | %5.2fx %-6s | %.2f MiB for "
        "%.2f MiB of file (%.1fx)\n",
        sizes[i], r.Refresh, r.ReadFloor, refreshRatio, Verdict(refreshRatio, RefreshTarget),
        r.Save, r.SaveFloor, r.DurableFloor, saveRatio, Verdict(saveRatio, SaveTarget),
        memory[i] / 1048576.0, bytes[i] / 1048576.0,
        static_cast<double>(memory[i]) / static_cast<double>(bytes[i]));
  }
  std::printf(
      "(each the median of %d rounds; in a round, refresh and read floor are medians of 30, save "
      "and its floors of 30 at 1,000 lines and of 10 above)\n",
      Rounds);

  std::vector<const double*> saveSteps, monthSteps;
  std::vector<double> saves, changes;
  for (const Figures& r : results) {
    saveSteps.push_back(r.Steps);
    saves.push_back(r.Save);
  }
  for (const MonthChange& m : monthChanges) {
    monthSteps.push_back(m.Steps);
    changes.push_back(m.Took);
  }
  PrintSteps("where a save spends its time", saveSteps, saves, sizes);
  std::vector<const double*> refreshSteps;
  std::vector<double> refreshes;
  for (const Figures& r : results) {
    refreshSteps.push_back(r.RefreshSteps);
    refreshes.push_back(r.Refresh);
  }
  PrintSteps("where a refresh of the unchanged file spends its time", refreshSteps, refreshes,
             sizes);

  std::printf("\n%-9s | %24s | %28s | %34s\n", "lines", "save without versions ms",
              "gap open to other writers ms", "the same, had the read closed it ms");
  for (size_t i = 0; i < results.size(); ++i) {
    const Figures& r = results[i];
    std::printf("%-9d | %24.2f | %28.3f | %34.2f\n", sizes[i], r.SaveWithoutVersions, r.OpenGap,
                r.ClosedGap);
  }

  std::printf("\nwhile another program appends a line every few milliseconds:\n");
  for (size_t i = 0; i < gaps.size(); ++i) {
    const Gap& g = gaps[i];
    std::printf("%-9d | lines another program appended during saves and lost: %zu of %zu", sizes[i],
                g.Lost, g.Appended);
    std::printf(" (%d saves, %d of them failed; %d lines not written, the file stayed locked)\n",
                g.Saves, g.FailedSaves, g.GaveUp);
  }
  std::printf(
      "\na month change by the wheel (a window built for the month and shown whole), ms of "
      "the plug-in's time (median of 20; target <= 20 ms):\n");
  for (size_t i = 0; i < monthChanges.size(); ++i) {
    std::printf("%-9d | %7.2f %s\n", sizes[i], monthChanges[i].Took,
                monthChanges[i].Took <= MonthChangeTarget ? "met" : "missed");
  }
  PrintSteps("where a month change spends its time", monthSteps, changes, sizes);

  // The plug-in is loaded afresh for each start: its imports are no longer timed.
  patches.clear();
  messageBox.reset();
  const Subscribed subscribed = MeasureSubscribed(&plugin, &calendar, dir, today);
  const double added = subscribed.With / subscribed.Without - 1;
  std::printf(
      "\na subscribed calendar of 10,000 events (one in thirty repeating) from a file, beside "
      "1,000 reminders (medians of %d rounds of 30 refreshes and 20 month changes):\n"
      "refresh without %.2f ms, with %.2f ms: %+.0f %% (target <= +20 %%) %s\n"
      "month change without %.2f ms, with %.2f ms (target <= 50 ms) %s\n",
      Rounds, subscribed.Without, subscribed.With, added * 100, added <= 0.2 ? "met" : "missed",
      subscribed.MonthWithout, subscribed.MonthWith,
      subscribed.MonthWith <= 50.0 ? "met" : "missed");
  plugin.Stop();
  return 0;
}
