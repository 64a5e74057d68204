#include "core/Occurrences.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace {

constexpr long long DaySeconds = 86400;
constexpr long long Never = std::numeric_limits<long long>::max();

long long DayOf(const ICalDateTime& when) {
  return DaysFromEpoch(when.Day, when.Month, when.Year);
}

// --- Repeat rules

struct RepeatRule {
  enum Frequency { Daily, Weekly, Monthly, Yearly } Freq = Daily;
  int Interval = 1;
  long long Count = 0;  // 0: no COUNT
  bool HasUntil = false;
  ICalDateTime Until;
  std::vector<std::pair<int, int>> ByDay;  // (ordinal, 0 for every; weekday 1 = Monday … 7)
  std::vector<int> ByMonthDay;             // 1 … 31 or -31 … -1
  std::vector<int> ByMonth;                // 1 … 12
  int WeekStart = 1;
};

int WeekdayOfName(std::string_view name) {
  static const char* const names[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  for (int i = 0; i < 7; ++i) {
    if (name == names[i]) return i + 1;
  }
  return 0;
}

// A whole number in [low, high] (a sign allowed when low < 0).
bool ReadWhole(std::string_view text, long long low, long long high, long long* number) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) negative = text[i++] == '-';
  if (i == text.size() || text.size() - i > 9) return false;
  long long n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  if (negative) n = -n;
  if (n < low || n > high) return false;
  *number = n;
  return true;
}

// The rule, or false with the kind of what is left out ("repeats by BYSETPOS").
bool ReadRepeatRule(std::string_view text, RepeatRule* rule, std::string* kind) {
  const std::string upper = UpperAscii(TrimBlanks(text));
  std::set<std::string> seen;
  bool hasFreq = false;
  for (std::string_view part : SplitList(upper, ';')) {
    if (part.empty()) continue;
    const size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
      *kind = "repeat rule that cannot be read";
      return false;
    }
    const std::string name(part.substr(0, equals));
    const std::string_view value = part.substr(equals + 1);
    if (!seen.insert(name).second) {
      *kind = "repeat rule naming " + name + " twice";
      return false;
    }
    long long number = 0;
    bool good = true;
    if (name == "FREQ") {
      hasFreq = true;
      if (value == "DAILY") {
        rule->Freq = RepeatRule::Daily;
      } else if (value == "WEEKLY") {
        rule->Freq = RepeatRule::Weekly;
      } else if (value == "MONTHLY") {
        rule->Freq = RepeatRule::Monthly;
      } else if (value == "YEARLY") {
        rule->Freq = RepeatRule::Yearly;
      } else if (value == "SECONDLY" || value == "MINUTELY" || value == "HOURLY") {
        *kind = "repeats " + std::string(value);
        return false;
      } else {
        good = false;
      }
    } else if (name == "INTERVAL") {
      good = ReadWhole(value, 1, 100000, &number);
      rule->Interval = static_cast<int>(number);
    } else if (name == "COUNT") {
      good = ReadWhole(value, 1, 1000000, &number);
      rule->Count = number;
    } else if (name == "UNTIL") {
      good = ParseICalDateTime(value, &rule->Until);
      rule->HasUntil = good;
    } else if (name == "WKST") {
      rule->WeekStart = WeekdayOfName(value);
      good = rule->WeekStart != 0;
    } else if (name == "BYDAY") {
      for (std::string_view day : SplitList(value, ',')) {
        const int weekday = day.size() >= 2 ? WeekdayOfName(day.substr(day.size() - 2)) : 0;
        long long ordinal = 0;
        const std::string_view number_part = day.substr(0, day.size() >= 2 ? day.size() - 2 : 0);
        if (weekday == 0 || (!number_part.empty() &&
                             (!ReadWhole(number_part, -53, 53, &ordinal) || ordinal == 0))) {
          good = false;
          break;
        }
        rule->ByDay.emplace_back(static_cast<int>(ordinal), weekday);
      }
    } else if (name == "BYMONTHDAY") {
      for (std::string_view day : SplitList(value, ',')) {
        if (!ReadWhole(day, -31, 31, &number) || number == 0) {
          good = false;
          break;
        }
        rule->ByMonthDay.push_back(static_cast<int>(number));
      }
    } else if (name == "BYMONTH") {
      for (std::string_view month : SplitList(value, ',')) {
        if (!ReadWhole(month, 1, 12, &number)) {
          good = false;
          break;
        }
        rule->ByMonth.push_back(static_cast<int>(number));
      }
    } else if (name == "BYSETPOS" || name == "BYWEEKNO" || name == "BYYEARDAY" ||
               name == "BYHOUR" || name == "BYMINUTE" || name == "BYSECOND") {
      *kind = "repeats by " + name;
      return false;
    } else {
      *kind = "repeat rule with " + name;
      return false;
    }
    if (!good) {
      *kind = "repeat rule with a bad " + name;
      return false;
    }
  }
  if (!hasFreq) {
    *kind = "repeat rule without FREQ";
    return false;
  }
  if (rule->Count > 0 && rule->HasUntil) {
    *kind = "repeat rule with both COUNT and UNTIL";
    return false;
  }
  const bool numbered = std::any_of(rule->ByDay.begin(), rule->ByDay.end(),
                                    [](const std::pair<int, int>& d) { return d.first != 0; });
  if (numbered && (rule->Freq == RepeatRule::Daily || rule->Freq == RepeatRule::Weekly ||
                   !rule->ByMonthDay.empty())) {
    *kind = "repeats by a numbered BYDAY that only narrows";
    return false;
  }
  if (rule->Freq == RepeatRule::Weekly && !rule->ByMonthDay.empty()) {
    *kind = "repeats weekly by BYMONTHDAY";
    return false;
  }
  return true;
}

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The day of the month `ordinal` (1 the first, -1 the last) `weekday` falls on; 0 for none.
int NthWeekdayOfMonth(int year, int month, int ordinal, int weekday) {
  const int length = DaysInMonth(month, year);
  if (ordinal > 0) {
    const int day = 1 + (weekday - Weekday(1, month, year) + 7) % 7 + 7 * (ordinal - 1);
    return day <= length ? day : 0;
  }
  const int day = length - (Weekday(length, month, year) - weekday + 7) % 7 + 7 * (ordinal + 1);
  return day >= 1 ? day : 0;
}

// The days of one period of the rule (the p-th period from the start's, intervals counted in),
// as day numbers in ascending order, before the start, UNTIL and COUNT are applied.
class RuleDays {
 public:
  RuleDays(const RepeatRule& rule, const ICalDateTime& start) : rule_(rule), start_(start) {
    startDay_ = DayOf(start);
    startWeekday_ = Weekday(start.Day, start.Month, start.Year);
    firstWeek_ = startDay_ - (startWeekday_ - rule.WeekStart + 7) % 7;
    firstMonth_ = static_cast<long long>(start.Year) * 12 + (start.Month - 1);
  }

  // The first period that may hold the day (0 when it is before the start's).
  long long PeriodOf(long long day) const {
    const CalendarDate date = DateFromEpoch(day);
    long long steps = 0;
    switch (rule_.Freq) {
      case RepeatRule::Daily:
        steps = day - startDay_;
        break;
      case RepeatRule::Weekly:
        steps = FloorDiv(day - firstWeek_, 7);
        break;
      case RepeatRule::Monthly:
        steps = static_cast<long long>(date.Year) * 12 + (date.Month - 1) - firstMonth_;
        break;
      case RepeatRule::Yearly:
        steps = date.Year - start_.Year;
        break;
    }
    return steps <= 0 ? 0 : FloorDiv(steps, rule_.Interval);
  }

  // The first day of the period, and false past the calendar's years.
  bool PeriodStart(long long period, long long* day) const {
    const long long steps = period * rule_.Interval;
    switch (rule_.Freq) {
      case RepeatRule::Daily:
        *day = startDay_ + steps;
        break;
      case RepeatRule::Weekly:
        *day = firstWeek_ + 7 * steps;
        break;
      case RepeatRule::Monthly: {
        const long long month = firstMonth_ + steps;
        if (month / 12 > LastCalendarYear) return false;
        *day = DaysFromEpoch(1, static_cast<int>(month % 12) + 1, static_cast<int>(month / 12));
        break;
      }
      case RepeatRule::Yearly:
        if (start_.Year + steps > LastCalendarYear) return false;
        *day = DaysFromEpoch(1, 1, static_cast<int>(start_.Year + steps));
        break;
    }
    return DateFromEpoch(*day).Year <= LastCalendarYear;
  }

  void Days(long long period, std::vector<long long>* days) const {
    days->clear();
    long long first = 0;
    if (!PeriodStart(period, &first)) return;
    switch (rule_.Freq) {
      case RepeatRule::Daily:
        if (Narrowed(first)) days->push_back(first);
        return;
      case RepeatRule::Weekly:
        // A week's days from its first, which falls on WKST.
        for (int k = 0; k < 7; ++k) {
          const int weekday = (rule_.WeekStart - 1 + k) % 7 + 1;
          const bool wanted = rule_.ByDay.empty() ? weekday == startWeekday_ : HasWeekday(weekday);
          if (wanted &&
              (rule_.ByMonth.empty() || Contains(rule_.ByMonth, DateFromEpoch(first + k).Month)))
            days->push_back(first + k);
        }
        break;
      case RepeatRule::Monthly: {
        const CalendarDate at = DateFromEpoch(first);
        if (rule_.ByMonth.empty() || Contains(rule_.ByMonth, at.Month))
          InMonth(at.Year, at.Month, days);
        break;
      }
      case RepeatRule::Yearly: {
        const CalendarDate at = DateFromEpoch(first);
        if (!rule_.ByMonth.empty() || !rule_.ByMonthDay.empty() || rule_.ByDay.empty()) {
          std::vector<int> months = rule_.ByMonth;
          if (months.empty()) months.push_back(start_.Month);
          std::sort(months.begin(), months.end());
          for (int month : months) InMonth(at.Year, month, days);
        } else {
          InYear(at.Year, days);
        }
        break;
      }
    }
    std::sort(days->begin(), days->end());
    days->erase(std::unique(days->begin(), days->end()), days->end());
  }

 private:
  bool HasWeekday(int weekday) const {
    for (const auto& day : rule_.ByDay) {
      if (day.second == weekday) return true;
    }
    return false;
  }

  // A daily rule's day: kept by its BYMONTH, BYMONTHDAY and BYDAY.
  bool Narrowed(long long day) const {
    if (rule_.ByMonth.empty() && rule_.ByMonthDay.empty() && rule_.ByDay.empty()) return true;
    const CalendarDate date = DateFromEpoch(day);
    if (!rule_.ByMonth.empty() && !Contains(rule_.ByMonth, date.Month)) return false;
    if (!rule_.ByMonthDay.empty() && !MonthDayMatches(date)) return false;
    if (!rule_.ByDay.empty() && !HasWeekday(Weekday(date.Day, date.Month, date.Year))) return false;
    return true;
  }

  bool MonthDayMatches(const CalendarDate& date) const {
    const int length = DaysInMonth(date.Month, date.Year);
    for (int day : rule_.ByMonthDay) {
      if (day == date.Day || (day < 0 && length + 1 + day == date.Day)) return true;
    }
    return false;
  }

  // The days of one month: BYMONTHDAY (narrowed by BYDAY's weekdays), else BYDAY's weekdays of
  // the month, else the start's day of the month (a month without it has none).
  void InMonth(int year, int month, std::vector<long long>* days) const {
    const int length = DaysInMonth(month, year);
    auto add = [&](int day) { days->push_back(DaysFromEpoch(day, month, year)); };
    if (!rule_.ByMonthDay.empty()) {
      for (int day : rule_.ByMonthDay) {
        const int real = day > 0 ? day : length + 1 + day;
        if (real < 1 || real > length) continue;
        if (!rule_.ByDay.empty() && !HasWeekday(Weekday(real, month, year))) continue;
        add(real);
      }
    } else if (!rule_.ByDay.empty()) {
      for (const auto& byDay : rule_.ByDay) {
        if (byDay.first != 0) {
          const int day = NthWeekdayOfMonth(year, month, byDay.first, byDay.second);
          if (day != 0) add(day);
          continue;
        }
        for (int day = 1 + (byDay.second - Weekday(1, month, year) + 7) % 7; day <= length;
             day += 7)
          add(day);
      }
    } else if (start_.Day <= length) {
      add(start_.Day);
    }
  }

  // A yearly rule's BYDAY with no month: the weekdays of the whole year, a number counting them
  // from the year's start or end.
  void InYear(int year, std::vector<long long>* days) const {
    const long long first = DaysFromEpoch(1, 1, year), last = DaysFromEpoch(31, 12, year);
    for (const auto& byDay : rule_.ByDay) {
      const long long firstOne = first + (byDay.second - Weekday(1, 1, year) + 7) % 7;
      const long long lastOne = last - (Weekday(31, 12, year) - byDay.second + 7) % 7;
      if (byDay.first > 0) {
        const long long day = firstOne + 7LL * (byDay.first - 1);
        if (day <= last) days->push_back(day);
      } else if (byDay.first < 0) {
        const long long day = lastOne + 7LL * (byDay.first + 1);
        if (day >= first) days->push_back(day);
      } else {
        for (long long day = firstOne; day <= last; day += 7) days->push_back(day);
      }
    }
  }

  const RepeatRule& rule_;
  ICalDateTime start_;
  long long startDay_ = 0, firstWeek_ = 0, firstMonth_ = 0;
  int startWeekday_ = 1;
};

// --- Events

// How the times of an event are read: as a date, a floating wall clock (the person's own), UTC,
// or the wall clock of a named zone (a FileZone).
struct Event {
  size_t Order = 0;  // the component's place in the file
  std::string Summary;
  ICalDateTime Start;      // as written
  long long StartDay = 0;  // its day number
  bool AllDay = false;
  bool Floating = false;  // a time without zone: the person's own wall clock
  int ZoneIndex = -1;     // a named zone; -1: UTC, floating or a date
  long long Length = 0;   // seconds for a timed event, days (at least 1) for an all-day one
  bool Repeats = false;
  RepeatRule Rule;
  long long LastDay = Never;  // no repeat starts after this day of its wall clock (UNTIL, COUNT)
  std::vector<ICalDateTime> Extra;   // RDATE, on the event's clock
  std::set<long long> Excluded;      // EXDATE and moved occurrences, as OccurrenceKey gives
  std::set<long long> ExcludedDays;  // EXDATE given as dates for a timed event: wall days
  bool Dropped = false;              // left out after all, by a change it cannot follow
};

// A zone's offsets over the stretch of time a window needs, looked up once a day and bisected to
// the second at each change: placing an occurrence then costs a search instead of the zone's
// rules, which is most of an expansion's time. Two changes less than a day apart are not told
// apart, as WallClockToUtc does not expect them either.
class ZoneSpan {
 public:
  ZoneSpan(const ZoneOffsetAt& offsetAt, long long from, long long to) : from_(from), to_(to) {
    int offset = 0;
    if (!offsetAt(from, &offset)) return;
    changes_.push_back({from, offset});
    for (long long before = from; before < to;) {
      const long long at = std::min(before + DaySeconds, to);
      int next = 0;
      if (!offsetAt(at, &next)) {
        changes_.clear();
        return;
      }
      if (next != changes_.back().second) {
        long long low = before, high = at;  // the change is in (low, high]
        while (high - low > 1) {
          const long long middle = low + (high - low) / 2;
          int there = 0;
          if (!offsetAt(middle, &there)) {
            changes_.clear();
            return;
          }
          (there == next ? high : low) = middle;
        }
        changes_.push_back({high, next});
      }
      before = at;
    }
  }

  // The offset at a UTC instant inside the span; false outside it.
  bool OffsetAt(long long utc, int* offset) const {
    if (changes_.empty() || utc < from_ || utc > to_) return false;
    auto after = std::upper_bound(
        changes_.begin(), changes_.end(), utc,
        [](long long at, const std::pair<long long, int>& change) { return at < change.first; });
    *offset = std::prev(after)->second;
    return true;
  }

 private:
  long long from_, to_;
  std::vector<std::pair<long long, int>> changes_;  // (from this UTC second on, the offset)
};

// The zones' offsets for one expansion: inside the span from the table, outside from the rules.
struct Clocks {
  std::vector<ZoneOffsetAt> Zones;  // per zone of the file; empty for a zone of the system's
  ZoneOffsetAt Local;
};

ZoneOffsetAt Spanned(const ZoneOffsetAt& rules, long long from, long long to) {
  auto span = std::make_shared<ZoneSpan>(rules, from, to);
  return [span, rules](long long utc, int* offset) {
    return span->OffsetAt(utc, offset) || rules(utc, offset);
  };
}

}  // namespace

struct CalendarEvents {
  std::vector<Event> Events;
  std::vector<FileZone> Zones;
  ZoneToUtc NamedZone;
  std::vector<NotExpanded> Left;
  int Count = 0;

  void Leave(const std::string& kind) {
    for (NotExpanded& left : Left) {
      if (left.Kind == kind) {
        ++left.Count;
        return;
      }
    }
    Left.push_back(NotExpanded{kind, 1});
  }

  // The UTC seconds of a wall-clock time of a named zone; through `clocks` when given.
  bool ZoneToUtcSeconds(int zone, const ICalDateTime& wall, long long* seconds,
                        const Clocks* clocks = nullptr) const {
    const FileZone& z = Zones[static_cast<size_t>(zone)];
    const ZoneOffsetAt* spanned =
        z.HasRules() && clocks != nullptr ? &clocks->Zones[static_cast<size_t>(zone)] : nullptr;
    ICalDateTime utc;
    if (!FileZoneToUtc(z, NamedZone, wall, &utc, spanned)) return false;
    *seconds = SecondsOfDateTime(utc);
    return true;
  }

  // What names an occurrence of the event that starts at `wall` (its own clock): the day for an
  // all-day event, the UTC instant for a zoned one, the wall clock for a floating one.
  bool OccurrenceKey(const Event& event, const ICalDateTime& wall, long long* key,
                     const Clocks* clocks = nullptr) const {
    if (event.AllDay) {
      *key = DayOf(wall);
      return true;
    }
    if (event.ZoneIndex >= 0) return ZoneToUtcSeconds(event.ZoneIndex, wall, key, clocks);
    *key = SecondsOfDateTime(wall);
    return true;
  }
};

void CalendarEventsDeleter::operator()(CalendarEvents* events) const {
  delete events;
}

namespace {

// The zone a TZID names, found or added; false when neither the file nor `named` knows it.
bool FindZone(CalendarEvents& calendar, const std::vector<ICalComponent>& components,
              const std::string& tzid, int* index) {
  for (size_t i = 0; i < calendar.Zones.size(); ++i) {
    if (calendar.Zones[i].Tzid == tzid) {
      *index = static_cast<int>(i);
      return true;
    }
  }
  FileZone zone = ReadFileZone(components, tzid);
  if (!zone.HasRules()) {
    // The system's zone of that name, tried on a plain date: it knows the name or it does not.
    ICalDateTime probe, utc;
    probe.Year = 2020, probe.Month = 1, probe.Day = 1, probe.HasTime = true;
    if (!calendar.NamedZone || !calendar.NamedZone(tzid, probe, &utc)) return false;
  }
  calendar.Zones.push_back(std::move(zone));
  *index = static_cast<int>(calendar.Zones.size() - 1);
  return true;
}

// A date value of a list property (EXDATE, RDATE, RECURRENCE-ID): `zoned` with its UTC instant
// when it has a zone of its own (UTC or a TZID). False with the kind when it cannot be read.
bool ReadDateValue(CalendarEvents& calendar, const std::vector<ICalComponent>& components,
                   const ICalProperty& property, std::string_view text, ICalDateTime* when,
                   long long* utc, bool* zoned, std::string* kind) {
  if (!ParseICalDateTime(TrimBlanks(text), when)) {
    *kind = "date that cannot be read in " + property.Name;
    return false;
  }
  *zoned = false;
  if (!when->HasTime) return true;
  if (when->Utc) {
    *zoned = true;
    *utc = SecondsOfDateTime(*when);
    return true;
  }
  const std::string* tzid = property.Parameter("TZID");
  if (tzid == nullptr) return true;
  int zone = 0;
  if (!FindZone(calendar, components, *tzid, &zone) ||
      !calendar.ZoneToUtcSeconds(zone, *when, utc)) {
    *kind = "time zone \"" + CleanText(*tzid) + "\" unknown";
    return false;
  }
  *zoned = true;
  return true;
}

// The key (as OccurrenceKey gives) of a date value given for the event; a date for a timed event
// is a whole wall day (`wholeDay`).
bool KeyOfValue(CalendarEvents& calendar, const std::vector<ICalComponent>& components,
                const Event& event, const ICalProperty& property, std::string_view text,
                long long* key, bool* wholeDay, std::string* kind) {
  ICalDateTime when;
  long long utc = 0;
  bool zoned = false;
  if (!ReadDateValue(calendar, components, property, text, &when, &utc, &zoned, kind)) return false;
  *wholeDay = false;
  if (event.AllDay || !when.HasTime) {
    *key = DayOf(when);
    *wholeDay = !event.AllDay;
    return true;
  }
  if (!zoned) return calendar.OccurrenceKey(event, when, key);
  *key = utc;
  return true;
}

// The wall clock of the event's zone at a UTC instant.
bool UtcToEventClock(const CalendarEvents& calendar, const Event& event, long long utc,
                     ICalDateTime* wall) {
  if (event.ZoneIndex < 0) {
    *wall = DateTimeOfSeconds(utc, !event.Floating);
    return true;
  }
  const FileZone& zone = calendar.Zones[static_cast<size_t>(event.ZoneIndex)];
  if (zone.HasRules()) {
    int offset = 0;
    if (!ZoneRulesOffsetAt(zone.Rules, utc, &offset)) return false;
    *wall = DateTimeOfSeconds(utc + offset, false);
    return true;
  }
  // The system's zone: its offset is found from the wall clock back to the same instant.
  ICalDateTime guess = DateTimeOfSeconds(utc, false);
  for (int i = 0; i < 3; ++i) {
    long long seconds = 0;
    if (!calendar.ZoneToUtcSeconds(event.ZoneIndex, guess, &seconds)) return false;
    if (seconds == utc) break;
    guess = DateTimeOfSeconds(SecondsOfDateTime(guess) + (utc - seconds), false);
  }
  *wall = guess;
  return true;
}

ICalDateTime OnDay(long long day, const ICalDateTime& time) {
  const CalendarDate date = DateFromEpoch(day);
  ICalDateTime when = time;
  when.Year = date.Year, when.Month = date.Month, when.Day = date.Day;
  return when;
}

// Whether a repeat starting at `wall` is within the rule's UNTIL.
bool WithinUntil(const CalendarEvents& calendar, const Event& event, const ICalDateTime& wall,
                 const Clocks& clocks) {
  const RepeatRule& rule = event.Rule;
  if (!rule.HasUntil) return true;
  if (!rule.Until.HasTime || event.AllDay) return DayOf(wall) <= DayOf(rule.Until);
  if (rule.Until.Utc && !event.Floating) {
    long long key = 0;
    if (event.ZoneIndex >= 0) {
      if (!calendar.ZoneToUtcSeconds(event.ZoneIndex, wall, &key, &clocks)) return false;
    } else {
      key = SecondsOfDateTime(wall);
    }
    return key <= SecondsOfDateTime(rule.Until);
  }
  return SecondsOfDateTime(wall) <= SecondsOfDateTime(rule.Until);
}

// A COUNT-ended rule's last day, found once by walking from the start: later windows then jump
// straight to themselves.
long long LastDayOfCount(const Event& event) {
  const RuleDays rule(event.Rule, event.Start);
  const long long startDay = DayOf(event.Start);
  long long left = event.Rule.Count - 1;  // the start is the first
  long long last = startDay;
  std::vector<long long> days;
  for (long long period = 0; left > 0; ++period) {
    long long periodStart = 0;
    if (!rule.PeriodStart(period, &periodStart)) break;
    rule.Days(period, &days);
    for (long long day : days) {
      if (day <= startDay) continue;
      last = day;
      if (--left == 0) break;
    }
  }
  return last;
}

// Reads one VEVENT into `event`; false with the kind of what is left out.
bool ReadEvent(CalendarEvents& calendar, const std::vector<ICalComponent>& components, size_t index,
               Event* event, std::string* kind) {
  const ICalComponent& component = components[index];
  event->Order = index;
  event->Summary = EventSummary(component);
  const ICalProperty* start = component.Property("DTSTART");
  if (start == nullptr) {
    *kind = "event without a start (DTSTART)";
    return false;
  }
  ICalError error;
  if (!ReadICalDate(*start, &event->Start, &error)) {
    *kind = "date that cannot be read in DTSTART";
    return false;
  }
  if (!InCalendarYears(event->Start.Year)) {
    *kind = "date outside the years 1601 to 9999";
    return false;
  }
  event->AllDay = !event->Start.HasTime;
  event->StartDay = DayOf(event->Start);
  long long startUtc = 0;
  if (!event->AllDay) {
    const std::string* tzid = start->Parameter("TZID");
    if (event->Start.Utc) {
      startUtc = SecondsOfDateTime(event->Start);
    } else if (tzid != nullptr) {
      if (!FindZone(calendar, components, *tzid, &event->ZoneIndex) ||
          !calendar.ZoneToUtcSeconds(event->ZoneIndex, event->Start, &startUtc)) {
        *kind = "time zone \"" + CleanText(*tzid) + "\" unknown";
        return false;
      }
    } else {
      event->Floating = true;
      startUtc = SecondsOfDateTime(event->Start);
    }
  }

  // The length: DTEND (exclusive), else DURATION, else a day for a date and nothing for a time.
  const ICalProperty* end = component.Property("DTEND");
  const ICalProperty* duration = end ? nullptr : component.Property("DURATION");
  long long seconds = 0;
  if (end != nullptr) {
    ICalDateTime finish;
    if (!ReadICalDate(*end, &finish, &error) || finish.HasTime != event->Start.HasTime) {
      *kind = "date that cannot be read in DTEND";
      return false;
    }
    if (event->AllDay) {
      seconds = (DayOf(finish) - DayOf(event->Start)) * DaySeconds;
    } else {
      long long endUtc = SecondsOfDateTime(finish);
      const std::string* tzid = end->Parameter("TZID");
      if (!finish.Utc && tzid != nullptr) {
        int zone = 0;
        if (!FindZone(calendar, components, *tzid, &zone) ||
            !calendar.ZoneToUtcSeconds(zone, finish, &endUtc)) {
          *kind = "time zone \"" + CleanText(*tzid) + "\" unknown";
          return false;
        }
      } else if (!finish.Utc && event->ZoneIndex >= 0) {
        // A floating end to a zoned start: read on the start's clock.
        calendar.ZoneToUtcSeconds(event->ZoneIndex, finish, &endUtc);
      }
      seconds = endUtc - startUtc;
    }
  } else if (duration != nullptr) {
    if (!ParseICalDuration(TrimBlanks(duration->Value), &seconds)) {
      *kind = "duration that cannot be read";
      return false;
    }
  }
  if (seconds < 0) seconds = 0;
  event->Length =
      event->AllDay ? std::max<long long>(1, (seconds + DaySeconds - 1) / DaySeconds) : seconds;

  // Repeats.
  int rules = 0;
  for (const ICalProperty& property : component.Properties) {
    if (property.Name == "RRULE") {
      if (++rules > 1) {
        *kind = "event with several repeat rules";
        return false;
      }
      if (!ReadRepeatRule(property.Value, &event->Rule, kind)) return false;
      event->Repeats = true;
    } else if (property.Name == "EXRULE") {
      *kind = "repeats left out by EXRULE";
      return false;
    }
  }
  if (event->Repeats) {
    if (event->Rule.HasUntil && event->Rule.Until.HasTime && event->AllDay) {
      // A time for a date's rule: its day counts.
      event->Rule.Until.HasTime = false;
    }
    if (event->Rule.HasUntil) event->LastDay = DayOf(event->Rule.Until) + 1;
    if (event->Rule.Count > 0) event->LastDay = LastDayOfCount(*event);
  }
  for (const ICalProperty& property : component.Properties) {
    const bool extra = property.Name == "RDATE", excluded = property.Name == "EXDATE";
    if (!extra && !excluded) continue;
    const std::string* type = property.Parameter("VALUE");
    if (type != nullptr && UpperAscii(*type) == "PERIOD") {
      *kind = "extra dates given as periods (RDATE)";
      return false;
    }
    for (std::string_view text : SplitList(property.Value, ',')) {
      if (excluded) {
        long long key = 0;
        bool wholeDay = false;
        if (!KeyOfValue(calendar, components, *event, property, text, &key, &wholeDay, kind))
          return false;
        (wholeDay ? event->ExcludedDays : event->Excluded).insert(key);
        continue;
      }
      ICalDateTime when;
      long long utc = 0;
      bool zoned = false;
      if (!ReadDateValue(calendar, components, property, text, &when, &utc, &zoned, kind))
        return false;
      if (when.HasTime != !event->AllDay) {
        *kind = "extra date (RDATE) of another type than DTSTART";
        return false;
      }
      if (zoned && !UtcToEventClock(calendar, *event, utc, &when)) {
        *kind = "extra date (RDATE) that cannot be placed";
        return false;
      }
      event->Extra.push_back(when);
    }
  }
  return true;
}

// The items of one occurrence starting at `wall` (the event's clock) that fall in the window.
void AddOccurrence(const CalendarEvents& calendar, const Event& event, const ICalDateTime& wall,
                   long long first, long long last, const Clocks& clocks,
                   std::vector<std::pair<std::pair<long long, size_t>, DayItem>>* items) {
  long long startDay = 0, lastDay = 0;
  ICalDateTime local = wall;
  if (event.AllDay) {
    startDay = DayOf(wall);
    lastDay = startDay + event.Length - 1;
  } else {
    long long localStart = SecondsOfDateTime(wall);
    if (!event.Floating) {
      long long utc = localStart;
      if (event.ZoneIndex >= 0 && !calendar.ZoneToUtcSeconds(event.ZoneIndex, wall, &utc, &clocks))
        return;
      int offset = 0;
      if (!clocks.Local(utc, &offset)) return;
      localStart = utc + offset;
      // The end on the person's clock: offsets may change during the event.
      int endOffset = offset;
      if (event.Length > 0 && !clocks.Local(utc + event.Length, &endOffset)) endOffset = offset;
      local = DateTimeOfSeconds(localStart, false);
      const TimedDays days = DaysOfTimedEvent(localStart, utc + event.Length + endOffset);
      startDay = days.First;
      lastDay = days.Last;
    } else {
      const TimedDays days = DaysOfTimedEvent(localStart, localStart + event.Length);
      startDay = days.First;
      lastDay = days.Last;
    }
  }
  for (long long day = std::max(startDay, first); day <= std::min(lastDay, last); ++day) {
    const bool timed = !event.AllDay && day == startDay;
    items->push_back(
        {{day, event.Order},
         DayItem{DateFromEpoch(day), DayItemText(event.Summary, timed, local.Hour, local.Minute)}});
  }
}

bool IsExcluded(const CalendarEvents& calendar, const Event& event, const ICalDateTime& wall,
                const Clocks& clocks) {
  if (!event.ExcludedDays.empty() && event.ExcludedDays.count(DayOf(wall)) != 0) return true;
  if (event.Excluded.empty()) return false;
  long long key = 0;
  return calendar.OccurrenceKey(event, wall, &key, &clocks) && event.Excluded.count(key) != 0;
}

}  // namespace

std::string DayItemText(std::string_view summary, bool timed, int hour, int minute) {
  return timed ? TimedText(summary, hour, minute) : std::string(summary);
}

CalendarEventsPtr ReadCalendarEvents(std::string_view icsBytes, const ZoneToUtc& zoneToUtc,
                                     ICalError* error) {
  std::vector<ICalComponent> components;
  if (!ParseICalendar(icsBytes, &components, error)) return nullptr;
  bool calendar = false;
  for (const ICalComponent& component : components) calendar |= component.Name == "VCALENDAR";
  if (!calendar) {
    *error = ICalError{0, "not a calendar (no VCALENDAR)"};
    return nullptr;
  }
  CalendarEventsPtr result(new CalendarEvents);
  result->NamedZone = zoneToUtc;
  // The first event of each UID without RECURRENCE-ID is the one its moved occurrences belong to.
  std::map<std::string, size_t> masters;
  std::set<std::string> cancelled, leftOut;
  std::vector<size_t> moved;
  for (size_t i = 0; i < components.size(); ++i) {
    if (components[i].Name != "VEVENT") continue;
    ++result->Count;
    if (components[i].Property("RECURRENCE-ID") != nullptr) {
      moved.push_back(i);
      continue;
    }
    Event event;
    std::string kind;
    const ICalProperty* uid = components[i].Property("UID");
    if (!ReadEvent(*result, components, i, &event, &kind)) {
      result->Leave(kind);
      if (uid != nullptr) leftOut.insert(TrimBlanks(uid->Value));
      continue;
    }
    if (IsCancelled(components[i])) {
      if (uid != nullptr) cancelled.insert(TrimBlanks(uid->Value));
      continue;
    }
    if (uid != nullptr) masters.emplace(TrimBlanks(uid->Value), result->Events.size());
    result->Events.push_back(std::move(event));
  }
  // A change of every occurrence from one on (RANGE) is not followed: its event would show the
  // later ones where they no longer are, so it is left out whole.
  for (size_t i : moved) {
    const ICalProperty* uid = components[i].Property("UID");
    if (components[i].Property("RECURRENCE-ID")->Parameter("RANGE") == nullptr) continue;
    result->Leave("changes of all later occurrences (RANGE)");
    if (uid == nullptr) continue;
    const auto master = masters.find(TrimBlanks(uid->Value));
    if (master != masters.end()) result->Events[master->second].Dropped = true;
    leftOut.insert(TrimBlanks(uid->Value));
  }
  // A moved occurrence takes the place of the one its RECURRENCE-ID names: that one is left out,
  // and the moved one shown as an event of its own unless it is cancelled. One of an event left
  // out goes with it.
  for (size_t i : moved) {
    const ICalComponent& component = components[i];
    const ICalProperty& id = *component.Property("RECURRENCE-ID");
    if (id.Parameter("RANGE") != nullptr) continue;
    const ICalProperty* uid = component.Property("UID");
    if (uid != nullptr && cancelled.count(TrimBlanks(uid->Value)) != 0) continue;
    if (uid != nullptr && leftOut.count(TrimBlanks(uid->Value)) != 0) {
      result->Leave("moved occurrences of events left out");
      continue;
    }
    const auto master = uid ? masters.find(TrimBlanks(uid->Value)) : masters.end();
    if (master != masters.end()) {
      Event& of = result->Events[master->second];
      long long key = 0;
      bool wholeDay = false;
      std::string kind;
      if (!KeyOfValue(*result, components, of, id, id.Value, &key, &wholeDay, &kind)) {
        result->Leave(kind);
        continue;
      }
      (wholeDay ? of.ExcludedDays : of.Excluded).insert(key);
    }
    if (IsCancelled(component)) continue;
    Event event;
    std::string kind;
    if (!ReadEvent(*result, components, i, &event, &kind)) {
      result->Leave(kind);
      continue;
    }
    event.Repeats = false;  // a moved occurrence is that one occurrence
    event.Extra.clear();
    result->Events.push_back(std::move(event));
  }
  return result;
}

Expansion ExpandEvents(const CalendarEvents& calendar, CalendarDate firstDate,
                       CalendarDate lastDate, const ZoneOffsetAt& localZone) {
  Expansion expansion;
  expansion.Left = calendar.Left;
  expansion.Events = calendar.Count;
  const long long first = DaysFromEpoch(firstDate.Day, firstDate.Month, firstDate.Year);
  const long long last = DaysFromEpoch(lastDate.Day, lastDate.Month, lastDate.Year);
  std::vector<std::pair<std::pair<long long, size_t>, DayItem>> items;
  std::vector<long long> days;
  // The offsets the window's occurrences are placed by, from a few weeks before it (events begun
  // earlier that reach into it) to a few days after.
  const long long spanFrom = (first - 40) * DaySeconds, spanTo = (last + 4) * DaySeconds;
  Clocks clocks;
  clocks.Local = Spanned(localZone, spanFrom, spanTo);
  for (const FileZone& zone : calendar.Zones) {
    if (!zone.HasRules()) {
      clocks.Zones.emplace_back();
      continue;
    }
    const ZoneRules* rules = &zone.Rules;
    clocks.Zones.push_back(Spanned(
        [rules](long long utc, int* offset) { return ZoneRulesOffsetAt(*rules, utc, offset); },
        spanFrom, spanTo));
  }
  for (const Event& event : calendar.Events) {
    if (event.Dropped) continue;
    // The wall-clock days a start may have to reach the window: its length before it, and the
    // two days zones may differ by around it.
    const long long span = event.AllDay ? event.Length : event.Length / DaySeconds + 1;
    const long long from = first - span - 2, to = last + 2;
    const long long startDay = event.StartDay;
    if (startDay > to) continue;
    auto consider = [&](const ICalDateTime& wall) {
      if (!IsExcluded(calendar, event, wall, clocks))
        AddOccurrence(calendar, event, wall, first, last, clocks, &items);
    };
    for (const ICalDateTime& extra : event.Extra) {
      const long long day = DayOf(extra);
      if (day >= from && day <= to) consider(extra);
    }
    if (!event.Repeats) {
      if (startDay >= from) consider(event.Start);
      continue;
    }
    if (event.LastDay < from) continue;
    if (startDay >= from) consider(event.Start);  // the start is always the first
    const RuleDays rule(event.Rule, event.Start);
    for (long long period = rule.PeriodOf(std::max(from, startDay));; ++period) {
      long long periodStart = 0;
      if (!rule.PeriodStart(period, &periodStart) || periodStart > to ||
          periodStart > event.LastDay)
        break;
      rule.Days(period, &days);
      for (long long day : days) {
        if (day <= startDay || day < from || day > to || day > event.LastDay) continue;
        const ICalDateTime wall = OnDay(day, event.Start);
        if (!WithinUntil(calendar, event, wall, clocks)) continue;
        consider(wall);
      }
    }
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  expansion.Items.reserve(items.size());
  for (auto& item : items) expansion.Items.push_back(std::move(item.second));
  return expansion;
}

Expansion ExpandCalendar(std::string_view icsBytes, CalendarDate first, CalendarDate last,
                         const ZoneOffsetAt& localZone, const ZoneToUtc& zoneToUtc) {
  ICalError error;
  const CalendarEventsPtr events = ReadCalendarEvents(icsBytes, zoneToUtc, &error);
  if (!events) {
    Expansion expansion;
    expansion.Read = false;
    expansion.Error = error;
    return expansion;
  }
  return ExpandEvents(*events, first, last, localZone);
}

int CalendarEventCount(const CalendarEvents& events) {
  return events.Count;
}

const std::vector<NotExpanded>& CalendarLeftOut(const CalendarEvents& events) {
  return events.Left;
}
