// Finding a window the plug-in made, from outside: the plug-in's input box is a top-level window
// owned by its calendar window, so it is found among the thread's windows by its owner and class.
#pragma once

#include <windows.h>

struct OwnedWindowSearch {
  HWND Owner;
  const char* Class;
  HWND Found;

  static BOOL CALLBACK Visit(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<OwnedWindowSearch*>(param);
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpiA(name, search->Class) != 0 || GetWindow(window, GW_OWNER) != search->Owner)
      return TRUE;
    search->Found = window;
    return FALSE;
  }
};

// The first of this thread's top-level windows of the class (case ignored) owned by owner, or null.
inline HWND FindOwnedWindow(HWND owner, const char* className) {
  OwnedWindowSearch search = {owner, className, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), OwnedWindowSearch::Visit,
                    reinterpret_cast<LPARAM>(&search));
  return search.Found;
}
