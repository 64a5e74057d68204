#include "core/CalendarMath.h"
#include "core/FaceGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// The grid as six rows of seven numbers, so that expectations read like a calendar page.
std::string GridRows(const uint8_t grid[MonthGridSize]) {
  std::string text;
  for (int row = 1; row <= MonthGridRows; ++row) {
    for (int column = 1; column <= MonthGridColumns; ++column) {
      text += std::to_string(grid[GridIndex(column, row)]);
      text += column < MonthGridColumns ? " " : "\n";
    }
  }
  return text;
}

TEST(Calendar, FebruaryLengthFollowsTheLeapRules) {
  struct Case {
    int year;
    int days;
  } cases[] = {{2023, 28}, {2024, 29}, {1900, 28}, {2100, 28},
               {2000, 29}, {2400, 29}, {1, 28},    {4, 29}};
  for (const Case& c : cases) {
    EXPECT_EQ(DaysInMonth(2, c.year), c.days) << c.year;
    EXPECT_EQ(IsLeapYear(c.year), c.days == 29) << c.year;
  }
}

TEST(Calendar, MonthLengthsOfAYear) {
  const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) EXPECT_EQ(DaysInMonth(month, 2027), lengths[month - 1]);
  EXPECT_EQ(DaysInMonth(0, 2027), 0);
  EXPECT_EQ(DaysInMonth(13, 2027), 0);
}

// Walks every day from Monday 1 January 1601 to the end of 2500: the weekday must advance by one
// each day, across every month end and every kind of leap year.
TEST(Calendar, WeekdayAdvancesDayByDay) {
  int expected = 1;
  for (int year = 1601; year <= 2500; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(month, year); ++day) {
        ASSERT_EQ(Weekday(day, month, year), expected) << day << "." << month << "." << year;
        expected = expected % 7 + 1;
      }
    }
  }
}

TEST(Calendar, WeekdayOfKnownDates) {
  EXPECT_EQ(Weekday(1, 1, 1970), 4);    // Thursday
  EXPECT_EQ(Weekday(29, 2, 2000), 2);   // Tuesday
  EXPECT_EQ(Weekday(1, 1, 1), 1);       // Monday, in the proleptic calendar
  EXPECT_EQ(Weekday(31, 12, 9999), 5);  // Friday
}

TEST(MonthGrid, LayoutByFirstWeekdayAndLength) {
  struct Case {
    const char* what;
    int month, year;
    const char* rows;
  } cases[] = {
      {"1st on Monday, 28 days: rows 1-4 exactly", 2, 2021,
       "1 2 3 4 5 6 7\n8 9 10 11 12 13 14\n15 16 17 18 19 20 21\n22 23 24 25 26 27 28\n"
       "0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n"},
      {"1st on Saturday, 29 days", 2, 2020,
       "0 0 0 0 0 1 2\n3 4 5 6 7 8 9\n10 11 12 13 14 15 16\n17 18 19 20 21 22 23\n"
       "24 25 26 27 28 29 0\n0 0 0 0 0 0 0\n"},
      {"1st on Sunday, 31 days: ends in row 6", 8, 2021,
       "0 0 0 0 0 0 1\n2 3 4 5 6 7 8\n9 10 11 12 13 14 15\n16 17 18 19 20 21 22\n"
       "23 24 25 26 27 28 29\n30 31 0 0 0 0 0\n"},
      {"1st on Sunday, 30 days", 9, 2024,
       "0 0 0 0 0 0 1\n2 3 4 5 6 7 8\n9 10 11 12 13 14 15\n16 17 18 19 20 21 22\n"
       "23 24 25 26 27 28 29\n30 0 0 0 0 0 0\n"},
      {"1st on Wednesday, 30 days", 9, 2027,
       "0 0 1 2 3 4 5\n6 7 8 9 10 11 12\n13 14 15 16 17 18 19\n20 21 22 23 24 25 26\n"
       "27 28 29 30 0 0 0\n0 0 0 0 0 0 0\n"},
  };
  for (const Case& c : cases) {
    uint8_t grid[MonthGridSize];
    FillMonthGrid(c.month, c.year, grid);
    EXPECT_EQ(GridRows(grid), c.rows) << c.what;
  }
}

TEST(MonthGrid, StoredColumnByColumn) {
  uint8_t grid[MonthGridSize];
  FillMonthGrid(2, 2021, grid);  // the 1st is a Monday
  const uint8_t expected[MonthGridSize] = {1,  8,  15, 22, 0,  0,  2,  9,  16, 23, 0,  0,  3,  10,
                                           17, 24, 0,  0,  4,  11, 18, 25, 0,  0,  5,  12, 19, 26,
                                           0,  0,  6,  13, 20, 27, 0,  0,  7,  14, 21, 28, 0,  0};
  for (int i = 0; i < MonthGridSize; ++i) EXPECT_EQ(grid[i], expected[i]) << "byte " << i;
}

TEST(MonthGrid, InvalidMonthIsBlank) {
  uint8_t grid[MonthGridSize];
  FillMonthGrid(13, 2027, grid);
  for (uint8_t cell : grid) EXPECT_EQ(cell, 0);
}

TEST(DateKey, PlainDecimalWithoutLeadingZeros) {
  struct Case {
    int day, month, year;
    const char* key;
  } cases[] = {{9, 9, 2027, "9.9.2027"},     {30, 9, 2027, "30.9.2027"}, {0, 9, 2027, "0.9.2027"},
               {14, 11, 2027, "14.11.2027"}, {1, 1, 2000, "1.1.2000"},   {5, 3, 987, "5.3.987"}};
  for (const Case& c : cases) EXPECT_EQ(FormatDateKey(c.day, c.month, c.year), c.key);
}

TEST(DateKey, ReadsDatedAndRepeatingKeysAndNothingElse) {
  const DateKeyParts none = {KeyKind::Dated, -1, -1, -1};
  struct Case {
    const char* field;
    bool parses;
    DateKeyParts parts;
  } cases[] = {
      {"5.3.2027", true, {KeyKind::Dated, 5, 3, 2027}},
      {"0.3.2027", true, {KeyKind::Dated, 0, 3, 2027}},    // the blank cells' key
      {"31.4.2027", true, {KeyKind::Dated, 31, 4, 2027}},  // names no day, but is a key
      {"24.11.*", true, {KeyKind::Yearly, 24, 11, 0}},
      {"29.2.*", true, {KeyKind::Yearly, 29, 2, 0}},
      {"31.12.*", true, {KeyKind::Yearly, 31, 12, 0}},
      {"1.*.*", true, {KeyKind::Monthly, 1, 0, 0}},
      {"31.*.*", true, {KeyKind::Monthly, 31, 0, 0}},
      {"30.2.*", false, none},
      {"31.2.*", false, none},
      {"31.4.*", false, none},
      {"0.*.*", false, none},
      {"32.*.*", false, none},
      {"0.5.*", false, none},
      {"5.13.*", false, none},
      {"5.0.*", false, none},
      {"*.11.2024", false, none},
      {"5.*.2025", false, none},
      {"*.*.*", false, none},
      {"05.3.2027", false, none},
      {"5.03.2027", false, none},
      {"5.3.02027", false, none},
      {"05.3.*", false, none},
      {"5.3", false, none},
      {"5.3.2027.", false, none},
      {"5..2027", false, none},
      {"", false, none},
      {"+5.3.2027", false, none},
      {"5.3.**", false, none},
      {"5.3.1234567890", false, none},
  };
  for (const Case& c : cases) {
    DateKeyParts parts = none;
    EXPECT_EQ(ParseDateKey(c.field, &parts), c.parses) << c.field;
    if (!c.parses) continue;
    EXPECT_EQ(parts.Kind, c.parts.Kind) << c.field;
    EXPECT_EQ(parts.Day, c.parts.Day) << c.field;
    EXPECT_EQ(parts.Month, c.parts.Month) << c.field;
    EXPECT_EQ(parts.Year, c.parts.Year) << c.field;
  }
}

TEST(DateKey, EachKindIsSpeltAsItIsRead) {
  struct Case {
    DateKeyParts parts;
    const char* key;
  } cases[] = {
      {{KeyKind::Dated, 5, 3, 2027}, "5.3.2027"}, {{KeyKind::Dated, 0, 12, 1601}, "0.12.1601"},
      {{KeyKind::Yearly, 29, 2, 0}, "29.2.*"},    {{KeyKind::Yearly, 1, 10, 0}, "1.10.*"},
      {{KeyKind::Monthly, 31, 0, 0}, "31.*.*"},   {{KeyKind::Monthly, 7, 0, 0}, "7.*.*"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatKey(c.parts), c.key);
    DateKeyParts read;
    ASSERT_TRUE(ParseDateKey(FormatKey(c.parts), &read)) << c.key;
    EXPECT_EQ(read.Kind, c.parts.Kind) << c.key;
    EXPECT_EQ(FormatKey(read), c.key);
  }
  EXPECT_EQ(FormatYearlyKey(24, 11), "24.11.*");
  EXPECT_EQ(FormatMonthlyKey(3), "3.*.*");
}

TEST(Calendar, DayNumbersFromTheEpochAndBack) {
  struct Case {
    CalendarDate date;
    long long days;
  } cases[] = {
      {{1, 1, 1970}, 0},      {{31, 12, 1969}, -1},    {{1, 3, 2000}, 11017},
      {{29, 2, 2000}, 11016}, {{1, 1, 1601}, -134774}, {{31, 12, 9999}, 2932896},
      {{1, 3, 1900}, -25508}, {{28, 2, 1900}, -25509},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysFromEpoch(c.date.Day, c.date.Month, c.date.Year), c.days);
    EXPECT_EQ(DateFromEpoch(c.days), c.date) << c.days;
  }
  // Every day of four centuries, a year 1900 and a leap year 2000 among them, there and back.
  CalendarDate date{1, 1, 1801};
  for (long long days = DaysFromEpoch(1, 1, 1801); date.Year < 2201; ++days) {
    ASSERT_EQ(DateFromEpoch(days), date) << days;
    ASSERT_EQ(DaysFromEpoch(date.Day, date.Month, date.Year), days);
    date = date.Day < DaysInMonth(date.Month, date.Year)
               ? CalendarDate{date.Day + 1, date.Month, date.Year}
           : date.Month < 12 ? CalendarDate{1, date.Month + 1, date.Year}
                             : CalendarDate{1, 1, date.Year + 1};
  }
}

TEST(DateKey, DayAKeyFallsOnInAMonth) {
  struct Case {
    const char* key;
    int month, year;
    int day;  // 0: not in that month
  } cases[] = {
      {"24.11.*", 11, 2026, 24}, {"24.11.*", 11, 1999, 24}, {"24.11.*", 10, 2026, 0},
      {"29.2.*", 2, 2028, 29},   {"29.2.*", 2, 2027, 28},   {"29.2.*", 2, 2100, 28},
      {"29.2.*", 2, 2000, 29},   {"29.2.*", 3, 2028, 0},    {"31.*.*", 1, 2027, 31},
      {"31.*.*", 4, 2027, 30},   {"31.*.*", 2, 2027, 28},   {"31.*.*", 2, 2028, 29},
      {"30.*.*", 2, 2027, 28},   {"30.*.*", 3, 2027, 30},   {"29.*.*", 2, 2027, 28},
      {"1.*.*", 12, 2026, 1},    {"5.3.2027", 3, 2027, 5},  {"5.3.2027", 3, 2028, 0},
      {"5.3.2027", 4, 2027, 0},  {"31.4.2027", 4, 2027, 0}, {"0.4.2027", 4, 2027, 0},
  };
  for (const Case& c : cases) {
    DateKeyParts parts;
    ASSERT_TRUE(ParseDateKey(c.key, &parts)) << c.key;
    EXPECT_EQ(DayOfKeyIn(parts, c.month, c.year), c.day)
        << c.key << " in " << c.month << "." << c.year;
  }
}

TEST(MonthView, KeysOfCellsAndTodayComeFromTheShownMonth) {
  const CalendarDate today = {11, 12, 2026};  // December 2026: the 1st is a Tuesday
  const MonthView view = MonthView::OfToday(today);
  EXPECT_TRUE(view.ShowsTodaysMonth());
  EXPECT_EQ(view.KeyOfCell(GridIndex(2, 1)), "1.12.2026");
  EXPECT_EQ(view.KeyOfCell(GridIndex(1, 1)), "0.12.2026");  // blank cell
  EXPECT_EQ(view.KeyOfCell(GridIndex(7, 6)), BlankCellKey(12, 2026));
  EXPECT_EQ(view.TodayKey(), "11.12.2026");
  EXPECT_EQ(view.TodayCell(), GridIndex(5, 2));  // Friday of the second week
  uint8_t grid[MonthGridSize];
  FillMonthGrid(12, 2026, grid);
  for (int cell = 0; cell < MonthGridSize; ++cell) EXPECT_EQ(view.Grid()[cell], grid[cell]);

  const MonthView next = view.Moved(1);
  EXPECT_EQ(next.Month(), 1);
  EXPECT_EQ(next.Year(), 2027);
  EXPECT_FALSE(next.ShowsTodaysMonth());
  EXPECT_EQ(next.TodayCell(), -1);  // today's picture belongs to today's month only
  EXPECT_EQ(next.TodayKey(), "11.12.2026");
  EXPECT_EQ(next.KeyOfCell(GridIndex(5, 1)), "1.1.2027");  // 1 January 2027 is a Friday
  EXPECT_EQ(next.KeyOfCell(GridIndex(1, 1)), "0.1.2027");
}

TEST(MonthView, MovesAcrossYearsBothWaysAndStopsAtTheCalendarsYears) {
  const MonthView december = MonthView::OfToday({11, 12, 2026});
  struct Case {
    int months, month, year;
  } cases[] = {{0, 12, 2026},
               {1, 1, 2027},
               {-1, 11, 2026},
               {-11, 1, 2026},
               {-12, 12, 2025},
               {-13, 11, 2025},
               {13, 1, 2028},
               {24, 12, 2028},
               // January 1601 is 5111 months back, December 9999 is 95676 on; no step goes past.
               {-5111, 1, 1601},
               {-5112, 1, 1601},
               {-24000, 1, 1601},
               {-2000000000, 1, 1601},
               {95675, 11, 9999},
               {95676, 12, 9999},
               {95677, 12, 9999},
               {2000000000, 12, 9999}};
  for (const Case& c : cases) {
    const MonthView moved = december.Moved(c.months);
    EXPECT_EQ(moved.Month(), c.month) << c.months;
    EXPECT_EQ(moved.Year(), c.year) << c.months;
  }
  EXPECT_TRUE(december.Moved(5).Moved(-5).ShowsTodaysMonth());
  // At an end, a step further shows the same month; a step back leaves it.
  const MonthView first = december.Moved(-5111);
  EXPECT_EQ(first.Moved(-1).Year(), 1601);
  EXPECT_EQ(first.Moved(-1).Month(), 1);
  EXPECT_EQ(first.Moved(1).Month(), 2);
  const MonthView last = december.Moved(95676);
  EXPECT_EQ(last.Moved(1).Month(), 12);
  EXPECT_EQ(last.Moved(1).Year(), 9999);
  EXPECT_EQ(last.Moved(-1).Month(), 11);
}

}  // namespace

namespace {

TEST(FaceGeometry, GridIsCentredWithHalvesToEven) {
  struct Case {
    int skinWidth, cellSize, offset;
  } cases[] = {{168, 23, 4}, {170, 23, 4}, {171, 23, 5},  {172, 23, 6},
               {161, 23, 0}, {160, 23, 0}, {200, 23, 20}, {0, 23, -80}};
  for (const Case& c : cases) {
    EXPECT_EQ(CenteredGridOffset(c.skinWidth, c.cellSize), c.offset) << c.skinWidth;
  }
}

// With cells of 23 pixels: 0 → 0, 1 … 22 → 1, 23 … 46 → 2, 47 … 68 → 3, 69 … 92 → 4, 93 … 114 → 5,
// 115 … 138 → 6, 139 … 160 → 7, 161 … 184 → 8. A border pixel whose cell number below is even goes
// down, one whose number is odd goes up.
TEST(FaceGeometry, CellNumbersAtTheBorders) {
  const int firsts[] = {1, 23, 47, 69, 93, 115, 139, 161, 185};
  for (int n = 1; n <= 8; ++n) {
    for (int d = firsts[n - 1]; d < firsts[n]; ++d) EXPECT_EQ(CellNumber(d, 23), n) << d;
  }
  EXPECT_EQ(CellNumber(0, 23), 0);
  for (int d : {-1, -11, -12, -23, -1000}) EXPECT_LE(CellNumber(d, 23), 0) << d;
  // Even cell sizes meet exact halves: 1.5 → 2, 2.5 → 2, 3.5 → 4.
  EXPECT_EQ(CellNumber(30, 30), 2);
  EXPECT_EQ(CellNumber(60, 30), 2);
  EXPECT_EQ(CellNumber(90, 30), 4);
}

// The face of the default skin: cells of 23, the grid 4 pixels in, 168 by 184.
TEST(FaceGeometry, CellAtFindsEveryCellBandAndTheOutside) {
  const FaceLayout layout = {23, 4, 168, 184};
  // Every cell, just inside each of its four corners.
  for (int column = 1; column <= 7; ++column) {
    for (int row = 1; row <= 6; ++row) {
      const int left = 4 + (column - 1) * 23, top = row * 23;
      const int corners[4][2] = {
          {left + 1, top + 1}, {left + 22, top + 1}, {left + 1, top + 22}, {left + 22, top + 22}};
      for (const auto& corner : corners) {
        const FaceHit hit = CellAt(layout, corner[0], corner[1]);
        EXPECT_EQ(hit.Area, FaceArea::Cell) << corner[0] << ", " << corner[1];
        EXPECT_EQ(hit.Column, column) << corner[0] << ", " << corner[1];
        EXPECT_EQ(hit.Row, row) << corner[0] << ", " << corner[1];
        EXPECT_EQ(hit.Cell, GridIndex(column, row)) << corner[0] << ", " << corner[1];
      }
    }
  }
  struct Case {
    const char* what;
    int x, y;
    FaceArea area;
    int column, row;
  } cases[] = {
      {"top band", 84, 0, FaceArea::TopBand, 0, 0},
      {"top band's last line", 84, 22, FaceArea::TopBand, 0, 0},
      {"top band over the left strip", 1, 10, FaceArea::TopBand, 0, 0},
      {"first line of row 1", 84, 23, FaceArea::Cell, 4, 1},
      {"grid's left edge goes to the strip", 4, 30, FaceArea::Margin, 0, 0},
      {"offset 46 is column 2", 50, 30, FaceArea::Cell, 2, 1},
      {"offset 69 is column 4", 73, 30, FaceArea::Cell, 4, 1},
      {"y 46 is still row 1", 30, 46, FaceArea::Cell, 2, 1},
      {"left strip", 1, 100, FaceArea::Margin, 0, 0},
      {"right strip", 167, 100, FaceArea::Margin, 0, 0},
      {"last line of row 6", 84, 160, FaceArea::Cell, 4, 6},
      {"first line of the bottom band", 84, 161, FaceArea::BottomBand, 0, 0},
      {"bottom band's last line", 84, 183, FaceArea::BottomBand, 0, 0},
      {"left of the window", -1, 100, FaceArea::Outside, 0, 0},
      {"right of the window", 168, 10, FaceArea::Outside, 0, 0},
      {"above the window", 84, -1, FaceArea::Outside, 0, 0},
      {"below the window", 84, 184, FaceArea::Outside, 0, 0},
  };
  for (const Case& c : cases) {
    const FaceHit hit = CellAt(layout, c.x, c.y);
    EXPECT_EQ(hit.Area, c.area) << c.what;
    EXPECT_EQ(hit.Column, c.column) << c.what;
    EXPECT_EQ(hit.Row, c.row) << c.what;
    EXPECT_EQ(hit.Cell, c.area == FaceArea::Cell ? GridIndex(c.column, c.row) : -1) << c.what;
  }
}

// Cells follow the screen as the fonts' point sizes do, rounded as MulDiv rounds; the default
// skin's cell stays within the sizes it is drawn for, and 23 at 96 dpi is the set beside the
// plug-in.
TEST(FaceGeometry, TheDefaultSkinsCellFollowsTheScreen) {
  struct Case {
    int cell, dpi, scaled, skinCell;
    const char* folder;
  } cases[] = {
      {23, 96, 23, 23, ""},
      {23, 120, 29, 29, "cells\\29\\"},  // 28.75
      {23, 144, 35, 35, "cells\\35\\"},  // 34.5: halves away from zero
      {30, 120, 38, 38, "cells\\38\\"},  // 37.5
      {16, 96, 16, 16, "cells\\16\\"},
      {18, 120, 23, 23, ""},  // 22.5
      {40, 144, 60, 60, "cells\\60\\"},
      {14, 96, 14, 14, "cells\\14\\"},
      {8, 96, 8, 14, "cells\\14\\"},     // below the smallest drawn
      {48, 192, 96, 96, "cells\\96\\"},  // the largest drawn
      {48, 288, 144, 96, "cells\\96\\"},
      {23, 0, 23, 23, ""},  // no resolution known
      {23, -1, 23, 23, ""},
      {1000, 480, 5000, 96, "cells\\96\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cell) + " at " + std::to_string(c.dpi));
    EXPECT_EQ(ScaledToDpi(c.cell, c.dpi), c.scaled);
    EXPECT_EQ(DefaultSkinCell(c.cell, c.dpi), c.skinCell);
    EXPECT_EQ(DefaultSkinFolder(c.skinCell), c.folder);
  }
  EXPECT_EQ(ScaledToDpi(-23, 144), -35);
}

TEST(FaceGeometry, ASetCellSizeBecomesOneTheFaceCanDraw) {
  struct Case {
    int configured, drawn;
  } cases[] = {{23, 23}, {14, 14}, {96, 96}, {13, 14}, {97, 96}, {2316, 96},
               {0, 23},  {-5, 23}, {2147483647, 96}, {-2147483647 - 1, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    EXPECT_EQ(DrawableCellSize(c.configured), c.drawn);
  }
}

TEST(FaceGeometry, DayNumbersStandApartByASixthOfACell) {
  struct Case {
    int cell, room;
  } cases[] = {{8, 6}, {14, 12}, {16, 14}, {23, 20}, {35, 30}, {40, 34}, {96, 80}};
  for (const Case& c : cases) EXPECT_EQ(DayNumberRoom(c.cell), c.room) << c.cell;
}

// A cell's rectangle and the hit test agree at every size: each cell's every corner pixel finds it.
TEST(FaceGeometry, CellRectsAreWhatTheHitTestFinds) {
  for (int s : {14, 16, 23, 30, 35, 40, 96}) {
    const int width = 7 * s + 7;
    const FaceLayout layout = {s, CenteredGridOffset(width, s), width, 8 * s + 14};
    for (int column = 1; column <= 7; ++column) {
      for (int row = 1; row <= 6; ++row) {
        const PixelRect cell = CellRect(layout, column, row);
        EXPECT_EQ(cell.Right - cell.Left, s);
        EXPECT_EQ(cell.Bottom - cell.Top, s);
        for (int x : {cell.Left + 1, cell.Right - 1})
          for (int y : {cell.Top + 1, cell.Bottom - 1}) {
            const FaceHit hit = CellAt(layout, x, y);
            EXPECT_EQ(hit.Column, column) << s << ": " << x << ", " << y;
            EXPECT_EQ(hit.Row, row) << s << ": " << x << ", " << y;
          }
      }
    }
    EXPECT_EQ(CellRect(layout, 1, 1).Top, s);
    EXPECT_EQ(CellRect(layout, 7, 6).Bottom, 7 * s) << "the bottom band begins below row 6";
  }
}

// The bands and the arrows' zones the face draws in are what the hit test and a click on the top
// band find, at every size; a cell drawn on the grid's layer lands where its window rectangle is.
TEST(FaceGeometry, BandsAndArrowZonesAreWhatTheHitTestFinds) {
  for (int s : {14, 23, 35, 96}) {
    SCOPED_TRACE(s);
    const int width = 7 * s + 7;
    const FaceLayout layout = {s, CenteredGridOffset(width, s), width, 8 * s + 14};
    const struct {
      PixelRect rect;
      FaceArea area;
    } bands[] = {{TopBandRect(layout), FaceArea::TopBand},
                 {BottomBandRect(layout), FaceArea::BottomBand}};
    for (const auto& band : bands) {
      EXPECT_EQ(band.rect.Right - band.rect.Left, width);
      EXPECT_EQ(band.rect.Bottom - band.rect.Top, s);
      for (int x : {band.rect.Left, width / 2, band.rect.Right - 1})
        for (int y : {band.rect.Top, band.rect.Bottom - 1})
          EXPECT_EQ(CellAt(layout, x, y).Area, band.area) << x << ", " << y;
    }
    const PixelRect grid = GridBandRect(layout);
    EXPECT_EQ(grid.Top, TopBandRect(layout).Bottom);
    EXPECT_EQ(CellRect(layout, 7, 6).Bottom, BottomBandRect(layout).Top);
    EXPECT_EQ(InLayer(CellRect(layout, 1, 1), grid),
              (PixelRect{layout.GridOffset, 0, layout.GridOffset + s, s}));

    const PixelRect before = PreviousMonthRect(layout), after = NextMonthRect(layout);
    for (int x : {before.Left, before.Right - 1}) EXPECT_EQ(TopBandStep(layout, x), -1) << x;
    for (int x : {after.Left, after.Right - 1}) EXPECT_EQ(TopBandStep(layout, x), 1) << x;
    for (int x : {before.Right, width / 2, after.Left - 1})
      EXPECT_EQ(TopBandStep(layout, x), 0) << x;
    for (int x : {before.Left, after.Right - 1})
      for (int y : {before.Top, before.Bottom - 1})
        EXPECT_EQ(CellAt(layout, x, y).Area, FaceArea::TopBand) << x << ", " << y;
  }
}

// The box opens below and right of the cell, flips to the other side at the work area's right and
// bottom edges, and never leaves the area.
TEST(BoxPlacement, BesideTheCellAndInsideTheWorkArea) {
  const PixelRect screen = {0, 0, 1280, 1024};
  struct Case {
    const char* where;
    PixelRect cell, area;
    int width, height;
    PixelRect box;
  } cases[] = {
      {"middle", {400, 500, 423, 523}, screen, 200, 80, {423, 523, 623, 603}},
      {"right edge", {1250, 500, 1273, 523}, screen, 200, 80, {1050, 523, 1250, 603}},
      {"bottom edge", {400, 1000, 423, 1023}, screen, 200, 80, {423, 920, 623, 1000}},
      {"bottom-right corner", {1250, 1000, 1273, 1023}, screen, 200, 80, {1050, 920, 1250, 1000}},
      {"top-left corner", {0, 0, 23, 23}, screen, 200, 80, {23, 23, 223, 103}},
      {"cell partly left of the screen", {-10, 500, 13, 523}, screen, 200, 80, {13, 523, 213, 603}},
      {"a second monitor with a task bar on top",
       {2540, 980, 2563, 1003},
       {1280, 30, 2560, 1000},
       200,
       80,
       {2340, 900, 2540, 980}},
      {"cell on the far side of the area",
       {1400, 500, 1423, 523},
       screen,
       200,
       80,
       {1080, 523, 1280, 603}},
      {"no room on either side",
       {100, 500, 123, 523},
       {0, 0, 300, 1024},
       250,
       80,
       {0, 523, 250, 603}},
      {"box larger than the area", {40, 20, 63, 43}, {0, 0, 150, 60}, 200, 80, {0, 0, 200, 80}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceBox(c.cell, c.width, c.height, c.area), c.box) << c.where;
  }
}

TEST(BoxPlacement, ThereIsAlwaysRoomBesideACellOnAScreen) {
  const PixelRect area = {0, 40, 1280, 1024};
  for (int x = -20; x < 1300; x += 13) {
    for (int y = 20; y < 1040; y += 17) {
      const PixelRect cell = {x, y, x + 30, y + 30};
      const PixelRect box = PlaceBox(cell, 240, 190, area);
      ASSERT_EQ(box.Right - box.Left, 240);
      ASSERT_EQ(box.Bottom - box.Top, 190);
      ASSERT_TRUE(box.Left >= area.Left && box.Right <= area.Right && box.Top >= area.Top &&
                  box.Bottom <= area.Bottom)
          << x << ", " << y;
      const bool overlaps = box.Left < cell.Right && cell.Left < box.Right &&
                            box.Top < cell.Bottom && cell.Top < box.Bottom;
      ASSERT_FALSE(overlaps) << x << ", " << y;
    }
  }
}

TEST(BoxPlacement, TheBoxGrowsWithItsTextUpToALimit) {
  struct Case {
    int textLines, shown;
  } cases[] = {{0, 3}, {1, 3}, {3, 3}, {4, 4}, {7, 7}, {12, 12}, {13, 12}, {500, 12}};
  for (const Case& c : cases) EXPECT_EQ(BoxLines(c.textLines), c.shown) << c.textLines;
}

TEST(Colours, StoredRedFirstBecomesWindowsOrder) {
  struct Case {
    uint32_t stored, windows;
  } cases[] = {{0x800000, 0x000080}, {0xB7, 0xB70000},     {0, 0},
               {0x0000FF, 0xFF0000}, {0x123456, 0x563412}, {0xFF123456, 0x563412}};
  for (const Case& c : cases) EXPECT_EQ(SwapRedBlue(c.stored), c.windows) << std::hex << c.stored;
}

// The input box's text is drawn in the message colour unless that would vanish on the box.
TEST(Colours, TextStandsOutOnlyFromAColourOfOtherBrightness) {
  const uint32_t white = 0xFFFFFF, black = 0;
  struct Case {
    uint32_t text, background;
    bool standsOut;
  } cases[] = {
      {0x000080, white, true},  // the default message colour, dark red
      {black, white, true},     {white, black, true},
      {white, white, false},    {0x00FFFF, white, false},  // yellow
      {0x800000, black, false},                            // dark blue on black
      {0x808080, white, true},  {0xC0C0C0, white, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StandsOut(c.text, c.background), c.standsOut)
        << std::hex << c.text << " on " << c.background;
}

// A picture's size from its file's first bytes, for the face to tell a marker that is slow to load.
TEST(PictureSize, TheHeaderGivesWidthAndHeight) {
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                               'I',  'H', 'D', 'R', 0,    0,    0x1F, 0x40, 0, 0, 0x01, 0x2C};
  int width = 0, height = 0;
  ASSERT_TRUE(PngSize(png, sizeof png, &width, &height));
  EXPECT_EQ(width, 8000);
  EXPECT_EQ(height, 300);
  EXPECT_FALSE(PngSize(png, sizeof png - 1, &width, &height)) << "cut short";
  unsigned char other[sizeof png];
  std::copy(std::begin(png), std::end(png), other);
  other[1] = 'J';
  EXPECT_FALSE(PngSize(other, sizeof other, &width, &height)) << "not a PNG";
  std::copy(std::begin(png), std::end(png), other);
  other[18] = other[19] = 0;
  EXPECT_FALSE(PngSize(other, sizeof other, &width, &height)) << "no width";
  EXPECT_FALSE(SlowToLoad(96, 96)) << "the default skin's largest marker";
  EXPECT_FALSE(SlowToLoad(256, 256));
  EXPECT_TRUE(SlowToLoad(257, 256));
  EXPECT_TRUE(SlowToLoad(8000, 8000));
}

}  // namespace
