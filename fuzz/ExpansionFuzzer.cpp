// For any bytes: a calendar from elsewhere is either refused as no calendar or expanded into items
// on the days of the window asked for, each a line of well-formed UTF-8; and two months expanded
// at once give exactly what each month gives on its own, so that the calendar's expansion per
// month shown agrees with any other window.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/Occurrences.h"
#include "core/TextEncoding.h"

static void Check(bool ok) {
  if (!ok) std::abort();
}

// An hour ahead of UTC, two in the summer months: a zone that changes, simply.
static bool Local(long long utc, int* offset) {
  const int month = DateTimeOfSeconds(utc, true).Month;
  *offset = month >= 4 && month <= 10 ? 7200 : 3600;
  return true;
}

static std::vector<std::string> Lines(const Expansion& e, long long first, long long last) {
  std::vector<std::string> lines;
  for (const DayItem& item : e.Items) {
    const long long day = DaysFromEpoch(item.Date.Day, item.Date.Month, item.Date.Year);
    Check(day >= first && day <= last);
    Check(IsValidUtf8(item.Text) && item.Text.find_first_of("\r\n") == std::string::npos);
    lines.push_back(std::to_string(day) + " " + item.Text);
  }
  return lines;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ICalError error;
  const CalendarEventsPtr events = ReadCalendarEvents(bytes, ZoneToUtc(), &error);
  if (!events) return 0;
  // March and April of a year the older seed files have events in, and of one the newer have.
  for (int year : {2010, 2027}) {
    const long long first = DaysFromEpoch(1, 3, year), middle = DaysFromEpoch(31, 3, year),
                    last = DaysFromEpoch(30, 4, year);
    std::vector<std::string> both =
        Lines(ExpandEvents(*events, {1, 3, year}, {30, 4, year}, Local), first, last);
    std::vector<std::string> march =
        Lines(ExpandEvents(*events, {1, 3, year}, {31, 3, year}, Local), first, middle);
    const std::vector<std::string> april =
        Lines(ExpandEvents(*events, {1, 4, year}, {30, 4, year}, Local), middle + 1, last);
    march.insert(march.end(), april.begin(), april.end());
    Check(both == march);
  }
  return 0;
}
