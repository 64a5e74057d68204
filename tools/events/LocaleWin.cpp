// The Windows build's code page and clock: the system's ANSI code page, the one the calendar draws
// in, and its time zone. Zones named in calendar files are the system's list of time zones (the
// registry's, through EnumDynamicTimeZoneInformation), by Windows name or by the IANA name of a
// common zone.
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <map>
#include <memory>

#include "EventsFile.h"
#include "Locale.h"
#include "core/TimeZone.h"
#include "store/CodePage.h"

namespace {

std::wstring Wide(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, &wide[0], length);
  return wide;
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes) {
  const std::wstring wide = Wide(CP_ACP, bytes);
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &text[0], length, nullptr, nullptr);
  return text;
}

std::string Utf8ToCodePage(std::string_view utf8, bool* lost) {
  const std::wstring wide = Wide(CP_UTF8, utf8);
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  // A UTF-8 code page holds every character, and takes neither flags nor a default character.
  const bool utf8System = GetACP() == CP_UTF8;
  const DWORD flags = utf8System ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8System ? nullptr : &usedDefault;
  const char* fallback = utf8System ? nullptr : "?";
  const int length =
      WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, fallback, used);
  if (length <= 0) return std::string();
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), size, &bytes[0], length, fallback, used);
  if (usedDefault) *lost = true;
  return bytes;
}

std::string CodePageName() {
  const UINT codePage = GetACP();
  if (codePage == 1252) return "Windows-1252";
  return "code page " + std::to_string(codePage);
}

bool UtcToLocalTime(const ICalDateTime& utc, ICalDateTime* local) {
  SYSTEMTIME in{};
  in.wYear = static_cast<WORD>(utc.Year);
  in.wMonth = static_cast<WORD>(utc.Month);
  in.wDay = static_cast<WORD>(utc.Day);
  in.wHour = static_cast<WORD>(utc.Hour);
  in.wMinute = static_cast<WORD>(utc.Minute);
  in.wSecond = static_cast<WORD>(utc.Second > 59 ? 59 : utc.Second);
  SYSTEMTIME out{};
  if (utc.Year < FirstCalendarYear || !SystemTimeToTzSpecificLocalTime(nullptr, &in, &out))
    return false;
  *local = ICalDateTime{out.wYear, out.wMonth,  out.wDay,    true,
                        out.wHour, out.wMinute, out.wSecond, false};
  return true;
}

namespace {

// The last year the system's clock (SYSTEMTIME) holds. Beyond the calendar's own last year, since
// the instants a wall-clock time in its last days is tried at may fall in the year after it.
constexpr int LastSystemTimeYear = 30827;

// The system's zone of that key name ("W. Europe Standard Time"), case aside.
bool FindWindowsZone(const std::string& name, DYNAMIC_TIME_ZONE_INFORMATION* zone) {
  // Looked up at run time: the 32-bit import library lacks it, and a system older than it (before
  // Windows 8) then knows no zone by name instead of refusing to start the tool.
  using EnumFunction = DWORD(WINAPI*)(DWORD, PDYNAMIC_TIME_ZONE_INFORMATION);
  static const auto enumZones = reinterpret_cast<EnumFunction>(reinterpret_cast<void*>(
      GetProcAddress(LoadLibraryA("advapi32.dll"), "EnumDynamicTimeZoneInformation")));
  const std::wstring wide = Wide(CP_UTF8, name);
  if (enumZones == nullptr || wide.empty()) return false;
  for (DWORD i = 0;; ++i) {
    DYNAMIC_TIME_ZONE_INFORMATION found{};
    if (enumZones(i, &found) != ERROR_SUCCESS) return false;
    if (lstrcmpiW(found.TimeZoneKeyName, wide.c_str()) == 0) {
      *zone = found;
      return true;
    }
  }
}

// A zone of the system's, with the rules of each year asked for so far.
struct SystemZone {
  DYNAMIC_TIME_ZONE_INFORMATION Zone{};
  std::map<int, TIME_ZONE_INFORMATION> Years;

  // That year's rules (a zone's rules change over the years), or null.
  const TIME_ZONE_INFORMATION* RulesOf(int year) {
    auto at = Years.find(year);
    if (at == Years.end()) {
      TIME_ZONE_INFORMATION rules{};
      if (year < FirstCalendarYear || year > LastSystemTimeYear ||
          !GetTimeZoneInformationForYear(static_cast<USHORT>(year), &Zone, &rules))
        return nullptr;
      at = Years.emplace(year, rules).first;
    }
    return &at->second;
  }
};

// The system's zone a TZID names, or null; looked up once per name, since a calendar's events
// share a few zones and each look-up reads the whole list.
SystemZone* ZoneOfTzid(const std::string& tzid) {
  static std::map<std::string, std::unique_ptr<SystemZone>> known;
  auto at = known.find(tzid);
  if (at == known.end()) {
    auto zone = std::make_unique<SystemZone>();
    bool found = false;
    for (const std::string& name : ZoneNameCandidates(tzid)) {
      const char* windows = WindowsZoneOfIana(name);
      found = FindWindowsZone(name, &zone->Zone) ||
              (windows != nullptr && FindWindowsZone(windows, &zone->Zone));
      if (found) break;
    }
    if (!found) zone.reset();
    at = known.emplace(tzid, std::move(zone)).first;
  }
  return at->second.get();
}

}  // namespace

bool ZoneTimeToUtc(const std::string& tzid, const ICalDateTime& wall, ICalDateTime* utc) {
  SystemZone* zone = ZoneOfTzid(tzid);
  if (zone == nullptr) return false;
  // The offset at an instant: the rules of its year, applied as the system applies its own.
  return WallClockToUtc(
      wall,
      [zone](long long seconds, int* offset) {
        const ICalDateTime when = DateTimeOfSeconds(seconds, true);
        const TIME_ZONE_INFORMATION* rules = zone->RulesOf(when.Year);
        if (rules == nullptr) return false;
        SYSTEMTIME in{};
        in.wYear = static_cast<WORD>(when.Year);
        in.wMonth = static_cast<WORD>(when.Month);
        in.wDay = static_cast<WORD>(when.Day);
        in.wHour = static_cast<WORD>(when.Hour);
        in.wMinute = static_cast<WORD>(when.Minute);
        in.wSecond = static_cast<WORD>(when.Second);
        SYSTEMTIME out{};
        if (!SystemTimeToTzSpecificLocalTime(rules, &in, &out)) return false;
        const ICalDateTime local{out.wYear, out.wMonth,  out.wDay,    true,
                                 out.wHour, out.wMinute, out.wSecond, false};
        *offset = static_cast<int>(SecondsOfDateTime(local) - seconds);
        return true;
      },
      utc);
}

ICalDateTime UtcNow() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return ICalDateTime{now.wYear, now.wMonth,  now.wDay,    true,
                      now.wHour, now.wMinute, now.wSecond, true};
}

void UseBinaryStandardOutput() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

std::vector<std::string> CommandArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8OfWide(wide[i]));
  LocalFree(wide);
  return arguments;
}
