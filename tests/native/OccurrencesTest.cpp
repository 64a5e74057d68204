#include "core/Occurrences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestZones.h"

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

// The person's zone when it is Berlin's, read from the same rules a file would carry.
ZoneOffsetAt BerlinLocal() { return ZoneOfRules(BerlinZone, "Europe/Berlin"); }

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

std::string Dates(const Expansion& expansion) {
  std::string out;
  for (const DayItem& item : expansion.Items) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d ", item.Date.Year, item.Date.Month,
                  item.Date.Day);
    out += date;
  }
  return out;
}

TEST(Occurrences, RepeatsByEachRuleForm) {
  struct Rule {
    const char* what;
    std::string lines;
    CalendarDate first, last;
    std::string dates;
  };
  const Rule cases[] = {
      {"daily, every third day, four times",
       "DTSTART;VALUE=DATE:20270101\r\nRRULE:FREQ=DAILY;INTERVAL=3;COUNT=4\r\n",
       {1, 1, 2027},
       {31, 1, 2027},
       "20270101 20270104 20270107 20270110 "},
      {"daily narrowed to weekdays of one month",
       "DTSTART;VALUE=DATE:20270125\r\nRRULE:FREQ=DAILY;BYMONTH=2;BYDAY=MO\r\n",
       {1, 1, 2027},
       {31, 3, 2027},
       "20270125 20270201 20270208 20270215 20270222 "},
      {"weekly on two days until a date",
       "DTSTART;VALUE=DATE:20270104\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20270113\r\n",
       {1, 1, 2027},
       {31, 1, 2027},
       "20270104 20270106 20270111 20270113 "},
      {"every other week, weeks starting on Sunday",
       "DTSTART:19970805T090000\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU\r\n",
       {1, 8, 1997},
       {30, 9, 1997},
       "19970805 19970817 19970819 19970831 "},
      {"every other week, weeks starting on Monday",
       "DTSTART:19970805T090000\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO\r\n",
       {1, 8, 1997},
       {30, 9, 1997},
       "19970805 19970810 19970819 19970824 "},
      {"monthly on the last Friday",
       "DTSTART;VALUE=DATE:20270129\r\nRRULE:FREQ=MONTHLY;BYDAY=-1FR\r\n",
       {1, 1, 2027},
       {31, 3, 2027},
       "20270129 20270226 20270326 "},
      {"monthly on the last day",
       "DTSTART;VALUE=DATE:20270131\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\n",
       {1, 1, 2027},
       {30, 4, 2027},
       "20270131 20270228 20270331 20270430 "},
      {"monthly on the 31st passes over shorter months",
       "DTSTART;VALUE=DATE:20270131\r\nRRULE:FREQ=MONTHLY\r\n",
       {1, 1, 2027},
       {31, 5, 2027},
       "20270131 20270331 20270531 "},
      {"every other month on its first and last Sunday",
       "DTSTART;VALUE=DATE:20270103\r\nRRULE:FREQ=MONTHLY;INTERVAL=2;BYDAY=1SU,-1SU\r\n",
       {1, 1, 2027},
       {31, 5, 2027},
       "20270103 20270131 20270307 20270328 20270502 20270530 "},
      {"Friday the 13th",
       "DTSTART;VALUE=DATE:20270101\r\nRRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13\r\n",
       {2, 1, 2027},
       {31, 12, 2028},
       "20270813 20281013 "},
      {"yearly on the fourth Thursday of November",
       "DTSTART;VALUE=DATE:20261126\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH\r\n",
       {1, 1, 2027},
       {31, 12, 2028},
       "20271125 20281123 "},
      {"yearly on the 29th of February: leap years only",
       "DTSTART;VALUE=DATE:20240229\r\nRRULE:FREQ=YEARLY\r\n",
       {1, 1, 2024},
       {31, 12, 2028},
       "20240229 20280229 "},
      {"yearly on the 20th Monday of the year",
       "DTSTART;VALUE=DATE:19970519\r\nRRULE:FREQ=YEARLY;BYDAY=20MO\r\n",
       {1, 1, 1997},
       {31, 12, 1999},
       "19970519 19980518 19990517 "},
      {"yearly on several months and days",
       "DTSTART;VALUE=DATE:20270101\r\nRRULE:FREQ=YEARLY;BYMONTH=1,7;BYMONTHDAY=1,-1\r\n",
       {1, 1, 2027},
       {31, 12, 2027},
       "20270101 20270131 20270701 20270731 "},
      {"every four years",
       "DTSTART;VALUE=DATE:20201103\r\nRRULE:FREQ=YEARLY;INTERVAL=4\r\n",
       {1, 1, 2021},
       {31, 12, 2032},
       "20241103 20281103 20321103 "},
      {"a COUNT long spent shows nothing later",
       "DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n",
       {1, 1, 2027},
       {31, 12, 2027},
       ""},
      {"a window long after the start of an endless rule",
       "DTSTART;VALUE=DATE:16010101\r\nRRULE:FREQ=DAILY;INTERVAL=7\r\n",
       {1, 1, 2027},
       {20, 1, 2027},
       "20270104 20270111 20270118 "},
      {"left out and added dates",
       "DTSTART;VALUE=DATE:20270104\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n"
       "EXDATE;VALUE=DATE:20270111,20270118\r\nRDATE;VALUE=DATE:20270109\r\n",
       {1, 1, 2027},
       {31, 1, 2027},
       "20270104 20270109 20270125 "},
  };
  for (const Rule& c : cases) {
    const Expansion e =
        ExpandCalendar(Calendar(Event("SUMMARY:R\r\n" + c.lines)), c.first, c.last, FixedZone(0));
    EXPECT_EQ(Dates(e), c.dates) << c.what;
    EXPECT_EQ(Left(e), "") << c.what;
  }
}

TEST(Occurrences, TimedRepeatsFollowTheirZoneThroughDaylightSaving) {
  // 9:00 in New York is 15:00 in Berlin, but 14:00 in the weeks the two change clocks apart.
  const std::string events =
      Event(
          "SUMMARY:Sync\r\nDTSTART;TZID=America/New_York:20270301T090000\r\nDURATION:PT30M\r\n"
          "RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20270405T130000Z\r\n"
          "EXDATE;TZID=America/New_York:20270322T090000\r\n") +
      // An EXDATE given as a date takes out that day's occurrence; an RDATE in another zone is
      // placed by its own zone.
      Event(
          "SUMMARY:Extra\r\nDTSTART;TZID=Europe/Berlin:20270302T100000\r\n"
          "RRULE:FREQ=WEEKLY;COUNT=3\r\nEXDATE;VALUE=DATE:20270309\r\n"
          "RDATE;TZID=America/New_York:20270320T090000\r\n");
  EXPECT_EQ(Days(ExpandCalendar(Calendar(events), {1, 3, 2027}, {30, 4, 2027}, BerlinLocal())),
            "20270301 15:00 Sync\n20270302 10:00 Extra\n20270308 15:00 Sync\n"
            "20270315 14:00 Sync\n20270316 10:00 Extra\n20270320 14:00 Extra\n"
            "20270329 15:00 Sync\n20270405 15:00 Sync\n");
}

TEST(Occurrences, MovedAndCancelledOccurrences) {
  const std::string events =
      Event(
          "SUMMARY:Standup\r\nDTSTART;TZID=Europe/Berlin:20270104T093000\r\n"
          "RRULE:FREQ=DAILY;COUNT=5\r\n") +
      // The Tuesday one moved to the afternoon, the Wednesday one cancelled; given in UTC.
      Event(
          "SUMMARY:Standup (late)\r\nRECURRENCE-ID:20270105T083000Z\r\n"
          "DTSTART;TZID=Europe/Berlin:20270105T160000\r\n") +
      Event(
          "SUMMARY:Standup\r\nRECURRENCE-ID;TZID=Europe/Berlin:20270106T093000\r\n"
          "STATUS:CANCELLED\r\nDTSTART;TZID=Europe/Berlin:20270106T093000\r\n") +
      // Moved into another week altogether.
      Event(
          "SUMMARY:Standup\r\nRECURRENCE-ID;TZID=Europe/Berlin:20270108T093000\r\n"
          "DTSTART;TZID=Europe/Berlin:20270111T100000\r\n");
  EXPECT_EQ(Days(ExpandCalendar(Calendar(events), {1, 1, 2027}, {31, 1, 2027}, BerlinLocal())),
            "20270104 9:30 Standup\n20270105 16:00 Standup (late)\n20270107 9:30 Standup\n"
            "20270111 10:00 Standup\n");
  // A cancelled series takes its moved occurrences with it.
  const std::string cancelled =
      Event(
          "SUMMARY:Gone\r\nSTATUS:CANCELLED\r\nDTSTART;VALUE=DATE:20270104\r\n"
          "RRULE:FREQ=DAILY\r\n") +
      Event("SUMMARY:Gone\r\nRECURRENCE-ID;VALUE=DATE:20270105\r\nDTSTART;VALUE=DATE:20270110\r\n");
  EXPECT_EQ(Days(ExpandCalendar(Calendar(cancelled), {1, 1, 2027}, {31, 1, 2027}, FixedZone(0))),
            "");
}

TEST(Occurrences, WhatCannotBeExpandedIsCountedPerKindNeverGuessed) {
  const std::string events =
      Event(
          "SUMMARY:A\r\nDTSTART;VALUE=DATE:20270101\r\nRRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=-"
          "1\r\n") +
      Event(
          "SUMMARY:B\r\nDTSTART;VALUE=DATE:20270101\r\nRRULE:FREQ=MONTHLY;BYSETPOS=1;BYDAY="
          "FR\r\n") +
      Event("SUMMARY:C\r\nDTSTART:20270101T100000Z\r\nRRULE:FREQ=HOURLY\r\n") +
      Event("SUMMARY:D\r\nDTSTART;TZID=Mars/Olympus:20270105T100000\r\n") +
      Event("SUMMARY:E\r\nDTSTART:2027-01-05\r\n") +
      Event("SUMMARY:F\r\nDTSTART;VALUE=DATE:20270101\r\nRRULE:FREQ=YEARLY;BYWEEKNO=20\r\n") +
      Event("SUMMARY:G\r\nDTSTART;VALUE=DATE:20270107\r\n") +
      // A moved occurrence of an event left out goes with it.
      "BEGIN:VEVENT\r\nUID:h\r\nSUMMARY:H\r\nDTSTART;VALUE=DATE:20270104\r\n"
      "RRULE:FREQ=WEEKLY;BYSETPOS=1;BYDAY=MO\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:h\r\nSUMMARY:H\r\nRECURRENCE-ID;VALUE=DATE:20270111\r\n"
      "DTSTART;VALUE=DATE:20270112\r\nEND:VEVENT\r\n"
      // A change of all later occurrences is not followed: the event is left out whole.
      "BEGIN:VEVENT\r\nUID:i\r\nSUMMARY:I\r\nDTSTART;VALUE=DATE:20270104\r\n"
      "RRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:i\r\nSUMMARY:I later\r\nRECURRENCE-ID;RANGE=THISANDFUTURE;"
      "VALUE=DATE:20270111\r\nDTSTART;VALUE=DATE:20270111\r\nEND:VEVENT\r\n";
  const Expansion e = ExpandCalendar(Calendar(events), {1, 1, 2027}, {31, 1, 2027}, FixedZone(0));
  EXPECT_EQ(Days(e), "20270107 G\n");
  EXPECT_EQ(Left(e),
            "repeats by BYSETPOS x3\nrepeats HOURLY x1\ntime zone \"Mars/Olympus\" unknown x1\n"
            "date that cannot be read in DTSTART x1\nrepeats by BYWEEKNO x1\n"
            "changes of all later occurrences (RANGE) x1\n"
            "moved occurrences of events left out x1\n");
  EXPECT_EQ(e.Events, 11);
}

TEST(Occurrences, TheSystemZonesServeATzidTheFileDoesNotDescribe) {
  // As the system would: "Tokyo Standard Time" is nine hours ahead, always.
  const ZoneToUtc system = [](const std::string& tzid, const ICalDateTime& wall,
                              ICalDateTime* utc) {
    if (tzid != "Tokyo Standard Time") return false;
    *utc = DateTimeOfSeconds(SecondsOfDateTime(wall) - 9 * 3600, true);
    return true;
  };
  const std::string events = Event(
      "SUMMARY:Launch\r\nDTSTART;TZID=Tokyo Standard Time:20270105T100000\r\n"
      "RRULE:FREQ=WEEKLY;COUNT=2\r\n");
  EXPECT_EQ(
      Days(ExpandCalendar(Calendar(events), {1, 1, 2027}, {31, 1, 2027}, FixedZone(0), system)),
      "20270105 1:00 Launch\n20270112 1:00 Launch\n");
  EXPECT_EQ(Left(ExpandCalendar(Calendar(events), {1, 1, 2027}, {31, 1, 2027}, FixedZone(0))),
            "time zone \"Tokyo Standard Time\" unknown x1\n");
}

}  // namespace
