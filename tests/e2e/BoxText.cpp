// e2e_box_text [--focused | --rect]: prints the text of the reminder box the calendar shows (the
// visible top-level edit window on this desktop), in UTF-8, every letter as the box holds it, and
// exits 0, or exits 1 when no such box is shown;
// with --focused, exits 3 when the box is shown but does not have the keyboard (yet); with --rect,
// prints where the box is on the screen instead, as "x y width height". The end-to-end
// scenarios run it to see what the box holds before they press Enter: from outside Wine they can
// see windows but not their contents.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

BOOL CALLBACK FindShownEdit(HWND window, LPARAM found) {
  char name[16] = "";
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpiA(name, "Edit") != 0 || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  HWND box = nullptr;
  EnumWindows(FindShownEdit, reinterpret_cast<LPARAM>(&box));
  if (!box) return 1;
  if (argc > 1 && std::string(argv[1]) == "--rect") {
    RECT rect = {};
    GetWindowRect(box, &rect);
    std::printf("%ld %ld %ld %ld\n", static_cast<long>(rect.left), static_cast<long>(rect.top),
                static_cast<long>(rect.right - rect.left),
                static_cast<long>(rect.bottom - rect.top));
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "--focused") {
    // Keys typed now go to the focus window of the foreground thread.
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info) || info.hwndFocus != box ||
        GetForegroundWindow() != box)
      return 3;
  }
  // GetWindowText does not ask another process's window; WM_GETTEXT does.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(box, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return 2;
  std::vector<wchar_t> text(length + 1);
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(box, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, 5000, &copied))
    return 2;
  if (copied == 0) return 0;
  std::vector<char> utf8(copied * 4);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(copied),
                                        utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
  std::fwrite(utf8.data(), 1, static_cast<size_t>(bytes > 0 ? bytes : 0), stdout);
  return 0;
}
