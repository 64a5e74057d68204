// Time zones of calendar files: a file's own VTIMEZONE read and applied across the changes of the
// clocks in both hemispheres, the hour skipped and the hour shown twice, rules that ended and extra
// dates; the names a TZID may carry; and the import converting named-zone times to our own clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ICalReminders.h"
#include "core/TimeZone.h"

namespace {

std::string Calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n" + body +
         "END:VCALENDAR\r\n";
}

std::string Event(const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:1@test\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

std::string Part(const char* kind, const char* start, const char* from, const char* to,
                 const std::string& more) {
  return std::string("BEGIN:") + kind + "\r\nDTSTART:" + start + "\r\nTZOFFSETFROM:" + from +
         "\r\nTZOFFSETTO:" + to + "\r\n" + more + "END:" + kind + "\r\n";
}

std::string Zone(const std::string& id, const std::string& parts) {
  return "BEGIN:VTIMEZONE\r\nTZID:" + id + "\r\n" + parts + "END:VTIMEZONE\r\n";
}

// As the common calendar programs write them.
const std::string Denver =
    Zone("America/Denver", Part("DAYLIGHT", "19700308T020000", "-0700", "-0600",
                                "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n") +
                               Part("STANDARD", "19701101T020000", "-0600", "-0700",
                                    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"));
// The same rules the older way: the Sunday among the days of a week of the month.
const std::string DenverByMonthDays = Zone(
    "Mountain", Part("DAYLIGHT", "19700308T020000", "-0700", "-0600",
                     "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYMONTHDAY=8,9,10,11,12,13,14\r\n") +
                    Part("STANDARD", "19701101T020000", "-0600", "-0700",
                         "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=SU;BYMONTHDAY=1,2,3,4,5,6,7\r\n"));
const std::string Sydney =
    Zone("Australia/Sydney", Part("STANDARD", "19700405T030000", "+1100", "+1000",
                                  "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU\r\n") +
                                 Part("DAYLIGHT", "19701004T020000", "+1000", "+1100",
                                      "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=1SU\r\n"));
const std::string Tokyo =
    Zone("Asia/Tokyo", Part("STANDARD", "19700101T000000", "+0900", "+0900", ""));
// New York's rules since 1967 as one program writes them: rules that end (UNTIL), an observance of
// extra dates (RDATE), and the rules of today from 2007.
const std::string NewYork =
    Zone("custom_America/New_York",
         Part("DAYLIGHT", "19670430T020000", "-0500", "-0400",
              "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=-1SU;UNTIL=19730429T070000Z\r\n") +
             Part("STANDARD", "19671029T020000", "-0400", "-0500",
                  "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20061029T060000Z\r\n") +
             Part("DAYLIGHT", "19740106T020000", "-0500", "-0400", "RDATE:19750223T020000\r\n") +
             Part("DAYLIGHT", "19760425T020000", "-0500", "-0400",
                  "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=-1SU;UNTIL=19860427T070000Z\r\n") +
             Part("DAYLIGHT", "19870405T020000", "-0500", "-0400",
                  "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;UNTIL=20060402T070000Z\r\n") +
             Part("DAYLIGHT", "20070311T020000", "-0500", "-0400",
                  "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n") +
             Part("STANDARD", "20071104T020000", "-0400", "-0500",
                  "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"));

ICalDateTime When(const char* value) {
  ICalDateTime when;
  EXPECT_TRUE(ParseICalDateTime(value, &when)) << value;
  return when;
}

std::string Text(const ICalDateTime& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d%s", when.Year, when.Month, when.Day,
                when.Hour, when.Minute, when.Second, when.Utc ? "Z" : "");
  return text;
}

TEST(TimeZoneRules, AFilesOwnZoneGivesTheInstantAcrossTheChangesOfTheClocks) {
  struct Case {
    const char* what;
    const std::string* zone;
    const char* id;
    const char* wall;
    const char* utc;
  };
  const Case cases[] = {
      {"Denver, winter evening", &Denver, "America/Denver", "20270313T190000", "20270314T020000Z"},
      {"Denver, the minute before the change", &Denver, "America/Denver", "20270314T015900",
       "20270314T085900Z"},
      {"Denver, an hour the clocks skip: read in the offset before", &Denver, "America/Denver",
       "20270314T023000", "20270314T093000Z"},
      {"Denver, summer from the change on", &Denver, "America/Denver", "20270314T030000",
       "20270314T090000Z"},
      {"Denver, summer evening", &Denver, "America/Denver", "20270704T190000", "20270705T010000Z"},
      {"Denver, an hour shown twice: the first showing", &Denver, "America/Denver",
       "20271107T013000", "20271107T073000Z"},
      {"Denver, winter again", &Denver, "America/Denver", "20271107T020000", "20271107T090000Z"},
      {"Denver by month days, in summer", &DenverByMonthDays, "Mountain", "20270314T030000",
       "20270314T090000Z"},
      {"Denver by month days, in winter", &DenverByMonthDays, "Mountain", "20271107T020000",
       "20271107T090000Z"},
      {"Denver by month days, before the March change", &DenverByMonthDays, "Mountain",
       "20270313T120000", "20270313T190000Z"},
      {"Sydney, January is summer", &Sydney, "Australia/Sydney", "20270115T090000",
       "20270114T220000Z"},
      {"Sydney, July is winter", &Sydney, "Australia/Sydney", "20270701T090000",
       "20270630T230000Z"},
      {"Sydney, April's hour shown twice: the first showing", &Sydney, "Australia/Sydney",
       "20270404T023000", "20270403T153000Z"},
      {"Sydney, after the April change", &Sydney, "Australia/Sydney", "20270404T030000",
       "20270403T170000Z"},
      {"Sydney, October's skipped hour", &Sydney, "Australia/Sydney", "20271003T023000",
       "20271002T163000Z"},
      {"Sydney, after the October change", &Sydney, "Australia/Sydney", "20271003T030000",
       "20271002T160000Z"},
      {"Tokyo, no summer time", &Tokyo, "Asia/Tokyo", "20270314T090000", "20270314T000000Z"},
      {"Tokyo, before its first onset", &Tokyo, "Asia/Tokyo", "19600101T090000",
       "19600101T000000Z"},
      {"New York, old rules: not yet summer on 1 April 2006", &NewYork, "custom_America/New_York",
       "20060401T120000", "20060401T170000Z"},
      {"New York, old rules: summer from the first Sunday of April 2006", &NewYork,
       "custom_America/New_York", "20060402T120000", "20060402T160000Z"},
      {"New York, old rules ended: winter on 30 October 2006", &NewYork, "custom_America/New_York",
       "20061030T120000", "20061030T170000Z"},
      {"New York, new rules: summer on 12 March 2007", &NewYork, "custom_America/New_York",
       "20070312T120000", "20070312T160000Z"},
      {"New York, new rules in 2014", &NewYork, "custom_America/New_York", "20140829T080000",
       "20140829T120000Z"},
      {"New York, the extra date of 1975", &NewYork, "custom_America/New_York", "19750224T120000",
       "19750224T160000Z"},
      {"New York, winter in 1974 after the rule of 1974's onset", &NewYork,
       "custom_America/New_York", "19741201T120000", "19741201T170000Z"},
  };
  for (const Case& c : cases) {
    std::vector<ICalComponent> components;
    ICalError error;
    ASSERT_TRUE(ParseICalendar(Calendar(*c.zone), &components, &error)) << c.what;
    ZoneRules rules;
    std::string why;
    ASSERT_EQ(ReadZoneRules(components, c.id, &rules, &why), ZoneReading::Read)
        << c.what << ": " << why;
    ICalDateTime utc;
    ASSERT_TRUE(WallClockToUtc(
        When(c.wall),
        [&](long long seconds, int* offset) { return ZoneRulesOffsetAt(rules, seconds, offset); },
        &utc))
        << c.what;
    EXPECT_EQ(Text(utc), c.utc) << c.what;
  }
}

TEST(TimeZoneRules, ZonesNotDescribedOrNotFollowedAreSaidSo) {
  struct Case {
    const char* what;
    std::string zone;
    ZoneReading expected;
    const char* why;  // part of the reason
  };
  const Case cases[] = {
      {"another TZID", Tokyo, ZoneReading::Missing, ""},
      {"a monthly rule",
       Zone("Z", Part("DAYLIGHT", "19700308T020000", "-0700", "-0600",
                      "RRULE:FREQ=MONTHLY;BYDAY=2SU\r\n")),
       ZoneReading::Unreadable, "FREQ=MONTHLY"},
      {"an offset in words",
       Zone("Z", Part("STANDARD", "19700101T000000", "+0100", "one hour", "")),
       ZoneReading::Unreadable, "TZOFFSETTO"},
      {"by a position in a set",
       Zone("Z", Part("DAYLIGHT", "19700308T020000", "-0700", "-0600",
                      "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYSETPOS=2\r\n")),
       ZoneReading::Unreadable, "BYSETPOS=2"},
      {"no parts", Zone("Z", ""), ZoneReading::Unreadable, "no STANDARD or DAYLIGHT"},
  };
  for (const Case& c : cases) {
    std::vector<ICalComponent> components;
    ICalError error;
    ASSERT_TRUE(ParseICalendar(Calendar(c.zone), &components, &error)) << c.what;
    ZoneRules rules;
    std::string why;
    EXPECT_EQ(ReadZoneRules(components, "Z", &rules, &why), c.expected) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

// A TZID's zone: the file's own VTIMEZONE when it can be followed, even where the system knows a
// zone of that name; the system's zone when the file has none of that name or one not followed;
// neither knowing it is no instant at all, never the time taken as UTC.
TEST(TimeZoneRules, AFilesZoneBeforeTheSystemsAndTheSystemsWhenTheFileCannotSay) {
  // The system knows only "Asia/Tokyo" and "Z", both an hour ahead of UTC.
  const ZoneToUtc system = [](const std::string& tzid, const ICalDateTime& wall,
                              ICalDateTime* utc) {
    if (tzid != "Asia/Tokyo" && tzid != "Z") return false;
    *utc = DateTimeOfSeconds(SecondsOfDateTime(wall) - 3600, true);
    return true;
  };
  const std::string monthly = Zone("Z", Part("DAYLIGHT", "19700308T020000", "-0700", "-0600",
                                             "RRULE:FREQ=MONTHLY;BYDAY=2SU\r\n"));
  struct Case {
    const char* what;
    std::string zones;
    const char* id;
    bool withSystem;
    ZoneReading reading;
    const char* utc;  // nullptr: no instant
  };
  const Case cases[] = {
      {"the file's zone, though the system knows the name", Tokyo, "Asia/Tokyo", true,
       ZoneReading::Read, "20270314T000000Z"},
      {"the file's zone, no system", Tokyo, "Asia/Tokyo", false, ZoneReading::Read,
       "20270314T000000Z"},
      {"a zone the file describes in a way not followed: the system's", monthly, "Z", true,
       ZoneReading::Unreadable, "20270314T080000Z"},
      {"no VTIMEZONE of the name: the system's", Tokyo, "Z", true, ZoneReading::Missing,
       "20270314T080000Z"},
      {"known to neither", Tokyo, "Europe/Nowhere", true, ZoneReading::Missing, nullptr},
      {"not followed, and no system", monthly, "Z", false, ZoneReading::Unreadable, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<ICalComponent> components;
    ICalError error;
    ASSERT_TRUE(ParseICalendar(Calendar(c.zones), &components, &error)) << c.what;
    const FileZone zone = ReadFileZone(components, c.id);
    EXPECT_EQ(zone.Reading, c.reading) << c.what;
    ICalDateTime utc;
    const bool known =
        FileZoneToUtc(zone, c.withSystem ? system : ZoneToUtc(), When("20270314T090000"), &utc);
    EXPECT_EQ(known, c.utc != nullptr) << c.what;
    if (known && c.utc != nullptr) EXPECT_EQ(Text(utc), c.utc) << c.what;
  }
}

TEST(TimeZoneNames, VendorPrefixesAndTheTableOfCommonZones) {
  const std::vector<std::string> candidates =
      ZoneNameCandidates("/vendor.example/20050126_1/America/Denver");
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates[0], "vendor.example/20050126_1/America/Denver");
  EXPECT_NE(std::find(candidates.begin(), candidates.end(), "America/Denver"), candidates.end());
  EXPECT_EQ(ZoneNameCandidates("W. Europe Standard Time"),
            std::vector<std::string>{"W. Europe Standard Time"});
  EXPECT_TRUE(ZoneNameCandidates("/").empty());

  EXPECT_STREQ(WindowsZoneOfIana("us/mountain"), "Mountain Standard Time");
  EXPECT_STREQ(WindowsZoneOfIana("America/Denver"), "Mountain Standard Time");
  EXPECT_STREQ(WindowsZoneOfIana("Europe/Berlin"), "W. Europe Standard Time");
  EXPECT_STREQ(WindowsZoneOfIana("Australia/Sydney"), "AUS Eastern Standard Time");
  EXPECT_EQ(WindowsZoneOfIana("Mars/Olympus_Mons"), nullptr);
  EXPECT_STREQ(IanaZoneOfWindows("mountain standard time"), "America/Denver");
  EXPECT_STREQ(IanaZoneOfWindows("W. Europe Standard Time"), "Europe/Berlin");
  EXPECT_EQ(IanaZoneOfWindows("Europe/Berlin"), nullptr);
}

// Our clock: Central European winter time, an hour ahead of UTC.
bool OneAhead(const ICalDateTime& utc, ICalDateTime* local) {
  *local = DateTimeOfSeconds(SecondsOfDateTime(utc) + 3600, false);
  return true;
}

// The system knows one zone by name, two hours behind UTC, and says which names it was asked.
struct FakeSystem {
  std::vector<std::string> Asked;
  bool ToUtc(const std::string& tzid, const ICalDateTime& wall, ICalDateTime* utc) {
    Asked.push_back(tzid);
    if (tzid != "Known/Minus2") return false;
    *utc = DateTimeOfSeconds(SecondsOfDateTime(wall) + 7200, true);
    return true;
  }
};

std::string Describe(const ImportPlan& plan) {
  std::string text;
  for (const ImportedReminder& r : plan.Reminders) text += r.Key + " " + r.Text + "\n";
  for (const SkippedEntry& s : plan.Skipped)
    text += "skipped " + s.Summary + ": " + s.Reason + "\n";
  for (const SkippedEntry& s : plan.Notes) text += "note " + s.Summary + ": " + s.Reason + "\n";
  return text;
}

TEST(TimeZoneImport, NamedZoneTimesComeOnOurOwnClockOnTheDayTheyFallOn) {
  struct Case {
    const char* what;
    std::string ics;
    std::string expected;
    std::vector<std::string> asked;  // the names the system was asked
  };
  const Case cases[] = {
      {"the game at 19:00 in Denver is 03:00 the next day here",
       Calendar(Denver + Event("DTSTART;TZID=America/Denver:20270115T190000\r\nSUMMARY:Game\r\n")),
       "16.1.2027 3:00 Game\n",
       {}},
      {"the file's zone first, though the system knows the name",
       Calendar(Zone("Known/Minus2", Part("STANDARD", "19700101T000000", "+0500", "+0500", "")) +
                Event("DTSTART;TZID=Known/Minus2:20270115T120000\r\nSUMMARY:Mine\r\n")),
       "15.1.2027 8:00 Mine\n",
       {}},
      {"the system's zone when the file has none of the name",
       Calendar(Event("DTSTART;TZID=Known/Minus2:20270115T230000\r\nSUMMARY:Late\r\n")),
       "16.1.2027 2:00 Late\n",
       {"Known/Minus2"}},
      {"the system's zone when the file's cannot be followed",
       Calendar(Zone("Known/Minus2", Part("DAYLIGHT", "19700308T020000", "-0700", "-0600",
                                          "RRULE:FREQ=DAILY\r\n")) +
                Event("DTSTART;TZID=Known/Minus2:20270115T230000\r\nSUMMARY:Late\r\n")),
       "16.1.2027 2:00 Late\n",
       {"Known/Minus2"}},
      {"a zone nobody knows: as written, and said",
       Calendar(Event("DTSTART;TZID=Mars/Olympus:20270115T190000\r\nSUMMARY:Launch\r\n")),
       "15.1.2027 19:00 Launch\n"
       "note Launch: its time zone \"Mars/Olympus\" is not described in the file and not known "
       "to this system: its time is kept as written\n",
       {"Mars/Olympus"}},
      {"a zone the file describes in a way not followed, unknown to the system",
       Calendar(Zone("Odd", Part("DAYLIGHT", "19700308T020000", "-0700", "-0600",
                                 "RRULE:FREQ=WEEKLY\r\n")) +
                Event("DTSTART;TZID=Odd:20270115T190000\r\nSUMMARY:Odd\r\n")),
       "15.1.2027 19:00 Odd\n"
       "note Odd: its time zone \"Odd\" is described in a way not followed here (its rule says "
       "FREQ=WEEKLY, where a zone's rule is a fixed day or weekday of one month every year) and "
       "not known to this system: its time is kept as written\n",
       {"Odd"}},
      {"several days: the time on the local start day, the end converted too",
       Calendar(Denver + Event("DTSTART;TZID=America/Denver:20270115T190000\r\n"
                               "DTEND;TZID=America/Denver:20270116T190000\r\nSUMMARY:Trip\r\n")),
       "16.1.2027 3:00 Trip\n17.1.2027 Trip\n",
       {}},
      {"a date with a TZID stays as written",
       Calendar(Denver + Event("DTSTART;TZID=America/Denver;VALUE=DATE:20270115\r\n"
                               "SUMMARY:Day\r\n")),
       "15.1.2027 Day\n",
       {}},
      {"floating stays as written",
       Calendar(Event("DTSTART:20270115T190000\r\nSUMMARY:Run\r\n")),
       "15.1.2027 19:00 Run\n",
       {}},
      {"yearly in a zone: the local day of its first time",
       Calendar(Sydney + Event("DTSTART;TZID=Australia/Sydney:20270115T090000\r\n"
                               "RRULE:FREQ=YEARLY\r\nSUMMARY:Call home\r\n")),
       "14.1.* 23:00 Call home\n",
       {}},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    ImportPlan plan;
    ICalError error;
    ASSERT_TRUE(PlanImport(
        c.ics, OneAhead,
        [&](const std::string& tzid, const ICalDateTime& wall, ICalDateTime* utc) {
          return system.ToUtc(tzid, wall, utc);
        },
        &plan, &error))
        << c.what << ": " << error.Message;
    EXPECT_EQ(Describe(plan), c.expected) << c.what;
    EXPECT_EQ(system.Asked, c.asked) << c.what;
  }
}

}  // namespace
