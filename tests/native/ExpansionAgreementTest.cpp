// The expansion of calendars from elsewhere held against libical's own recurrence iterator on the
// calendar files of tests/native/ics-corpus: for three years, expanded a month at a time as the
// calendar shows them, every day and item both find must be the same, for a person in UTC, in
// Berlin and in New York (zones with daylight saving on either side of UTC).
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/Occurrences.h"
#include "core/TimeZone.h"
#include "TestZones.h"

namespace {

namespace fs = std::filesystem;

constexpr long long DaySeconds = 86400;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct LocalZone {
  const char* name;
  const char* vtimezone;  // empty: UTC
};

const LocalZone Zones[] = {
    {"UTC", ""},
    {"Berlin",
     "BEGIN:VTIMEZONE\r\nTZID:L\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
     "DTSTART:19810329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
     "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19961027T030000\r\n"
     "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"},
    {"New York",
     "BEGIN:VTIMEZONE\r\nTZID:L\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
     "DTSTART:20070311T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
     "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nDTSTART:20071104T020000\r\n"
     "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"},
};

ZoneOffsetAt OffsetsOf(const LocalZone& zone) {
  return *zone.vtimezone == '\0' ? FixedZone(0) : ZoneOfRules(zone.vtimezone, "L");
}

std::string Line(long long day, const std::string& text) {
  const CalendarDate date = DateFromEpoch(day);
  char key[16];
  std::snprintf(key, sizeof key, "%04d-%02d-%02d ", date.Year, date.Month, date.Day);
  return key + text;
}

// Ours, a month at a time.
std::multiset<std::string> OursFind(const std::string& bytes, int firstYear, int lastYear,
                                    const ZoneOffsetAt& local) {
  ICalError error;
  const CalendarEventsPtr events = ReadCalendarEvents(bytes, ZoneToUtc(), &error);
  EXPECT_TRUE(events) << error.Line << ": " << error.Message;
  std::multiset<std::string> found;
  if (!events) return found;
  for (int year = firstYear; year <= lastYear; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const Expansion e =
          ExpandEvents(*events, {1, month, year}, {DaysInMonth(month, year), month, year}, local);
      for (const DayItem& item : e.Items)
        found.insert(
            Line(DaysFromEpoch(item.Date.Day, item.Date.Month, item.Date.Year), item.Text));
    }
  }
  return found;
}

struct LibicalRun {
  const ZoneOffsetAt* local;
  long long first, last;  // the window's days
  std::string summary;
  bool date = false, floating = false;
  std::set<long long> moved;  // the starts (as spans give them) of occurrences moved elsewhere
  std::multiset<std::string>* found;
};

// One occurrence as libical's span gives it (UTC seconds, or the wall clock for dates and
// floating times) onto the person's days.
void AddSpan(const LibicalRun& run, long long start, long long end) {
  long long localStart = start, localEnd = end;
  if (!run.date && !run.floating) {
    int offset = 0, endOffset = 0;
    (*run.local)(start, &offset);
    (*run.local)(end, &endOffset);
    localStart = start + offset;
    localEnd = end + endOffset;
  }
  const long long firstDay = FloorDiv(localStart, DaySeconds);
  const long long lastDay = localEnd > localStart ? FloorDiv(localEnd - 1, DaySeconds) : firstDay;
  const ICalDateTime at = DateTimeOfSeconds(localStart, false);
  for (long long day = std::max(firstDay, run.first); day <= std::min(lastDay, run.last); ++day) {
    run.found->insert(
        Line(day, DayItemText(run.summary, !run.date && day == firstDay, at.Hour, at.Minute)));
  }
}

void OnRecurrence(icalcomponent*, struct icaltime_span* span, void* data) {
  const LibicalRun& run = *static_cast<LibicalRun*>(data);
  if (run.moved.count(span->start) != 0) return;
  // libical's span of a date runs to the last second of its last day; DTEND is exclusive.
  AddSpan(run, span->start, run.date ? span->end - (DaySeconds - 1) : span->end);
}

long long SpanSeconds(const icaltimetype& time) {
  return icaltime_as_timet_with_zone(
      time, time.zone != nullptr ? time.zone : icaltimezone_get_utc_timezone());
}

// libical leaves a RECURRENCE-ID's TZID unresolved: its zone is found in the calendar here.
icaltimetype ZonedRecurrenceId(icalcomponent* calendar, icalcomponent* event, icaltimetype id) {
  icalproperty* property = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
  icalparameter* tzid =
      property ? icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER) : nullptr;
  if (tzid != nullptr && id.zone == nullptr && !icaltime_is_utc(id)) {
    icaltimezone* zone = icalcomponent_get_timezone(calendar, icalparameter_get_tzid(tzid));
    if (zone != nullptr) id.zone = zone;
  }
  return id;
}

bool Cancelled(icalcomponent* event) {
  return icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
}

// libical's: every event through icalcomponent_foreach_recurrence (RRULE, RDATE, EXDATE), the
// occurrences a RECURRENCE-ID moves or cancels taken out and the moved ones added as they are.
std::multiset<std::string> LibicalFinds(const std::string& bytes, int firstYear, int lastYear,
                                        const ZoneOffsetAt& local) {
  std::multiset<std::string> found;
  icalcomponent* root = icalparser_parse_string(bytes.c_str());
  EXPECT_NE(root, nullptr);
  if (root == nullptr) return found;
  std::vector<icalcomponent*> calendars;
  if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
    calendars.push_back(root);
  } else {
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
      calendars.push_back(c);
  }
  const long long first = DaysFromEpoch(1, 1, firstYear), last = DaysFromEpoch(31, 12, lastYear);
  icaltimetype from = icaltime_from_timet_with_zone(static_cast<time_t>((first - 3) * DaySeconds),
                                                    0, icaltimezone_get_utc_timezone());
  icaltimetype to = icaltime_from_timet_with_zone(static_cast<time_t>((last + 3) * DaySeconds), 0,
                                                  icaltimezone_get_utc_timezone());
  for (icalcomponent* calendar : calendars) {
    std::vector<icalcomponent*> events;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
         e != nullptr; e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
      events.push_back(e);
    std::set<std::string> cancelledSeries;
    for (icalcomponent* e : events) {
      const char* uid = icalcomponent_get_uid(e);
      if (Cancelled(e) && uid != nullptr &&
          icaltime_is_null_time(icalcomponent_get_recurrenceid(e)))
        cancelledSeries.insert(uid);
    }
    for (icalcomponent* e : events) {
      const char* uid = icalcomponent_get_uid(e);
      const std::string id = uid ? uid : "";
      if (Cancelled(e) || cancelledSeries.count(id) != 0) continue;
      LibicalRun run{&local, first, last, "", false, false, {}, &found};
      const char* summary = icalcomponent_get_summary(e);
      run.summary = CleanText(OneLine(summary ? summary : ""));
      const icaltimetype start = icalcomponent_get_dtstart(e);
      if (icaltime_is_null_time(start)) continue;
      run.date = start.is_date;
      run.floating = !start.is_date && start.zone == nullptr && !icaltime_is_utc(start);
      if (!icaltime_is_null_time(icalcomponent_get_recurrenceid(e))) {
        // A moved occurrence: shown once, where it now is.
        icaltimetype end = icalcomponent_get_dtend(e);
        const long long s = SpanSeconds(start);
        long long t = icaltime_is_null_time(end) ? s : SpanSeconds(end);
        if (run.date && t <= s) t = s + DaySeconds;
        AddSpan(run, s, t);
        continue;
      }
      for (icalcomponent* other : events) {
        const char* otherUid = icalcomponent_get_uid(other);
        const icaltimetype rid = icalcomponent_get_recurrenceid(other);
        if (other == e || otherUid == nullptr || id != otherUid || icaltime_is_null_time(rid))
          continue;
        run.moved.insert(SpanSeconds(ZonedRecurrenceId(calendar, other, rid)));
      }
      icalcomponent_foreach_recurrence(e, from, to, OnRecurrence, &run);
    }
  }
  icalcomponent_free(root);
  return found;
}

std::string Difference(const std::multiset<std::string>& a, const std::multiset<std::string>& b) {
  std::string out;
  int shown = 0;
  for (const std::string& line : a) {
    if (b.count(line) < a.count(line) && shown++ < 20) out += "  " + line + "\n";
  }
  return out;
}

TEST(ExpansionAgreement, EveryDayBothFindOverThreeYears) {
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(ORV_ICS_CORPUS)) {
    if (entry.path().extension() != ".ics") continue;
    ++files;
    const std::string bytes = Read(entry.path());
    for (const LocalZone& zone : Zones) {
      const ZoneOffsetAt local = OffsetsOf(zone);
      const std::multiset<std::string> ours = OursFind(bytes, 2026, 2028, local);
      const std::multiset<std::string> theirs = LibicalFinds(bytes, 2026, 2028, local);
      EXPECT_TRUE(ours == theirs) << entry.path().filename() << " for a person in " << zone.name
                                  << "\nonly ours:\n"
                                  << Difference(ours, theirs) << "only libical's:\n"
                                  << Difference(theirs, ours);
    }
  }
  EXPECT_GT(files, 0);
}

// The calendars written for this test hold what a subscription brings; each must give items, and
// none may be left out, so that the comparison above covers their repeats.
TEST(ExpansionAgreement, TheSubscriptionCalendarsAreExpandedWhole) {
  for (const char* name :
       {"holidays-national.ics", "work-weekly-meetings.ics", "school-timetable.ics"}) {
    const std::string bytes = Read(fs::path(ORV_ICS_CORPUS) / name);
    const Expansion e = ExpandCalendar(bytes, {1, 1, 2026}, {31, 12, 2028}, OffsetsOf(Zones[1]));
    EXPECT_TRUE(e.Read) << name;
    EXPECT_GT(e.Items.size(), 30u) << name;
    EXPECT_TRUE(e.Left.empty()) << name << ": " << (e.Left.empty() ? "" : e.Left[0].Kind);
  }
}

}  // namespace
