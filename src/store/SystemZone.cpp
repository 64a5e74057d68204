// The system's time zones: its own (the person's) and those it knows by name, in the registry's
// list (EnumDynamicTimeZoneInformation), by Windows name or by the IANA name of a common zone.
#include "store/SystemZone.h"

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>

#include "core/TimeZone.h"
#include "store/CodePage.h"

bool SystemUtcToLocal(const ICalDateTime& utc, ICalDateTime* local) {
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
  const std::wstring wide = WideOfUtf8(name);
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

bool SystemZoneTimeToUtc(const std::string& tzid, const ICalDateTime& wall, ICalDateTime* utc) {
  // The plug-in reads a calendar on its worker thread and expands it on the UI thread, both of
  // which may ask: the zones known so far and their years' rules are shared, so one asks at a time.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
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

bool SystemOffsetAt(long long utcSeconds, int* offset) {
  ICalDateTime local;
  if (!SystemUtcToLocal(DateTimeOfSeconds(utcSeconds, true), &local)) return false;
  *offset = static_cast<int>(SecondsOfDateTime(local) - utcSeconds);
  return true;
}

long long UtcSecondsNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const unsigned long long ticks =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<long long>(ticks / 10000000ull) - 11644473600ll;
}
