#include "core/Occurrences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A zone with the European rules: +1 in winter, +2 from the last Sunday of March 01:00 UTC to the
// last Sunday of October 01:00 UTC.
const char* const BerlinZone =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nDTSTART:19810329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19961027T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

const char* const NewYorkZone =
    "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nDTSTART:20070311T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nDTSTART:20071104T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

ZoneOffsetAt FixedZone(int seconds) {
  return [seconds](long long, int* offset) {
    *offset = seconds;
    return true;
  };
}

// The person's zone when it is Berlin's, read from the same rules a file would carry.
ZoneOffsetAt BerlinLocal() {
  std::vector<ICalComponent> components;
  ICalError error;
  const std::string file = std::string("BEGIN:VCALENDAR\r\n") + BerlinZone + "END:VCALENDAR\r\n";
  EXPECT_TRUE(ParseICalendar(file, &components, &error));
  ZoneRules rules;
  std::string why;
  EXPECT_EQ(ReadZoneRules(components, "Europe/Berlin", &rules, &why), ZoneReading::Read);
  return
      [rules](long long seconds, int* offset) { return ZoneRulesOffsetAt(rules, seconds, offset); };
}

std::string Calendar(const std::string& events) {
  return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n") + BerlinZone +
         NewYorkZone + events + "END:VCALENDAR\r\n";
}

std::string Event(const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:e@test\r\n" + lines + "END:VEVENT\r\n";
}

// The items as "YYYYMMDD text", one a line.
std::string Days(const Expansion& expansion) {
  std::string out;
  for (const DayItem& item : expansion.Items) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d ", item.Date.Year, item.Date.Month,
                  item.Date.Day);
    out += date + item.Text + "\n";
  }
  return out;
}

std::string Left(const Expansion& expansion) {
  std::string out;
  for (const NotExpanded& left : expansion.Left)
    out += left.Kind + " x" + std::to_string(left.Count) + "\n";
  return out;
}

struct Case {
  const char* what;
  std::string events;
  CalendarDate first, last;
  std::string days;
};

TEST(Occurrences, SingleEventsOnTheirLocalDays) {
  const Case cases[] = {
      {"an all-day event on its date",
       Event("SUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20270105\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       "20270105 Holiday\n"},
      {"a date without VALUE, DTEND exclusive: three days",
       Event("SUMMARY:Trip\r\nDTSTART:20270130\r\nDTEND:20270202\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       "20270130 Trip\n20270131 Trip\n"},
      {"a date with DURATION of two days",
       Event("SUMMARY:Fair\r\nDTSTART;VALUE=DATE:20270110\r\nDURATION:P2D\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       "20270110 Fair\n20270111 Fair\n"},
      {"a UTC time shown at the person's time (winter +1)",
       Event("SUMMARY:Standup\r\nDTSTART:20270105T083000Z\r\nDURATION:PT15M\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       "20270105 9:30 Standup\n"},
      {"a UTC time late in the evening is the next local day",
       Event("SUMMARY:Call\r\nDTSTART:20270105T233000Z\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       "20270106 0:30 Call\n"},
      {"a New York time through its VTIMEZONE, summer: 14:00 EDT is 20:00 in Berlin",
       Event("SUMMARY:Review\r\nDTSTART;TZID=America/New_York:20270701T140000\r\n"
             "DTEND;TZID=America/New_York:20270701T150000\r\n"),
       {1, 7, 2027},
       {31, 7, 2027},
       "20270701 20:00 Review\n"},
      {"a floating time stays as written",
       Event("SUMMARY:Gym\r\nDTSTART:20270105T070500\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       "20270105 7:05 Gym\n"},
      {"a timed event over midnight: the time on its first day only; ending at midnight ends the "
       "day before",
       Event("SUMMARY:Night\r\nDTSTART;TZID=Europe/Berlin:20270105T220000\r\n"
             "DTEND;TZID=Europe/Berlin:20270107T000000\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       "20270105 22:00 Night\n20270106 Night\n"},
      {"an event begun before the window shows on its days inside it",
       Event("SUMMARY:Long\r\nDTSTART;VALUE=DATE:20261230\r\nDTEND;VALUE=DATE:20270103\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       "20270101 Long\n20270102 Long\n"},
      {"outside the window: nothing",
       Event("SUMMARY:Other\r\nDTSTART;VALUE=DATE:20270205\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       ""},
      {"a cancelled event: nothing",
       Event("SUMMARY:Off\r\nSTATUS:CANCELLED\r\nDTSTART;VALUE=DATE:20270105\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       ""},
      {"summary escapes resolved and made one line",
       Event("SUMMARY:Tea\\, cake\\nand more\r\nDTSTART;VALUE=DATE:20270105\r\n"),
       {1, 1, 2027},
       {31, 1, 2027},
       "20270105 Tea, cake and more\n"},
  };
  const ZoneOffsetAt berlin = BerlinLocal();
  for (const Case& c : cases) {
    const Expansion e = ExpandCalendar(Calendar(c.events), c.first, c.last, berlin);
    EXPECT_TRUE(e.Read) << c.what;
    EXPECT_EQ(Days(e), c.days) << c.what;
    EXPECT_EQ(Left(e), "") << c.what;
  }
}

TEST(Occurrences, ItemsAreByDateThenInFileOrder) {
  const std::string events = Event("SUMMARY:B\r\nDTSTART;VALUE=DATE:20270106\r\n") +
                             Event("SUMMARY:A\r\nDTSTART:20270105T120000Z\r\n") +
                             Event("SUMMARY:C\r\nDTSTART;VALUE=DATE:20270105\r\n");
  EXPECT_EQ(Days(ExpandCalendar(Calendar(events), {1, 1, 2027}, {31, 1, 2027}, FixedZone(0))),
            "20270105 12:00 A\n20270105 C\n20270106 B\n");
}

TEST(Occurrences, NotACalendarIsSaidNotExpanded) {
  const Expansion garbled =
      ExpandCalendar("<html>Sign in</html>", {1, 1, 2027}, {31, 1, 2027}, FixedZone(0));
  EXPECT_FALSE(garbled.Read);
  EXPECT_FALSE(garbled.Error.Message.empty());
  const Expansion empty = ExpandCalendar("", {1, 1, 2027}, {31, 1, 2027}, FixedZone(0));
  EXPECT_FALSE(empty.Read);
}

}  // namespace
