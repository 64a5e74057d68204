#include "store/CodePage.h"

#include <windows.h>

#include <utility>

#include "core/ReminderFile.h"

namespace {

std::wstring Wide(std::string_view text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  std::wstring wide(
      static_cast<size_t>(MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0)), L'\0');
  if (!wide.empty())
    MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], static_cast<int>(wide.size()));
  return wide;
}

// The wide text in the code page; `lost` set when some letter had to be replaced.
std::string Narrow(std::wstring_view wide, UINT codePage, bool* lost) {
  *lost = false;
  if (wide.empty()) return std::string();
  // The UTF-8 code page takes neither these flags nor a default letter, and loses nothing.
  const bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
  BOOL usedDefault = FALSE;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int size = static_cast<int>(wide.size());
  std::string text(static_cast<size_t>(WideCharToMultiByte(codePage, flags, wide.data(), size,
                                                           nullptr, 0, nullptr, nullptr)),
                   '\0');
  if (!text.empty()) {
    WideCharToMultiByte(codePage, flags, wide.data(), size, &text[0], static_cast<int>(text.size()),
                        utf8 ? nullptr : "?", utf8 ? nullptr : &usedDefault);
  }
  *lost = usedDefault != FALSE;
  return text;
}

}  // namespace

std::wstring WideOfUtf8(std::string_view utf8) {
  return Wide(utf8, CP_UTF8);
}

std::wstring WideOfCodePage(std::string_view text) {
  return Wide(text, CP_ACP);
}

std::string Utf8OfWide(std::wstring_view wide) {
  bool lost = false;
  return Narrow(wide, CP_UTF8, &lost);
}

bool FitsCodePage(std::wstring_view wide, std::string* narrow) {
  bool lost = false;
  std::string text = Narrow(wide, CP_ACP, &lost);
  if (lost) return false;
  *narrow = std::move(text);
  return true;
}

bool CodePagePath(const std::wstring& wide, std::string* narrow) {
  if (FitsCodePage(wide, narrow)) return true;
  std::wstring shortPath(32768, L'\0');
  const DWORD length =
      GetShortPathNameW(wide.c_str(), &shortPath[0], static_cast<DWORD>(shortPath.size()));
  shortPath.resize(length < shortPath.size() ? length : 0);
  return !shortPath.empty() && FitsCodePage(shortPath, narrow);
}

std::string EditedText(std::string_view text, FileEncoding encoding, bool* whole) {
  if (encoding == FileEncoding::CodePage || encoding == FileEncoding::Utf16) {
    if (whole != nullptr) *whole = true;
    return Utf8OfWide(Wide(text, CP_ACP));
  }
  const bool valid = IsValidUtf8(text);
  if (whole != nullptr) *whole = valid;
  return valid ? std::string(text) : Utf8OfWide(Wide(text, CP_UTF8));
}

std::string ShownText(std::string_view text, FileEncoding encoding, bool* whole) {
  if (encoding == FileEncoding::CodePage || encoding == FileEncoding::Utf16) {
    if (whole != nullptr) *whole = true;
    return std::string(text);
  }
  bool lost = false;
  std::string shown = Narrow(Wide(text, CP_UTF8), CP_ACP, &lost);
  if (whole != nullptr) *whole = !lost && IsValidUtf8(text);
  return shown;
}

std::string CodePageMiddleDot() {
  bool lost = false;
  const std::string dot = Narrow(std::wstring(1, 0x00B7), CP_ACP, &lost);
  return lost ? std::string() : dot;
}

std::string CodePageBullet() {
  bool lost = false;
  const std::string bullet = Narrow(std::wstring(1, 0x2022), CP_ACP, &lost);
  if (!lost) return bullet;
  const std::string dot = CodePageMiddleDot();
  return dot.empty() ? std::string("*") : dot;
}

std::string MiddleDot(FileEncoding encoding) {
  return TextJoiner(encoding, CodePageMiddleDot());
}

bool StoredText(std::string_view typed, FileEncoding encoding, std::string* stored) {
  if (encoding == FileEncoding::CodePage || encoding == FileEncoding::Utf16)
    return FitsCodePage(Wide(typed, CP_UTF8), stored);
  *stored = std::string(typed);
  return true;
}
