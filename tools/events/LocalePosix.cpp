// The native build's code page and clock: Windows-1252 (the code page of Western European Windows
// installations; the native build cannot ask which one a Windows machine uses) and the time zone
// of TZ, or the system's.
#include <ctime>

#include "EventsFile.h"
#include "Locale.h"

namespace {

// Windows-1252 bytes 0x80 … 0x9F; the five it leaves undefined stand for the C1 controls of the
// same number, as Windows' own conversion reads them.
const char32_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::string CodePageToUtf8(std::string_view bytes) {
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
