// The settings dialog's font chooser opens on the font the setting holds: its face, size and style.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h: the common dialogs' control identifiers.
#include <dlgs.h>

#include <string>

#include "SettingsDialog.h"

namespace {

// What the chooser showed when it opened: the texts of its face, style and size boxes.
struct Shown {
  std::string Face, Style, Size;
  bool Seen = false;
};
Shown g_shown;

std::string BoxText(HWND dialog, int id) {
  char text[128] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

BOOL CALLBACK FindChooser(HWND window, LPARAM found) {
  if (GetDlgItem(window, cmb1) && GetDlgItem(window, cmb2) && GetDlgItem(window, cmb3) &&
      IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// A thread timer runs inside the chooser's own message loop: it reads the boxes and cancels.
void CALLBACK ReadAndCancel(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND chooser = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindChooser, reinterpret_cast<LPARAM>(&chooser));
  if (!chooser) return;
  KillTimer(nullptr, timer);
  g_shown.Face = BoxText(chooser, cmb1);
  g_shown.Style = BoxText(chooser, cmb2);
  g_shown.Size = BoxText(chooser, cmb3);
  g_shown.Seen = true;
  PostMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
}

TEST(FontChooserTest, OpensOnTheStoredFaceSizeAndStyle) {
  const struct {
    const char* stored;
    const char* face;
    const char* style;
    const char* size;
  } cases[] = {
      {"Comic Sans MS,11,100,1", "Comic Sans MS", "Bold", "11"},
      {"Comic Sans MS,9,000,204", "Comic Sans MS", "Regular", "9"},
      {"DejaVu Sans,14,010,0", "DejaVu Sans", "Italic", "14"},
      {"DejaVu Serif,8,110,1", "DejaVu Serif", "Bold Italic", "8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    g_shown = Shown{};
    std::string text = c.stored;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadAndCancel);
    EXPECT_FALSE(devhost::ChooseFontText(nullptr, &text)) << "cancelled";
    KillTimer(nullptr, timer);
    ASSERT_TRUE(g_shown.Seen);
    EXPECT_EQ(g_shown.Face, c.face);
    EXPECT_EQ(g_shown.Style, c.style);
    EXPECT_EQ(g_shown.Size, c.size);
    EXPECT_EQ(text, c.stored) << "Cancel keeps the setting";
  }
}

}  // namespace
