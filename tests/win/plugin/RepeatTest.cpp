// Reminders that come back every year (D.M.*) or every month (D.*.*): markers on every month they
// fall in, the bottom band joining a day's reminders, the box editing a day's only repeating one,
// and the right-click menu that makes a day's reminder repeat and stop again.
#include <gtest/gtest.h>

#include "support/PluginHarness.h"

namespace {

POINT pointer = {0, 0};
BOOL WINAPI FixedCursorPos(LPPOINT point) {
  *point = pointer;
  return TRUE;
}

// What the patched TrackPopupMenuEx saw of each item, and the item it chooses (0: none).
struct MenuItem {
  UINT id;
  std::string text;
  UINT state;
};
std::vector<MenuItem> shownItems;
std::vector<std::string> firstSubmenu;  // the item names of the first item's submenu, if it has one
UINT choose = 0;
BOOL WINAPI ChoosingTrackPopupMenuEx(HMENU menu, UINT, int, int, HWND owner, LPTPMPARAMS) {
  shownItems.clear();
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[80] = "";
    GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
    shownItems.push_back({GetMenuItemID(menu, i), text, GetMenuState(menu, i, MF_BYPOSITION)});
  }
  firstSubmenu.clear();
  if (HMENU sub = GetSubMenu(menu, 0)) {
    for (int i = 0; i < GetMenuItemCount(sub); ++i) {
      char text[80] = "";
      GetMenuStringA(sub, i, text, sizeof text, MF_BYPOSITION);
      firstSubmenu.push_back(text);
    }
  }
  // A chosen item reaches the owner as WM_COMMAND once the menu has closed.
  if (choose != 0) PostMessageA(owner, WM_COMMAND, choose, 0);
  return TRUE;
}

// Window at 400, 500; skin 168 wide, so the grid starts 4 pixels in; cells of 23. December 2026
// begins on a Tuesday.
const int X = 400, Y = 500, GridLeft = 4, S = 23;

// Column and row of a day of December 2026.
POINT CellOf(int day) {
  const int index = 1 + day - 1;  // the 1st is in column 2
  return POINT{index % 7 + 1, index / 7 + 1};
}

class Repeats : public ::testing::Test {
 protected:
  void SetUp() override {
    shownItems.clear();
    choose = 0;
    host_.WriteSkins();
    host_.WriteCompleteSettings();
    cursor_ =
        host_.Plugin().Patch("USER32.dll", "GetCursorPos", reinterpret_cast<void*>(FixedCursorPos));
    menu_ = host_.Plugin().Patch("USER32.dll", "TrackPopupMenuEx",
                                 reinterpret_cast<void*>(ChoosingTrackPopupMenuEx));
    PluginHarness::SetToday(2026, 12, 11);
    host_.Start();
  }

  void Events(const std::string& bytes) {
    WriteFileBytes(host_.Plugin().Folder() + "events.txt", bytes);
  }
  std::string Events() { return ReadWholeFile(host_.Plugin().Folder() + "events.txt"); }

  // The window point in the middle of a day's cell.
  static POINT Middle(int day) {
    const POINT cell = CellOf(day);
    return POINT{GridLeft + (cell.x - 1) * S + 11, cell.y * S + 11};
  }
  // A refresh: the markers' layer points and the bottom band's text.
  std::vector<std::string> Markers() {
    DevTraceClear();
    host_.Send(WM_TIMER);
    std::vector<std::string> at;
    for (const std::string& line : PluginHarness::TraceOf("DrawPicture(")) {
      const std::vector<std::string> fields = PluginHarness::Fields(line);
      at.push_back(fields.size() == 5 ? fields[2] + ", " + fields[3] : line);
    }
    return at;
  }
  static std::string MarkerOf(int day) {
    const POINT cell = CellOf(day);
    return std::to_string(GridLeft + (cell.x - 1) * S) + ", " + std::to_string((cell.y - 1) * S);
  }
  std::string Band() {
    const std::vector<std::string> texts = PluginHarness::TraceOf("DrawTextDC(");
    return texts.empty() ? "" : PluginHarness::Fields(texts.back())[1];
  }
  // A right click on a day (or any window point) with the menu choosing `item` (0: dismissed).
  void RightClick(POINT at, UINT item) {
    choose = item;
    pointer = {X + at.x, Y + at.y};
    host_.Send(WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }

  PluginHarness host_;
  std::unique_ptr<ImportPatch> cursor_, menu_;
};

TEST_F(Repeats, MarkersFallOnEveryDayTheyRepeatOn) {
  Events("24.12.* Christmas Eve\r\n31.*.* month end\r\n5.*.* \r\n31.2.* never\r\n");
  EXPECT_EQ(Markers(), (std::vector<std::string>{MarkerOf(24), MarkerOf(31)}));
  // A monthly reminder on the 31st falls on the 30th of November.
  PluginHarness::SetToday(2026, 11, 11);
  host_.Send(WM_TIMER);
  ASSERT_TRUE(host_.PumpUntilNewWindow());
  DevTraceClear();
  host_.Send(WM_TIMER);
  const std::vector<std::string> markers = [] {
    std::vector<std::string> at;
    for (const std::string& line : PluginHarness::TraceOf("DrawPicture(")) {
      const std::vector<std::string> fields = PluginHarness::Fields(line);
      at.push_back(fields[2] + ", " + fields[3]);
    }
    return at;
  }();
  // November 2026 begins on a Sunday: the 30th is column 1 of row 6.
  EXPECT_EQ(markers, (std::vector<std::string>{"4, 115"}));
}

TEST_F(Repeats, TheBandJoinsADaysRemindersDatedFirst) {
  Events("11.*.* rent\r\n11.12.* anniversary\r\n11.12.2026 dentist\r\n24.12.* Eve\r\n");
  Markers();
  EXPECT_EQ(Band(), "\"dentist \xB7 anniversary \xB7 rent\"");
  // Pointing at a day whose reminder repeats shows it too.
  const POINT at = Middle(24);
  DevTraceClear();
  host_.Send(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  EXPECT_EQ(Band(), "\"24 December: Eve\"");
}

TEST_F(Repeats, TheMenuOverADayOffersTheRepeats) {
  Events("24.12.* Christmas Eve\r\n3.12.2026 haircut\r\n");
  Markers();
  const struct {
    const char* what;
    POINT at;
    std::vector<std::string> items;  // "+" checked, "-" greyed, " " neither; "---" a separator
  } cases[] = {
      {"a day repeating every year",
       Middle(24),
       {"+Every year on 24 December", " Every month on the 24th", "---", " Setup calendar"}},
      {"a day with a dated reminder",
       Middle(3),
       {" Every year on 3 December", " Every month on the 3rd", "---", " Setup calendar"}},
      {"a day without a reminder",
       Middle(22),
       {"-Every year on 22 December", "-Every month on the 22nd", "---", " Setup calendar"}},
      {"the month's band", POINT{80, 10}, {" Setup calendar"}},
      {"the reminder band", POINT{80, 7 * S + 10}, {" Setup calendar"}},
      {"a blank cell", Middle(1 - 1), {" Setup calendar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RightClick(c.at, 0);
    std::vector<std::string> items;
    for (const MenuItem& item : shownItems) {
      const char state = item.state & MF_CHECKED ? '+' : item.state & MF_GRAYED ? '-' : ' ';
      items.push_back(item.state & MF_SEPARATOR ? "---" : state + item.text);
    }
    EXPECT_EQ(items, c.items);
  }
}

// Each choice rewrites events.txt once, through the same no-loss rewrite as every save (a version
// kept), and the day's reminder moves between its keys without losing a text.
TEST_F(Repeats, ADaysReminderTurnsIntoARepeatAndBack) {
  const struct {
    const char* what;
    std::string before;
    int day;
    UINT item;
    std::string after;
  } cases[] = {
      {"a day's reminder every year", "1.12.2026 a\r\n24.12.2026 party\r\n", 24, 11,
       "1.12.2026 a\r\n24.12.* party\r\n"},
      {"and back to a reminder of this year", "1.12.2026 a\r\n24.12.* party\r\n", 24, 11,
       "1.12.2026 a\r\n24.12.2026 party\r\n"},
      {"every month", "24.12.2026 rent\r\n", 24, 12, "24.*.* rent\r\n"},
      {"and back", "24.*.* rent\r\n", 24, 12, "24.12.2026 rent\r\n"},
      {"a monthly one every year instead", "24.*.* rent\r\n", 24, 11, "24.12.* rent\r\n"},
      {"a repeat beside the key's line", "24.12.* Anna\r\n25.12.2026 party\r\n", 25, 11,
       "24.12.* Anna\r\n25.12.* party\r\n"},
      {"dismissed: nothing", "24.12.2026 party\r\n", 24, 0, "24.12.2026 party\r\n"},
      {"a day without a reminder: nothing", "24.12.2026 party\r\n", 22, 11, "24.12.2026 party\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Events(c.before);
    Markers();
    RightClick(Middle(c.day), c.item);
    EXPECT_EQ(Events(), c.after);
  }
  EXPECT_FALSE(ListFolder(host_.Plugin().Folder() + "history\\").empty());
}

// A day that has only a repeating reminder opens the box on it: Enter stores the edited text back
// into that line, and the delete gesture deletes that line. A day of a yearly and a monthly one
// shows both, and each keeps its key when its text changes.
TEST_F(Repeats, TheBoxEditsADaysRepeatingRemindersInTheirLines) {
  auto cursorAt = [](POINT at) { pointer = {X + at.x, Y + at.y}; };
  Events("1.12.2026 a\r\n24.12.* Christmas Eve\r\n25.*.* rent\r\n");
  Markers();
  const POINT at = Middle(24);
  cursorAt(at);
  host_.Send(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  HWND box = host_.InputBox();
  char text[64] = "";
  GetWindowTextA(box, text, sizeof text);
  EXPECT_STREQ(text, "Christmas Eve");
  for (char key : std::string("!\r"))
    SendMessageA(box, WM_CHAR, static_cast<unsigned char>(key), 1);
  EXPECT_EQ(Events(), "1.12.2026 a\r\n24.12.* Christmas Eve!\r\n25.*.* rent\r\n");
  Markers();
  host_.Send(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  SendMessageA(box, EM_SETSEL, 0, 0);
  SendMessageA(box, WM_CHAR, '\r', 1);
  EXPECT_EQ(Events(), "1.12.2026 a\r\n25.*.* rent\r\n");

  Events("1.12.2026 a\r\n24.12.* Christmas Eve\r\n24.*.* rent\r\n");
  Markers();
  host_.Send(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  GetWindowTextA(box, text, sizeof text);
  EXPECT_STREQ(text, "Christmas Eve\r\nrent");
  SendMessageA(box, EM_SETSEL, -1, -1);
  for (char key : std::string("!\r"))
    SendMessageA(box, WM_CHAR, static_cast<unsigned char>(key), 1);
  EXPECT_EQ(Events(), "1.12.2026 a\r\n24.12.* Christmas Eve\r\n24.*.* rent!\r\n");
}

// A day of several reminders: each repeat is a submenu naming each reminder by its beginning,
// and the one chosen alone changes, in its place.
TEST_F(Repeats, ADayOfSeveralRemindersOffersEachInASubmenu) {
  const std::string before =
      "3.12.2026 dentist\r\n9.12.2026 other\r\n3.12.2026 "
      "a reminder long enough to be named only by its beginning\r\n";
  const struct {
    const char* what;
    UINT item;
    std::string after;
  } cases[] = {
      {"the second, every year", 101,
       "3.12.2026 dentist\r\n9.12.2026 other\r\n3.12.* "
       "a reminder long enough to be named only by its beginning\r\n"},
      {"the first, every month", 400,
       "3.*.* dentist\r\n9.12.2026 other\r\n3.12.2026 "
       "a reminder long enough to be named only by its beginning\r\n"},
      {"none chosen", 0, before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Events(before);
    Markers();
    RightClick(Middle(3), c.item);
    ASSERT_EQ(shownItems.size(), 4u);
    EXPECT_EQ(shownItems[0].text, "Every year on 3 December");
    EXPECT_EQ(shownItems[1].text, "Every month on the 3rd");
    EXPECT_NE(shownItems[0].state & MF_POPUP, 0u);
    EXPECT_EQ(firstSubmenu,
              (std::vector<std::string>{"dentist", "a reminder long enough to be nam\x85"}));
    EXPECT_EQ(Events(), c.after);
  }
  // Reminders of different keys are offered the same way: a repeat that stops becomes a line of
  // the day's own beside the others, nothing joined.
  const struct {
    const char* what;
    UINT item;
    std::string after;
  } keys[] = {
      {"the yearly one stops repeating", 101, "24.12.2026 Anna\r\n24.12.2026 party\r\n"},
      {"the dated one every month", 400, "24.12.* Anna\r\n24.*.* party\r\n"},
  };
  for (const auto& c : keys) {
    SCOPED_TRACE(c.what);
    Events("24.12.* Anna\r\n24.12.2026 party\r\n");
    Markers();
    RightClick(Middle(24), c.item);
    ASSERT_EQ(shownItems.size(), 4u);
    EXPECT_NE(shownItems[0].state & MF_POPUP, 0u);
    EXPECT_EQ(firstSubmenu, (std::vector<std::string>{"party", "Anna"}));
    EXPECT_EQ(Events(), c.after);
  }
}

}  // namespace
