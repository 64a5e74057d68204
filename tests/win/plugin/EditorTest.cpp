// The reminder editor, driven like a user drives it: a click on a day (the pointer is fixed for the
// plug-in), real typing into the real edit box, and events.txt read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "support/PluginHarness.h"

namespace {

POINT pointer = {0, 0};
BOOL WINAPI FixedCursorPos(LPPOINT point) {
  *point = pointer;
  return TRUE;
}
int beeps = 0;
BOOL WINAPI CountBeep(UINT) {
  ++beeps;
  return TRUE;
}

// Window at 400, 500; skin 168 wide, so the grid starts 4 pixels in; cells of 23.
const int X = 400, Y = 500, GridLeft = 4, S = 23;

// What ends the name of the plug-in's folder for the tests of the suite being run (UTF-8).
std::string FolderSuffix;

class Editor : public ::testing::Test {
 public:
  void SetUp() override {
    beeps = 0;
    host_.WriteSkins();
    WriteSettings();
    cursorPatch_ =
        host_.Plugin().Patch("USER32.dll", "GetCursorPos", reinterpret_cast<void*>(FixedCursorPos));
    beepPatch_ =
        host_.Plugin().Patch("USER32.dll", "MessageBeep", reinterpret_cast<void*>(CountBeep));
    BeforeStart();
    host_.Start();
    box_ = host_.InputBox();
    ASSERT_NE(box_, nullptr);
  }

  void Events(const std::string& bytes) {
    WriteFileBytes(host_.Plugin().Folder() + "events.txt", bytes);
    host_.Send(WM_TIMER);  // flags follow the file
  }
  std::string Events() {
    std::string bytes;
    ReadFileBytes(host_.Plugin().Folder() + "events.txt", &bytes);
    return bytes;
  }

  // A left click at a window point (x from the window's left edge, y from its top edge): the
  // message carries the point, and the pointer is there too.
  void ClickAt(int x, int y) {
    pointer = {X + x, Y + y};
    host_.Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // A click in the middle of a grid cell.
  void ClickCell(int column, int row) { ClickAt(GridLeft + (column - 1) * S + 11, row * S + 11); }

  void Type(const std::string& keys) {
    for (char key : keys) SendMessageA(box_, WM_CHAR, static_cast<unsigned char>(key), 1);
  }
  void Caret(int at) { SendMessageA(box_, EM_SETSEL, at, at); }
  // A paste over the whole text: one change notification for all of it, line breaks as they come.
  void PasteOverAll(const char* text) {
    SendMessageA(box_, EM_SETSEL, 0, -1);
    SendMessageA(box_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  }
  void Key(WPARAM key) { SendMessageA(box_, WM_KEYDOWN, key, 1); }
  int CaretAt() {
    DWORD start = 0, end = 0;
    SendMessageA(box_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start == end ? static_cast<int>(start) : -1;
  }
  // Typing as the keyboard or an input method delivers it to a Unicode window: one message for
  // each UTF-16 unit of the UTF-8 text (two for a letter beyond U+FFFF).
  void TypeWide(const std::string& utf8, UINT message = WM_CHAR) {
    for (wchar_t unit : Wide(utf8)) SendMessageW(box_, message, unit, 1);
  }
  // Typing through a host whose loop reads its messages with the code page calls: each key's
  // characters wait in the queue behind it, as the system's translation of the key left them
  // (a key of a Unicode packet, as typed by an on-screen keyboard or SendInput), and the loop
  // takes and hands on every message with the code page calls.
  void TypeThroughACodePageLoop(const std::string& utf8) {
    const std::wstring wide = Wide(utf8);
    for (size_t i = 0; i < wide.size(); ++i) {
      PostMessageW(box_, WM_KEYDOWN, VK_PACKET, 1);
      PostMessageW(box_, WM_CHAR, wide[i], 1);
      if (IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size())
        PostMessageW(box_, WM_CHAR, wide[++i], 1);
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
  }
  // The box's whole text, in UTF-8: every letter as it holds it.
  std::string BoxText() {
    wchar_t text[2048] = L"";
    GetWindowTextW(box_, text, 2048);
    return Utf8(text);
  }
  bool BoxShown() { return IsWindowVisible(box_) != 0; }
  // After Enter: with nothing to say, no message and the box closed; otherwise exactly one message,
  // holding `said`, and the box still open with the person's text.
  void ExpectSaid(const char* said) {
    if (said == nullptr) {
      EXPECT_TRUE(PluginHarness::MessageBoxes().empty());
      EXPECT_FALSE(BoxShown());
      return;
    }
    ASSERT_EQ(PluginHarness::MessageBoxes().size(), 1u);
    EXPECT_NE(PluginHarness::MessageBoxes()[0].text.find(said), std::string::npos)
        << PluginHarness::MessageBoxes()[0].text;
    EXPECT_TRUE(BoxShown()) << "the person's text comes back";
  }
  RECT BoxRect() {
    RECT rect = {};
    GetWindowRect(box_, &rect);
    return rect;
  }
  // The height of one line of the box's text.
  int LineHeight() {
    HDC dc = GetDC(box_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(box_, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(box_, dc);
    return metrics.tmHeight;
  }
  // Whole lines of text the box has room for.
  int VisibleLines() {
    RECT text = {};
    SendMessageA(box_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    return (text.bottom - text.top) / LineHeight();
  }
  // The whole text is in sight: from its first line, its last character within the box's room.
  bool ShowsItsWholeText() {
    const int length = GetWindowTextLengthA(box_);
    RECT text = {};
    SendMessageA(box_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    const LRESULT last = SendMessageA(box_, EM_POSFROMCHAR, length > 0 ? length - 1 : 0, 0);
    const int y = static_cast<short>(HIWORD(last));
    return SendMessageA(box_, EM_GETFIRSTVISIBLELINE, 0, 0) == 0 && last != -1 && y >= text.top &&
           y + LineHeight() <= text.bottom;
  }
  // The work area of the screen the calendar is on.
  RECT WorkArea() {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(host_.WindowHandle(), MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
  }

  // Every setting, naming the skins the test wrote.
  virtual void WriteSettings() { host_.WriteCompleteSettings(); }
  virtual void BeforeStart() {}

  PluginHarness host_{FolderSuffix};
  std::unique_ptr<ImportPatch> cursorPatch_, beepPatch_;
  HWND box_ = nullptr;
};

// In December 2026 the 1st is a Tuesday: row 1 holds a blank cell, then 1 to 6.
const char* const EveryDay =
    "1.12.2026 day 1\r\n2.12.2026 day 2\r\n3.12.2026 day 3\r\n4.12.2026 day 4\r\n"
    "7.12.2026 day 7\r\n8.12.2026 day 8\r\n28.12.2026 day 28\r\n";

// The box opens beside the day (below and right of its cell), so the day's number and the pointer
// stay in sight, and it is never smaller than three lines of its font.
TEST_F(Editor, ClickOnADayOpensTheBoxBesideItWithItsReminder) {
  Events(EveryDay);
  ClickCell(3, 1);
  EXPECT_TRUE(BoxShown());
  EXPECT_EQ(BoxText(), "day 2");
  RECT rect = BoxRect();
  EXPECT_EQ(rect.left, X + GridLeft + 3 * S);
  EXPECT_EQ(rect.top, Y + 2 * S);
  EXPECT_GE(rect.right - rect.left, 100);
  EXPECT_GE(VisibleLines(), 3);
  EXPECT_EQ(GetFocus(), box_);
  ClickCell(6, 1);  // a day without a reminder
  EXPECT_EQ(BoxText(), "");
  EXPECT_TRUE(BoxShown());
}

// Wherever the calendar is, the box opens wholly on its screen's work area and beside the day:
// flipped to the left of the cell at the right edge, above it at the bottom edge.
TEST_F(Editor, TheBoxOpensWhollyOnTheScreenBesideTheDay) {
  Events(EveryDay);
  const RECT work = WorkArea();
  const int width = 168, height = 184;  // the test's skin
  const struct {
    const char* where;
    int x, y;          // the window's top-left corner
    int column, row;   // the cell clicked
    bool left, above;  // the box lies left of the cell, above it
  } cases[] = {
      {"top-left corner", work.left, work.top, 2, 1, false, false},
      {"right edge", work.right - width, 300, 7, 3, true, false},
      {"bottom edge", 300, work.bottom - height, 2, 6, false, true},
      {"bottom-right corner", work.right - width, work.bottom - height, 7, 5, true, true},
      {"partly beyond the left edge", work.left - 60, 300, 3, 2, false, false},
      {"partly beyond the bottom edge", 300, work.bottom - 90, 4, 2, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    SetWindowPos(host_.WindowHandle(), nullptr, c.x, c.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int cellX = GridLeft + (c.column - 1) * S, cellY = c.row * S;
    pointer = {c.x + cellX + 11, c.y + cellY + 11};
    host_.Send(WM_LBUTTONUP, 0, MAKELPARAM(cellX + 11, cellY + 11));
    ASSERT_TRUE(BoxShown());
    const RECT box = BoxRect();
    EXPECT_TRUE(box.left >= work.left && box.top >= work.top && box.right <= work.right &&
                box.bottom <= work.bottom)
        << box.left << ", " << box.top << ", " << box.right << ", " << box.bottom;
    const RECT cell = {c.x + cellX, c.y + cellY, c.x + cellX + S, c.y + cellY + S};
    EXPECT_EQ(c.left ? box.right : box.left, c.left ? cell.left : cell.right);
    EXPECT_EQ(c.above ? box.bottom : box.top, c.above ? cell.top : cell.bottom);
    Key(VK_ESCAPE);
  }
}

// The typed text is drawn in the message colour: the box asks the window that owns it, and the
// plug-in answers there. A message colour that would vanish on the box gives way to the system's.
TEST_F(Editor, TheTypedTextIsDrawnInTheMessageColour) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_NE(
      host_.Send(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(box_)), 0)
      << "a brush to paint the box with";
  EXPECT_EQ(GetTextColor(dc), 0x000080u) << "the message colour, dark red";
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
  HWND other =
      CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetTextColor(dc, RGB(1, 2, 3));
  host_.Send(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(other));
  EXPECT_NE(GetTextColor(dc), 0x000080u) << "another edit control is the host's";
  DestroyWindow(other);
  DeleteDC(dc);

  // Painted on the screen: the box's own text pixels are reddish, none grey.
  Events("3.12.2026 WWWWWWWWWW\r\n");
  ClickCell(4, 1);
  HideCaret(box_);
  RedrawWindow(box_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT client = {};
  GetClientRect(box_, &client);
  HDC screen = GetDC(box_);
  int red = 0, grey = 0;
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) {
      const COLORREF pixel = GetPixel(screen, x, y);
      const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
      if (r > g + 60 && r > b + 60) ++red;
      if (r < 200 && std::abs(r - g) < 12 && std::abs(g - b) < 12 && x > 2 && y > 2 &&
          x < client.right - 3 && y < client.bottom - 3)
        ++grey;
    }
  }
  ReleaseDC(box_, screen);
  EXPECT_GT(red, 20) << "the text in dark red";
  EXPECT_EQ(grey, 0) << "no grey text";
}

TEST(EditorColours, AMessageColourThatWouldVanishGivesWayToTheSystemsTextColour) {
  PluginHarness host;
  host.WriteSkins();
  host.WriteCompleteSettings();
  WritePrivateProfileStringA("Calendar", "Message color", "ffffff", host.SettingsFile().c_str());
  host.Start();
  HDC dc = CreateCompatibleDC(nullptr);
  host.Send(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
            reinterpret_cast<LPARAM>(host.InputBox()));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
  DeleteDC(dc);
}

// The box shows a reminder of 200 characters whole, growing with the text as it is typed, up to
// twelve lines; a longer text scrolls, and the box stays on the screen.
TEST_F(Editor, TheBoxGrowsWithItsTextUpToALimit) {
  std::string reminder;
  while (reminder.size() < 200) reminder += "Winterreifen abholen ";
  reminder.resize(200);
  Events("3.12.2026 " + reminder + "\r\n");
  ClickCell(4, 1);
  ASSERT_EQ(BoxText(), reminder);
  EXPECT_TRUE(ShowsItsWholeText());

  ClickCell(5, 1);  // day 4: no reminder
  const int empty = BoxRect().bottom - BoxRect().top;
  Type(reminder);
  EXPECT_EQ(BoxText(), reminder);
  EXPECT_GT(BoxRect().bottom - BoxRect().top, empty) << "grown while typed";
  EXPECT_TRUE(ShowsItsWholeText());

  const std::string longer(1000, 'm');
  PasteOverAll((longer.substr(0, 500) + " " + longer.substr(0, 499)).c_str());
  EXPECT_TRUE(BoxShown());
  EXPECT_EQ(VisibleLines(), 12) << "then it scrolls";
  EXPECT_GT(SendMessageA(box_, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "to the caret at the end";
  const RECT box = BoxRect(), work = WorkArea();
  EXPECT_TRUE(box.top >= work.top && box.bottom <= work.bottom);
}

TEST_F(Editor, CellBordersRoundHalvesToEvenAndClicksBesideTheGridChangeNothing) {
  Events(EveryDay);
  ClickCell(2, 2);  // day 8: the box is open over it
  ASSERT_EQ(BoxText(), "day 8");
  const RECT open = BoxRect();
  const struct {
    const char* name;
    int x, y;           // window point
    const char* shows;  // the reminder the box then shows, or null when the click is ignored
  } cases[] = {
      {"grid's left edge", GridLeft + 0, 30, nullptr},
      {"left strip", 1, 30, nullptr},
      {"top band", 40, 10, nullptr},
      {"first line of the bottom band", 40, 7 * S, nullptr},
      {"bottom band", 40, 7 * S + 12, nullptr},
      {"right strip", 167, 30, nullptr},
      {"offset 46 is column 2", GridLeft + 46, 23, "day 1"},
      {"offset 69 is column 4", GridLeft + 69, 46, "day 3"},
      {"y 46 is still row 1", GridLeft + 46, 46, "day 1"},
      {"offset 47 is column 3", GridLeft + 47, 30, "day 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClickCell(2, 2);
    ClickAt(c.x, c.y);
    EXPECT_TRUE(BoxShown());
    if (c.shows == nullptr) {
      EXPECT_EQ(BoxText(), "day 8");
      RECT rect = BoxRect();
      EXPECT_EQ(rect.left, open.left);
      EXPECT_EQ(rect.top, open.top);
    } else {
      EXPECT_EQ(BoxText(), c.shows);
    }
  }
  // An ignored click leaves the selected cell as it was: Enter stores for day 8.
  ClickCell(2, 2);
  ClickAt(40, 10);
  Caret(5);
  Type("!\r");
  EXPECT_NE(Events().find("8.12.2026 day 8!\r\n"), std::string::npos) << Events();
}

TEST_F(Editor, WhatEnterDoesDependsOnWhereItIsPressed) {
  const std::string before = "1.12.2026 first\r\n3.12.2026 old\r\n4.12.2026 last\r\n";
  const std::string deleted = "1.12.2026 first\r\n4.12.2026 last\r\n";
  const struct {
    const char* name;
    bool emptied;  // the box's text is removed first
    const char* typed;
    int caret;  // where Enter goes, -1 for the end
    bool hidden, beep;
    std::string after;
  } cases[] = {
      {"Enter at the end stores, in place", false, "new", -1, true, false,
       "1.12.2026 first\r\n3.12.2026 oldnew\r\n4.12.2026 last\r\n"},
      {"Enter in the empty box deletes", true, "", 0, true, true, deleted},
      {"Enter at the start deletes", false, "", 0, true, true, deleted},
      {"Enter inside the text stores nothing", false, "", 1, false, false, before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    beeps = 0;
    Events(before);
    ClickCell(4, 1);  // day 3
    ASSERT_EQ(BoxText(), "old");
    if (c.emptied) SetWindowTextA(box_, "");
    Caret(static_cast<int>(BoxText().size()));
    Type(c.typed);
    Caret(c.caret < 0 ? static_cast<int>(BoxText().size()) : c.caret);
    Type("\r");
    EXPECT_EQ(!BoxShown(), c.hidden);
    EXPECT_EQ(beeps, c.beep ? 1 : 0);
    EXPECT_EQ(Events(), c.after);
  }
}

// What a person does with a day that has a reminder: the natural Enter keeps it, a paste with line
// breaks never deletes it, Escape leaves without storing.
TEST_F(Editor, EnterKeepsAReminderAndAPasteNeverDeletesOne) {
  const std::string before = "1.12.2026 first\r\n3.12.2026 old\r\n4.12.2026 last\r\n";
  const struct {
    const char* name;
    std::function<void(Editor*)> act;
    bool hidden;
    int beeps;
    std::string after;
  } cases[] = {
      {"opened, then Enter", [](Editor* t) { t->Type("\r"); }, true, 0, before},
      {"Home, then Enter", [](Editor* t) { t->Caret(0), t->Type("\r"); }, true, 1,
       "1.12.2026 first\r\n4.12.2026 last\r\n"},
      {"x LF y pasted", [](Editor* t) { t->PasteOverAll("x\ny"); }, false, 0, before},
      {"hello LF pasted", [](Editor* t) { t->PasteOverAll("hello\n"); }, true, 0,
       "1.12.2026 first\r\n3.12.2026 hello\r\n4.12.2026 last\r\n"},
      {"hello CR LF pasted", [](Editor* t) { t->PasteOverAll("hello\r\n"); }, true, 0,
       "1.12.2026 first\r\n3.12.2026 hello\r\n4.12.2026 last\r\n"},
      {"Escape", [](Editor* t) { t->Type("more"), t->Key(VK_ESCAPE); }, true, 0, before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    beeps = 0;
    Events(before);
    ClickCell(4, 1);  // day 3
    ASSERT_EQ(BoxText(), "old");
    EXPECT_EQ(CaretAt(), 3) << "the caret waits at the end";
    c.act(this);
    EXPECT_EQ(!BoxShown(), c.hidden);
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_EQ(Events(), c.after);
  }
}

// --- Another program at work on events.txt while the box is open ------------------------------

// The box keeps the day's reminder as the person saw it. Another program may hold the file, or
// change, add or remove the day's line while the box is open: a change then applies only if the
// file still holds what the person saw, else nothing is written, a message says so and the box
// opens again with the person's text. Enter on an unchanged box never writes.
TEST_F(Editor, AChangeAppliesOnlyToWhatThePersonSaw) {
  const std::string events = host_.Plugin().Folder() + "events.txt";
  const std::string before = "1.12.2026 first\r\n3.12.2026 seen\r\n";
  HANDLE held = INVALID_HANDLE_VALUE;
  const struct {
    const char* what;
    int column;             // day 3 (column 4) has a reminder, day 5 (column 6) has none
    std::string meanwhile;  // what the other program leaves in the file, "" for no change
    bool holds;             // it holds the file open for writing meanwhile, sharing reading
    std::function<void(Editor*)> act;
    std::string after;  // the file afterwards
    const char* said;   // the message, or null for none
  } cases[] = {
      {"nothing meanwhile, typed", 4, "", false, [](Editor* t) { t->Type("!\r"); },
       "1.12.2026 first\r\n3.12.2026 seen!\r\n", nullptr},
      {"held, Enter unchanged", 4, "", true, [](Editor* t) { t->Type("\r"); }, before, nullptr},
      {"held, typed", 4, "", true, [](Editor* t) { t->Type("!\r"); }, before,
       "another program is using the file"},
      {"held, deleted", 4, "", true, [](Editor* t) { t->Caret(0), t->Type("\r"); }, before,
       "another program is using the file"},
      {"changed, Enter unchanged", 4, "1.12.2026 first\r\n3.12.2026 theirs\r\n", false,
       [](Editor* t) { t->Type("\r"); }, "1.12.2026 first\r\n3.12.2026 theirs\r\n", nullptr},
      {"changed, typed", 4, "1.12.2026 first\r\n3.12.2026 theirs\r\n", false,
       [](Editor* t) { t->Type("!\r"); }, "1.12.2026 first\r\n3.12.2026 theirs\r\n",
       "changed this day's reminder meanwhile"},
      {"changed, deleted", 4, "1.12.2026 first\r\n3.12.2026 theirs\r\n", false,
       [](Editor* t) { t->Caret(0), t->Type("\r"); }, "1.12.2026 first\r\n3.12.2026 theirs\r\n",
       "changed this day's reminder meanwhile"},
      {"removed, typed", 4, "1.12.2026 first\r\n", false, [](Editor* t) { t->Type("!\r"); },
       "1.12.2026 first\r\n", "changed this day's reminder meanwhile"},
      {"added on an empty day, typed", 6, before + "5.12.2026 theirs\r\n", false,
       [](Editor* t) { t->Type("mine\r"); }, before + "5.12.2026 theirs\r\n",
       "changed this day's reminder meanwhile"},
      {"another day changed, typed", 4, "1.12.2026 other\r\n3.12.2026 seen\r\n", false,
       [](Editor* t) { t->Type("!\r"); }, "1.12.2026 other\r\n3.12.2026 seen!\r\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Events(before);
    PluginHarness::MessageBoxes().clear();
    ClickCell(c.column, 1);
    if (!c.meanwhile.empty()) WriteFileBytes(events, c.meanwhile);
    if (c.holds) {
      held = CreateFileA(events.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    c.act(this);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held), held = INVALID_HANDLE_VALUE;
    EXPECT_EQ(Events(), c.after);
    ExpectSaid(c.said);
  }
}

// Once told that another program changed the day, the person has seen it: Enter again stores.
TEST_F(Editor, AfterTheMessageTheNextEnterApplies) {
  const std::string events = host_.Plugin().Folder() + "events.txt";
  Events("3.12.2026 seen\r\n");
  ClickCell(4, 1);
  WriteFileBytes(events, "3.12.2026 theirs\r\n");
  Type("!\r");
  ASSERT_EQ(PluginHarness::MessageBoxes().size(), 1u);
  EXPECT_EQ(BoxText(), "seen!");
  Type("\r");
  EXPECT_EQ(Events(), "3.12.2026 seen!\r\n");
  EXPECT_EQ(PluginHarness::MessageBoxes().size(), 1u);
}

// A byte the box cannot show (NUL) or a text longer than it holds: Enter unchanged writes nothing,
// an edited text is refused with a message (the rest would be lost), and the person's text comes
// back. A text the person makes too long is said too, never silently ignored.
TEST_F(Editor, WhatTheBoxCannotHoldIsNeverSavedBackCut) {
  const std::string nul = std::string("3.12.2026 before\0after\r\n", 24);
  const std::string longest = "3.12.2026 " + std::string(1024, 'w') + "\r\n";
  const struct {
    const char* what;
    std::string file;
    std::function<void(Editor*)> act;
    std::string after;
    const char* said;
  } cases[] = {
      {"NUL, Enter unchanged", nul, [](Editor* t) { t->Type("\r"); }, nul, nullptr},
      {"NUL, typed", nul, [](Editor* t) { t->Type("!\r"); }, nul, "NUL"},
      {"NUL, deleted", nul, [](Editor* t) { t->Caret(0), t->Type("\r"); }, "", nullptr},
      {"1024 characters, Enter unchanged", longest, [](Editor* t) { t->Type("\r"); }, longest,
       nullptr},
      {"1024 characters, the last one changed", longest, [](Editor* t) { t->Type("\bv\r"); },
       "3.12.2026 " + std::string(1023, 'w') + "v\r\n", nullptr},
      {"1025 characters typed", longest, [](Editor* t) { t->Type("x\r"); }, longest, "longer than"},
      {"1100 characters pasted", "3.12.2026 old\r\n",
       [](Editor* t) { t->PasteOverAll((std::string(1100, 'p') + "\r\n").c_str()); },
       "3.12.2026 old\r\n", "longer than the 1024 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Events(c.file);
    PluginHarness::MessageBoxes().clear();
    ClickCell(4, 1);  // day 3
    c.act(this);
    EXPECT_EQ(Events(), c.after);
    ExpectSaid(c.said);
  }
}

// --- Files in their own encoding ------------------------------------------------------------

// A file written in UTF-8 (with or without the mark) opens in the box with all its letters and
// stores what is typed in UTF-8; any other file is read and written as code page bytes, as always.
// Lines that are not touched keep their bytes in every case, and a byte that is not UTF-8 in a
// UTF-8 file is never saved back from the box.
TEST_F(Editor, FilesKeepTheirOwnEncoding) {
  ASSERT_EQ(GetACP(), 1252u) << "the test prefix draws in Windows-1252";
  const std::string mark = "\xEF\xBB\xBF";
  const std::string otherUtf8 = "1.12.2026 Zahn\xC3\xA4rzt M\xC3\xBCller\r\n";
  const std::string otherCp = "1.12.2026 Zahn\xE4rzt M\xFCller\r\n";
  const struct {
    const char* what;
    std::string file;
    const char* shown;  // the box's text, in UTF-8
    const char* typed;  // typed at its end, in Windows-1252
    std::string after;  // the file afterwards
    const char* said;   // a message, or null
  } cases[] = {
      {"UTF-8", otherUtf8 + "3.12.2026 Caf\xC3\xA9 cr\xC3\xA8me\r\n", "Caf\xC3\xA9 cr\xC3\xA8me",
       " & Gr\xFC\xDF"
       "e",
       otherUtf8 + "3.12.2026 Caf\xC3\xA9 cr\xC3\xA8me & Gr\xC3\xBC\xC3\x9F"
                   "e\r\n",
       nullptr},
      {"UTF-8 with its mark", mark + otherUtf8 + "3.12.2026 Caf\xC3\xA9\r\n", "Caf\xC3\xA9",
       " \xFC", mark + otherUtf8 + "3.12.2026 Caf\xC3\xA9 \xC3\xBC\r\n", nullptr},
      {"a mark and ASCII alone", mark + "3.12.2026 Cafe\r\n", "Cafe", " \xFC",
       mark + "3.12.2026 Cafe \xC3\xBC\r\n", nullptr},
      {"the code page", otherCp + "3.12.2026 Caf\xE9\r\n", "Caf\xC3\xA9", " \xFC",
       otherCp + "3.12.2026 Caf\xE9 \xFC\r\n", nullptr},
      {"mixed: read in the code page", otherUtf8 + "3.12.2026 Caf\xE9\r\n", "Caf\xC3\xA9", " \xFC",
       otherUtf8 + "3.12.2026 Caf\xE9 \xFC\r\n", nullptr},
      {"ASCII alone stays in the code page", "1.12.2026 x\r\n3.12.2026 Cafe\r\n", "Cafe", " \xFC",
       "1.12.2026 x\r\n3.12.2026 Cafe \xFC\r\n", nullptr},
      {"letters the code page lacks: Enter unchanged",
       "3.12.2026 \xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9\r\n", "\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9",
       "", "3.12.2026 \xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9\r\n", nullptr},
      {"letters the code page lacks: edited", "3.12.2026 \xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9\r\n",
       "\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9", "!",
       "3.12.2026 \xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9!\r\n", nullptr},
      {"bytes that are not UTF-8 in a UTF-8 file: edited",
       mark + otherUtf8 + "3.12.2026 caf\xC3\xA9 \xFF\r\n", "caf\xC3\xA9 \xEF\xBF\xBD", "!",
       mark + otherUtf8 + "3.12.2026 caf\xC3\xA9 \xFF\r\n", "not UTF-8"},
      {"code page letters that would read as UTF-8", "3.12.2026 Cafe\r\n", "Cafe", " \xC3\xA9",
       "3.12.2026 Cafe\r\n", "would read as UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Events(c.file);
    PluginHarness::MessageBoxes().clear();
    ClickCell(4, 1);  // day 3
    EXPECT_EQ(BoxText(), c.shown);
    Type(std::string(c.typed) + "\r");
    EXPECT_EQ(Events(), c.after);
    ExpectSaid(c.said);
    if (c.said != nullptr) Key(VK_ESCAPE);
  }
}

// Whatever a person types reaches the file whole: as typed into a UTF-8 file; into a code page
// file as its own letters, or, where the code page lacks one, not at all, said, and the text left
// in the box. Typed as keystrokes and as an input method's characters.
TEST_F(Editor, EveryTypedLetterIsStoredAsTypedOrRefusedWithAWord) {
  ASSERT_EQ(GetACP(), 1252u) << "the test prefix writes in Windows-1252";
  const std::string utf8 =
      "\xEF\xBB\xBF"
      "1.12.2026 Zahn\xC3\xA4rzt\r\n";
  const std::string codePage = "1.12.2026 Zahn\xE4rzt\r\n";
  const char* const lacks = "does not have";
  const struct {
    const char* what;
    const char* typed;       // UTF-8
    const char* inUtf8;      // the day's line in the UTF-8 file afterwards
    const char* inCodePage;  // in the code page file, or null: refused
  } cases[] = {
      {"Greek", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
       "3.12.2026 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\r\n", nullptr},
      {"an emoji, two UTF-16 units", "\xF0\x9F\x8E\x82 x", "3.12.2026 \xF0\x9F\x8E\x82 x\r\n",
       nullptr},
      {"Greek, an emoji and ASCII", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xF0\x9F\x8E\x82 x",
       "3.12.2026 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xF0\x9F\x8E\x82 x\r\n", nullptr},
      {"umlauts",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xC3\x84pfel",
       "3.12.2026 Gr\xC3\xBC\xC3\x9F"
       "e \xC3\x84pfel\r\n",
       "3.12.2026 Gr\xFC\xDF"
       "e \xC4pfel\r\n"},
      {"the euro sign, at 0x80 in the code page", "5 \xE2\x82\xAC", "3.12.2026 5 \xE2\x82\xAC\r\n",
       "3.12.2026 5 \x80\r\n"},
      {"plain ASCII", "Dentist at 10", "3.12.2026 Dentist at 10\r\n",
       "3.12.2026 Dentist at 10\r\n"},
  };
  const struct {
    const char* what;
    std::function<void(Editor*, const std::string&)> type;
  } ways[] = {
      {"keys", [](Editor* t, const std::string& text) { t->TypeWide(text); }},
      {"an input method",
       [](Editor* t, const std::string& text) { t->TypeWide(text, WM_IME_CHAR); }},
      {"keys through a code page loop",
       [](Editor* t, const std::string& text) { t->TypeThroughACodePageLoop(text); }},
  };
  for (const auto& way : ways) {
    for (const auto& c : cases) {
      for (const bool inUtf8 : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (inUtf8 ? ", UTF-8 file, " : ", code page file, ") +
                     way.what);
        const std::string before = inUtf8 ? utf8 : codePage;
        const char* line = inUtf8 ? c.inUtf8 : c.inCodePage;
        Events(before);
        PluginHarness::MessageBoxes().clear();
        ClickCell(4, 1);  // day 3, empty
        way.type(this, c.typed);
        EXPECT_EQ(BoxText(), c.typed) << "the box holds every letter";
        Type("\r");
        EXPECT_EQ(Events(), line != nullptr ? before + line : before);
        ExpectSaid(line != nullptr ? nullptr : lacks);
        if (line == nullptr) {
          EXPECT_EQ(BoxText(), c.typed) << "the text is back in the box, whole";
          Key(VK_ESCAPE);
        }
      }
    }
  }
}

// A file of ASCII alone, or none yet, reads the same as UTF-8: a letter the code page lacks makes
// it UTF-8 with the mark, every other line kept byte for byte, as an import does. A code page
// letter keeps such a file in the code page.
TEST_F(Editor, ALetterTheCodePageLacksMakesAnAsciiFileUtf8) {
  const std::string ascii = "1.12.2026 Dentist\r\n24.12.* Christmas\r\n";
  const std::string greek = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";
  const std::string events = host_.Plugin().Folder() + "events.txt";
  const struct {
    const char* what;
    const char* file;  // null: no file
    std::string typed;
    std::string after;
  } cases[] = {
      {"no file yet", nullptr, greek,
       "\xEF\xBB\xBF"
       "3.12.2026 " +
           greek + "\r\n"},
      {"an empty file", "", greek,
       "\xEF\xBB\xBF"
       "3.12.2026 " +
           greek + "\r\n"},
      {"an ASCII file", ascii.c_str(), greek,
       "\xEF\xBB\xBF" + ascii + "3.12.2026 " + greek + "\r\n"},
      {"an ASCII file, an umlaut", ascii.c_str(),
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       ascii + "3.12.2026 Gr\xFC\xDF"
               "e\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileA(events.c_str());
    if (c.file != nullptr) Events(c.file);
    host_.Send(WM_TIMER);
    PluginHarness::MessageBoxes().clear();
    ClickCell(4, 1);  // day 3, empty
    TypeWide(c.typed);
    Type("\r");
    EXPECT_EQ(Events(), c.after);
    ExpectSaid(nullptr);
    // Read back as UTF-8: the box opens on the day with every letter.
    host_.Send(WM_TIMER);
    ClickCell(4, 1);
    EXPECT_EQ(BoxText(), c.typed);
    Key(VK_ESCAPE);
  }
}

// A UTF-8 reminder opens in the box with all its letters, and an edit of it keeps them.
TEST_F(Editor, AUtf8ReminderIsEditedWithAllItsLetters) {
  Events("3.12.2026 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xF0\x9F\x8E\x82\r\n");
  ClickCell(4, 1);
  EXPECT_EQ(BoxText(), "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xF0\x9F\x8E\x82");
  TypeWide(" \xD0\x96\r");
  EXPECT_EQ(Events(),
            "3.12.2026 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xF0\x9F\x8E\x82 \xD0\x96\r\n");
  EXPECT_TRUE(PluginHarness::MessageBoxes().empty());
}

// The calendar installed in a folder whose name the code page cannot hold: it finds its skins
// (through the name the host can open), and keeps its reminders and their versions there.
class EditorInAGreekFolder : public Editor {
 public:
  static void SetUpTestSuite() {
    // "-Ημερολόγιο"
    FolderSuffix =
        "-\xCE\x97\xCE\xBC\xCE\xB5\xCF\x81\xCE\xBF\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xB9\xCE\xBF";
  }
  static void TearDownTestSuite() { FolderSuffix.clear(); }
  // None: the first start writes its defaults, the skins' paths among them, as it names them.
  void WriteSettings() override {}
};

TEST_F(EditorInAGreekFolder, FindsItsSkinsAndKeepsItsRemindersThere) {
  ASSERT_NE(host_.Plugin().Folder().find(FolderSuffix), std::string::npos);
  EXPECT_TRUE(PluginHarness::MessageBoxes().empty()) << "the skins were found";
  // The host reads the skins' paths in the code page: they are stored in letters it has, and name
  // the files the test wrote.
  for (const char* key : {"Main Skin", "Current Date", "Event"}) {
    const std::string path = host_.StoredSetting(key);
    EXPECT_EQ(path.find('?'), std::string::npos) << path;
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << key << ": " << path;
  }
  const std::string folder = host_.Plugin().Folder();
  Events(
      "\xEF\xBB\xBF"
      "1.12.2026 one\r\n");
  ClickCell(4, 1);  // day 3
  TypeWide("\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\r");
  ExpectSaid(nullptr);
  ClickCell(4, 1);
  TypeWide("!\r");
  ExpectSaid(nullptr);
  EXPECT_EQ(Events(),
            "\xEF\xBB\xBF"
            "1.12.2026 one\r\n3.12.2026 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1!\r\n");
  // Each save kept the file as it was before, in history\ beside it.
  const std::string versions = ListFolder(folder + "history\\");
  EXPECT_EQ(std::count(versions.begin(), versions.end(), ' '), 2) << versions;  // two and the order
  EXPECT_NE(versions.find("order.txt"), std::string::npos) << versions;
  // A failed save names the file's path with its own letters.
  WriteFileBytes(folder + "events.txt", "3.12.2026 x\r\n");
  SetFileAttributesW(Wide(folder + "events.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  host_.Send(WM_TIMER);
  ClickCell(4, 1);
  TypeWide("y\r");
  ExpectSaid("read-only");
  ASSERT_FALSE(PluginHarness::MessageBoxes().empty());
  EXPECT_NE(PluginHarness::MessageBoxes()[0].text.find(folder + "events.txt"), std::string::npos)
      << PluginHarness::MessageBoxes()[0].text;
  Key(VK_ESCAPE);
  SetFileAttributesW(Wide(folder + "events.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Windows' edit control, made with the code page calls as the host makes the box, keeps its text in
// the code page whatever window procedure hears it: a letter the code page lacks becomes "?" as it
// goes in, typed or set. Here the box is made to keep its text so.
void* RealCallWindowProc = nullptr;
void* RealSetWindowText = nullptr;
wchar_t InCodePage(wchar_t letter) {
  char narrow[4];
  BOOL lost = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &letter, 1, narrow, sizeof narrow, "?", &lost);
  return lost ? L'?' : letter;
}
LRESULT WINAPI CodePageCallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam,
                                      LPARAM lParam) {
  if (message == WM_CHAR) wParam = InCodePage(static_cast<wchar_t>(wParam));
  return reinterpret_cast<decltype(&CallWindowProcW)>(RealCallWindowProc)(proc, window, message,
                                                                          wParam, lParam);
}
BOOL WINAPI CodePageSetWindowText(HWND window, LPCWSTR text) {
  std::wstring kept(text);
  for (wchar_t& letter : kept) letter = InCodePage(letter);
  return reinterpret_cast<decltype(&SetWindowTextW)>(RealSetWindowText)(window, kept.c_str());
}

class EditorWithACodePageBox : public Editor {
 public:
  void BeforeStart() override {
    callPatch_ = host_.Plugin().Patch("USER32.dll", "CallWindowProcW",
                                      reinterpret_cast<void*>(&CodePageCallWindowProc));
    RealCallWindowProc = callPatch_->Original();
    setPatch_ = host_.Plugin().Patch("USER32.dll", "SetWindowTextW",
                                     reinterpret_cast<void*>(&CodePageSetWindowText));
    RealSetWindowText = setPatch_->Original();
  }
  std::unique_ptr<ImportPatch> callPatch_, setPatch_;
};

// Such a box is found at the start; what it turns into "?" is never stored: a typed text with such
// letters is refused with a message, and so is an edit of a reminder it could not show whole. What
// it holds whole goes in as ever.
TEST_F(EditorWithACodePageBox, WhatTheBoxTurnsIntoQuestionMarksIsSaidNeverStored) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string greek = "3.12.2026 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\r\n";
  const char* const said = "keeps only in this system's code page";
  const struct {
    const char* what;
    std::string file;
    const char* typed;  // UTF-8, then Enter
    std::string after;
    const char* said;
  } cases[] = {
      {"Greek typed", mark, "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", mark, said},
      {"umlauts typed", mark,
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       mark + "3.12.2026 Gr\xC3\xBC\xC3\x9F"
              "e\r\n",
       nullptr},
      {"a Greek reminder, Enter unchanged", mark + greek, "", mark + greek, nullptr},
      {"a Greek reminder, edited", mark + greek, "!", mark + greek, said},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Events(c.file);
    PluginHarness::MessageBoxes().clear();
    ClickCell(4, 1);  // day 3
    TypeThroughACodePageLoop(std::string(c.typed) + "\r");
    EXPECT_EQ(Events(), c.after);
    ExpectSaid(c.said);
    if (c.said != nullptr) Key(VK_ESCAPE);
  }
}

// The bottom band shows a UTF-8 reminder in the code page too.
TEST_F(Editor, TheBandShowsAUtf8ReminderInTheCodePage) {
  Events(
      "11.12.2026 Gr\xC3\xBC\xC3\x9F"
      "e\r\n");
  DevTraceClear();
  host_.Send(WM_TIMER);
  const std::vector<std::string> texts = PluginHarness::TraceOf("DrawTextDC(");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find("\"Gr\xFC\xDF"
                          "e\""),
            std::string::npos)
      << texts[1];
}

TEST_F(Editor, ErasingTheTextStoresNothing) {
  Events("3.12.2026 old\r\n");
  ClickCell(4, 1);
  SendMessageA(box_, EM_SETSEL, 0, -1);
  SendMessageA(box_, WM_CLEAR, 0, 0);
  EXPECT_EQ(BoxText(), "");
  EXPECT_TRUE(BoxShown());
  EXPECT_EQ(Events(), "3.12.2026 old\r\n");
}

TEST_F(Editor, NewReminderIsAppendedAndMarkedFromTheNextRefresh) {
  Events("1.12.2026 first\r\n");
  ClickCell(7, 2);  // day 13
  Type("Dentist at 10\r");
  EXPECT_FALSE(BoxShown());
  EXPECT_EQ(Events(), "1.12.2026 first\r\n13.12.2026 Dentist at 10\r\n");
}

TEST_F(Editor, BlankCellsShareTheKeyOfDayZero) {
  Events("");
  ClickCell(1, 1);  // blank: December 2026 begins on a Tuesday
  EXPECT_EQ(BoxText(), "");
  Type("holiday\r");
  EXPECT_EQ(Events(), "0.12.2026 holiday\r\n");
  DevTraceClear();
  host_.Send(WM_TIMER);
  EXPECT_EQ(PluginHarness::TraceOf("DrawPicture(").size(), 11u) << "every blank cell is marked";
  // Another blank cell carries the marker too, and opens on the same reminder: Enter at its start
  // deletes it again.
  ClickCell(1, 6);
  EXPECT_EQ(BoxText(), "holiday");
  Caret(0);
  Type("\r");
  EXPECT_EQ(Events(), "");
}

TEST_F(Editor, TextLongerThan1024CharactersIsNotStored) {
  Events("3.12.2026 old\r\n");
  ClickCell(4, 1);
  SetWindowTextA(box_, std::string(1100, 'a').c_str());
  Caret(1100);
  Type("\r");
  EXPECT_TRUE(BoxShown()) << "Enter past the 1024th character is not seen";
  EXPECT_EQ(Events(), "3.12.2026 old\r\n");
}

TEST_F(Editor, ClickOnAnotherDayDropsUnsavedTextAndLeavingTheBoxStoresNothing) {
  Events("4.12.2026 four\r\n");
  ClickCell(4, 1);
  Type("unsaved");
  ClickCell(5, 1);
  EXPECT_EQ(BoxText(), "four");
  EXPECT_EQ(BoxRect().left, X + GridLeft + 5 * S) << "beside the new day";
  Type(" typed");
  // Focus moves to another window: the box hides and nothing is stored.
  HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
  SetFocus(other);
  EXPECT_FALSE(BoxShown());
  EXPECT_EQ(Events(), "4.12.2026 four\r\n");
  DestroyWindow(other);
}

TEST_F(Editor, ClicksFollowTheWindowAtOnceAfterAMove) {
  Events(EveryDay);
  SetWindowPos(host_.WindowHandle(), nullptr, 10, 20, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  host_.Send(WM_EXITSIZEMOVE);
  pointer = {10 + GridLeft + 30, 20 + 30};
  host_.Send(WM_LBUTTONUP, 0, MAKELPARAM(GridLeft + 30, 30));
  EXPECT_EQ(BoxText(), "day 1");
  EXPECT_EQ(BoxRect().left, 10 + GridLeft + 2 * S) << "beside the cell where the window is now";
  EXPECT_EQ(BoxRect().top, 20 + 2 * S);
}

// Once the month has moved on, the grid on the screen is the new month's: a cell names a day that
// exists, and stores under it.
TEST(EditorAcrossMonths, AfterTheMonthEndsACellStoresADayOfTheNewMonth) {
  PluginHarness host;
  host.WriteSkins();
  host.WriteCompleteSettings();
  auto cursor =
      host.Plugin().Patch("USER32.dll", "GetCursorPos", reinterpret_cast<void*>(FixedCursorPos));
  PluginHarness::SetToday(2027, 1, 31);  // January 2027 begins on a Friday
  host.Start();
  PluginHarness::SetToday(2027, 2, 1);
  host.Send(WM_TIMER);
  ASSERT_TRUE(host.PumpUntilNewWindow());
  // February 2027 begins on a Monday: the 28th is in column 7 of row 4, where January showed 31.
  pointer = {X + GridLeft + 6 * S + 11, Y + 4 * S + 11};
  host.Send(WM_LBUTTONUP, 0, MAKELPARAM(GridLeft + 6 * S + 11, 4 * S + 11));
  HWND box = host.InputBox();
  ASSERT_EQ(GetFocus(), box);
  for (char key : std::string("x\r"))
    SendMessageA(box, WM_CHAR, static_cast<unsigned char>(key), 1);
  std::string bytes;
  ReadFileBytes(host.Plugin().Folder() + "events.txt", &bytes);
  EXPECT_EQ(bytes, "28.2.2027 x\r\n");
}

}  // namespace

// --- A save that fails is said, and nothing is lost
// ------------------------------------------------

BOOL WINAPI FailingWriteFile(HANDLE, const void*, DWORD, DWORD* written, OVERLAPPED*) {
  *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// Each way the file can refuse a save: exactly one box says why and names the file, the typed text
// comes back into the box, the file stays byte for byte as it was, and once the cause is gone the
// same Enter stores the text. (Where curing means writing the file anew, the cure leaves day 3 as
// the person saw it, without a reminder: a change to the day itself would be said first.)
TEST_F(Editor, AFailedSaveIsSaidTheTextComesBackAndTheFileStaysAsItWas) {
  const std::string plain = "3.12.2026 old\r\n";
  const std::string events = host_.Plugin().Folder() + "events.txt";
  std::unique_ptr<ImportPatch> writePatch;
  HANDLE held = INVALID_HANDLE_VALUE;
  const struct {
    const char* name;
    std::string file;  // what events.txt holds, or "" for a folder in its place
    const char* reason;
    std::function<void()> fault, cure;
    std::string after = "3.12.2026 new\r\n";  // the file once the same Enter has stored the text
  } cases[] = {
      {"read-only", plain, "read-only",
       [&] { SetFileAttributesA(events.c_str(), FILE_ATTRIBUTE_READONLY); },
       [&] { SetFileAttributesA(events.c_str(), FILE_ATTRIBUTE_NORMAL); }},
      {"held by another program", plain, "another program",
       [&] {
         held = CreateFileA(events.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
       },
       [&] { CloseHandle(held); }},
      {"a folder in its place", "", "not a file the calendar can write",
       [&] { CreateDirectoryA(events.c_str(), nullptr); },
       [&] {
         RemoveDirectoryA(events.c_str());
         WriteFileBytes(events, "1.12.2026 one\r\n");
       },
       "1.12.2026 one\r\n3.12.2026 new\r\n"},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "3\0.\0"
                   "1\0"
                   "2\0\r\0\n\0",
                   14),
       "UTF-16", [] {}, [&] { WriteFileBytes(events, "1.12.2026 one\r\n"); },
       "1.12.2026 one\r\n3.12.2026 new\r\n"},
      {"CR-only line ends", "1.12.2026 one\r3.12.2026 old\r", "CR alone", [] {},
       [&] { WriteFileBytes(events, "1.12.2026 one\r\n"); }, "1.12.2026 one\r\n3.12.2026 new\r\n"},
      {"a write fails", plain, "could not be written",
       [&] {
         writePatch = host_.Plugin().Patch("KERNEL32.dll", "WriteFile",
                                           reinterpret_cast<void*>(&FailingWriteFile));
       },
       [&] { writePatch.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileA(events.c_str());
    if (!c.file.empty()) Events(c.file);
    c.fault();
    host_.Send(WM_TIMER);
    PluginHarness::MessageBoxes().clear();
    DevTraceClear();
    ClickCell(4, 1);  // day 3
    SetWindowTextA(box_, "");
    Type("new\r");

    ASSERT_EQ(PluginHarness::MessageBoxes().size(), 1u);
    const MessageBoxCall& box = PluginHarness::MessageBoxes()[0];
    EXPECT_NE(box.text.find(c.reason), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(events), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, "Calendar");
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONWARNING | MB_TOPMOST));
    ASSERT_EQ(PluginHarness::TraceOf("HostBeginModal(0, 0)").size(), 1u);
    ASSERT_EQ(PluginHarness::TraceOf("HostEndModal(0, 0)").size(), 1u);
    EXPECT_TRUE(BoxShown()) << "the box opens again";
    EXPECT_EQ(BoxText(), "new");
    EXPECT_EQ(GetFocus(), box_);
    if (c.file.empty()) {
      EXPECT_TRUE(GetFileAttributesA(events.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    } else {
      EXPECT_EQ(Events(), c.file) << "untouched";
    }
    EXPECT_EQ(ListFolder(host_.Plugin().Folder()).find(".tmp"), std::string::npos);

    c.cure();
    Type("\r");  // the caret waits at the end of the text that came back
    EXPECT_FALSE(BoxShown());
    EXPECT_EQ(Events(), c.after);
    EXPECT_EQ(PluginHarness::MessageBoxes().size(), 1u) << "the second Enter saved";
  }
}

// A click on another day while the box that says why is open: the text still comes back to the day
// and the place it was typed at, and the next Enter stores it there.
TEST_F(Editor, TheTextComesBackToItsOwnDayAfterAClickElsewhere) {
  const std::string events = host_.Plugin().Folder() + "events.txt";
  Events("3.12.2026 old\r\n4.12.2026 four\r\n");
  SetFileAttributesA(events.c_str(), FILE_ATTRIBUTE_READONLY);
  ClickCell(4, 1);  // day 3
  const RECT typedAt = BoxRect();
  PluginHarness::WhileMessageBox([this] { ClickCell(5, 1); });  // day 4
  SetWindowTextA(box_, "");
  Type("new\r");
  PluginHarness::WhileMessageBox(nullptr);
  ASSERT_EQ(PluginHarness::MessageBoxes().size(), 1u);
  EXPECT_EQ(BoxText(), "new");
  EXPECT_EQ(BoxRect().left, typedAt.left);
  EXPECT_EQ(BoxRect().top, typedAt.top);
  SetFileAttributesA(events.c_str(), FILE_ATTRIBUTE_NORMAL);
  Type("\r");
  EXPECT_EQ(Events(), "3.12.2026 new\r\n4.12.2026 four\r\n");
}

// A reminder longer than the box can hold is shown in part: Enter at its end closes the box and
// stores nothing, a shortened text is refused rather than stored over the unseen rest, and deleting
// still deletes.
TEST_F(Editor, ALongReminderIsShownInPartAndNeverCutByASave) {
  const std::string longText(100 * 1024, 'a');
  const std::string file = "3.12.2026 " + longText + "\r\n";
  Events(file);
  ClickCell(4, 1);
  EXPECT_EQ(BoxText(), std::string(1024, 'a'));
  Type("\r");
  EXPECT_FALSE(BoxShown());
  EXPECT_EQ(Events(), file);
  EXPECT_TRUE(PluginHarness::MessageBoxes().empty());
  ClickCell(4, 1);

  SetWindowTextA(box_, "aaaa");
  Caret(4);
  Type("\r");
  ASSERT_EQ(PluginHarness::MessageBoxes().size(), 1u);
  EXPECT_NE(PluginHarness::MessageBoxes()[0].text.find("longer than the editor can hold"),
            std::string::npos);
  EXPECT_EQ(Events(), file);
  EXPECT_EQ(BoxText(), "aaaa");

  Caret(0);
  Type("\r");  // the delete gesture
  EXPECT_EQ(Events(), "");
}

// Today's reminder reaches the bottom band only as far as the band can show it: as much of it as
// fits the band, then the cut mark.
TEST_F(Editor, TodaysLongReminderReachesTheBandCut) {
  Events("11.12.2026 " + std::string(20 * 1024 * 1024, 'b') + "\r\n");
  DevTraceClear();
  host_.Send(WM_TIMER);
  std::string band;
  for (const std::string& line : PluginHarness::TraceOf("DrawTextDC(")) {
    if (line.find("bbbb") != std::string::npos) band = line;
  }
  ASSERT_FALSE(band.empty());
  const size_t first = band.find('b');
  const size_t count = band.find_first_not_of('b', first) - first;
  EXPECT_LT(count, 300u);
  EXPECT_GE(count, 10u);
  EXPECT_TRUE(band.compare(first + count, 1, "\x85") == 0 ||
              band.compare(first + count, 3, "...") == 0)
      << "the cut is marked";
}

// --- Nothing thrown reaches the host
// ---------------------------------------------------------------

size_t failFrom = SIZE_MAX;  // allocations of this many bytes or more fail
void* __cdecl FailingMalloc(size_t size) {
  return size >= failFrom ? nullptr : std::malloc(size);
}

TEST_F(Editor, AnAllocationThatFailsLeavesTheHostRunningAndTheFileUntouched) {
  const std::string file = "3.12.2026 old\r\n" + std::string(3 * 1024 * 1024, 'x') + "\r\n";
  Events(file);
  ASSERT_FALSE(PluginHarness::TraceOf("DrawPicture(").empty())
      << "day 3 marked before the failures";
  auto patch =
      host_.Plugin().Patch("msvcrt.dll", "malloc", reinterpret_cast<void*>(&FailingMalloc));
  ASSERT_TRUE(patch->Active());
  failFrom = 1024 * 1024;
  WriteFileBytes(host_.Plugin().Folder() + "events.txt", file + "4.12.2026 new\r\n");
  DevTraceClear();
  EXPECT_EQ(host_.Send(WM_TIMER), 1) << "the refresh ran to its end";
  EXPECT_EQ(PluginHarness::TraceOf("Redraw(").size(), 1u);
  EXPECT_EQ(PluginHarness::TraceOf("DrawPicture(").size(), 1u) << "the reminders shown stay";

  ClickCell(4, 1);
  EXPECT_EQ(BoxText(), "old");
  Type("er\r");
  ASSERT_EQ(PluginHarness::MessageBoxes().size(), 1u);
  EXPECT_NE(PluginHarness::MessageBoxes()[0].text.find("too large"), std::string::npos);
  EXPECT_EQ(Events(), file + "4.12.2026 new\r\n");
  failFrom = SIZE_MAX;
}

namespace {

// A person writing past midnight: the new day's face waits until the box and the message about a
// failed save are closed, so nothing typed is taken away; the old face goes on being refreshed.
TEST(EditorAcrossMidnight, TheNewDayWaitsForTheBoxAndItsMessage) {
  PluginHarness host;
  host.WriteSkins();
  host.WriteCompleteSettings();
  const std::string events = host.Plugin().Folder() + "events.txt";
  WriteFileBytes(events, "10.12.2026 ten\r\n");
  PluginHarness::SetToday(2026, 12, 11);
  host.Start();
  host.Send(WM_TIMER);
  HWND box = host.InputBox();
  auto type = [&box](const std::string& keys) {
    for (char key : keys) SendMessageA(box, WM_CHAR, static_cast<unsigned char>(key), 1);
  };
  // December 2026 begins on a Tuesday: the 10th is a Thursday, column 4 of row 2.
  const LPARAM tenth = MAKELPARAM(GridLeft + 3 * S + 11, 2 * S + 11);

  host.Send(WM_LBUTTONUP, 0, tenth);
  ASSERT_TRUE(IsWindowVisible(box));
  type(" and a half");
  PluginHarness::SetToday(2026, 12, 12);
  DevTraceClear();
  host.Send(WM_TIMER);
  EXPECT_FALSE(host.PumpUntilNewWindow(300)) << "no new face while the box is open";
  EXPECT_FALSE(PluginHarness::TraceOf("Redraw(").empty()) << "the old face is refreshed";
  EXPECT_TRUE(IsWindowVisible(box));
  EXPECT_EQ(GetFocus(), box);
  type("\r");
  EXPECT_EQ(ReadWholeFile(events), "10.12.2026 ten and a half\r\n");
  host.Send(WM_TIMER);
  ASSERT_TRUE(host.PumpUntilNewWindow()) << "the new day once the box has closed";

  // A failed save: its message, then the box that gives the text back, hold the new day off.
  box = host.InputBox();
  SetFileAttributesA(events.c_str(), FILE_ATTRIBUTE_READONLY);
  host.Send(WM_LBUTTONUP, 0, tenth);
  PluginHarness::SetToday(2026, 12, 13);
  bool rebuiltDuringTheMessage = true;
  PluginHarness::WhileMessageBox([&] {
    host.Send(WM_TIMER);
    rebuiltDuringTheMessage = host.PumpUntilNewWindow(300);
  });
  type("!\r");
  PluginHarness::WhileMessageBox(nullptr);
  SetFileAttributesA(events.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(PluginHarness::MessageBoxes().size(), 1u);
  EXPECT_FALSE(rebuiltDuringTheMessage);
  ASSERT_TRUE(IsWindowVisible(box));
  EXPECT_EQ(host.InputBox(), box);
  host.Send(WM_TIMER);
  EXPECT_FALSE(host.PumpUntilNewWindow(300)) << "nor while the text is back in the box";
  type("\r");
  EXPECT_EQ(ReadWholeFile(events), "10.12.2026 ten and a half!\r\n");
  host.Send(WM_TIMER);
  EXPECT_TRUE(host.PumpUntilNewWindow());
}

}  // namespace

namespace {

// Enter with Shift (or Ctrl) held, as the keyboard delivers it: the character is a CR (an LF for
// Ctrl+Enter, which Type("\n") gives).
void HoldKey(int key, bool down) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[key] = down ? 0x80 : 0;
  SetKeyboardState(state);
}

}  // namespace

// A day of several reminders: the box shows one a line; Shift+Enter and Ctrl+Enter add a line,
// Enter stores them all, each line written back to the file line it came from.
TEST_F(Editor, ADayOfSeveralRemindersIsEditedOneALine) {
  const std::string before =
      "1.12.2026 first\r\n3.12.2026 dentist\r\n9.12.2026 other\r\n3.12.2026 gym\r\n"
      "3.12.2026 tea\r\n";
  auto shiftEnter = [](Editor* t) {
    HoldKey(VK_SHIFT, true);
    t->Type("\r");
    HoldKey(VK_SHIFT, false);
  };
  const struct {
    const char* what;
    std::function<void(Editor*)> act;
    std::string after;
    int beeps;
  } cases[] = {
      {"Enter unchanged", [](Editor* t) { t->Type("\r"); }, before, 0},
      {"Enter in the middle of a line stores all as they are",
       [](Editor* t) { t->Caret(3), t->Type("\r"); }, before, 0},
      {"Shift+Enter adds one", [&](Editor* t) { shiftEnter(t), t->Type("call mum\r"); },
       before + "3.12.2026 call mum\r\n", 0},
      {"Ctrl+Enter adds one", [](Editor* t) { t->Type("\ncall mum\r"); },
       before + "3.12.2026 call mum\r\n", 0},
      {"change one, in its place",
       [](Editor* t) { SetWindowTextA(t->box_, "dentist\r\ngym 7pm\r\ntea"), t->Type("\r"); },
       "1.12.2026 first\r\n3.12.2026 dentist\r\n9.12.2026 other\r\n3.12.2026 gym 7pm\r\n"
       "3.12.2026 tea\r\n",
       0},
      {"delete one", [](Editor* t) { SetWindowTextA(t->box_, "dentist\r\ntea"), t->Type("\r"); },
       "1.12.2026 first\r\n3.12.2026 dentist\r\n9.12.2026 other\r\n3.12.2026 tea\r\n", 0},
      {"emptied deletes the day's reminders",
       [](Editor* t) { SetWindowTextA(t->box_, ""), t->Type("\r"); },
       "1.12.2026 first\r\n9.12.2026 other\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Events(before);
    beeps = 0;
    ClickCell(4, 1);
    EXPECT_EQ(BoxText(), "dentist\r\ngym\r\ntea");
    c.act(this);
    EXPECT_EQ(Events(), c.after);
    EXPECT_EQ(beeps, c.beeps);
    ExpectSaid(nullptr);
  }
}

// A day of one reminder takes a second one through Shift+Enter: two lines in the file.
TEST_F(Editor, ShiftEnterGivesADayASecondReminder) {
  Events("3.12.2026 dentist\r\n");
  ClickCell(4, 1);
  HoldKey(VK_SHIFT, true);
  Type("\r");
  HoldKey(VK_SHIFT, false);
  EXPECT_TRUE(BoxShown());
  EXPECT_EQ(BoxText(), "dentist\r\n");
  Type("gym\r");
  EXPECT_EQ(Events(), "3.12.2026 dentist\r\n3.12.2026 gym\r\n");
  ExpectSaid(nullptr);
}

// Another program changed one of the day's lines while the box showed them: nothing is written,
// the person is told, and their text comes back; the next Enter applies to what they now saw.
TEST_F(Editor, AChangeToAnyOfTheDaysLinesMeanwhileIsRefused) {
  const std::string events = host_.Plugin().Folder() + "events.txt";
  Events("3.12.2026 dentist\r\n3.12.2026 gym\r\n");
  ClickCell(4, 1);
  const std::string theirs = "3.12.2026 dentist\r\n3.12.2026 gym at 7\r\n";
  WriteFileBytes(events, theirs);
  Type("\ntea\r");
  EXPECT_EQ(Events(), theirs);
  ExpectSaid("changed this day's reminder meanwhile");
  EXPECT_EQ(BoxText(), "dentist\r\ngym\r\ntea");
  Type("\r");
  EXPECT_EQ(Events(), "3.12.2026 dentist\r\n3.12.2026 gym\r\n3.12.2026 tea\r\n");
}

// What a person does in the box of a day of several reminders: the lines left as they were stay
// in the file as they were, a changed one keeps its key (dated, yearly or monthly) and its place,
// whatever other lines were deleted; a day's new line goes before an end-of-file mark, and what
// follows the mark stays.
TEST_F(Editor, TheBoxChangesOnlyTheLinesThePersonChanged) {
  const std::string first = "1.12.2026 first\r\n";
  const struct {
    const char* what;
    std::string day;    // the 14th's lines, after the first line
    const char* shown;  // what the box shows
    const char* box;    // what the person leaves in it (UTF-8), then Enter
    std::string after;  // the file afterwards
  } cases[] = {
      {"the dentist deleted, the birthday changed",
       "14.12.2026 Dentist\r\n14.12.* Anna birthday\r\n", "Dentist\r\nAnna birthday",
       "Anna birthday X", first + "14.12.* Anna birthday X\r\n"},
      {"the dentist deleted, the rent changed", "14.12.2026 Dentist\r\n14.*.* Pay rent\r\n",
       "Dentist\r\nPay rent", "Pay rent X", first + "14.*.* Pay rent X\r\n"},
      {"of three, the dentist deleted and the birthday changed",
       "14.12.2026 Dentist\r\n14.12.* Anna birthday\r\n14.*.* Pay rent\r\n",
       "Dentist\r\nAnna birthday\r\nPay rent", "Anna birthday X\r\nPay rent",
       first + "14.12.* Anna birthday X\r\n14.*.* Pay rent\r\n"},
      {"A deleted, Y changed", "14.12.2026 A\r\n14.12.2026 B\r\n14.12.* Y\r\n", "A\r\nB\r\nY",
       "B\r\nY X", first + "14.12.2026 B\r\n14.12.* Y X\r\n"},
      {"a yearly reminder alone, changed", "14.12.* Anna birthday\r\n", "Anna birthday",
       "Anna birthday!", first + "14.12.* Anna birthday!\r\n"},
      {"a yearly reminder alone, replaced by another text", "14.12.* Anna birthday\r\n",
       "Anna birthday", "Buy milk", first + "14.12.2026 Buy milk\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Events(first + c.day);
    ClickCell(1, 3);  // the 14th, a Monday
    ASSERT_EQ(BoxText(), c.shown);
    SetWindowTextW(box_, Wide(c.box).c_str());
    Caret(static_cast<int>(Wide(c.box).size()));
    Type("\r");
    EXPECT_EQ(Events(), c.after);
    ExpectSaid(nullptr);
  }
  // An empty day of a file with an end-of-file mark.
  const std::string tail =
      "\x1A"
      "5.12.2026 after the mark\r\n6.12.2026 tail\r\n";
  Events("3.12.2026 before\r\n" + tail);
  ClickCell(1, 3);
  Type(" X\r");
  EXPECT_EQ(Events(), "3.12.2026 before\r\n14.12.2026  X\r\n" + tail);
  ExpectSaid(nullptr);
}

// Ctrl+A selects the box's whole text (Wine's edit control does not by itself), so that what is
// typed next replaces it all; it types no character of its own.
TEST_F(Editor, CtrlASelectsTheWholeText) {
  Events("3.12.2026 dentist\r\n3.12.2026 gym at 7\r\n");
  ClickCell(4, 1);
  ASSERT_EQ(BoxText(), "dentist\r\ngym at 7");
  HoldKey(VK_CONTROL, true);
  Key('A');
  SendMessageW(box_, WM_CHAR, 0x01, 1);  // the character the key makes
  HoldKey(VK_CONTROL, false);
  DWORD start = 1, end = 0;
  SendMessageW(box_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, static_cast<DWORD>(Wide(BoxText()).size()));
  Type("tea\r");
  EXPECT_EQ(Events(), "3.12.2026 tea\r\n");
  ExpectSaid(nullptr);
}

// The first letter typed into a box just opened, a letter the code page lacks, arrives as the
// system delivers a key: through the input queue, translated, and handed on by a message loop
// that reads with the code page calls, as the host's does.
TEST_F(Editor, TheFirstLetterTypedIntoABoxJustOpenedIsKept) {
  Events(
      "\xEF\xBB\xBF"
      "1.12.2026 Caf\xC3\xA9\r\n");
  ClickCell(4, 1);  // day 3, empty
  ASSERT_EQ(GetFocus(), box_);
  std::vector<INPUT> keys;
  for (wchar_t unit : Wide("\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1")) {
    for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
      INPUT key = {};
      key.type = INPUT_KEYBOARD;
      key.ki.wScan = unit;
      key.ki.dwFlags = KEYEVENTF_UNICODE | up;
      keys.push_back(key);
    }
  }
  ASSERT_EQ(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size());
  const DWORD start = GetTickCount();
  while (BoxText().size() < 10 && GetTickCount() - start < 5000) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  EXPECT_EQ(BoxText(), "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1");
  Type("\r");
  EXPECT_EQ(Events(),
            "\xEF\xBB\xBF"
            "1.12.2026 Caf\xC3\xA9\r\n"
            "3.12.2026 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\r\n");
}
