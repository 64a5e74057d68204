#include "PluginRunner.h"

#include <cstdio>

#include "DevHostControl.h"
#include "ModuleExport.h"
#include "TraceFormat.h"
#include "WidePath.h"

namespace devhost {
namespace {

SYSTEMTIME FixedToday{};
// With a time of day given, the plug-in's clock starts then and runs on: 100-ns units at the start,
// and the tick count at which it started.
bool Running = false;
ULONGLONG StartTime = 0, StartTick = 0;

// The plug-in's GetLocalTime: the fixed date with the real time of day, so that its once-a-second
// refresh still sees time pass; or, from a given moment, a clock that runs on over midnight.
void WINAPI FixedLocalTime(SYSTEMTIME* now) {
  if (Running) {
    ULARGE_INTEGER at;
    at.QuadPart = StartTime + (GetTickCount64() - StartTick) * 10000;
    FILETIME asFileTime = {at.LowPart, at.HighPart};
    FileTimeToSystemTime(&asFileTime, now);
    return;
  }
  GetLocalTime(now);
  now->wYear = FixedToday.wYear;
  now->wMonth = FixedToday.wMonth;
  now->wDay = FixedToday.wDay;
  now->wDayOfWeek = FixedToday.wDayOfWeek;
}

using DrawTextWCall = int(WINAPI*)(HDC, LPCWSTR, int, LPRECT, UINT);
DrawTextWCall RealDrawTextW = nullptr;

// The plug-in's DrawTextW: a drawing (not a measurement) is traced with the font selected for it.
int WINAPI TracedDrawTextW(HDC dc, LPCWSTR text, int length, LPRECT rect, UINT format) {
  if (!(format & DT_CALCRECT) && text != nullptr) {
    const std::wstring wide = length < 0 ? std::wstring(text) : std::wstring(text, length);
    const HFONT font = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
    DevTraceAppend(Call("DrawTextW", Args({QuoteText(Utf8Path(wide).c_str()), FormatRect(rect),
                                           FormatFont(font), Num(format)}))
                       .c_str());
  }
  return RealDrawTextW(dc, text, length, rect, format);
}

std::string SystemMessage(DWORD code) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = 0;
  return n > 0 ? std::string(text) : "error " + std::to_string(code);
}

}  // namespace

bool ParseIsoDate(const std::string& text, SYSTEMTIME* date) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  const bool withTime = text.size() == 19 && text[10] == 'T' && text[13] == ':' && text[16] == ':';
  if ((text.size() != 10 && !withTime) || text[4] != '-' || text[7] != '-') return false;
  if (withTime ? std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour,
                             &minute, &second, &tail) != 6
               : std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3)
    return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  SYSTEMTIME wanted{};
  wanted.wYear = static_cast<WORD>(year);
  wanted.wMonth = static_cast<WORD>(month);
  wanted.wDay = static_cast<WORD>(day);
  wanted.wHour = static_cast<WORD>(hour);
  wanted.wMinute = static_cast<WORD>(minute);
  wanted.wSecond = static_cast<WORD>(second);
  // Windows itself judges the date (month lengths, leap years) and names its day of the week.
  FILETIME asFileTime;
  if (year < 1601 || !SystemTimeToFileTime(&wanted, &asFileTime) ||
      !FileTimeToSystemTime(&asFileTime, date))
    return false;
  return date->wYear == year && date->wMonth == month && date->wDay == day && date->wHour == hour &&
         date->wMinute == minute && date->wSecond == second;
}

void HostRecords::Fill(int settingsHandle, HWND mainWindow, int windowParam) {
  Data.SetupTarget = "Calendar";
  Context.HostData = &Data;
  Context.SettingsHandle = settingsHandle;
  Context.HostMainWindow = mainWindow;
  Context.WindowParam = windowParam;
}

PluginRunner::~PluginRunner() {
  Stop();
}

void PluginRunner::FixToday(const SYSTEMTIME& date) {
  FixedToday = date;
  fixToday_ = true;
  Running = false;
}

void PluginRunner::RunClockFrom(const SYSTEMTIME& moment) {
  FixToday(moment);
  FILETIME start;
  SystemTimeToFileTime(&moment, &start);
  StartTime = (static_cast<ULONGLONG>(start.dwHighDateTime) << 32) | start.dwLowDateTime;
  StartTick = GetTickCount64();
  Running = true;
}

bool PluginRunner::Load(const std::string& path, std::string* error) {
  Stop();
  path_ = path;
  // A broken file must give our message, not a system box that waits for a click.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryW(devhost::WidePath(path).c_str());
  DWORD code = GetLastError();
  SetErrorMode(oldMode);
  if (!module) {
    *error = "cannot load the plug-in " + path + ": " + SystemMessage(code);
    return false;
  }
  auto getInfo = Export<GetPluginInfoProc>(module, "GetPluginInfo");
  auto init = Export<InitGlobalModuleProc>(module, "InitGlobalModule");
  auto done = Export<DoneModuleProc>(module, "DoneModule");
  if (!getInfo || !init || !done) {
    *error = path + " is not a plug-in: it lacks GetPluginInfo, InitGlobalModule or DoneModule";
    FreeLibrary(module);
    return false;
  }
  if (fixToday_) {
    auto patch = std::make_unique<ImportPatch>(module, "KERNEL32.dll", "GetLocalTime",
                                               reinterpret_cast<void*>(&FixedLocalTime));
    if (!patch->Active()) {
      *error = path + " does not import GetLocalTime from KERNEL32.dll, so --today cannot apply";
      FreeLibrary(module);
      return false;
    }
    todayPatch_ = std::move(patch);
  }
  if (traceWideText_) {
    wideTextPatch_ = std::make_unique<ImportPatch>(module, "USER32.dll", "DrawTextW",
                                                   reinterpret_cast<void*>(&TracedDrawTextW));
    if (wideTextPatch_->Active())
      RealDrawTextW = reinterpret_cast<DrawTextWCall>(wideTextPatch_->Original());
  }
  module_ = module;
  getInfo_ = getInfo;
  init_ = init;
  done_ = done;
  info_ = getInfo_();
  return true;
}

void PluginRunner::Start(const HostContext* context) {
  if (!module_ || started_) return;
  context_ = context;
  started_ = true;
  init_(context);
}

void PluginRunner::Stop() {
  if (started_) done_();
  started_ = false;
  // The patch's table belongs to the module: put the entry back while the module is still there.
  todayPatch_.reset();
  wideTextPatch_.reset();
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  getInfo_ = nullptr;
  init_ = nullptr;
  done_ = nullptr;
  info_ = nullptr;
}

bool PluginRunner::Restart(std::string* error) {
  const HostContext* context = context_;
  std::string path = path_;
  Stop();
  if (!Load(path, error)) return false;
  if (context) Start(context);
  return true;
}

}  // namespace devhost
