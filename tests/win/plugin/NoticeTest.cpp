// The calendar's notices as a person meets them: the day's reminders beside the calendar at the
// start and not again once clicked away, a timed reminder at its lead time with Snooze and Done, a
// missed one after a gap in the ticks, the focus left where it was, and nothing left behind at
// DoneModule. The clock is the patched one the face reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/PluginHarness.h"

namespace {

const wchar_t NoticeClass[] = L"Orvendale.Notice";

int beeps = 0;
BOOL WINAPI CountBeep(UINT) {
  ++beeps;
  return TRUE;
}

BOOL CALLBACK CollectNotice(HWND window, LPARAM found) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (std::wstring(name) == NoticeClass && IsWindowVisible(window))
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  return TRUE;
}

// The notice windows shown on this thread.
std::vector<HWND> Notices() {
  std::vector<HWND> found;
  EnumThreadWindows(GetCurrentThreadId(), CollectNotice, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], static_cast<int>(text.size()))));
  return Utf8(text);
}

BOOL CALLBACK CollectChild(HWND child, LPARAM texts) {
  reinterpret_cast<std::vector<std::string>*>(texts)->push_back(TextOf(child));
  return TRUE;
}

// What a screen reader reads of a notice: its window's text, then its controls' texts in order.
std::vector<std::string> Read(HWND notice) {
  std::vector<std::string> texts = {TextOf(notice)};
  EnumChildWindows(notice, CollectChild, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

HWND ChildWithText(HWND notice, const char* text) {
  for (HWND child = GetWindow(notice, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    if (TextOf(child) == text) return child;
  return nullptr;
}

bool Overlap(const RECT& a, const RECT& b) {
  RECT both;
  return IntersectRect(&both, &a, &b) != 0;
}

class Notice : public ::testing::Test {
 protected:
  void SetUp() override {
    beeps = 0;
    beepPatch_ =
        host_.Plugin().Patch("USER32.dll", "MessageBeep", reinterpret_cast<void*>(CountBeep));
    host_.WriteSkins();
    host_.WriteCompleteSettings();
  }

  void Start(const std::string& events) {
    WriteFileBytes(host_.Plugin().Folder() + "events.txt", events);
    host_.Start();
    host_.Send(WM_TIMER);
  }
  void Restart() {
    host_.Plugin().DoneModule();
    host_.Start();
    host_.Send(WM_TIMER);
  }
  void TickAt(int hour, int minute) {
    PluginHarness::SetClock(hour, minute);
    host_.Send(WM_TIMER);
  }
  // A click as the person makes it: the button goes down and up on the window's point.
  static void Click(HWND window) {
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    if (IsWindow(window)) SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
  std::string StateFile() { return host_.Plugin().Folder() + "notices.state"; }

  PluginHarness host_;
  std::unique_ptr<ImportPatch> beepPatch_;
};

TEST_F(Notice, TheDaysNoticeAtStartBesideTheCalendarAndNotAgainOnceClicked) {
  Start("11.12.2026 Dentist\r\n11.*.* Gym & pool\r\n12.12.2026 Not today\r\n");
  std::vector<HWND> shown = Notices();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Read(shown[0]), (std::vector<std::string>{"Today, 11 December", "Today, 11 December",
                                                      "Dentist", "Gym & pool"}));
  EXPECT_EQ(beeps, 1);
  // Beside the calendar, wholly inside its screen's work area.
  RECT notice, calendar;
  GetWindowRect(shown[0], &notice);
  GetWindowRect(host_.WindowHandle(), &calendar);
  EXPECT_FALSE(Overlap(notice, calendar));
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(host_.WindowHandle(), MONITOR_DEFAULTTONEAREST), &monitor);
  RECT inside;
  IntersectRect(&inside, &notice, &monitor.rcWork);
  EXPECT_TRUE(EqualRect(&inside, &notice));
  EXPECT_TRUE(notice.left == calendar.right || notice.right == calendar.left);

  // Further ticks of the day show nothing more.
  TickAt(10, 1);
  TickAt(13, 0);
  EXPECT_EQ(Notices().size(), 1u);
  EXPECT_EQ(beeps, 1);

  // Restarted before it was clicked: it is shown again.
  Restart();
  shown = Notices();
  ASSERT_EQ(shown.size(), 1u);
  Click(shown[0]);
  EXPECT_TRUE(Notices().empty());
  EXPECT_NE(ReadWholeFile(StateFile()).find("\nseen\n"), std::string::npos);
  EXPECT_EQ(ListFolder(host_.Plugin().Folder()).find(".tmp"), std::string::npos);

  Restart();
  EXPECT_TRUE(Notices().empty()) << "seen today";
  // The next day's comes at midnight.
  PluginHarness::SetToday(2026, 12, 12);
  PluginHarness::SetClock(0, 0);
  host_.Send(WM_TIMER);
  host_.PumpUntilNewWindow();
  host_.Send(WM_TIMER);
  shown = Notices();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Read(shown[0]),
            (std::vector<std::string>{"Today, 12 December", "Today, 12 December", "Not today"}));
}

TEST_F(Notice, ANoticeFollowsTheCalendarDraggedElsewhere) {
  Start("11.12.2026 Dentist\r\n");
  std::vector<HWND> shown = Notices();
  ASSERT_EQ(shown.size(), 1u);
  const HWND window = host_.WindowHandle();
  RECT before, calendar, notice;
  GetWindowRect(window, &before);
  // Dragged by the person: the host moves the window; the next tick (same minute) follows it.
  const int dx = before.left > 400 ? -300 : 300, dy = before.top > 300 ? -200 : 200;
  SetWindowPos(window, nullptr, before.left + dx, before.top + dy, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  host_.Send(WM_TIMER);
  ASSERT_EQ(Notices(), shown) << "the same window, moved";
  GetWindowRect(window, &calendar);
  GetWindowRect(shown[0], &notice);
  EXPECT_FALSE(Overlap(notice, calendar));
  EXPECT_TRUE(notice.left == calendar.right || notice.right == calendar.left);
  EXPECT_LT(std::abs(notice.top - calendar.top), calendar.bottom - calendar.top);
}

TEST_F(Notice, NoRemindersTodayNoNoticeAndNoFile) {
  Start("12.12.2026 Tomorrow 9:30\r\n");
  TickAt(23, 59);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(beeps, 0);
  EXPECT_FALSE(FileExists(StateFile()));
}

TEST_F(Notice, ATimedReminderAtItsLeadTimeWithSnoozeAndDone) {
  Start("11.12.2026 10:30 Dentist\r\n11.12.2026 11:00 Call Ann\r\n");
  ASSERT_EQ(Notices().size(), 1u) << "the day's notice lists the timed ones too";
  EXPECT_EQ(Read(Notices()[0]).back(), "11:00 Call Ann");
  Click(Notices()[0]);
  TickAt(10, 14);
  EXPECT_TRUE(Notices().empty());
  TickAt(10, 15);
  std::vector<HWND> shown = Notices();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Read(shown[0]),
            (std::vector<std::string>{"Reminder", "Reminder", "10:30 Dentist", "Snooze", "Done"}));
  EXPECT_EQ(beeps, 2);
  // A click on the notice itself does not dismiss a timed one.
  Click(shown[0]);
  ASSERT_EQ(Notices().size(), 1u);

  Click(ChildWithText(shown[0], "Snooze"));
  EXPECT_TRUE(Notices().empty());
  TickAt(10, 24);
  EXPECT_TRUE(Notices().empty());
  TickAt(10, 25);
  shown = Notices();
  ASSERT_EQ(shown.size(), 1u) << "back after ten minutes";
  Click(ChildWithText(shown[0], "Done"));
  EXPECT_TRUE(Notices().empty());
  TickAt(10, 40);
  EXPECT_TRUE(Notices().empty());
  // A restart does not bring it back; the next one comes at its own time.
  Restart();
  EXPECT_TRUE(Notices().empty()) << "the day's notice was clicked away, the timed one done";
  TickAt(10, 45);
  shown = Notices();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Read(shown[0])[2], "11:00 Call Ann");
}

TEST_F(Notice, AMissedReminderAfterAGapInTheTicksOnceAndSaysWhen) {
  Start("11.12.2026 10:30 Dentist\r\n");
  Click(Notices()[0]);
  TickAt(10, 5);
  TickAt(11, 40);  // the machine slept from 10:05 to 11:40
  std::vector<HWND> shown = Notices();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Read(shown[0]),
            (std::vector<std::string>{"Missed reminder", "Missed reminder",
                                      "Missed at 10:30 (the computer was off or asleep): Dentist",
                                      "Snooze", "Done"}));
  Click(ChildWithText(shown[0], "Done"));
  Restart();
  TickAt(11, 50);
  EXPECT_TRUE(Notices().empty()) << "never twice";
}

TEST_F(Notice, TheFocusStaysWhereThePersonIsTyping) {
  // Another program's box the person types in.
  HWND other = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 500, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  SetFocus(other);
  ASSERT_EQ(GetFocus(), other);
  Start("11.12.2026 10:30 Dentist\r\n");
  TickAt(10, 15);
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(GetFocus(), other);
  EXPECT_EQ(GetForegroundWindow(), other);
  Click(ChildWithText(Notices()[0], "Snooze") ? ChildWithText(Notices()[0], "Snooze")
                                              : ChildWithText(Notices()[1], "Snooze"));
  EXPECT_EQ(GetFocus(), other);
  DestroyWindow(other);
}

TEST_F(Notice, TheCalendarsOwnBoxKeepsTheFocusAndIsNotCovered) {
  Start("11.12.2026 10:30 Dentist\r\n12.12.2026 x\r\n");
  Click(Notices()[0]);
  // The box opens on the 12th (December 2026 begins on a Tuesday: the 12th is Saturday, row 2).
  const int GridLeft = 4, S = 23;
  host_.Send(WM_LBUTTONUP, 0, MAKELPARAM(GridLeft + 5 * S + 11, 2 * S + 11));
  HWND box = host_.InputBox();
  ASSERT_TRUE(box != nullptr && IsWindowVisible(box));
  ASSERT_EQ(GetFocus(), box);
  TickAt(10, 15);
  std::vector<HWND> shown = Notices();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(GetFocus(), box);
  RECT notice, boxRect;
  GetWindowRect(shown[0], &notice);
  GetWindowRect(box, &boxRect);
  EXPECT_FALSE(Overlap(notice, boxRect));
}

TEST_F(Notice, DoneModuleTakesTheNoticesAlong) {
  Start("11.12.2026 10:30 Dentist\r\n");
  TickAt(10, 20);
  std::vector<HWND> shown = Notices();
  ASSERT_EQ(shown.size(), 2u);
  RECT day, timed;
  GetWindowRect(shown[0], &day);
  GetWindowRect(shown[1], &timed);
  EXPECT_FALSE(Overlap(day, timed)) << "one notice under the other";
  host_.Plugin().DoneModule();
  for (HWND w : shown) EXPECT_FALSE(IsWindow(w));
  WNDCLASSEXW info = {};
  info.cbSize = sizeof info;
  EXPECT_FALSE(GetClassInfoExW(host_.Plugin().Module(), NoticeClass, &info))
      << "the class goes with the calendar";
}

TEST_F(Notice, TheSettingsFileQuietsOrNamesWhatIsWrong) {
  struct Case {
    const char* name;
    const char* ini;
    size_t notices;
    int beeps;
    const char* said;  // a line the day's notice says, or ""
  };
  const Case cases[] = {
      {"off", "[Notices]\r\nenabled=no\r\n", 0, 0, ""},
      {"silent", "[Notices]\r\nsound=no\r\nlead=60\r\n", 2, 0, ""},
      {"a lead of an hour", "[Notices]\r\nlead=60\r\n", 2, 1, ""},
      {"a bad lead", "[Notices]\r\nlead=soon\r\n", 1, 1,
       "orvendale.ini: lead=soon on line 2 is not a number from 0 to 1440; 15 is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginHarness host;
    beeps = 0;
    auto patch =
        host.Plugin().Patch("USER32.dll", "MessageBeep", reinterpret_cast<void*>(CountBeep));
    host.WriteSkins();
    host.WriteCompleteSettings();
    WriteFileBytes(host.Plugin().Folder() + "orvendale.ini", c.ini);
    WriteFileBytes(host.Plugin().Folder() + "events.txt", "11.12.2026 10:45 Dentist\r\n");
    PluginHarness::SetClock(9, 50);
    host.Start();
    host.Send(WM_TIMER);  // 9:50: the day's notice, and with a lead of an hour the timed one
    const std::vector<HWND> shown = Notices();
    EXPECT_EQ(shown.size(), c.notices);
    EXPECT_EQ(beeps, c.beeps);
    if (*c.said != '\0') {
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(Read(shown[0]).back(), c.said);
    }
    host.Plugin().DoneModule();
  }
}

// A marker picture too large to read every second is kept as first read (or, too large to draw,
// replaced by a dot), and the person is told so in plain words once: not at the next minute, nor for another month's window. A picture of the
// usual size says nothing.
TEST_F(Notice, AMarkerPictureTooLargeToReadEverySecondIsSaidOnce) {
  struct Case {
    const char* name;
    int side;
    const char* said;  // the day's notice's last line, or "" for no notice
  };
  const Case cases[] = {
      {"a large picture", 1500,
       "event.png is too large to read every second (1500 by 1500 pixels): the calendar keeps it "
       "as first read, and reads it again only when the file changes"},
      {"a picture too large for the host to draw", 4100,
       "event.png is too large to draw (4100 by 4100 pixels): the calendar marks the days with a "
       "dot instead, and reads the picture again only when the file changes"},
      {"the usual size", 23, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginHarness host;
    host.WriteSkins();
    host.WriteCompleteSettings();
    ASSERT_TRUE(WriteSolidPng(host.Plugin().Folder() + "event.png", c.side, c.side, 0xFF2040C0));
    // Notices off: only a problem opens the day's window.
    WriteFileBytes(host.Plugin().Folder() + "orvendale.ini", "[Notices]\r\nenabled=no\r\n");
    WriteFileBytes(host.Plugin().Folder() + "events.txt", "3.12.2026 Haircut\r\n");
    PluginHarness::SetClock(9, 50);
    host.Start();
    host.Send(WM_TIMER);
    std::vector<HWND> shown = Notices();
    if (*c.said == '\0') {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(Read(shown[0]).back(), c.said);
      Click(shown[0]);
      ASSERT_TRUE(Notices().empty());
    }
    // Said once: the next minute and another month's window keep the picture and say nothing.
    PluginHarness::SetClock(9, 51);
    host.Send(WM_TIMER);
    host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(480, 580));
    ASSERT_TRUE(host.PumpUntilNewWindow(50));
    PluginHarness::SetClock(9, 52);
    host.Send(WM_TIMER);
    EXPECT_TRUE(Notices().empty());
    host.Plugin().DoneModule();
  }
}

}  // namespace
