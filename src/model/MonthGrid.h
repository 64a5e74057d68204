// Today's date, the month grid and the date keys, as the rest of the plug-in asks for them. The
// arithmetic itself lives in CalendarMath.h, free of Windows so that it is tested natively.
#pragma once

#include <cstdint>
#include <string>

#include "model/CalendarMath.h"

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

// Today's local date, read from the clock at every call.
CalendarDate TodayDate();
// Fills the grid for today's month.
void BuildMonthGrid(uint8_t grid[MonthGridSize]);
// Key of that day number with today's month and year, e.g. "5.3.2027"; no leading zeros.
std::string MakeDateKey(int day);
// Long name of today's month in the user's language (ANSI code page).
const char* CurrentMonthName();
// Long name of month 1 … 12.
const char* MonthName(int month);
// Fills the month names from the locale of the calling thread; English where the locale has no
// name. Called once, when the library loads.
void FillMonthNames();
