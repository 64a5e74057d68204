// A subscribed calendar of 10,000 events, a few hundred of them repeating (weekly meetings with
// exceptions, monthly and yearly rules, COUNT and UNTIL, zones), as a work calendar of some years
// is: reading the copy (done once per new copy) and expanding the month shown (done once per
// month shown and copy).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/Occurrences.h"

namespace {

const char* const Zone =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\n"
    "TZOFFSETTO:+0200\r\nDTSTART:19810329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "END:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
    "DTSTART:19961027T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
    "END:VTIMEZONE\r\n";

const std::string& Calendar() {
  static const std::string bytes = [] {
    std::string out =
        std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n") + Zone;
    unsigned seed = 12345;
    char line[512];
    for (int i = 0; i < 10000; ++i) {
      seed = seed * 1103515245 + 12345;
      const int year = 2018 + static_cast<int>((seed >> 8) % 12);
      const int month = 1 + static_cast<int>((seed >> 12) % 12);
      const int day = 1 + static_cast<int>((seed >> 16) % 28);
      const int hour = 7 + static_cast<int>((seed >> 20) % 11);
      std::string rule;
      if (i % 30 == 0) {
        static const char* const rules[] = {
            "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR\r\nEXDATE;TZID=Europe/Berlin:20261225T090000\r\n",
            "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU;UNTIL=20301231T230000Z\r\n",
            "RRULE:FREQ=MONTHLY;BYDAY=-1FR\r\n",
            "RRULE:FREQ=MONTHLY;BYMONTHDAY=15,-1;COUNT=200\r\n",
            "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH\r\n",
            "RRULE:FREQ=DAILY;INTERVAL=3;COUNT=500\r\n",
        };
        rule = rules[(i / 30) % 6];
      }
      std::snprintf(line, sizeof line,
                    "BEGIN:VEVENT\r\nUID:%d@bench\r\nSUMMARY:Event number %d\r\n"
                    "DTSTART;TZID=Europe/Berlin:%04d%02d%02dT%02d0000\r\n"
                    "DTEND;TZID=Europe/Berlin:%04d%02d%02dT%02d3000\r\n%sEND:VEVENT\r\n",
                    i, i, year, month, day, hour, year, month, day, hour, rule.c_str());
      out += line;
    }
    return out + "END:VCALENDAR\r\n";
  }();
  return bytes;
}

const ZoneOffsetAt Local = [](long long, int* offset) {
  *offset = 3600;
  return true;
};

void BM_ReadCalendarCopy(benchmark::State& state) {
  for (auto _ : state) {
    ICalError error;
    CalendarEventsPtr events = ReadCalendarEvents(Calendar(), ZoneToUtc(), &error);
    benchmark::DoNotOptimize(events.get());
  }
}
BENCHMARK(BM_ReadCalendarCopy)->Unit(benchmark::kMillisecond);

void BM_ExpandMonthShown(benchmark::State& state) {
  ICalError error;
  const CalendarEventsPtr events = ReadCalendarEvents(Calendar(), ZoneToUtc(), &error);
  if (!events) std::abort();
  size_t items = 0;
  for (auto _ : state) {
    const Expansion e = ExpandEvents(*events, {1, 3, 2027}, {31, 3, 2027}, Local);
    items = e.Items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_ExpandMonthShown)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
