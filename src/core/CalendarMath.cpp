#include "core/CalendarMath.h"

#include <algorithm>
#include <cstring>

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int month, int year) {
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return lengths[month - 1];
}

// Days from 1 January 1970 to the date; exact for negative years too, since every division
// below works on an era of 400 years that starts at a non-negative number.
long long DaysFromEpoch(int day, int month, int year) {
  long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yearOfEra = y - era * 400;                                             // 0 … 399
  long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // from 1 March
  long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CalendarDate DateFromEpoch(long long days) {
  days += 719468;  // from 1 March of the year 0
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return CalendarDate{day, month, year};
}

int Weekday(int day, int month, int year) {
  long long days = DaysFromEpoch(day, month, year);
  long long fromMonday = ((days % 7) + 7 + 3) % 7;  // 1 January 1970 was a Thursday
  return static_cast<int>(fromMonday) + 1;
}

void FillMonthGrid(int month, int year, uint8_t grid[MonthGridSize]) {
  std::memset(grid, 0, MonthGridSize);
  int last = DaysInMonth(month, year);
  if (last == 0) return;
  int first = Weekday(1, month, year);
  int day = 1;
  for (int row = 1; row <= MonthGridRows; ++row) {
    for (int column = 1; column <= MonthGridColumns; ++column) {
      if (row == 1 && column < first) continue;
      if (day <= last) grid[GridIndex(column, row)] = static_cast<uint8_t>(day);
      ++day;
    }
  }
}

bool IsRealDate(int day, int month, int year) {
  return day >= 1 && day <= DaysInMonth(month, year);
}

std::string OutsideCalendarYears(long long year) {
  return "the calendar shows only the years " + std::to_string(FirstCalendarYear) + " to " +
         std::to_string(LastCalendarYear) + ", not " + std::to_string(year);
}

const char* EnglishMonthName(int month) {
  static const char* const names[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  return month >= 1 && month <= 12 ? names[month - 1] : "";
}

std::string FormatDateKey(int day, int month, int year) {
  std::string key = std::to_string(day);
  key += '.';
  key += std::to_string(month);
  key += '.';
  key += std::to_string(year);
  return key;
}

std::string FormatYearlyKey(int day, int month) {
  std::string key = std::to_string(day);
  key += '.';
  key += std::to_string(month);
  key += ".*";
  return key;
}

std::string FormatMonthlyKey(int day) {
  return std::to_string(day) + ".*.*";
}

std::string FormatKey(const DateKeyParts& parts) {
  switch (parts.Kind) {
    case KeyKind::Yearly:
      return FormatYearlyKey(parts.Day, parts.Month);
    case KeyKind::Monthly:
      return FormatMonthlyKey(parts.Day);
    case KeyKind::Dated:
      break;
  }
  return FormatDateKey(parts.Day, parts.Month, parts.Year);
}

std::string BlankCellKey(int month, int year) {
  return FormatDateKey(0, month, year);
}

namespace {

// One part of a key: "*" (when allowed), or decimal digits without a leading zero, at most nine of
// them so that the number fits an int. -1 stands for the star.
bool KeyNumber(std::string_view part, bool starAllowed, int* number) {
  if (part == "*" && starAllowed) {
    *number = -1;
    return true;
  }
  if (part.empty() || part.size() > 9 || (part.size() > 1 && part[0] == '0')) return false;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *number = value;
  return true;
}

}  // namespace

bool ParseDateKey(std::string_view field, DateKeyParts* parts) {
  const size_t first = field.find('.');
  if (first == std::string_view::npos) return false;
  const size_t second = field.find('.', first + 1);
  if (second == std::string_view::npos || field.find('.', second + 1) != std::string_view::npos)
    return false;
  int day = 0, month = 0, year = 0;
  if (!KeyNumber(field.substr(0, first), false, &day) ||
      !KeyNumber(field.substr(first + 1, second - first - 1), true, &month) ||
      !KeyNumber(field.substr(second + 1), true, &year)) {
    return false;
  }
  if (year >= 0) {
    if (month < 0) return false;  // D.*.Y
    *parts = DateKeyParts{KeyKind::Dated, day, month, year};
    return true;
  }
  if (month < 0) {
    if (day < 1 || day > 31) return false;
    *parts = DateKeyParts{KeyKind::Monthly, day, 0, 0};
    return true;
  }
  // 2000 is a leap year: the longest each month can be.
  if (day < 1 || day > DaysInMonth(month, 2000)) return false;
  *parts = DateKeyParts{KeyKind::Yearly, day, month, 0};
  return true;
}

int DayOfKeyIn(const DateKeyParts& key, int month, int year) {
  const int last = DaysInMonth(month, year);
  if (last == 0) return 0;
  switch (key.Kind) {
    case KeyKind::Dated:
      return key.Month == month && key.Year == year && key.Day >= 1 && key.Day <= last ? key.Day
                                                                                       : 0;
    case KeyKind::Yearly:
      if (key.Month != month) return 0;
      return key.Day < last ? key.Day : last;
    case KeyKind::Monthly:
      return key.Day < last ? key.Day : last;
  }
  return 0;
}

MonthView::MonthView(const CalendarDate& today, int month, int year)
    : today_(today), month_(month), year_(year) {
  FillMonthGrid(month_, year_, grid_);
}

MonthView MonthView::Moved(int months) const {
  // Months counted from year 0, so that the step crosses years in both directions.
  long long index = static_cast<long long>(year_) * 12 + (month_ - 1) + months;
  index = std::max(index, static_cast<long long>(FirstCalendarYear) * 12);
  index = std::min(index, static_cast<long long>(LastCalendarYear) * 12 + 11);
  const long long year = index >= 0 ? index / 12 : (index - 11) / 12;
  return MonthView(today_, static_cast<int>(index - year * 12) + 1, static_cast<int>(year));
}

std::string MonthView::KeyOfCell(int cell) const {
  if (cell < 0 || cell >= MonthGridSize || grid_[cell] == 0) return BlankCellKey(month_, year_);
  return FormatDateKey(grid_[cell], month_, year_);
}

int MonthView::TodayCell() const {
  if (!ShowsTodaysMonth()) return -1;
  for (int cell = 0; cell < MonthGridSize; ++cell)
    if (grid_[cell] == today_.Day) return cell;
  return -1;
}

uint32_t SwapRedBlue(uint32_t colour) {
  return ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
}

namespace {

// Luminance of a Windows colour (red in the low byte), times 1000.
int Luminance(uint32_t colour) {
  const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  return 299 * red + 587 * green + 114 * blue;
}

}  // namespace

bool StandsOut(uint32_t text, uint32_t background) {
  const int difference = Luminance(text) - Luminance(background);
  return difference >= 85000 || difference <= -85000;
}
