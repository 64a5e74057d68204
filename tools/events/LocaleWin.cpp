// The Windows build's code page and clock: the system's ANSI code page, the one the calendar draws
// in, and its time zones (the store's, which the plug-in reads calendars with too).
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "EventsFile.h"
#include "Locale.h"
#include "core/TextEncoding.h"
#include "core/TimeZone.h"
#include "store/CodePage.h"
#include "store/SystemZone.h"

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
  // ASCII is the same bytes in every ANSI code page and in UTF-8.
  if (FirstNonAscii(bytes) == bytes.size()) return std::string(bytes);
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
  if (FirstNonAscii(utf8) == utf8.size()) return std::string(utf8);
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
  return SystemUtcToLocal(utc, local);
}

bool ZoneTimeToUtc(const std::string& tzid, const ICalDateTime& wall, ICalDateTime* utc) {
  return SystemZoneTimeToUtc(tzid, wall, utc);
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
