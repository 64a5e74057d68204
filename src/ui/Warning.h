// The calendar's warnings to the person.
#pragma once

#include <windows.h>

#include <string>

#include "store/CodePage.h"

// A topmost warning box without owner, titled "Calendar", shown with the wide call: the text is
// UTF-8, since it may name a path or hold typed letters outside the code page. Returns once closed.
inline void SayWarning(const std::string& message) {
  MessageBoxW(nullptr, WideOfUtf8(message).c_str(), L"Calendar",
              MB_OK | MB_ICONWARNING | MB_TOPMOST);
}
