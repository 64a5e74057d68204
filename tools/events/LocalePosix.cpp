// The native build's code page and clock: Windows-1252 (the code page of Western European Windows
// installations; the native build cannot ask which one a Windows machine uses) and the time zone
// of TZ, or the system's. Zones named in calendar files are the system's tz database's.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "EventsFile.h"
#include "Locale.h"
#include "core/TextEncoding.h"
#include "core/TimeZone.h"

namespace {

// Windows-1252 bytes 0x80 … 0x9F; the five it leaves undefined stand for the C1 controls of the
// same number, as Windows' own conversion reads them.
const char32_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::string CodePageToUtf8(std::string_view bytes) {
  // ASCII is the same bytes in both.
  if (FirstNonAscii(bytes) == bytes.size()) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80 || c >= 0xA0) {
      AppendUtf8(c, &text);
    } else {
      AppendUtf8(High[c - 0x80], &text);
    }
  }
  return text;
}

std::string Utf8ToCodePage(std::string_view utf8, bool* lost) {
  if (FirstNonAscii(utf8) == utf8.size()) return std::string(utf8);
  std::string bytes;
  bytes.reserve(utf8.size());
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t c;
    if (!NextUtf8(utf8, &at, &c)) c = 0xFFFD;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      bytes += static_cast<char>(c);
      continue;
    }
    int found = -1;
    for (int i = 0; i < 32; ++i) {
      if (High[i] == c) found = i;
    }
    if (found < 0) {
      bytes += '?';
      *lost = true;
    } else {
      bytes += static_cast<char>(0x80 + found);
    }
  }
  return bytes;
}

std::string CodePageMiddleDot() {
  // Windows-1252 has one (0xB7), but the file may be read in another code page, where 0xB7 is
  // another letter; a hyphen is the same in all.
  return std::string();
}

std::string CodePageName() {
  return "Windows-1252";
}

bool UtcToLocalTime(const ICalDateTime& utc, ICalDateTime* local) {
  std::tm when{};
  when.tm_year = utc.Year - 1900;
  when.tm_mon = utc.Month - 1;
  when.tm_mday = utc.Day;
  when.tm_hour = utc.Hour;
  when.tm_min = utc.Minute;
  when.tm_sec = utc.Second;
  const std::time_t seconds = timegm(&when);
  std::tm out{};
  if (localtime_r(&seconds, &out) == nullptr) return false;
  *local = ICalDateTime{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, true,
                        out.tm_hour,        out.tm_min,     out.tm_sec,  false};
  return true;
}

namespace {

// An IANA name the tz database holds as a file: TZ set to an unknown name would silently give UTC.
bool IsZoneName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '_' || c == '-' || c == '+';
    if (!plain) return false;
  }
  const char* folder = std::getenv("TZDIR");
  const std::string path =
      std::string(folder && *folder ? folder : "/usr/share/zoneinfo") + "/" + name;
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// TZ set to a zone for as long as it lives, then as it was (unset, if it was).
class ZoneForAWhile {
 public:
  explicit ZoneForAWhile(const std::string& zone) {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (hadZone_) old_ = old;
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~ZoneForAWhile() {
    if (hadZone_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneForAWhile(const ZoneForAWhile&) = delete;
  ZoneForAWhile& operator=(const ZoneForAWhile&) = delete;

 private:
  bool hadZone_ = false;
  std::string old_;
};

}  // namespace

bool ZoneTimeToUtc(const std::string& tzid, const ICalDateTime& wall, ICalDateTime* utc) {
  std::string zone;
  for (const std::string& name : ZoneNameCandidates(tzid)) {
    const char* iana = IanaZoneOfWindows(name);
    if (IsZoneName(name)) {
      zone = name;
    } else if (iana != nullptr && IsZoneName(iana)) {
      zone = iana;
    }
    if (!zone.empty()) break;
  }
  if (zone.empty()) return false;
  const ZoneForAWhile inZone(zone);
  return WallClockToUtc(
      wall,
      [](long long seconds, int* offset) {
        const std::time_t when = static_cast<std::time_t>(seconds);
        std::tm out{};
        if (localtime_r(&when, &out) == nullptr) return false;
        *offset = static_cast<int>(out.tm_gmtoff);
        return true;
      },
      utc);
}

ICalDateTime UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm out{};
  gmtime_r(&now, &out);
  return ICalDateTime{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, true,
                      out.tm_hour,        out.tm_min,     out.tm_sec,  true};
}

void UseBinaryStandardOutput() {}

std::vector<std::string> CommandArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}
