// The reference host names its own files (its program, the plug-in it loads, the settings store,
// the trace and the screenshot) in UTF-8 and opens them with the wide calls, so that a folder of
// any name works. Only the paths the plug-in hands over (skins, pictures) are code page strings.
#pragma once

#include <windows.h>

#include <string>

namespace devhost {

inline std::wstring WidePath(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                          wide.empty() ? nullptr : &wide[0], static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return wide;
}

inline std::string Utf8Path(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  std::string utf8(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr,
                                                           0, nullptr, nullptr)),
                   '\0');
  if (!utf8.empty())
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &utf8[0], static_cast<int>(utf8.size()),
                        nullptr, nullptr);
  return utf8;
}

// A path as the code page names it, for the strings the host contract takes so (a skin picture's
// path): the path itself where the code page has every letter of it, else its short (8.3) name,
// which is made of letters every code page has. False when neither fits (a volume that keeps no
// short names).
inline bool CodePagePath(const std::wstring& wide, std::string* narrow) {
  auto fits = [narrow](const std::wstring& path) {
    if (path.empty()) return false;
    const int size = static_cast<int>(path.size());
    const bool utf8 = GetACP() == CP_UTF8;  // takes neither the flag nor a default letter
    BOOL lost = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, path.data(),
                                           size, nullptr, 0, nullptr, utf8 ? nullptr : &lost);
    if (length <= 0 || lost) return false;
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, path.data(), size, &text[0],
                        length, nullptr, utf8 ? nullptr : &lost);
    if (lost) return false;
    *narrow = text;
    return true;
  };
  if (fits(wide)) return true;
  std::wstring shortPath(32768, L'\0');
  const DWORD length =
      GetShortPathNameW(wide.c_str(), &shortPath[0], static_cast<DWORD>(shortPath.size()));
  shortPath.resize(length < shortPath.size() ? length : 0);
  return fits(shortPath);
}

}  // namespace devhost
