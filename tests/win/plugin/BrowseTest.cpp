// Browsing to other months: the wheel, the ends and the name of the top band, a whole calendar of
// the month shown (day numbers, markers, hover, the box storing that month's keys), the way back to
// today's month, and a change that never shows an empty or half-drawn calendar.
#include <gtest/gtest.h>

#include <atomic>

#include "support/PluginHarness.h"

namespace {

POINT pointer = {0, 0};
BOOL WINAPI FixedCursorPos(LPPOINT point) {
  *point = pointer;
  return TRUE;
}
DWORD ticks = 1000;
DWORD WINAPI FixedTickCount() {
  return ticks;
}

// Window at 400, 500; skin 168 by 198, the grid 4 pixels in; cells of 23.
const int X = 400, Y = 500, Width = 168, GridLeft = 4, S = 23;

class Browse : public ::testing::Test {
 protected:
  void SetUp() override {
    ticks = 1000;
    host_.WriteSkins();
    host_.WriteCompleteSettings();
    cursor_ =
        host_.Plugin().Patch("USER32.dll", "GetCursorPos", reinterpret_cast<void*>(FixedCursorPos));
    clock_ = host_.Plugin().Patch("KERNEL32.dll", "GetTickCount",
                                  reinterpret_cast<void*>(FixedTickCount));
    PluginHarness::SetToday(2026, 12, 11);
    host_.Start();
    host_.Send(WM_TIMER);
  }

  void Events(const std::string& bytes) {
    WriteFileBytes(host_.Plugin().Folder() + "events.txt", bytes);
  }
  std::string Events() { return ReadWholeFile(host_.Plugin().Folder() + "events.txt"); }

  // A turn of the wheel over the calendar; true when it made a new window.
  bool Wheel(int delta) {
    DevTraceClear();
    host_.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(X + 80, Y + 80));
    return host_.PumpUntilNewWindow(50);
  }
  // A click at a window point; true when it made a new window.
  bool Click(int x, int y) {
    pointer = {X + x, Y + y};
    DevTraceClear();
    host_.Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    return host_.PumpUntilNewWindow(50);
  }
  static POINT Middle(int column, int row) {
    return POINT{GridLeft + (column - 1) * S + 11, row * S + 11};
  }
  // The texts of one refresh: the top band, then the bottom band.
  std::vector<std::string> Bands() {
    DevTraceClear();
    host_.Send(WM_TIMER);
    std::vector<std::string> texts;
    for (const std::string& line : PluginHarness::TraceOf("DrawTextDC("))
      texts.push_back(PluginHarness::Fields(line)[1]);
    return texts;
  }
  std::string TopBand() {
    const std::vector<std::string> bands = Bands();
    return bands.empty() ? "" : bands[0];
  }

  PluginHarness host_;
  std::unique_ptr<ImportPatch> cursor_, clock_;
};

TEST_F(Browse, TheWheelMovesAMonthANotch) {
  const struct {
    const char* what;
    std::vector<int> deltas;
    const char* shown;
  } cases[] = {
      {"a notch towards the person: the next month", {-120}, "\"January 2027\""},
      {"a notch away: the month before, of this year", {120}, "\"November\""},
      {"two half notches make one", {-60, -60}, "\"January 2027\""},
      {"two notches at once: two months", {240}, "\"October\""},
      {"half a notch moves nothing", {-60}, "\"December\""},
      {"there and back", {-120, 120}, "\"December\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int delta : c.deltas) Wheel(delta);
    EXPECT_EQ(TopBand(), c.shown);
    Click(Width / 2, 10);  // the name: back to today's month
    ASSERT_EQ(TopBand(), "\"December\"");
  }
}

TEST_F(Browse, TheBandsEndsMoveAMonthAndItsNameComesBack) {
  EXPECT_TRUE(Click(5, 10));
  EXPECT_EQ(TopBand(), "\"November\"");
  EXPECT_TRUE(Click(Width - 5, 10));
  EXPECT_TRUE(Click(Width - 5, 10));
  EXPECT_EQ(TopBand(), "\"January 2027\"");
  EXPECT_TRUE(Click(Width / 2, 10));
  EXPECT_EQ(TopBand(), "\"December\"");
  EXPECT_FALSE(Click(Width / 2, 10)) << "today's month already: nothing changes";
  EXPECT_TRUE(PluginHarness::Trace().empty());
}

// Another month is a whole calendar: its numbers in their columns, its reminders marked, hover and
// the box on its days; today's picture stays with today's month, and the bottom band keeps today's
// reminder.
TEST_F(Browse, AnotherMonthIsAWholeCalendar) {
  Events("11.12.2026 today's\r\n3.1.2027 party\r\n24.*.* rent\r\n");
  ASSERT_TRUE(Wheel(-120));
  // January 2027 begins on a Friday: 31 numbers, the 1st in column 5, weekend colour on Sat/Sun.
  const std::vector<std::string> numbers = PluginHarness::TraceOf("DrawLayerText(");
  ASSERT_EQ(numbers.size(), 31u);
  EXPECT_NE(numbers[0].find("\"1\", {96, 0, 119, 23}"), std::string::npos) << numbers[0];
  EXPECT_TRUE(PluginHarness::TraceOf("AddPicture(").empty()) << "today is not in January";
  const std::vector<std::string> bands = Bands();
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[1], "\"today's\"");
  std::vector<std::string> markers;
  for (const std::string& line : PluginHarness::TraceOf("DrawPicture(")) {
    const std::vector<std::string> fields = PluginHarness::Fields(line);
    markers.push_back(fields[2] + ", " + fields[3]);
  }
  // The 3rd: Sunday of row 1; the 24th: Sunday of row 4.
  EXPECT_EQ(markers, (std::vector<std::string>{"142, 0", "142, 69"}));
  DevTraceClear();
  const POINT third = Middle(7, 1);
  host_.Send(WM_MOUSEMOVE, 0, MAKELPARAM(third.x, third.y));
  const std::vector<std::string> hovered = PluginHarness::TraceOf("DrawTextDC(");
  ASSERT_EQ(hovered.size(), 2u);
  EXPECT_EQ(PluginHarness::Fields(hovered[1])[1], "\"3 January: party\"");
  host_.Send(WM_MOUSELEAVE);

  // Back in today's month, today's picture is there again.
  EXPECT_TRUE(Click(Width / 2, 10));
  EXPECT_EQ(PluginHarness::TraceOf("AddPicture(").size(), 1u);
}

// The box on a day of another month stores that month's key, across the year's end both ways.
TEST_F(Browse, TheBoxStoresTheShownMonthsDays) {
  const struct {
    int delta;
    POINT cell;          // column, row of the day
    const char* stored;  // the line Enter leaves
  } cases[] = {
      {-120, {5, 3}, "15.1.2027 x\r\n"},  // January 2027: the 15th is a Friday of row 3
      {120, {7, 3}, "15.11.2026 x\r\n"},  // November 2026: the 15th is a Sunday of row 3
      {-120, {1, 1}, "0.1.2027 x\r\n"},   // a blank cell of January: the month's day 0
      {1200, {7, 3}, "15.2.2026 x\r\n"},  // ten notches back: February 2026, a Sunday
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Events("");
    ASSERT_TRUE(Wheel(c.delta));
    const POINT at = Middle(c.cell.x, c.cell.y);
    Click(at.x, at.y);
    HWND box = host_.InputBox();
    ASSERT_TRUE(IsWindowVisible(box));
    for (char key : std::string("x\r"))
      SendMessageA(box, WM_CHAR, static_cast<unsigned char>(key), 1);
    EXPECT_EQ(Events(), c.stored);
    Click(Width / 2, 10);
  }
}

// Back to today's month by itself: a new day, or two minutes without the pointer over the calendar
// (while it rests there, the month stays).
TEST_F(Browse, TodaysMonthComesBackByItself) {
  ASSERT_TRUE(Wheel(-120));
  host_.Send(WM_MOUSEMOVE, 0, MAKELPARAM(80, 10));
  ticks += 10 * 60 * 1000;  // the pointer rests over the calendar (its month band)
  EXPECT_EQ(TopBand(), "\"January 2027\"");
  host_.Send(WM_MOUSELEAVE);
  ticks += 2 * 60 * 1000 - 1000;  // two minutes away, less a second
  EXPECT_EQ(TopBand(), "\"January 2027\"");
  ticks += 1000;
  DevTraceClear();
  host_.Send(WM_TIMER);
  ASSERT_TRUE(host_.PumpUntilNewWindow(50));
  EXPECT_EQ(TopBand(), "\"December\"");

  ASSERT_TRUE(Wheel(120));
  PluginHarness::SetToday(2026, 12, 12);
  host_.Send(WM_TIMER);
  ASSERT_TRUE(host_.PumpUntilNewWindow());
  EXPECT_EQ(TopBand(), "\"December\"");
  EXPECT_EQ(PluginHarness::TraceOf("AddPicture(").size(), 0u) << "the refresh adds none";
}

// The calendar shows the years 1601 to 9999 and no month outside them: at January 1601 and at
// December 9999 the wheel and the arrows lead nowhere, so no band ever names a year of five digits.
TEST_F(Browse, BrowsingStopsAtTheFirstAndLastMonthTheCalendarShows) {
  const struct {
    const char* what;
    int year, month;  // today
    int towardsEnd;   // a wheel notch towards that end
    int arrowX;       // the arrow towards it
    const char* end;  // the band there
  } cases[] = {
      {"January 1601", 1601, 2, 120, 5, "\"January\""},
      {"December 9999", 9999, 11, -120, Width - 5, "\"December\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PluginHarness::SetToday(c.year, c.month, 11);
    host_.Send(WM_TIMER);
    host_.PumpUntilNewWindow(50);
    ASSERT_TRUE(Wheel(c.towardsEnd));
    EXPECT_EQ(TopBand(), c.end);
    EXPECT_FALSE(Wheel(c.towardsEnd)) << "a notch past the end changes nothing";
    EXPECT_FALSE(Wheel(c.towardsEnd * 3)) << "nor does a long turn";
    EXPECT_FALSE(Click(c.arrowX, 10)) << "nor the arrow";
    EXPECT_TRUE(PluginHarness::TraceOf("DrawTextDC(").empty());
    EXPECT_EQ(TopBand(), c.end);
    ASSERT_TRUE(Wheel(-c.towardsEnd)) << "the other way still goes";
    Click(Width / 2, 10);
  }
}

// Notches posted from another thread a few milliseconds apart, as a fast spin of a real wheel
// comes, to the calendar's newest window: the one a wheel reaches once it is shown. The notches
// that reached the old window before are in its queue when it goes.
struct Spin {
  std::atomic<HWND> Window{nullptr};
  int Notches, Delta, GapMs;
  std::atomic<bool> Done{false};
  static DWORD WINAPI Run(void* param) {
    auto* spin = static_cast<Spin*>(param);
    for (int i = 0; i < spin->Notches; ++i) {
      PostMessageA(spin->Window.load(), WM_MOUSEWHEEL, MAKEWPARAM(0, spin->Delta),
                   MAKELPARAM(X + 80, Y + 80));
      Sleep(spin->GapMs);
    }
    spin->Done = true;
    return 0;
  }
};
Spin* spinning = nullptr;
HostWindow* __stdcall FollowedCreateBexilWND(int x, int y, int windowParam, int zOrder, int flags,
                                             WNDPROC callback, int windowParam2, int zero) {
  HostWindow* window =
      CreateBexilWND(x, y, windowParam, zOrder, flags, callback, windowParam2, zero);
  if (window != nullptr && spinning != nullptr) spinning->Window = window->Vtbl->GetHandle(window);
  return window;
}

// However fast the notches come, the month shown is where they say: the drawing is coalesced, no
// notch is lost, also those that arrive while a month is being drawn.
TEST_F(Browse, EveryNotchCountsHoweverFastTheyCome) {
  auto follow = host_.Plugin().Patch("BexilEx.dll", "CreateBexilWND",
                                     reinterpret_cast<void*>(&FollowedCreateBexilWND));
  const struct {
    int notches, delta, gapMs;
    const char* shown;
  } cases[] = {
      {1000, -120, 3, "\"April 2110\""},  // 1,000 months on from December 2026
      {200, 120, 5, "\"April 2010\""},    // 200 months back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Spin spin;
    spin.Window = host_.WindowHandle();
    spin.Notches = c.notches;
    spin.Delta = c.delta;
    spin.GapMs = c.gapMs;
    spinning = &spin;
    HANDLE thread = CreateThread(nullptr, 0, &Spin::Run, &spin, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    int windows = 0;
    // Until the spin has ended and no month change has followed for a while.
    for (DWORD quiet = GetTickCount(); !spin.Done || GetTickCount() - quiet < 300;) {
      if (host_.PumpUntilNewWindow(20)) {
        quiet = GetTickCount();
        ++windows;
      }
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    spinning = nullptr;
    EXPECT_EQ(TopBand(), c.shown);
    EXPECT_LT(windows, c.notches) << "the drawing is coalesced";
    Click(Width / 2, 10);  // the name: back to today's month
    ASSERT_EQ(TopBand(), "\"December\"");
  }
}

// A person writing in the box keeps the month: the wheel waits.
TEST_F(Browse, TheWheelWaitsForTheBox) {
  const POINT at = Middle(5, 2);
  Click(at.x, at.y);
  ASSERT_TRUE(IsWindowVisible(host_.InputBox()));
  EXPECT_FALSE(Wheel(-120));
  EXPECT_TRUE(IsWindowVisible(host_.InputBox()));
  EXPECT_EQ(TopBand(), "\"December\"");
}

// Closes the plug-in's real error box from inside its own message loop (a thread timer of this
// thread) once the old window's timer has refreshed its face there twice, or after ten seconds.
DWORD boxWaitStart = 0;
bool boxClosed = false;
void CALLBACK CloseErrorBoxAfterTwoTicks(HWND, UINT, UINT_PTR, DWORD) {
  const HWND box = FindWindowA("#32770", "Error");
  if (box == nullptr || boxClosed) return;
  if (PluginHarness::TraceOf("Redraw(").size() < 2 && GetTickCount() - boxWaitStart < 10000) return;
  boxClosed = true;
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// The host cannot make the new month's window: the old calendar stays whole and keeps ticking
// inside the message's own loop (a real box, whose loop runs the window's timer), and the person is
// told once, not at every turn of the wheel.
TEST_F(Browse, AFailedNewWindowLeavesTheCalendarWholeAndIsSaidOnce) {
  const HWND before = host_.WindowHandle();
  DevSetNoWindow(1);
  {
    auto realBox =
        host_.Plugin().Patch("USER32.dll", "MessageBoxA", reinterpret_cast<void*>(&MessageBoxA));
    boxClosed = false;
    boxWaitStart = GetTickCount();
    const UINT_PTR closer = SetTimer(nullptr, 0, 100, CloseErrorBoxAfterTwoTicks);
    EXPECT_FALSE(Wheel(-120));
    KillTimer(nullptr, closer);
  }
  EXPECT_TRUE(boxClosed);
  const std::vector<std::string> trace = PluginHarness::Trace();
  const auto at = [&trace](const std::string& prefix) {
    for (size_t i = 0; i < trace.size(); ++i)
      if (trace[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
  };
  ASSERT_NE(at("HostBeginModal("), -1);
  int redrawsInTheBox = 0;
  for (int i = at("HostBeginModal("); i < at("HostEndModal("); ++i)
    if (trace[i].rfind("Redraw(", 0) == 0) ++redrawsInTheBox;
  EXPECT_GE(redrawsInTheBox, 2) << "the old window's ticks reached its face inside the box";

  EXPECT_EQ(host_.WindowHandle(), before);
  EXPECT_TRUE(IsWindowVisible(before));
  EXPECT_EQ(TopBand(), "\"December\"");
  EXPECT_FALSE(Wheel(-120));
  EXPECT_FALSE(Click(Width - 5, 10));
  EXPECT_TRUE(PluginHarness::MessageBoxes().empty()) << "said once";
  EXPECT_EQ(TopBand(), "\"December\"");

  DevSetNoWindow(0);
  EXPECT_TRUE(Wheel(-120));
  EXPECT_EQ(TopBand(), "\"January 2027\"");
}

// Every frame the screen shows while the month changes is the old calendar or the new one, whole:
// none empty, none with the new month half drawn. The skin is opaque here, so that a frame with two
// windows over each other is exactly the upper one.
TEST(BrowseFrames, NoFrameIsEmptyOrHalfDrawn) {
  PluginHarness host;
  host.WriteSkins();
  const int height = 184;
  ASSERT_TRUE(WriteSolidPng(host.Plugin().Folder() + "main.png", Width, height, 0xFFFFFFFF));
  host.WriteCompleteSettings();
  PluginHarness::SetToday(2026, 12, 11);
  WriteFileBytes(host.Plugin().Folder() + "events.txt", "3.1.2027 party\r\n11.12.2026 today's\r\n");
  host.Start();
  host.Send(WM_TIMER);
  std::vector<uint32_t> before(static_cast<size_t>(Width) * height);
  ASSERT_TRUE(DevRenderWindow(host.Window(), before.data(), Width, height));
  ASSERT_TRUE(DevRecordFrames(X, Y, Width, height, 1));
  host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(X + 80, Y + 80));
  ASSERT_TRUE(host.PumpUntilNewWindow(50));
  DevRecordFrames(0, 0, 0, 0, 0);
  // The new month as its refreshes show it, markers and bands drawn.
  host.Send(WM_TIMER);
  std::vector<uint32_t> after(before.size());
  ASSERT_TRUE(DevRenderWindow(host.Window(), after.data(), Width, height));
  ASSERT_NE(before, after) << "the months must look different for this test to mean much";
  const int frames = DevFrameCount();
  ASSERT_GE(frames, 2);
  bool sawAfter = false;
  for (int i = 0; i < frames; ++i) {
    std::vector<uint32_t> frame(before.size());
    ASSERT_TRUE(DevFrame(i, frame.data()));
    EXPECT_TRUE(frame == before || frame == after) << "frame " << i << " is neither calendar whole";
    sawAfter = sawAfter || frame == after;
  }
  EXPECT_TRUE(sawAfter);
}

}  // namespace
