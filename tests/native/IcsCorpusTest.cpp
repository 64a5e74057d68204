// Our iCalendar reader held against libical on real calendar files (tests/native/ics-corpus): for
// every event both must find the same start (date, time, UTC or not, time zone), the same summary
// and the same repeat frequency, in the same order; every start in a zone the file describes must
// be the same instant by both; and every file must import without an error.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ICalReminders.h"
#include "core/TimeZone.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Start(int year, int month, int day, bool hasTime, int hour, int minute, int second,
                  bool utc) {
  char text[40];
  if (!hasTime) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d%s", year, month, day, hour,
                  minute, second, utc ? "Z" : "");
  }
  return text;
}

// One line per event: summary | start | TZID | repeat frequency.
std::vector<std::string> OursFind(const std::string& bytes) {
  std::vector<ICalComponent> components;
  ICalError error;
  EXPECT_TRUE(ParseICalendar(bytes, &components, &error)) << error.Line << ": " << error.Message;
  std::vector<std::string> events;
  for (const ICalComponent& component : components) {
    if (component.Name != "VEVENT") continue;
    std::string line;
    const ICalProperty* summary = component.Property("SUMMARY");
    line += summary ? UnescapeText(summary->Value) : "(none)";
    line += " | ";
    const ICalProperty* start = component.Property("DTSTART");
    ICalDateTime when;
    if (start != nullptr && ParseICalDateTime(start->Value, &when)) {
      line += Start(when.Year, when.Month, when.Day, when.HasTime, when.Hour, when.Minute,
                    when.Second, when.Utc);
    } else {
      line += "(none)";
    }
    line += " | ";
    const std::string* zone = start ? start->Parameter("TZID") : nullptr;
    line += zone ? *zone : "";
    line += " | ";
    const ICalProperty* rule = component.Property("RRULE");
    if (rule != nullptr) {
      const std::string value = rule->Value;
      const size_t freq = value.find("FREQ=");
      line += freq == std::string::npos ? "?"
                                        : value.substr(freq + 5, value.find(';', freq) - freq - 5);
    }
    events.push_back(line);
  }
  return events;
}

void LibicalEvents(icalcomponent* calendar, std::vector<std::string>* events) {
  for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
       event != nullptr;
       event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    std::string line;
    const char* summary = icalcomponent_get_summary(event);
    line += summary ? summary : "(none)";
    line += " | ";
    icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (start != nullptr) {
      const icaltimetype when = icalproperty_get_dtstart(start);
      line += Start(when.year, when.month, when.day, !when.is_date, when.hour, when.minute,
                    when.second, icaltime_is_utc(when));
    } else {
      line += "(none)";
    }
    line += " | ";
    icalparameter* zone =
        start ? icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER) : nullptr;
    line += zone ? icalparameter_get_tzid(zone) : "";
    line += " | ";
    icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    if (rule != nullptr) line += icalrecur_freq_to_string(icalproperty_get_rrule(rule).freq);
    events->push_back(line);
  }
}

std::vector<std::string> LibicalFinds(const std::string& bytes) {
  icalcomponent* root = icalparser_parse_string(bytes.c_str());
  std::vector<std::string> events;
  if (root == nullptr) {
    ADD_FAILURE() << "libical read nothing";
    return events;
  }
  if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
    LibicalEvents(root, &events);
  } else {  // several calendars in one file
    for (icalcomponent* calendar =
             icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
         calendar != nullptr;
         calendar = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
      LibicalEvents(calendar, &events);
    }
  }
  icalcomponent_free(root);
  return events;
}

bool NoLocalTime(const ICalDateTime& utc, ICalDateTime* local) {
  *local = utc;
  local->Utc = false;
  return true;
}

TEST(IcsCorpus, OurReaderAndLibicalFindTheSameEvents) {
  size_t files = 0, events = 0;
  for (const auto& entry : fs::directory_iterator(ORV_ICS_CORPUS)) {
    if (entry.path().extension() != ".ics") continue;
    ++files;
    std::string bytes = Read(entry.path());
    // libical reads a UTF-8 mark as part of the first line; ours skips it, as the format allows.
    const std::string libicalBytes =
        bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    const std::vector<std::string> ours = OursFind(bytes);
    EXPECT_EQ(ours, LibicalFinds(libicalBytes)) << entry.path().filename();
    events += ours.size();

    ImportPlan plan;
    ICalError error;
    EXPECT_TRUE(PlanImport(bytes, NoLocalTime, &plan, &error))
        << entry.path().filename() << ":" << error.Line << ": " << error.Message;
  }
  EXPECT_GE(files, 10u) << "the corpus folder was not found whole: " << ORV_ICS_CORPUS;
  EXPECT_GE(events, 20u);
}

// Every start with a TZID the file's VTIMEZONE describes, as the UTC instant by our reading of it
// and by libical's.
TEST(IcsCorpus, OurZonesAndLibicalsGiveTheSameInstants) {
  size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(ORV_ICS_CORPUS)) {
    if (entry.path().extension() != ".ics") continue;
    const std::string bytes = Read(entry.path());
    std::vector<ICalComponent> components;
    ICalError error;
    ASSERT_TRUE(ParseICalendar(bytes, &components, &error)) << entry.path().filename();
    std::vector<std::string> ours;
    for (const ICalComponent& component : components) {
      const ICalProperty* start = component.Property("DTSTART");
      const std::string* tzid = start ? start->Parameter("TZID") : nullptr;
      if (component.Name != "VEVENT" || tzid == nullptr) continue;
      ZoneRules rules;
      std::string why;
      ASSERT_EQ(ReadZoneRules(components, *tzid, &rules, &why), ZoneReading::Read)
          << entry.path().filename() << ": " << *tzid << ": " << why;
      ICalDateTime wall, utc;
      ASSERT_TRUE(ParseICalDateTime(start->Value, &wall));
      ASSERT_TRUE(WallClockToUtc(
          wall, [&](long long s, int* offset) { return ZoneRulesOffsetAt(rules, s, offset); },
          &utc));
      ours.push_back(*tzid + " " + std::to_string(SecondsOfDateTime(utc)));
    }

    const std::string libicalBytes =
        bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    icalcomponent* root = icalparser_parse_string(libicalBytes.c_str());
    ASSERT_NE(root, nullptr) << entry.path().filename();
    std::vector<std::string> theirs;
    auto collect = [&](icalcomponent* calendar) {
      for (icalcomponent* event =
               icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
           event != nullptr;
           event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
        icalparameter* zone =
            start ? icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER) : nullptr;
        if (zone == nullptr) continue;
        const char* tzid = icalparameter_get_tzid(zone);
        icaltimezone* rules = icalcomponent_get_timezone(calendar, tzid);
        ASSERT_NE(rules, nullptr) << entry.path().filename() << ": " << tzid;
        const icaltimetype when = icalproperty_get_dtstart(start);
        theirs.push_back(
            std::string(tzid) + " " +
            std::to_string(static_cast<long long>(icaltime_as_timet_with_zone(when, rules))));
      }
    };
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
      collect(root);
    } else {
      for (icalcomponent* calendar =
               icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
           calendar != nullptr;
           calendar = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
        collect(calendar);
      }
    }
    icalcomponent_free(root);
    EXPECT_EQ(ours, theirs) << entry.path().filename();
    compared += ours.size();
  }
  EXPECT_GE(compared, 5u);
}

}  // namespace
