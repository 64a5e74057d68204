// Reading a day by pointing at it: what the bands are given while the pointer rests on a day, and
// that nothing is drawn while it does not need to be.
#include <gtest/gtest.h>

#include "support/PluginHarness.h"

namespace {

// Skin 168 wide: the grid starts 4 pixels in; cells of 23. December 2026 begins on a Tuesday.
const int GridLeft = 4, S = 23;

LPARAM CellCentre(int column, int row) {
  return MAKELPARAM(GridLeft + (column - 1) * S + 11, row * S + 11);
}

class Hover : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.WriteSkins();
    host_.WriteCompleteSettings();
    host_.Start();
    WriteFileBytes(host_.Plugin().Folder() + "events.txt",
                   "3.12.2026 Haircut\r\n11.12.2026 Today's own\r\n");
    host_.Send(WM_TIMER);
  }

  // What one message drew: the bottom band's text, or "" when it drew nothing.
  std::string BandAfter(UINT message, LPARAM lParam = 0) {
    DevTraceClear();
    EXPECT_EQ(host_.Send(message, 0, lParam), 0);
    return BandOf(PluginHarness::Trace());
  }
  static std::string BandOf(const std::vector<std::string>& trace) {
    std::vector<std::string> texts;
    for (const std::string& line : trace)
      if (line.compare(0, 11, "DrawTextDC(") == 0) texts.push_back(line);
    if (texts.empty()) return "";
    EXPECT_EQ(texts.size(), 2u) << "the month name and the bottom band";
    return PluginHarness::DrawnText(texts.back());
  }

  PluginHarness host_;
};

TEST_F(Hover, ThePointerOnADayShowsItsReminderUntilItLeaves) {
  EXPECT_EQ(BandAfter(WM_MOUSEMOVE, CellCentre(4, 1)), "3 December: Haircut");
  EXPECT_EQ(PluginHarness::TraceOf("Redraw(").size(), 1u);
  // Moves inside the same cell make no host call at all.
  DevTraceClear();
  host_.Send(WM_MOUSEMOVE, 0, MAKELPARAM(GridLeft + 3 * S + 2, S + 2));
  host_.Send(WM_MOUSEMOVE, 0, MAKELPARAM(GridLeft + 3 * S + 20, S + 20));
  EXPECT_TRUE(PluginHarness::Trace().empty());
  // The refresh keeps showing the day pointed at.
  DevTraceClear();
  host_.Send(WM_TIMER);
  EXPECT_EQ(BandOf(PluginHarness::Trace()), "3 December: Haircut");
  // Leaving the window gives the band back to today at once.
  EXPECT_EQ(BandAfter(WM_MOUSELEAVE), "Today's own");
}

TEST_F(Hover, MovesThatChangeNothingDrawNothing) {
  const struct {
    const char* name;
    LPARAM at;
  } idle[] = {
      {"a blank cell", CellCentre(1, 1)},
      {"the top band", MAKELPARAM(80, 10)},
      {"the bottom band", MAKELPARAM(80, 7 * S + 10)},
      {"left of the grid", MAKELPARAM(1, 30)},
  };
  for (const auto& c : idle) EXPECT_EQ(BandAfter(WM_MOUSEMOVE, c.at), "") << c.name;
  EXPECT_EQ(BandAfter(WM_MOUSELEAVE), "") << "nothing to give back";
  // From a day to a blank cell: today's comes back.
  EXPECT_EQ(BandAfter(WM_MOUSEMOVE, CellCentre(4, 1)), "3 December: Haircut");
  EXPECT_EQ(BandAfter(WM_MOUSEMOVE, CellCentre(1, 1)), "Today's own");
  EXPECT_EQ(BandAfter(WM_MOUSEMOVE, MAKELPARAM(80, 10)), "");
}

}  // namespace

namespace {

// The month band's text of a trace: the quoted text of the first DrawTextDC call.
std::string MonthBandOf(const std::vector<std::string>& trace) {
  for (const std::string& line : trace) {
    if (line.compare(0, 11, "DrawTextDC(") != 0) continue;
    const size_t open = line.find('"');
    return line.substr(open + 1, line.find("\", {", open) - open - 1);
  }
  return "";
}

// A day of several reminders: the band joins them, and cuts what does not fit with the cut mark
// and how many reminders more the cut left out; while the pointer rests on the day, the month band
// names its weekday and its week.
TEST_F(Hover, SeveralRemindersAreJoinedAndCutWithHowManyMore) {
  WriteFileBytes(host_.Plugin().Folder() + "events.txt",
                 "3.12.2026 Dentist\r\n3.12.* Gym\r\n"
                 "4.12.2026 A rather long first reminder of the day that fills the band\r\n"
                 "4.12.* Second\r\n4.*.* Third\r\n11.12.2026 Today's own\r\n"
                 "11.*.* and another\r\n");
  host_.Send(WM_TIMER);
  const std::string dot = "\xB7";  // the middle dot of the test's code page, between spaces
  EXPECT_EQ(BandAfter(WM_MOUSEMOVE, CellCentre(4, 1)), "3 December: Dentist " + dot + " Gym");
  EXPECT_EQ(MonthBandOf(PluginHarness::Trace()), "Thursday, week 49");
  const std::string cut = BandAfter(WM_MOUSEMOVE, CellCentre(5, 1));
  EXPECT_EQ(cut.compare(0, 12, "4 December: "), 0) << cut;
  EXPECT_EQ(cut.substr(cut.size() - 3), " +2") << cut;
  EXPECT_EQ(MonthBandOf(PluginHarness::Trace()), "Friday, week 49");
  // Today's band: both reminders, and the month band names the month again.
  EXPECT_EQ(BandAfter(WM_MOUSELEAVE), "Today's own " + dot + " and another");
  EXPECT_EQ(MonthBandOf(PluginHarness::Trace()), "December");
}

// Any day pointed at, with a reminder or without, says its weekday and week in the month band and
// its date in the bottom band, with its reminders when it has some.
TEST_F(Hover, AnyDayPointedAtSaysItsWeekdayAndWeek) {
  const struct {
    LPARAM at;
    const char* month;
    const char* band;
  } days[] = {
      {CellCentre(5, 1), "Friday, week 49", "4 December"},
      {CellCentre(4, 1), "Thursday, week 49", "3 December: Haircut"},
      {CellCentre(1, 2), "Monday, week 50", "7 December"},
      {CellCentre(5, 2), "Friday, week 50", "11 December: Today's own"},
  };
  for (const auto& day : days) {
    EXPECT_EQ(BandAfter(WM_MOUSEMOVE, day.at), day.band);
    EXPECT_EQ(MonthBandOf(PluginHarness::Trace()), day.month);
  }
  EXPECT_EQ(BandAfter(WM_MOUSELEAVE), "Today's own");
  EXPECT_EQ(MonthBandOf(PluginHarness::Trace()), "December");
}

}  // namespace
