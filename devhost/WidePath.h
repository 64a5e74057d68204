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

}  // namespace devhost
