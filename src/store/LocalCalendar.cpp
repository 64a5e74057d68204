#include "store/LocalCalendar.h"

#include <windows.h>

#include <cstring>

namespace {

// Long month names of the loading thread's locale, filled once when the library loads.
char MonthNames[12][80];

}  // namespace

CalendarDate TodayDate(int* minute) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (minute != nullptr) *minute = now.wHour * 60 + now.wMinute;
  return CalendarDate{now.wDay, now.wMonth, now.wYear};
}

const char* MonthName(int month) {
  return month >= 1 && month <= 12 ? MonthNames[month - 1] : "";
}

std::string WeekdayName(int weekday) {
  static const char* const English[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                         "Friday", "Saturday", "Sunday"};
  if (weekday < 1 || weekday > 7) return std::string();
  // Asked only while the pointer rests on a day: read from the locale each time. Its long names of
  // Monday … Sunday are consecutive items.
  char name[80] = {};
  const int length =
      GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1 + weekday - 1, name, sizeof name);
  return length > 1 ? std::string(name) : std::string(English[weekday - 1]);
}

void FillMonthNames() {
  for (int i = 0; i < 12; ++i) {
    char* name = MonthNames[i];
    // The long names of months 1 … 12 are consecutive locale items.
    const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + i, name,
                                      static_cast<int>(sizeof(MonthNames[i])));
    // A name that does not fit, or an empty one, counts as none.
    if (length <= 1) {
      std::strncpy(name, EnglishMonthName(i + 1), sizeof(MonthNames[i]) - 1);
      name[sizeof(MonthNames[i]) - 1] = '\0';
    }
  }
}
