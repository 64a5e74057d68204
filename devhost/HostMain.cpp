// orvendale-host: runs a plug-in with the reference host's libraries on the desktop. Loads the
// plug-in, keeps its settings in an INI file (settings handle 1), starts it, answers its host
// messages (the settings dialog, modal boxes), shows a notification-area icon to open the settings
// or quit, and stops the plug-in cleanly on quit.
//   orvendale-host [PLUGIN] [--settings FILE] [--seconds N] [--screenshot FILE.png]
//                  [--today YYYY-MM-DD[THH:MM:SS]] [--timing] [--trace FILE] [--help]
#include <windows.h>
// After windows.h, whose types they use.
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DevHostControl.h"
#include "Picture.h"
#include "PluginRunner.h"
#include "SettingsDialog.h"
#include "base/Owned.h"
#include "host/PluginAbi.h"
#include "WidePath.h"

using namespace devhost;

namespace {

const int HostSettingsHandle = 1;
const UINT_PTR QuitTimer = 1;
const UINT_PTR NoFaceTimer = 2;
// A screenshot waits for the plug-in's first refresh (one second after its start); a plug-in that
// never refreshes (its start-up failed) gets this long before the host gives up.
const UINT NoFaceMs = 10000;
// How soon a run that nobody watches closes a message box of the plug-in's by itself.
const UINT UnwatchedBoxMs = 300;
// Messages of the host program's own, posted to its main window.
const UINT OpenSettingsMessage = WM_APP + 1;  // run the dialog outside the plug-in's call
const UINT TrayMessage = WM_APP + 2;
const UINT MenuSettings = 1, MenuQuit = 2;

struct Options {
  std::string Plugin;
  std::string Settings;
  std::string Screenshot;
  int Seconds = 0;
  bool FixToday = false;
  bool RunClock = false;  // --today gave a time of day too: the clock runs on from it
  SYSTEMTIME Today{};
  std::string Trace;
  bool Timing = false;
  bool Help = false;
};

const char Usage[] =
    "usage: orvendale-host [PLUGIN] [--settings FILE] [--seconds N] [--screenshot FILE.png]\n"
    "                      [--today YYYY-MM-DD[THH:MM:SS]] [--timing] [--trace FILE] [--help]\n";
const char OptionsHelp[] =
    "Runs the calendar plug-in on the desktop.\n"
    "  PLUGIN                 the plug-in file (default: ..\\Orvendale\\Orvendale.plg from this\n"
    "                         program's folder, else Orvendale.plg beside the program)\n"
    "  --settings FILE        the settings file (default: %APPDATA%\\Orvendale\\settings.ini)\n"
    "  --seconds N            quit after N seconds\n"
    "  --screenshot FILE.png  write a picture of the calendar after its first complete refresh\n"
    "                         (with --seconds, when the time is up) and quit\n"
    "  --today DATE           show the plug-in this date; with a time of day\n"
    "                         (2027-01-31T23:59:50) a clock starts there and runs on\n"
    "  --timing               print when the window was shown and the first face complete\n"
    "  --trace FILE           write every call the plug-in makes on the host, one a line, and its\n"
    "                         own drawing of texts the host's code page calls cannot carry\n"
    "  --help                 print this and quit\n"
    "With --screenshot or --seconds nobody need be there: a message box of the plug-in is\n"
    "closed with OK by the host itself. Exit codes: 0 done, 2 a wrong command line, 3 the\n"
    "settings file, 4 the plug-in cannot be loaded, 5 no main window, 6 no picture, 7 another\n"
    "host already runs on the same settings file.\n";

// What the main window's procedure needs; one instance, for the program's life.
struct Host {
  PluginRunner Runner;
  HostRecords Records;
  HWND Main = nullptr;
  bool TrayShown = false;
  HICON TrayIcon = nullptr;  // the program's own icon, resource 1, drawn by make-icon.py
  int Status = 0;
  // --screenshot or --seconds: nobody may be there to answer a message box.
  bool Unwatched = false;
  int OpenModals = 0;  // the plug-in's modal boxes and menus open now
  UINT_PTR BoxTimer = 0;
};
Host HostProgram;

void Fail(const std::string& message) {
  std::fprintf(stderr, "orvendale-host: %s\n", message.c_str());
  std::fflush(stderr);
}

std::string ProgramFolder() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return ".\\";
  path.resize(n);
  return devhost::Utf8Path(path.substr(0, path.find_last_of(L"\\/") + 1));
}

std::wstring FullPath(const std::string& path) {
  const std::wstring wide = devhost::WidePath(path);
  std::wstring full(32768, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
  if (n == 0 || n >= full.size()) return wide;
  full.resize(n);
  return full;
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(devhost::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where an installed host keeps the plug-in (..\Orvendale\ beside dist\host\), else beside the exe.
std::string DefaultPlugin() {
  std::string installed = ProgramFolder() + "..\\Orvendale\\Orvendale.plg";
  if (FileExists(installed)) return installed;
  return ProgramFolder() + "Orvendale.plg";
}

std::string DefaultSettingsFile() {
  wchar_t appData[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData) != S_OK)
    return ProgramFolder() + "settings.ini";
  std::string folder = devhost::Utf8Path(appData) + "\\Orvendale";
  CreateDirectoryW(devhost::WidePath(folder).c_str(), nullptr);
  return folder + "\\settings.ini";
}

// The arguments in UTF-8, whatever their letters: the code page arguments of main would have
// turned a path's letters beyond the code page into "?".
std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(devhost::Utf8Path(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool ParseOptions(const std::vector<std::string>& argv, Options* options) {
  const int argc = static_cast<int>(argv.size());
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option's value never starts with "--": "--screenshot --today ..." lacks its file name.
    bool hasValue = i + 1 < argc && argv[i + 1].compare(0, 2, "--") != 0;
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      options->Help = true;
      return true;
    } else if (arg == "--settings" && hasValue) {
      options->Settings = argv[++i];
    } else if (arg == "--seconds" && hasValue) {
      options->Seconds = std::atoi(argv[++i].c_str());
      if (options->Seconds <= 0) {
        Fail("--seconds needs a positive number of seconds");
        return false;
      }
    } else if (arg == "--screenshot" && hasValue) {
      options->Screenshot = argv[++i];
    } else if (arg == "--today" && hasValue) {
      options->FixToday = ParseIsoDate(argv[++i].c_str(), &options->Today);
      options->RunClock = argv[i].size() > 10;
      if (!options->FixToday) {
        Fail(std::string("--today needs a date as YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, not ") +
             argv[i]);
        return false;
      }
    } else if (arg == "--trace" && hasValue) {
      options->Trace = argv[++i];
    } else if (arg == "--timing") {
      options->Timing = true;
    } else if (arg.compare(0, 2, "--") != 0 && options->Plugin.empty()) {
      options->Plugin = arg;
    } else {
      Fail("unknown or incomplete option " + arg);
      return false;
    }
  }
  if (options->Plugin.empty()) options->Plugin = DefaultPlugin();
  if (options->Settings.empty()) options->Settings = DefaultSettingsFile();
  return true;
}

// The store must be readable now and writable later: an existing file is opened for reading, a
// missing one is created empty (the plug-in writes its defaults into it at its first start).
bool CheckSettingsFile(const std::string& path, std::string* error) {
  bool existed = GetFileAttributesW(devhost::WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  FileHandle file(
      CreateFileW(devhost::WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, existed ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    *error = (existed ? "cannot read the settings file " : "cannot create the settings file ") +
             path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

double MillisecondsSinceStart() {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER a, b;
  a.LowPart = created.dwLowDateTime;
  a.HighPart = created.dwHighDateTime;
  b.LowPart = now.dwLowDateTime;
  b.HighPart = now.dwHighDateTime;
  return static_cast<double>(b.QuadPart - a.QuadPart) / 10000.0;
}

HWND CalendarWindow() {
  HostWindow* window = DevLastWindow();
  return window ? window->Vtbl->GetHandle(window) : nullptr;
}

bool TakeScreenshot(const std::string& path) {
  HostWindow* window = DevLastWindow();
  if (!window) return false;
  RECT client{};
  GetClientRect(window->Vtbl->GetHandle(window), &client);
  int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return false;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  return DevRenderWindow(window, pixels.data(), width, height) &&
         SavePng(pixels.data(), width, height, true, path);
}

// The icon's tooltip: the program's name, and the skin file when it could not be loaded (the
// calendar then shows a notice in its place). A long path keeps its end, which names the file.
std::string TrayTip(size_t room) {
  std::string tip = "Orvendale calendar";
  HostWindow* window = DevLastWindow();
  const char* missing = window ? DevMissingSkin(window) : nullptr;
  if (!missing) return tip;
  std::string path = missing;
  tip += " - skin not found: ";
  if (tip.size() + path.size() > room)
    path = "..." + path.substr(path.size() - (room - tip.size() - 3));
  return tip + path;
}

void SetTrayIcon(HWND main, DWORD action) {
  NOTIFYICONDATAA icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = main;
  icon.uID = 1;
  icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  icon.uCallbackMessage = TrayMessage;
  icon.hIcon = HostProgram.TrayIcon ? HostProgram.TrayIcon : LoadIcon(nullptr, IDI_APPLICATION);
  std::string tip = TrayTip(sizeof icon.szTip - 1);
  std::strncpy(icon.szTip, tip.c_str(), sizeof icon.szTip - 1);
  if (action == NIM_ADD)
    HostProgram.TrayShown = Shell_NotifyIconA(NIM_ADD, &icon) != FALSE;
  else if (HostProgram.TrayShown)
    Shell_NotifyIconA(action, &icon);
}

void ShowTrayIcon(HWND main) {
  HostProgram.TrayIcon = static_cast<HICON>(
      LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  SetTrayIcon(main, NIM_ADD);
}

void HideTrayIcon(HWND main) {
  if (HostProgram.TrayShown) {
    NOTIFYICONDATAA icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = main;
    icon.uID = 1;
    Shell_NotifyIconA(NIM_DELETE, &icon);
    HostProgram.TrayShown = false;
  }
  if (HostProgram.TrayIcon) DestroyIcon(HostProgram.TrayIcon);
  HostProgram.TrayIcon = nullptr;
}

void ShowTrayMenu(HWND main) {
  PopupMenu menu;
  if (!menu.Get()) return;
  AppendMenuA(menu.Get(), MF_STRING, MenuSettings, "Settings...");
  AppendMenuA(menu.Get(), MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu.Get(), MF_STRING, MenuQuit, "Quit");
  POINT at;
  GetCursorPos(&at);
  // Without being the foreground window the menu would not close when clicked away from.
  SetForegroundWindow(main);
  UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, main, nullptr));
  PostMessageA(main, WM_NULL, 0, 0);
  if (chosen == MenuSettings) PostMessageA(main, OpenSettingsMessage, 0, 0);
  if (chosen == MenuQuit) PostQuitMessage(0);
}

// A message box is a dialog of the system's dialog class; the plug-in's have no owner window, while
// the host's own dialogs are owned by its main window and are left alone.
BOOL CALLBACK CloseUnwatchedBox(HWND window, LPARAM) {
  char name[16] = "";
  GetClassNameA(window, name, sizeof name);
  if (std::strcmp(name, "#32770") != 0 || !IsWindowVisible(window) ||
      GetWindow(window, GW_OWNER) != nullptr)
    return TRUE;
  // Read with the wide calls: a message may name a path or a text in any letters.
  wchar_t caption[128] = L"", text[1024] = L"";
  GetWindowTextW(window, caption, 128);
  GetDlgItemTextW(window, 0xFFFF, text, 1024);  // a message box's text control
  for (wchar_t* c = text; *c; ++c)
    if (*c == L'\r' || *c == L'\n') *c = L' ';
  Fail("the plug-in showed a message box (" + devhost::Utf8Path(caption) + ": " +
       devhost::Utf8Path(text) + "); nobody watches this run, so the host closed it with OK");
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return TRUE;
}

// A thread timer: the message box's own loop runs it.
void CALLBACK CloseUnwatchedBoxes(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), CloseUnwatchedBox, 0);
}

// Between HostBeginModal and HostEndModal the plug-in may wait in a message box; a run that nobody
// watches closes it instead of waiting for ever.
void NoteModal(bool open) {
  HostNoteModal(open ? 1 : 0);
  HostProgram.OpenModals =
      open ? HostProgram.OpenModals + 1 : std::max(0, HostProgram.OpenModals - 1);
  if (!HostProgram.Unwatched) return;
  if (HostProgram.OpenModals > 0 && HostProgram.BoxTimer == 0)
    HostProgram.BoxTimer = SetTimer(nullptr, 0, UnwatchedBoxMs, CloseUnwatchedBoxes);
  if (HostProgram.OpenModals == 0 && HostProgram.BoxTimer != 0) {
    KillTimer(nullptr, HostProgram.BoxTimer);
    HostProgram.BoxTimer = 0;
  }
}

// The dialog edits the stored settings; the plug-in reads them only when it starts, so a stored
// change restarts it and the calendar shows the change at once.
void OpenSettings(HWND main) {
  const PluginInfo* info = HostProgram.Runner.Info();
  if (!info) return;
  HostNoteModal(1);
  bool stored = RunSettingsDialog(main, HostSettingsHandle, *info);
  HostNoteModal(0);
  if (!stored) return;
  std::string error;
  if (!HostProgram.Runner.Restart(&error)) {
    Fail(error);
    MessageBoxW(nullptr, devhost::WidePath(error).c_str(), L"Orvendale host", MB_OK | MB_ICONERROR);
    HostProgram.Status = 3;
    PostQuitMessage(HostProgram.Status);
    return;
  }
  SetTrayIcon(main, NIM_MODIFY);  // the skin may have been fixed, or broken
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case HostOpenSettings:
      // The plug-in is inside its menu command now; it must have returned before a restart
      // unloads it, so the dialog runs from the message loop.
      PostMessageA(hwnd, OpenSettingsMessage, 0, 0);
      return 0;
    case HostBeginModal:
      NoteModal(true);
      return 0;
    case HostEndModal:
      NoteModal(false);
      return 0;
    case OpenSettingsMessage:
      OpenSettings(hwnd);
      return 0;
    case TrayMessage:
      if (lParam == WM_RBUTTONUP || lParam == WM_CONTEXTMENU) ShowTrayMenu(hwnd);
      if (lParam == WM_LBUTTONDBLCLK) PostMessageA(hwnd, OpenSettingsMessage, 0, 0);
      return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

DWORD MainThread = 0;

BOOL WINAPI OnConsoleControl(DWORD) {
  PostThreadMessageA(MainThread, WM_QUIT, 0, 0);
  return TRUE;
}

}  // namespace

int main() {
  // Paths are printed in UTF-8: a console shows them so, and a pipe gets them so.
  SetConsoleOutputCP(CP_UTF8);
  Options options;
  if (!ParseOptions(Arguments(), &options)) {
    std::fprintf(stderr, "%s(orvendale-host --help says more)\n", Usage);
    return 2;
  }
  if (options.Help) {
    std::printf("%s%s", Usage, OptionsHelp);
    return 0;
  }
  std::printf("plug-in: %s\nsettings: %s\n", options.Plugin.c_str(), options.Settings.c_str());
  std::fflush(stdout);

  std::string error;
  if (!CheckSettingsFile(options.Settings, &error)) {
    Fail(error);
    return 3;
  }
  // Two hosts on one settings file would put two calendars on the same place, each overwriting
  // the other's position and settings: the second one says so and ends.
  NamedClaim settingsClaim;
  if (!settingsClaim.Take(
          NamedClaim::ForFile(L"Orvendale-host-settings", FullPath(options.Settings)))) {
    Fail("another orvendale-host is already running on the settings file " + options.Settings +
         "; this one ends (quit the other one first, or give this one --settings OTHER.ini)");
    return 7;
  }
  DevSetStoreFile(HostSettingsHandle, options.Settings.c_str());
  DevSetTracing(0);  // nobody reads it here, and it would grow for as long as the host runs
  if (!options.Trace.empty() && !DevTraceToFile(options.Trace.c_str())) {
    Fail("cannot write the trace file " + options.Trace);
    return 2;
  }
  if (!options.Trace.empty()) HostProgram.Runner.TraceWideText();

  if (options.RunClock) {
    HostProgram.Runner.RunClockFrom(options.Today);
  } else if (options.FixToday) {
    HostProgram.Runner.FixToday(options.Today);
  }
  if (!HostProgram.Runner.Load(options.Plugin, &error)) {
    Fail(error);
    return 4;
  }

  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "OrvendaleHostProgram";
  RegisterClassExA(&wc);
  HostProgram.Main = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "Orvendale host", WS_POPUP,
                                     0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!HostProgram.Main) {
    Fail("cannot create the main window");
    return 5;
  }
  MainThread = GetCurrentThreadId();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);

  const PluginInfo* info = HostProgram.Runner.Info();
  if (info && info->DisplayName) std::printf("running: %s\n", info->DisplayName);
  std::fflush(stdout);

  HostProgram.Unwatched = !options.Screenshot.empty() || options.Seconds > 0;
  HostProgram.Records.Fill(HostSettingsHandle, HostProgram.Main, 1);
  HostProgram.Runner.Start(&HostProgram.Records.Context);
  if (options.Timing)
    std::printf("timing: plug-in started, window shown after %.0f ms\n", MillisecondsSinceStart());
  std::fflush(stdout);

  bool headless = !options.Screenshot.empty();
  if (!headless) ShowTrayIcon(HostProgram.Main);
  if (options.Seconds > 0)
    SetTimer(HostProgram.Main, QuitTimer, static_cast<UINT>(options.Seconds) * 1000, nullptr);
  if (headless) SetTimer(HostProgram.Main, NoFaceTimer, NoFaceMs, nullptr);
  // The face came in time: only the picture's own moment is left to wait for.
  const bool pictureAtQuit = headless && options.Seconds > 0;

  bool refreshed = false;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == HostProgram.Main && msg.message == WM_TIMER) {
      if (msg.wParam == NoFaceTimer) {
        Fail("the plug-in drew no face within " + std::to_string(NoFaceMs / 1000) + " s");
        HostProgram.Status = 6;
      } else if (headless && refreshed) {
        // --seconds with --screenshot: the picture shows the calendar as it is when time is up
        // (pointed at, say), not its first face.
        if (TakeScreenshot(options.Screenshot)) {
          std::printf("screenshot: %s\n", options.Screenshot.c_str());
        } else {
          Fail("could not write a picture of the calendar to " + options.Screenshot);
          HostProgram.Status = 6;
        }
      }
      PostQuitMessage(HostProgram.Status);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    // The plug-in's timer (identifier 0) runs its refresh, which ends by presenting the face; the
    // first one completes the face: month name, markers and today's reminder included.
    if (!refreshed && msg.message == WM_TIMER && msg.wParam == 0 && msg.hwnd &&
        msg.hwnd == CalendarWindow()) {
      refreshed = true;
      if (options.Timing) {
        std::printf("timing: first complete face after %.0f ms\n", MillisecondsSinceStart());
        std::fflush(stdout);  // whoever waits for the face reads this line as it comes
      }
      if (headless && options.Seconds == 0) {
        if (TakeScreenshot(options.Screenshot)) {
          std::printf("screenshot: %s\n", options.Screenshot.c_str());
        } else {
          Fail("could not write a picture of the calendar to " + options.Screenshot);
          HostProgram.Status = 6;
        }
        PostQuitMessage(HostProgram.Status);
      }
      if (pictureAtQuit) KillTimer(HostProgram.Main, NoFaceTimer);
      std::fflush(stdout);
    }
  }

  KillTimer(HostProgram.Main, QuitTimer);
  KillTimer(HostProgram.Main, NoFaceTimer);
  HideTrayIcon(HostProgram.Main);
  HostProgram.Runner.Stop();
  DestroyWindow(HostProgram.Main);
  return HostProgram.Status;
}
