#include "model/MonthGrid.h"

#include <windows.h>

#include <cstring>

namespace {

// Long month names of the loading thread's locale, filled once when the library loads.
char MonthNames[12][80];

}  // namespace

CalendarDate TodayDate() {
  // Read afresh every time: the plug-in runs for days, and the date moves on under it.
  SYSTEMTIME now;
  GetLocalTime(&now);
  return CalendarDate{now.wDay, now.wMonth, now.wYear};
}

void BuildMonthGrid(uint8_t grid[MonthGridSize]) {
  CalendarDate today = TodayDate();
  FillMonthGrid(today.Month, today.Year, grid);
}

std::string MakeDateKey(int day) {
  CalendarDate today = TodayDate();
  return FormatDateKey(day, today.Month, today.Year);
}

const char* MonthName(int month) {
  return month >= 1 && month <= 12 ? MonthNames[month - 1] : "";
}

const char* CurrentMonthName() {
  return MonthName(TodayDate().Month);
}

void FillMonthNames() {
  static const char* const english[12] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
  for (int i = 0; i < 12; ++i) {
    char* name = MonthNames[i];
    // The long names of months 1 … 12 are consecutive locale items.
    int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + i, name,
                                static_cast<int>(sizeof(MonthNames[i])));
    // A name that does not fit, or an empty one, counts as none.
    if (length <= 1) {
      std::strncpy(name, english[i], sizeof(MonthNames[i]) - 1);
      name[sizeof(MonthNames[i]) - 1] = '\0';
    }
  }
}
