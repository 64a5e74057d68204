// Measures the plug-in as shipped, from outside: the built Orvendale.plg is loaded and started as
// the reference host does it, and only its window sees messages. For events.txt of 1,000, 100,000
// and 1,000,000 lines it times
//   - a refresh (WM_TIMER to the calendar's window), beside the read floor: CreateFileA, one
//     ReadFile of the whole file and counting its line feeds;
//   - a save through the real input box (a click on a day, a text, Enter), beside the save floor:
//     the same read, then the same bytes written to a new file and flushed, as the plug-in flushes;
//   - the private memory held after loading the file, above the figure for an empty file.
// Both sides of each ratio run in this process, on the same file, one after the other, so that a
// busy machine slows both alike.
//   product_bench PLUGIN_DIR
// PLUGIN_DIR holds Orvendale.plg and the skin; events.txt and a settings file are written there.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DevHostControl.h"
#include "ImportPatch.h"
#include "OwnedWindow.h"
#include "PluginRunner.h"
#include "host/PluginAbi.h"

namespace {

// The default settings' cell size: the plug-in writes its defaults into the empty settings file.
const int CellSize = 23;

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

// About 45 bytes a line: a real date, one in twenty in this month, the rest spread over twenty
// years; written in pieces so that the benchmark itself holds little of the file.
bool WriteEvents(const std::string& path, int lines, const SYSTEMTIME& today) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  static const char* const texts[] = {
      "Dentist at ten, bring the card",   "Call the garage about tyres",
      "Birthday: buy flowers and a gift", "Pay the electricity bill",
      "Team meeting in the small room",   "Return the library books"};
  std::string chunk;
  bool ok = true;
  for (int i = 0; i < lines && ok; ++i) {
    int year = today.wYear, month = today.wMonth;
    if (i % 20 != 0) {
      year = today.wYear - 10 + static_cast<int>(Random() % 20);
      month = 1 + static_cast<int>(Random() % 12);
    }
    const int day = 1 + static_cast<int>(Random() % 28);
    char line[96];
    std::snprintf(line, sizeof line, "%d.%d.%d %s %06d\r\n", day, month, year,
                  texts[Random() % (sizeof texts / sizeof *texts)], i % 1000000);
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

// The least a save must do: read the file whole and write the same bytes to a new file, flushed.
double SaveFloor(const std::string& path, const std::string& copy, std::vector<char>& buffer) {
  const double start = Now();
  size_t lines = 0;
  ReadFloor(path, buffer, &lines);
  HANDLE file = CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr);
    FlushFileBuffers(file);
    CloseHandle(file);
  }
  const double took = Now() - start;
  DeleteFileA(copy.c_str());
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

// ---- driving the plug-in ----

POINT g_pointer = {0, 0};
BOOL WINAPI FixedCursorPos(LPPOINT point) {
  *point = g_pointer;
  return TRUE;
}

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

struct Row {
  int Lines;
  size_t Bytes;
  double Refresh, ReadFloor, Save, SaveFloor, SaveWithoutVersions;
  double OpenGap, ClosedGap;  // see the gap's patches below
  long long Memory;
};

// The gap in which another program could write to events.txt unseen during a save: from the plug-in
// letting go of the file to the end of the rename that replaces it. The plug-in's own calls are
// timed through its imports: the end of its fresh read (a ReadFile that gives no more bytes), each
// CloseHandle, and the end of MoveFileExA. A save that closed the file right after reading it would
// leave the whole write of the new file open to others: that span is shown beside the real one.
double g_readEnd = 0, g_lastClose = 0, g_moveEnd = 0;
void* g_realReadFile = nullptr;
void* g_realCloseHandle = nullptr;
void* g_realMoveFileExA = nullptr;
BOOL WINAPI TimedReadFile(HANDLE file, void* bytes, DWORD size, DWORD* got,
                          OVERLAPPED* overlapped) {
  BOOL ok =
      reinterpret_cast<decltype(&ReadFile)>(g_realReadFile)(file, bytes, size, got, overlapped);
  if (ok && got != nullptr && *got == 0) g_readEnd = Now();
  return ok;
}
BOOL WINAPI TimedCloseHandle(HANDLE handle) {
  BOOL ok = reinterpret_cast<decltype(&CloseHandle)>(g_realCloseHandle)(handle);
  g_lastClose = Now();
  return ok;
}
BOOL WINAPI TimedMoveFileExA(const char* from, const char* to, DWORD flags) {
  g_moveEnd = 0;
  const double closed = g_lastClose;
  BOOL ok = reinterpret_cast<decltype(&MoveFileExA)>(g_realMoveFileExA)(from, to, flags);
  g_moveEnd = Now();
  g_lastClose = closed;
  return ok;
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
  // The editor opens where the pointer is; the plug-in is shown a pointer of our choosing.
  ImportPatch cursor(plugin.Module(), "USER32.dll", "GetCursorPos",
                     reinterpret_cast<void*>(&FixedCursorPos));
  ImportPatch readFile(plugin.Module(), "KERNEL32.dll", "ReadFile",
                       reinterpret_cast<void*>(&TimedReadFile));
  ImportPatch closeHandle(plugin.Module(), "KERNEL32.dll", "CloseHandle",
                          reinterpret_cast<void*>(&TimedCloseHandle));
  ImportPatch moveFile(plugin.Module(), "KERNEL32.dll", "MoveFileExA",
                       reinterpret_cast<void*>(&TimedMoveFileExA));
  g_realReadFile = readFile.Original();
  g_realCloseHandle = closeHandle.Original();
  g_realMoveFileExA = moveFile.Original();
  devhost::HostRecords host;
  host.Fill(1, DevHostMainWindow(), 1);
  plugin.Start(&host.Context);
  DevSetTracing(0);  // the call trace is for tests; here it would only grow
  HostWindow* window = DevLastWindow();
  HWND calendar = window ? window->Vtbl->GetHandle(window) : nullptr;
  HWND box = calendar ? FindOwnedWindow(calendar, "Edit") : nullptr;
  if (calendar == nullptr || box == nullptr) {
    std::fprintf(stderr, "the plug-in made no window or no input box\n");
    return 1;
  }
  RECT place;
  GetWindowRect(calendar, &place);
  // The middle of the window is the middle of the grid's centre column.
  const POINT click = {(place.left + place.right) / 2, place.top + 2 * CellSize + CellSize / 2};
  char key[16];
  std::snprintf(key, sizeof key, "%d.%d.%d ", ClickedDay(today), today.wMonth, today.wYear);

  for (int i = 0; i < 3; ++i) SendMessageA(calendar, WM_TIMER, 0, 0);
  const size_t emptyPrivate = PrivateBytes();

  std::vector<Row> rows;
  for (int lines : {1000, 100000, 1000000}) {
    Row row = {};
    row.Lines = lines;
    if (!WriteEvents(events, lines, today)) {
      std::fprintf(stderr, "cannot write %s\n", events.c_str());
      return 1;
    }
    row.Bytes = FileSize(events);
    SendMessageA(calendar, WM_TIMER, 0, 0);  // the load of a changed file
    row.Memory = static_cast<long long>(PrivateBytes()) - static_cast<long long>(emptyPrivate);

    std::vector<char> buffer(row.Bytes);
    std::vector<double> refresh, readFloor;
    for (int i = 0; i < 30; ++i) {
      double start = Now();
      SendMessageA(calendar, WM_TIMER, 0, 0);
      refresh.push_back(Now() - start);
      size_t counted = 0;
      readFloor.push_back(ReadFloor(events, buffer, &counted));
      if (counted != static_cast<size_t>(lines)) {
        std::fprintf(stderr, "read floor counted %zu lines of %d\n", counted, lines);
        return 1;
      }
    }
    row.Refresh = Median(refresh);
    row.ReadFloor = Median(readFloor);

    // Saves with earlier versions kept (as shipped), then with a file where the versions' folder
    // would go, so that none can be kept.
    const std::string history = dir + "history";
    for (bool versions : {true, false}) {
      std::vector<double> save, saveFloor, openGap, closedGap;
      const int saves = lines >= 100000 ? 10 : 30;
      if (!versions) {
        RemoveFolder(history);
        WriteEvents(history, 0, today);
      }
      for (int i = 0; i < saves; ++i) {
        // Texts of two lengths in turn, so that every save changes the file's size.
        const std::string text = i % 2 ? "saved in the box" : "saved in the box again";
        g_pointer = click;
        SendMessageA(calendar, WM_LBUTTONUP, 0,
                     MAKELPARAM(click.x - place.left, click.y - place.top));
        if (!IsWindowVisible(box)) {
          std::fprintf(stderr, "the click at %ld,%ld opened no input box\n", click.x, click.y);
          return 1;
        }
        SetWindowTextA(box, text.c_str());
        SendMessageA(box, EM_SETSEL, text.size(), text.size());
        const size_t before = FileSize(events);
        double start = Now();
        SendMessageA(box, WM_CHAR, VK_RETURN,
                     1);  // Enter: the box sends EN_CHANGE and the plug-in saves
        save.push_back(Now() - start);
        openGap.push_back(g_moveEnd - g_lastClose);
        closedGap.push_back(g_moveEnd - g_readEnd);
        const std::string stored = ReadAll(events);
        const std::string line = key + text + "\r\n";
        if (FileSize(events) == before || IsWindowVisible(box) ||
            (stored.compare(0, line.size(), line) != 0 &&
             stored.find("\n" + line) == std::string::npos)) {
          std::fprintf(stderr, "the save of \"%s\" did not reach %s\n", text.c_str(),
                       events.c_str());
          return 1;
        }
        buffer.resize(stored.size());
        saveFloor.push_back(SaveFloor(events, dir + "floor-copy.txt", buffer));
      }
      if (versions) {
        row.Save = Median(save);
        row.SaveFloor = Median(saveFloor);
        row.OpenGap = Median(openGap);
        row.ClosedGap = Median(closedGap);
      } else {
        row.SaveWithoutVersions = Median(save);
        DeleteFileA(history.c_str());
      }
    }
    rows.push_back(row);
  }

  std::printf("\n%-10s | %10s | %10s | %7s | %10s | %10s | %7s | %s\n", "lines", "refresh ms",
              "read floor", "ratio", "save ms", "save floor", "ratio",
              "memory above an empty file");
  for (const Row& r : rows) {
    std::printf(
        "%-10d | %10.2f | %10.2f | %6.1fx | %10.2f | %10.2f | %6.1fx | %.2f MiB for %.2f MiB of "
        "file (%.1fx)\n",
        r.Lines, r.Refresh, r.ReadFloor, r.Refresh / r.ReadFloor, r.Save, r.SaveFloor,
        r.Save / r.SaveFloor, r.Memory / 1048576.0, r.Bytes / 1048576.0,
        static_cast<double>(r.Memory) / static_cast<double>(r.Bytes));
  }
  std::printf(
      "(medians: refresh and read floor of 30; save and save floor of 30 at 1,000 lines, 10 "
      "above)\n");
  std::printf("\n%-10s | %24s | %28s | %34s\n", "lines", "save without versions ms",
              "gap open to other writers ms", "the same, had the read closed it ms");
  for (const Row& r : rows) {
    std::printf("%-10d | %24.2f | %28.3f | %34.2f\n", r.Lines, r.SaveWithoutVersions, r.OpenGap,
                r.ClosedGap);
  }
  plugin.Stop();
  return 0;
}
