// src/core/ is the platform-free core: dates and keys, the reminder lines and their vocabulary,
// encodings, the one rewrite procedure, iCalendar files and time zones, the checker's rules and
// the face's geometry. It uses the C++ standard library alone, and nothing of Windows or above it;
// it is built natively too, where the sanitizers, the fuzzers and the benchmarks run.
//
// Calendar arithmetic of the plug-in, free of Windows: Gregorian rules, weekdays, the month grid's
// layout, the date keys that name a day in the reminder file, and the month a face shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The month grid: 7 weekday columns (Monday first) by 6 week rows, stored column by column.
constexpr int MonthGridColumns = 7;
constexpr int MonthGridRows = 6;
constexpr int MonthGridSize = MonthGridColumns * MonthGridRows;

// Index into the 42 stored cells of column 1 … 7 and row 1 … 6.
constexpr int GridIndex(int column, int row) {
  return (column - 1) * MonthGridRows + (row - 1);
}

struct CalendarDate {
  int Day;    // 1 … 31
  int Month;  // 1 … 12
  int Year;
};

inline bool operator==(const CalendarDate& a, const CalendarDate& b) {
  return a.Day == b.Day && a.Month == b.Month && a.Year == b.Year;
}
inline bool operator!=(const CalendarDate& a, const CalendarDate& b) {
  return !(a == b);
}

// a / b rounded down, for a negative a too (b > 0): the day of a second before 1970.
constexpr long long FloorDiv(long long a, long long b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

bool IsLeapYear(int year);
// Days from 1 January 1970 to a date of the proleptic Gregorian calendar (negative before it), and
// the date of such a day number: the one day arithmetic of the calendar, its import and export.
long long DaysFromEpoch(int day, int month, int year);
CalendarDate DateFromEpoch(long long days);
// 28 … 31 for month 1 … 12; 0 for any other month.
int DaysInMonth(int month, int year);
// 1 = Monday … 7 = Sunday, for any date of the proleptic Gregorian calendar.
int Weekday(int day, int month, int year);
// Day numbers of the month placed under their weekdays, the week of the 1st in row 1; 0 in blank
// cells. A month outside 1 … 12 gives an all-blank grid.
void FillMonthGrid(int month, int year, uint8_t grid[MonthGridSize]);

// The day of a real calendar date (day 1 … the month's length, month 1 … 12).
bool IsRealDate(int day, int month, int year);

// The years the calendar shows, browses and carries in and out: from the first year a Windows clock
// holds to the last one a four-digit year (an iCalendar date) holds. Every reader of a date, the
// face's browsing, the checker, import and export, keeps to these.
constexpr int FirstCalendarYear = 1601;
constexpr int LastCalendarYear = 9999;
constexpr bool InCalendarYears(long long year) {
  return year >= FirstCalendarYear && year <= LastCalendarYear;
}
// What every reader says of a year outside them: "the calendar shows only the years 1601 to 9999,
// not 1600".
std::string OutsideCalendarYears(long long year);

// The English name of month 1 … 12, or "" for any other number.
const char* EnglishMonthName(int month);

// --- Date keys: the first field of a line of events.txt names the day the line belongs to.

// "day.month.year" in plain decimal, e.g. "5.3.2027": never a leading zero.
std::string FormatDateKey(int day, int month, int year);
// "day.month.*": the day in every year, e.g. "29.2.*".
std::string FormatYearlyKey(int day, int month);
// "day.*.*": the day in every month, e.g. "31.*.*".
std::string FormatMonthlyKey(int day);

// The blank cells of a month have no day of their own; they share the key of day 0 of the month
// ("0.3.2027"), so a reminder written on one marks them all. That is the key the calendar has
// always stored for them, and files hold such lines.
std::string BlankCellKey(int month, int year);

enum class KeyKind {
  Dated,    // D.M.Y: one day
  Yearly,   // D.M.*: day D of month M in every year
  Monthly,  // D.*.*: day D of every month
};

struct DateKeyParts {
  KeyKind Kind;
  int Day;
  int Month;  // 0 for a monthly key
  int Year;   // 0 for a repeating key
};

// Reads a date field as the calendar names days: decimal numbers without leading zeros (or sign),
// joined by full stops. A dated key is any such D.M.Y (day 0, the blank cells' key, included; a
// date that does not exist parses too, and simply names no day of any grid). A yearly key D.M.*
// needs a month 1 … 12 and a day that month has in a leap year (29.2.* yes, 30.2.* no); a monthly
// key D.*.* a day 1 … 31. Anything else, every other use of "*" included, is not a key.
bool ParseDateKey(std::string_view field, DateKeyParts* parts);
// The key ParseDateKey reads as these parts, spelt by the one of the three above its kind names.
std::string FormatKey(const DateKeyParts& parts);

// The day a repeating key falls on in the given month, or 0 when it does not fall in that month. A
// day the month lacks moves to the month's last day: 29.2.* is on 28 February in other than leap
// years, 31.*.* on the 30th of April. A dated key falls on its own day only.
int DayOfKeyIn(const DateKeyParts& key, int month, int year);

// The month a face shows, beside today's date as of the face's last tick. The two are equal at rest
// and differ while a person browses to another month. Every key, month and "today" answer of the
// face comes from here, so the clock is read once per tick and nowhere else.
class MonthView {
 public:
  MonthView() = default;
  // Shows `month` of `year`, today being `today`.
  MonthView(const CalendarDate& today, int month, int year);
  // Shows today's month.
  static MonthView OfToday(const CalendarDate& today) {
    return MonthView(today, today.Month, today.Year);
  }

  const CalendarDate& Today() const { return today_; }
  int Month() const { return month_; }
  int Year() const { return year_; }
  bool ShowsTodaysMonth() const { return month_ == today_.Month && year_ == today_.Year; }
  // Another month seen from the same today: `months` later (earlier when negative), stopping at
  // January of the first and December of the last calendar year.
  MonthView Moved(int months) const;

  // Day numbers, column by column; 0 in blank cells.
  const uint8_t* Grid() const { return grid_; }
  // The key of a grid cell: its day with the shown month and year, or the blank cells' key.
  std::string KeyOfCell(int cell) const;
  // Today's key, whatever month is shown.
  std::string TodayKey() const { return FormatDateKey(today_.Day, today_.Month, today_.Year); }
  // The grid cell that holds today, or -1 when the shown month is not today's.
  int TodayCell() const;

 private:
  CalendarDate today_ = {};
  int month_ = 0, year_ = 0;
  uint8_t grid_[MonthGridSize] = {};
};

// Stored colours are red first; Windows colour values have red in the low byte. The top byte is 0.
uint32_t SwapRedBlue(uint32_t colour);
// Whether text of one Windows colour stands out on another: their luminances (0.299 red + 0.587
// green + 0.114 blue, on the scale of one byte) lie at least a third of the scale apart.
bool StandsOut(uint32_t text, uint32_t background);
