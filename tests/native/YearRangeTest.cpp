// One range of years for every reader of a date: the calendar's browsing, the checker, import and
// export each take 1601 and 9999 and refuse 1600 and 10000, and say the same words about them.
#include <gtest/gtest.h>

#include <string>

#include "core/CalendarMath.h"
#include "core/ICalReminders.h"
#include "core/ReminderCheck.h"
#include "core/ReminderFile.h"

namespace {

bool AsLocal(const ICalDateTime& utc, ICalDateTime* local) {
  *local = utc;
  return true;
}

std::string Utf8Only(std::string_view bytes) {
  return std::string(bytes);
}

TEST(YearRange, EveryReaderTakesTheSameYears) {
  struct Case {
    int year;
    bool shown;
  } cases[] = {{1600, false}, {1601, true}, {9999, true}, {10000, false}};
  for (const Case& c : cases) {
    const std::string year = std::to_string(c.year);
    const std::string key = "1.1." + year;
    const std::string said = "the calendar shows only the years 1601 to 9999, not " + year;
    SCOPED_TRACE(year);

    // The calendar: browsing from today's month never leaves the range, however far it goes.
    const MonthView today = MonthView::OfToday({13, 12, 2026});
    const int months = (c.year - 2026) * 12 - 11;  // to January of that year
    const MonthView browsed = today.Moved(months);
    EXPECT_EQ(browsed.Year() == c.year, c.shown) << browsed.Month() << "." << browsed.Year();
    EXPECT_TRUE(InCalendarYears(browsed.Year()));

    // The checker.
    ReminderLines lines;
    lines.Assign(key + " New year\r\n");
    const CheckReport report = CheckReminders(lines);
    EXPECT_EQ(report.Problems() == 0, c.shown);
    if (!c.shown) {
      ASSERT_EQ(report.Findings.size(), 1u);
      EXPECT_EQ(report.Findings[0].Kind, CheckKind::NoSuchDate);
      EXPECT_NE(report.Findings[0].Reason.find(said), std::string::npos)
          << report.Findings[0].Reason;
    }

    // Export.
    const ExportSelection selection = SelectForExport(lines, FileEncoding::CodePage, Utf8Only);
    EXPECT_EQ(selection.Reminders.size(), c.shown ? 1u : 0u);
    if (!c.shown) {
      ASSERT_EQ(selection.LeftOut.size(), 1u);
      EXPECT_EQ(selection.LeftOut[0].Why, LeftOut::OutsideYears);
      EXPECT_EQ(selection.LeftOut[0].Year, c.year);
    }

    // Import: a calendar file's year has four digits, so 10000 is reached by an event that runs
    // into it from the last evening of 9999 (each event here runs two hours past midnight).
    const std::string start = c.year == 10000 ? "99991231" : year + "0101";
    const std::string ics =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:" + start +
        "T230000\r\nDURATION:PT2H\r\nSUMMARY:New year\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ImportPlan plan;
    ICalError error;
    ASSERT_TRUE(PlanImport(ics, AsLocal, &plan, &error)) << error.Message;
    EXPECT_EQ(plan.Reminders.empty(), !c.shown);
    if (!c.shown) {
      ASSERT_EQ(plan.Skipped.size(), 1u);
      EXPECT_EQ(plan.Skipped[0].Reason, said);
    }
  }
}

}  // namespace
