// What the system says of dates: the local clock and the user's month names. The face reads the
// clock once per tick (MonthView keeps what it read); nothing else asks it.
#pragma once

#include <string>

#include "core/CalendarMath.h"

// Today's local date, from the system clock, and the minute of the day (0 … 1439) read with it
// when `minute` is given.
CalendarDate TodayDate(int* minute = nullptr);
// Long name of month 1 … 12 in the user's language (ANSI code page); "" for any other number.
const char* MonthName(int month);
// Long name of weekday 1 (Monday) … 7 (Sunday) in the user's language (ANSI code page), English
// where the locale has none.
std::string WeekdayName(int weekday);
// Fills the month names from the locale of the calling thread; English where the locale has no
// name. Called once, when the library loads.
void FillMonthNames();
