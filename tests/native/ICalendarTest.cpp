// The iCalendar work of the core: reading calendar files as other programs write them, what the
// calendar can show of their events, merging that into the reminder file without touching what is
// there, and the calendar file written from the reminders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ICalReminders.h"

namespace {

std::string Calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n" + body +
         "END:VCALENDAR\r\n";
}

// Every event made here has the same UID, 1@test. Tests that need events told apart by UID, for
// RECURRENCE-ID, build their own with the lambda in MovedRepeatsAndKindsOfWhatIsLeftOut.
std::string Event(const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:1@test\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

// A zone thirteen hours ahead of UTC, as New Zealand in its summer: good for dates mid-month.
bool ThirteenAhead(const ICalDateTime& utc, ICalDateTime* local) {
  *local = utc;
  // The result is marked local, so the import shows it as written after the shift.
  local->Utc = false;
  // The hour can reach 36 (23 + 13). One step of 24 brings it back into range and moves to the
  // next day. The month is never rolled over, which is why only mid-month dates suit it. For
  // example, 20270315T143000Z gives hour 27, so 3:30 on day 16.
  local->Hour += 13;
  if (local->Hour >= 24) {
    local->Hour -= 24;
    ++local->Day;
  }
  // Always succeeds, so no test here covers a failed conversion.
  return true;
}

// Flattens a plan into one comparable string: all reminders first, then the skipped entries, then
// the notes, each list in its own order. An expectation therefore also pins the order inside each
// list. Notes show only their summary, not their reason.
std::string Describe(const ImportPlan& plan) {
  std::string text;
  for (const ImportedReminder& r : plan.Reminders) text += r.Key + " " + r.Text + "\n";
  for (const SkippedEntry& s : plan.Skipped)
    text += "skipped " + s.Summary + ": " + s.Reason + "\n";
  for (const SkippedEntry& s : plan.Notes) text += "note " + s.Summary + "\n";
  return text;
}

// Imports with the thirteen-hours-ahead zone. EXPECT rather than ASSERT lets the caller go on with
// whatever plan came back, and on failure the message shows the error's line, its text and the
// whole input.
ImportPlan Plan(const std::string& ics) {
  ImportPlan plan;
  ICalError error;
  EXPECT_TRUE(PlanImport(ics, ThirteenAhead, &plan, &error))
      << "line " << error.Line << ": " << error.Message << "\n"
      << ics;
  return plan;
}

TEST(ICalendarParse, UnfoldsLinesReadsParametersAndNestsComponents) {
  // LF and CR LF mixed, a fold by a space and one by a tab (inside a UTF-8 character), a UTF-8
  // mark, lower-case names, quoted parameter values holding ':' and ';', and a VALARM inside.
  const std::string ics =
      "\xEF\xBB\xBF"
      "begin:vcalendar\n"
      "BEGIN:VEVENT\r\n"
      "Summary;LANGUAGE=de:Caf\xC3\r\n"
      "\t\xA9 am Mark\r\n"
      " t\n"
      "X-THING;X-A=\"a:b;c\";X-B=plain,\"quoted, list\":value:with:colons\r\n"
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nEND:VALARM\r\n"
      "END:VEVENT\r\n"
      "END:VCALENDAR";
  std::vector<ICalComponent> components;
  ICalError error;
  // Components come back as one flat vector in the order their BEGIN lines appear, and nesting is
  // kept as the index of the parent.
  ASSERT_TRUE(ParseICalendar(ics, &components, &error)) << error.Line << ": " << error.Message;
  // The calendar, the event and the alarm: three components, counted despite the lower-case
  // "begin:vcalendar".
  ASSERT_EQ(components.size(), 3u);
  EXPECT_EQ(components[0].Name, "VCALENDAR");
  EXPECT_EQ(components[1].Name, "VEVENT");
  EXPECT_EQ(components[1].Parent, 0u);
  EXPECT_EQ(components[2].Name, "VALARM");
  EXPECT_EQ(components[2].Parent, 1u);
  const ICalProperty* summary = components[1].Property("SUMMARY");
  ASSERT_NE(summary, nullptr);
  // Unfolding drops each line break together with the one space or tab after it. The tab fold sits
  // between the two bytes of é, which join up again, and " t" adds the last letter.
  EXPECT_EQ(summary->Value, "Caf\xC3\xA9 am Markt");
  EXPECT_EQ(summary->Line, 3u);
  ASSERT_NE(summary->Parameter("LANGUAGE"), nullptr);
  EXPECT_EQ(*summary->Parameter("LANGUAGE"), "de");
  const ICalProperty* thing = components[1].Property("X-THING");
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(*thing->Parameter("X-A"), "a:b;c");
  // Quotes are removed from each item, but a comma list stays one string: "plain" and "quoted,
  // list" become "plain,quoted, list".
  EXPECT_EQ(*thing->Parameter("X-B"), "plain,quoted, list");
  EXPECT_EQ(thing->Value, "value:with:colons");
  EXPECT_EQ(thing->Line, 6u);
  // Property() searches only the component's own properties; the ACTION belongs to the nested
  // VALARM.
  EXPECT_EQ(components[1].Property("ACTION"), nullptr) << "the alarm's properties are its own";
}

TEST(ICalendarParse, RefusesWhatIsNoCalendarNamingTheLine) {
  struct Case {
    const char* what;
    std::string ics;
    size_t line;
    const char* says;
  };
  // Each case gives the line the error must name, 0 when the input has no line at all, and a piece
  // of text the message must contain.
  const Case cases[] = {
      {"empty", "", 0, "no BEGIN:VCALENDAR"},
      {"plain text", "Dentist on Monday\r\n", 1, "broken line"},
      {"a vCard", "BEGIN:VCARD\r\nEND:VCARD\r\n", 1, "not an iCalendar file"},
      {"a property first", "VERSION:2.0\r\nBEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", 1,
       "does not begin with BEGIN:VCALENDAR"},
      {"no colon", "BEGIN:VCALENDAR\r\nSUMMARY Dentist\r\nEND:VCALENDAR\r\n", 2, "no ':'"},
      {"a parameter without a value", "BEGIN:VCALENDAR\r\nX-A;PARAM:1\r\nEND:VCALENDAR\r\n", 2,
       "no name=value"},
      {"an unclosed quote", "BEGIN:VCALENDAR\r\nX-A;P=\"open:1\r\nEND:VCALENDAR\r\n", 2,
       "not closed"},
      {"a continuation first", " BEGIN:VCALENDAR\r\n", 1, "no line comes before it"},
      {"never closed", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VCALENDAR\r\n", 3,
       "END:VCALENDAR where END:VEVENT"},
      {"cut short", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n", 2, "never closed"},
      {"an end too many", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\nEND:VCALENDAR\r\n", 3,
       "no component open"},
      {"text after the end", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\nX-A:1\r\n", 3,
       "after the calendar's END:VCALENDAR"},
  };
  // Every case has to fail, point at its line, and say what went wrong.
  for (const Case& c : cases) {
    std::vector<ICalComponent> components;
    ICalError error;
    EXPECT_FALSE(ParseICalendar(c.ics, &components, &error)) << c.what;
    EXPECT_EQ(error.Line, c.line) << c.what << ": " << error.Message;
    EXPECT_NE(error.Message.find(c.says), std::string::npos) << c.what << ": " << error.Message;
  }
}

TEST(ICalendarText, EscapesAndUnescapesTextValues) {
  struct Case {
    std::string text, value;
  };
  // Each pair must map both ways: escaping the text gives the value, and unescaping the value
  // gives the text back. The last pair shows that a backslash written before 'n' is itself
  // escaped, so it never turns into a line break.
  const Case cases[] = {
      {"plain", "plain"},
      {"a;b,c\\d", "a\\;b\\,c\\\\d"},
      {"two\nlines", "two\\nlines"},
      {"\\n is not a break", "\\\\n is not a break"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeText(c.text), c.value);
    EXPECT_EQ(UnescapeText(c.value), c.text);
  }
  // The upper-case \N is read as a line break too, but EscapeText writes only the lower-case form,
  // so this direction has no round trip.
  EXPECT_EQ(UnescapeText("capital\\Nbreak"), "capital\nbreak");
  // CR LF becomes a single \n, so unescaping gives "\n" and not "\r\n": this one is one-way.
  EXPECT_EQ(EscapeText("crlf\r\nbreak"), "crlf\\nbreak");
}

TEST(ICalendarText, FoldsAt75OctetsWithoutSplittingACharacter) {
  const std::string euro = "\xE2\x82\xAC";  // three octets
  // The lines sit at the folding limits. 75 octets fit exactly and 76 need one fold. "SUMMARY:"
  // plus 66 octets is 74, so the first three-octet euro cannot fit on the first line and must move
  // whole to the next.
  std::vector<std::string> lines = {"SUMMARY:short", std::string(75, 'a'), std::string(76, 'b'),
                                    "SUMMARY:" + std::string(66, 'c') + euro + euro};
  std::string many = "SUMMARY:";
  // A hundred pairs of a three-octet and a two-octet character give 508 octets. That means many
  // folds, each of which must fall between characters.
  for (int i = 0; i < 100; ++i) many += euro + "\xC3\xA9";
  lines.push_back(many);
  for (const std::string& line : lines) {
    const std::string folded = FoldLine(line);
    std::string unfolded;
    size_t at = 0;
    // Walks the physical lines. Each must end in CR LF, hold at most 75 octets and be valid UTF-8
    // on its own. Continuation lines start with a space, which is dropped when they are joined
    // back.
    while (at < folded.size()) {
      const size_t end = folded.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      const std::string physical = folded.substr(at, end - at);
      EXPECT_LE(physical.size(), 75u) << physical;
      ASSERT_TRUE(IsValidUtf8(physical)) << "a character split: " << physical;
      unfolded += at == 0 ? physical : physical.substr(1);
      if (at > 0) EXPECT_EQ(physical[0], ' ');
      at = end + 2;
    }
    EXPECT_EQ(unfolded, line);
  }
  // A line of exactly 75 octets is written unfolded, just with its line end.
  EXPECT_EQ(FoldLine(std::string(75, 'a')), std::string(75, 'a') + "\r\n");
  // The 76th octet goes to a continuation line of two octets: the space and 'a'.
  EXPECT_EQ(FoldLine(std::string(76, 'a')), std::string(75, 'a') + "\r\n a\r\n");
}

TEST(ICalendarImport, EventsGiveTheRemindersTheCalendarCanShow) {
  struct Case {
    const char* what;
    std::string event;
    std::string expected;  // Describe() of the plan
  };
  // Keys are D.M.YYYY for a day, D.M.* for every year and D.*.* for every month. A timed start
  // puts H:MM before the text. Later days of a timed event that runs on show no time. An end,
  // exclusive, at 00:00 of the next day adds no day. "Longer than a year" counts from 1.1.2027 to
  // 1.1.2029: 365 + 366 = 731 days.
  const Case cases[] = {
      {"all-day", "DTSTART;VALUE=DATE:20270305\r\nSUMMARY:Dentist\r\n", "5.3.2027 Dentist\n"},
      {"all-day, one day by its end",
       "DTSTART;VALUE=DATE:20270305\r\nDTEND;VALUE=DATE:20270306\r\n"
       "SUMMARY:Dentist\r\n",
       "5.3.2027 Dentist\n"},
      {"a date without VALUE=DATE", "DTSTART:20270305\r\nDTEND:20270305\r\nSUMMARY:Fair\r\n",
       "5.3.2027 Fair\n"},
      {"UTC, on the local date", "DTSTART:20270315T143000Z\r\nSUMMARY:Call\r\n",
       "16.3.2027 3:30 Call\n"},
      {"TZID of a zone neither the file nor the system describes: as written, and noted",
       "DTSTART;TZID=America/New_York:20270315T233000\r\nSUMMARY:Late show\r\n",
       "15.3.2027 23:30 Late show\nnote Late show\n"},
      {"TZID quoted", "DTSTART;TZID=\"W. Europe Standard Time\":20270315T090000\r\nSUMMARY:Ab\r\n",
       "15.3.2027 9:00 Ab\nnote Ab\n"},
      {"floating", "DTSTART:20270315T073000\r\nSUMMARY:Run\r\n", "15.3.2027 7:30 Run\n"},
      {"several days, the end exclusive",
       "DTSTART;VALUE=DATE:20270330\r\nDTEND;VALUE=DATE:20270402\r\nSUMMARY:Trip\r\n",
       "30.3.2027 Trip\n31.3.2027 Trip\n1.4.2027 Trip\n"},
      {"several days by DURATION",
       "DTSTART;VALUE=DATE:20271231\r\nDURATION:P2D\r\nSUMMARY:Fest\r\n",
       "31.12.2027 Fest\n1.1.2028 Fest\n"},
      {"timed over midnight",
       "DTSTART:20270312T220000\r\nDTEND:20270313T020000\r\nSUMMARY:Night\r\n",
       "12.3.2027 22:00 Night\n13.3.2027 Night\n"},
      {"timed to midnight is one day",
       "DTSTART:20270312T220000\r\nDTEND:20270313T000000\r\nSUMMARY:Evening\r\n",
       "12.3.2027 22:00 Evening\n"},
      {"timed, DURATION", "DTSTART:20270312T230000\r\nDURATION:PT2H\r\nSUMMARY:Party\r\n",
       "12.3.2027 23:00 Party\n13.3.2027 Party\n"},
      {"yearly", "DTSTART;VALUE=DATE:19800704\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Birthday\r\n",
       "4.7.* Birthday\n"},
      {"yearly, BYMONTH and BYMONTHDAY of its start",
       "DTSTART;VALUE=DATE:19800704\r\nRRULE:FREQ=YEARLY;INTERVAL=1;BYMONTH=7;BYMONTHDAY=4\r\n"
       "SUMMARY:B\r\n",
       "4.7.* B\n"},
      {"yearly on 29 February",
       "DTSTART;VALUE=DATE:20000229\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Leap\r\n", "29.2.* Leap\n"},
      {"yearly, timed", "DTSTART:20200101T090000\r\nRRULE:freq=yearly\r\nSUMMARY:Toast\r\n",
       "1.1.* 9:00 Toast\n"},
      {"monthly on its start's day",
       "DTSTART;VALUE=DATE:20270115\r\nRRULE:FREQ=MONTHLY\r\nSUMMARY:Rent\r\n", "15.*.* Rent\n"},
      {"monthly, BYMONTHDAY",
       "DTSTART;VALUE=DATE:20270101\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=31\r\n"
       "SUMMARY:Books\r\n",
       "31.*.* Books\n"},
      {"monthly on the last day",
       "DTSTART;VALUE=DATE:20270131\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\n"
       "SUMMARY:Close\r\n",
       "31.*.* Close\n"},
      {"a summary escaped and folded",
       "DTSTART;VALUE=DATE:20270305\r\nSUMMARY:Milk\\, bread\\; eggs\\nand a\r\n  \\\\slash\r\n",
       "5.3.2027 Milk, bread; eggs and a \\slash\n"},
      {"the alarm's summary is not the event's",
       "DTSTART;VALUE=DATE:20270305\r\nSUMMARY:Mine\r\nBEGIN:VALARM\r\nSUMMARY:Alarm\r\n"
       "ACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n",
       "5.3.2027 Mine\n"},
      {"weekly", "DTSTART:20270301T100000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Team\r\n",
       "skipped Team: it repeats WEEKLY: the calendar repeats only every year (D.M.*) or every "
       "month "
       "(D.*.*)\n"},
      {"yearly with an end",
       "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=YEARLY;COUNT=3\r\nSUMMARY:C\r\n",
       "skipped C: its repeats end (COUNT=3): the calendar's repeating reminders never end\n"},
      {"every two years",
       "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=YEARLY;INTERVAL=2\r\nSUMMARY:I\r\n",
       "skipped I: it repeats every 2 years: the calendar repeats only every year or every "
       "month\n"},
      {"by weekday", "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=MONTHLY;BYDAY=1MO\r\nSUMMARY:W\r\n",
       "skipped W: it repeats by BYDAY=1MO, which the calendar has no key for\n"},
      {"a rule part named twice",
       "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=YEARLY;FREQ=MONTHLY\r\nSUMMARY:Two\r\n",
       "skipped Two: its repeat rule names FREQ twice\n"},
      {"... whatever the case it is written in",
       "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=MONTHLY;bymonthday=1;BYMONTHDAY=2\r\n"
       "SUMMARY:Day\r\n",
       "skipped Day: its repeat rule names BYMONTHDAY twice\n"},
      {"yearly in another month",
       "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=YEARLY;BYMONTH=4\r\nSUMMARY:M\r\n",
       "skipped M: it repeats by BYMONTH=4, which the calendar has no key for\n"},
      {"repeats left out",
       "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=YEARLY\r\nEXDATE;VALUE=DATE:20280301\r\n"
       "SUMMARY:X\r\n",
       "skipped X: some of its repeats are left out (EXDATE): the calendar has no key for that\n"},
      {"cancelled", "DTSTART;VALUE=DATE:20270301\r\nSTATUS:CANCELLED\r\nSUMMARY:Off\r\n",
       "skipped Off: it is cancelled\n"},
      {"no summary", "DTSTART;VALUE=DATE:20270301\r\n",
       "skipped : it has no summary: the calendar shows no reminder without text\n"},
      {"no start", "SUMMARY:Someday\r\n", "skipped Someday: it has no start date (DTSTART)\n"},
      {"a year no clock shows", "DTSTART;VALUE=DATE:15000301\r\nSUMMARY:Old\r\n",
       "skipped Old: the calendar shows only the years 1601 to 9999, not 1500\n"},
      {"longer than a year",
       "DTSTART;VALUE=DATE:20270101\r\nDTEND;VALUE=DATE:20290101\r\nSUMMARY:L\r\n",
       "skipped L: it lasts 731 days: more than a year of daily reminders is not imported\n"},
  };
  // Each case is one event in its own calendar, read with the thirteen-hours-ahead zone. So the
  // UTC case at 14:30 on the 15th lands at 3:30 on the 16th, while floating and TZID times stay as
  // written.
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Plan(Calendar(Event(c.event)))), c.expected) << c.what;
  }
}

TEST(ICalendarImport, ToDosJournalsAndSeveralCalendarsInOneFile) {
  // Two calendars are written back to back in one file. A VTODO and a VJOURNAL are skipped with
  // their own reasons. The VTIMEZONE and its STANDARD block appear neither among the reminders nor
  // among the skipped entries.
  const std::string ics =
      Calendar(Event("DTSTART;VALUE=DATE:20270301\r\nSUMMARY:One\r\n") +
               "BEGIN:VTODO\r\nSUMMARY:Buy milk\r\nEND:VTODO\r\n"
               "BEGIN:VJOURNAL\r\nSUMMARY:Notes\r\nEND:VJOURNAL\r\n"
               "BEGIN:VTIMEZONE\r\nTZID:X\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
               "END:STANDARD\r\nEND:VTIMEZONE\r\n") +
      Calendar(Event("DTSTART;VALUE=DATE:20270302\r\nSUMMARY:Two\r\n"));
  const ImportPlan plan = Plan(ics);
  EXPECT_EQ(Describe(plan),
            "1.3.2027 One\n2.3.2027 Two\n"
            "skipped Buy milk: it is a to-do, not an event\n"
            "skipped Notes: it is a journal entry, not an event\n");
  ASSERT_EQ(plan.Skipped.size(), 2u);
  EXPECT_EQ(plan.Skipped[0].Line, 10u);  // the BEGIN:VTODO
}

// Moved and cancelled repeats (RECURRENCE-ID): a yearly event with one cannot be a D.M.* key, and
// its moved repeats go with it; a moved one-off event is imported on its new date alone.
// Each skipped entry names its kind, so that the tool can count them.
TEST(ICalendarImport, MovedRepeatsAndKindsOfWhatIsLeftOut) {
  // Lets each event carry its own UID, and no DTSTAMP, so that entries sharing a UID belong
  // together.
  auto event = [](const std::string& uid, const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\n" + lines + "END:VEVENT\r\n";
  };
  // Pairs share a UID. y is a yearly event with a moved repeat, w a weekly one with a moved
  // repeat, and o a one-off event moved from 10.3 to 12.3. m, d and c stand alone.
  const std::string ics = Calendar(
      event("y", "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Fair\r\n") +
      event("y",
            "RECURRENCE-ID;VALUE=DATE:20280301\r\nDTSTART;VALUE=DATE:20280303\r\n"
            "SUMMARY:Fair\r\n") +
      event("w", "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Gym\r\n") +
      event("w",
            "RECURRENCE-ID;VALUE=DATE:20270308\r\nDTSTART;VALUE=DATE:20270309\r\n"
            "SUMMARY:Gym\r\n") +
      event("m", "DTSTART;VALUE=DATE:20270305\r\nRRULE:FREQ=MONTHLY\r\nSUMMARY:Rent\r\n") +
      event("d", "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nSUMMARY:Run\r\n") +
      event("c", "DTSTART;VALUE=DATE:20270301\r\nSTATUS:CANCELLED\r\nSUMMARY:Off\r\n") +
      event("o", "DTSTART;VALUE=DATE:20270310\r\nSUMMARY:Talk\r\n") +
      event("o",
            "RECURRENCE-ID;VALUE=DATE:20270310\r\nDTSTART;VALUE=DATE:20270312\r\n"
            "SUMMARY:Talk\r\n"));
  const ImportPlan plan = Plan(ics);
  // Only the monthly Rent and the moved Talk on its new date are imported. The yearly Fair is
  // refused because of its RECURRENCE-ID partner, and so is that partner. The weekly Run with
  // COUNT=3 is reported as weekly, not for its end. Skipped entries keep the order of the file.
  EXPECT_EQ(Describe(plan),
            "5.*.* Rent\n12.3.2027 Talk\n"
            "skipped Fair: some of its repeats are moved or cancelled (RECURRENCE-ID): the "
            "calendar has no key for that\n"
            "skipped Fair: it moves a repeat of an event that is left out\n"
            "skipped Gym: it repeats WEEKLY: the calendar repeats only every year (D.M.*) or every "
            "month (D.*.*)\n"
            "skipped Gym: it moves a repeat of an event that is left out\n"
            "skipped Run: it repeats WEEKLY: the calendar repeats only every year (D.M.*) or every "
            "month (D.*.*)\n"
            "skipped Off: it is cancelled\n"
            "skipped Talk: another entry of the file moves or cancels it (RECURRENCE-ID)\n");
  // One Kind per skipped entry, seven in all, so that equal reasons can be counted together.
  std::string kinds;
  for (const SkippedEntry& s : plan.Skipped) kinds += s.Kind + "\n";
  EXPECT_EQ(kinds,
            "repeats with moved or cancelled ones (RECURRENCE-ID)\nmoved repeats of events left "
            "out\nweekly repeats\nmoved repeats of events left out\nweekly repeats\ncancelled "
            "events\nevents moved or cancelled (RECURRENCE-ID)\n");
}

TEST(ICalendarImport, BadDatesAreErrorsNamingTheirLine) {
  struct Case {
    const char* what;
    std::string event;
    size_t line;  // the event's properties begin on line 7
    const char* says;
  };
  const Case cases[] = {
      {"no such day", "DTSTART;VALUE=DATE:20270230\r\nSUMMARY:x\r\n", 7, "bad date in DTSTART"},
      {"a time where a date is said", "DTSTART;VALUE=DATE:20270203T100000\r\nSUMMARY:x\r\n", 7,
       "bad date in DTSTART"},
      {"an hour 24", "DTSTART:20270203T240000Z\r\nSUMMARY:x\r\n", 7, "bad date in DTSTART"},
      {"words", "DTSTART:tomorrow\r\nSUMMARY:x\r\n", 7, "bad date in DTSTART"},
      {"a bad end", "DTSTART:20270203\r\nDTEND:2027-02-04\r\nSUMMARY:x\r\n", 8,
       "bad date in DTEND"},
      {"a bad duration", "DTSTART:20270203\r\nDURATION:2 days\r\nSUMMARY:x\r\n", 8, "bad duration"},
  };
  // Each bad value must fail the whole import, name the line of the bad property, and leave the
  // plan with no reminders and no skipped entries.
  for (const Case& c : cases) {
    ImportPlan plan;
    ICalError error;
    EXPECT_FALSE(PlanImport(Calendar(Event(c.event)), ThirteenAhead, &plan, &error)) << c.what;
    EXPECT_EQ(error.Line, c.line) << c.what;
    EXPECT_NE(error.Message.find(c.says), std::string::npos) << c.what << ": " << error.Message;
    EXPECT_TRUE(plan.Reminders.empty() && plan.Skipped.empty()) << c.what;
  }
}

// --- Merging

// A code page that holds ASCII and é (as 0xE9) only.
std::string TinyCodePage(std::string_view utf8, bool* lost) {
  // Each byte under 0x80 is copied. The two bytes of é become 0xE9. Any other character becomes
  // one '?' and sets *lost, skipping its continuation bytes (those of form 10xxxxxx): the three
  // bytes of € give a single '?'. *lost is only ever set, never cleared.
  std::string bytes;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (utf8.substr(i, 2) == "\xC3\xA9") {
      bytes += '\xE9';
      ++i;
    } else {
      bytes += '?';
      *lost = true;
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return bytes;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  // Each byte is taken as the code point of the same number, so 0xE9 turns into C3 A9 and the dot
  // 0xB7 into C2 B7, as the merge expectations show.
  for (unsigned char c : bytes) AppendUtf8(c, &text);
  return text;
}

// Merged as into a file of the tiny code page.
MergeResult Merge(const std::string& file, const std::vector<ImportedReminder>& reminders,
                  bool keepEncoding = false) {
  // The file's bytes are loaded into ReminderLines, then merged with the tiny code page as the
  // encoder and Latin-1 as the decoder.
  ReminderLines lines;
  lines.Assign(file);
  return MergeReminders(lines, reminders, TinyCodePage, Latin1ToUtf8, keepEncoding);
}

TEST(ICalendarMerge, AppendsEachEventAsALineAndLeavesEveryOtherLineAsItWas) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<ImportedReminder> reminders;
    std::string expected;  // "" when nothing changes
  };
  // The cases cover both sides of the merge. Lines already there keep their bytes, though LF ends
  // become CR LF. A reminder whose text is the whole text, or one joined part, of any line with
  // the same key counts as present, but part of a word does not. A new line goes before a 0x1A
  // mark, and the mark and all after it are kept. One letter the code page lacks turns the whole
  // file into UTF-8 with its mark.
  const Case cases[] = {
      {"a new day at the end; other lines keep their bytes, LF ends become CR LF",
       "5.3.2027 Dentist\nfree  text \t\n05.3.2027 zero\n",
       {{"6.3.2027", "Rent", 1}},
       "5.3.2027 Dentist\r\nfree  text \t\r\n05.3.2027 zero\r\n6.3.2027 Rent\r\n"},
      {"a day that has lines: the event is a line of its own, nothing joined",
       "5.3.2027 Dentist\r\n5.3.2027 second\r\n",
       {{"5.3.2027", "Call Anna", 1}},
       "5.3.2027 Dentist\r\n5.3.2027 second\r\n5.3.2027 Call Anna\r\n"},
      {"already the line's text", "5.3.2027 Dentist\r\n", {{"5.3.2027", "Dentist", 1}}, ""},
      {"already the text of a later line of the day",
       "5.3.2027 Dentist\r\n6.3.2027 Tea\r\n5.3.2027 Tea\r\n",
       {{"5.3.2027", "Tea", 1}, {"5.3.2027", "Dentist", 2}},
       ""},
      {"the same event twice in one calendar file: one line",
       "",
       {{"5.3.2027", "Tea", 1}, {"5.3.2027", "Tea", 2}},
       "5.3.2027 Tea\r\n"},
      {"the same text on another key is another reminder",
       "5.3.* Tea\r\n",
       {{"5.3.2027", "Tea", 1}},
       "5.3.* Tea\r\n5.3.2027 Tea\r\n"},
      {"already one of its parts",
       "5.3.2027 Dentist \xB7 Call Anna - Rent\r\n",
       {{"5.3.2027", "Call Anna", 1}, {"5.3.2027", "Rent", 1}},
       ""},
      {"a part of a word is not the text",
       "5.3.2027 Rental car\r\n",
       {{"5.3.2027", "Rent", 1}},
       "5.3.2027 Rental car\r\n5.3.2027 Rent\r\n"},
      {"two reminders of one new day",
       "",
       {{"4.7.*", "Birthday", 1}, {"4.7.*", "Party", 2}},
       "4.7.* Birthday\r\n4.7.* Party\r\n"},
      {"before an end-of-file mark, which is kept with all after it",
       "5.3.2027 a\r\n\x1A"
       "junk\n",
       {{"1.*.*", "Rent", 1}},
       "5.3.2027 a\r\n1.*.* Rent\r\n\x1A"
       "junk\n"},
      {"a text the code page holds stays in it",
       "",
       {{"1.1.2027", "Caf\xC3\xA9", 1}},
       "1.1.2027 Caf\xE9\r\n"},
      {"a letter the code page lacks makes a new file UTF-8, with the mark, never '?'",
       "",
       {{"1.1.2027", "Caf\xC3\xA9 \xE2\x82\xAC", 1}},
       "\xEF\xBB\xBF"
       "1.1.2027 Caf\xC3\xA9 \xE2\x82\xAC\r\n"},
      {"... and converts a code page file whole, its old texts and joiners too",
       "5.3.2027 Caf\xE9 \xB7 Tee\n\x1A"
       "after \xE9\n",
       {{"5.3.2027", "\xE2\x82\xAC 5", 1}, {"5.3.2027", "Tee", 1}},
       "\xEF\xBB\xBF"
       "5.3.2027 Caf\xC3\xA9 \xC2\xB7 Tee\r\n5.3.2027 \xE2\x82\xAC 5\r\n\x1A"
       "after \xC3\xA9\n"},
      {"a file of ASCII alone that gets ASCII alone stays so",
       "1.1.2027 New year\r\n",
       {{"2.1.2027", "Work", 1}},
       "1.1.2027 New year\r\n2.1.2027 Work\r\n"},
      {"the whole text of a line joined before is already there",
       "3.12.2026 Call Anna \xB7 Office closed\r\n",
       {{"3.12.2026", "Call Anna \xC2\xB7 Office closed", 1}, {"3.12.2026", "Office closed", 1}},
       ""},
      {"a UTF-8 line joined before holds its run of texts",
       "3.12.2026 Zahnarzt \xC2\xB7 Call Anna \xC2\xB7 Office closed\r\n",
       {{"3.12.2026", "Call Anna \xC2\xB7 Office closed", 1}, {"3.12.2026", "Zahnarzt", 1}},
       ""},
      {"a control byte is the space an export carries it as",
       "3.12.2026 a\tb\x01"
       "c\r\n",
       {{"3.12.2026", "a\tb c", 1}},
       ""},
      {"a UTF-8 file takes UTF-8",
       "1.1.2027 Gr\xC3\xBC\xC3\x9F"
       "e\r\n",
       {{"1.1.2027", "\xE2\x82\xAC 5", 1}},
       "1.1.2027 Gr\xC3\xBC\xC3\x9F"
       "e\r\n1.1.2027 \xE2\x82\xAC 5\r\n"},
      {"a UTF-8 mark is the file's, not the first line's",
       "\xEF\xBB\xBF"
       "1.1.2027 Neujahr\r\n",
       {{"1.1.2027", "Sekt", 1}, {"1.1.2027", "Neujahr", 1}},
       "\xEF\xBB\xBF"
       "1.1.2027 Neujahr\r\n1.1.2027 Sekt\r\n"},
  };
  // Every case is merged twice. The second merge, over the first one's output, must change
  // nothing, so importing the same calendar again adds no lines.
  for (const Case& c : cases) {
    const MergeResult result = Merge(c.file, c.reminders);
    EXPECT_EQ(result.Changed, !c.expected.empty()) << c.what;
    if (result.Changed) EXPECT_EQ(result.Bytes, c.expected) << c.what;
    // Merged once more, nothing is added: the same import twice changes nothing.
    if (result.Changed) EXPECT_FALSE(Merge(result.Bytes, c.reminders).Changed) << c.what;
  }
}

// A line an earlier version joined, with the code page's dot (the Windows build) or " - " (the
// native build), still holds its parts: importing the same calendar again adds none of them.
TEST(ICalendarMerge, FindsTextsJoinedByEitherBuild) {
  ReminderLines lines;
  // One line joined with the code page's dot and also with " - ", holding the three texts Dentist,
  // Call and Rent.
  lines.Assign("5.3.2027 Dentist \xB7 Call - Rent\r\n");
  const MergeResult result = MergeReminders(
      lines, {{"5.3.2027", "Call", 1}, {"5.3.2027", "Dentist", 1}, {"5.3.2027", "Rent", 1}},
      TinyCodePage, Latin1ToUtf8, false);
  EXPECT_FALSE(result.Changed);
  const MergeResult added =
      MergeReminders(lines, {{"5.3.2027", "Tea", 1}}, TinyCodePage, Latin1ToUtf8, false);
  EXPECT_EQ(added.Bytes, "5.3.2027 Dentist \xB7 Call - Rent\r\n5.3.2027 Tea\r\n");
}

TEST(ICalendarMerge, SaysWhatItDidWithEachReminder) {
  const MergeResult result =
      Merge("5.3.2027 Dentist\r\n",
            {{"5.3.2027", "Dentist", 1}, {"5.3.2027", "Call", 1}, {"6.3.2027", "\xE2\x82\xAC", 2}});
  // One entry per reminder, in the order given. Present means a line already held the text; Added
  // means it was written.
  ASSERT_EQ(result.Entries.size(), 3u);
  EXPECT_EQ(result.Entries[0].What, MergeResult::Entry::Present);
  EXPECT_EQ(result.Entries[1].What, MergeResult::Entry::Added);
  EXPECT_EQ(result.Entries[2].What, MergeResult::Entry::Added);
  // With keepEncoding false, the euro the code page lacks makes the whole result UTF-8.
  EXPECT_TRUE(result.ToUtf8);
  EXPECT_EQ(result.Entries[2].Text, "\xE2\x82\xAC");

  // Kept in its code page, the file takes what it can hold and leaves the rest out, named.
  const MergeResult kept = Merge(
      "5.3.2027 Dentist\r\n",
      {{"5.3.2027", "Dentist", 1}, {"5.3.2027", "Call", 1}, {"6.3.2027", "\xE2\x82\xAC", 2}}, true);
  ASSERT_EQ(kept.Entries.size(), 3u);
  EXPECT_EQ(kept.Entries[1].What, MergeResult::Entry::Added);
  // With keepEncoding true, the euro is not written as '?'. It is reported as Lacking with its
  // key, and only the reminders the code page holds are added.
  EXPECT_EQ(kept.Entries[2].What, MergeResult::Entry::Lacking);
  EXPECT_EQ(kept.Entries[2].Key, "6.3.2027");
  EXPECT_FALSE(kept.ToUtf8);
  EXPECT_EQ(kept.Bytes, "5.3.2027 Dentist\r\n5.3.2027 Call\r\n");
  // Only lacking texts: nothing to write at all.
  EXPECT_FALSE(Merge("5.3.2027 Dentist\r\n", {{"6.3.2027", "\xE2\x82\xAC", 2}}, true).Changed);
}

// --- Writing

TEST(ICalendarExport, TakesTheRemindersTheCalendarShowsAndListsTheRest) {
  const std::string file =
      "14.11.2026 Dentist\r\n"
      "\r\n"
      "24.12.* Christmas Eve\r\n"
      "0.3.2027 blank cells\r\n"
      "31.4.2027 no such day\r\n"
      "14.11.2026 a second reminder\r\n"
      "free text\r\n"
      "05.3.2027 leading zero\r\n"
      "1.*.* Caf\xE9\r\n"
      "2.2.2027 \r\n"
      "3.3.1500 too early\r\n"
      "14.11.2026 Dentist\r\n";
  ReminderLines lines;
  lines.Assign(file);
  const ExportSelection selection =
      SelectForExport(lines, DetectEncoding(file), FromCodePage(Latin1ToUtf8));
  std::string taken;
  for (const ExportedReminder& r : selection.Reminders)
    taken += std::to_string(r.Line) + " " + r.Key + " " + r.Text + "\n";
  EXPECT_EQ(taken,
            "1 14.11.2026 Dentist\n3 24.12.* Christmas Eve\n6 14.11.2026 a second reminder\n"
            "9 1.*.* Caf\xC3\xA9\n");
  std::string left;
  for (const LeftOutLine& l : selection.LeftOut)
    left += std::to_string(l.Line) + ":" + std::to_string(static_cast<int>(l.Why)) + "/" +
            std::to_string(l.SameAs) + " ";
  // BlankCell 0, NoSuchDate 1, Duplicate 2, NoReminder 3, OutsideYears 4.
  EXPECT_EQ(left, "4:0/0 5:1/0 7:3/0 8:3/0 10:3/0 11:4/0 12:2/1 ");

  const std::string marked =
      "\xEF\xBB\xBF"
      "5.3.2027 Gr\xC3\xBC\xC3\x9F"
      "e\r\n";
  lines.Assign(marked);
  // The converter fails the test if it is ever called, proving that a file with the UTF-8 mark is
  // read without conversion. The mark is part of neither the key nor the text.
  const ExportSelection utf8 =
      SelectForExport(lines, DetectEncoding(marked), [](std::string_view) -> std::string {
        ADD_FAILURE() << "a UTF-8 file needs no conversion";
        return std::string();
      });
  ASSERT_EQ(utf8.Reminders.size(), 1u);
  EXPECT_EQ(utf8.Reminders[0].Key, "5.3.2027");
  EXPECT_EQ(utf8.Reminders[0].Text,
            "Gr\xC3\xBC\xC3\x9F"
            "e");
}

TEST(ICalendarExport, UidsAreStableAndTellRemindersApart) {
  // The same key and text always give the same UID. A change in the key or in one character of the
  // text gives another.
  EXPECT_EQ(ReminderUid("5.3.2027", "Dentist"), ReminderUid("5.3.2027", "Dentist"));
  EXPECT_NE(ReminderUid("5.3.2027", "Dentist"), ReminderUid("6.3.2027", "Dentist"));
  EXPECT_NE(ReminderUid("5.3.2027", "Dentist"), ReminderUid("5.3.2027", "Dentist."));
  const std::string uid = ReminderUid("5.3.*", "x");
  // Sixteen characters come before the fixed suffix, whatever the key and text.
  EXPECT_EQ(uid.size(), 16u + std::string("@orvendale.invalid").size()) << uid;
}

// What is written reads back as the same reminders, through our own reader; the independent
// reader's view is in the native tool test.
TEST(ICalendarExport, WrittenCalendarReadsBackAsTheSameReminders) {
  std::vector<ExportedReminder> reminders;
  // The first text needs ';', ',' and '\' escaped. The last is long enough to be folded and mixes
  // three-octet and two-octet characters, so folding must keep them whole.
  for (const char* line :
       {"5.3.2027 Dentist; bring card, \\ too", "29.2.* Leap day", "31.*.* Last day",
        "31.12.9999 The end",
        "1.1.2027 \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC long long long long long "
        "long long long long long long long long long long text \xC3\xA9\xC3\xA9"}) {
    ExportedReminder r;
    r.Key = std::string(DateField(line));
    r.Text = std::string(ReminderText(line));
    // Parts must come from the key itself, since the writer works from them.
    ASSERT_TRUE(ParseDateKey(r.Key, &r.Parts));
    reminders.push_back(r);
  }
  const std::string ics =
      WriteICalendar(reminders, "-//Test//EN", ICalDateTime{2026, 12, 13, true, 1, 2, 3, true});
  EXPECT_NE(ics.find("DTSTAMP:20261213T010203Z\r\n"), std::string::npos);
  // A yearly 29.2.* is written starting in 2000, a leap year, with its end the next day and
  // exclusive: 1.3.2000.
  EXPECT_NE(
      ics.find("DTSTART;VALUE=DATE:20000229\r\nDTEND;VALUE=DATE:20000301\r\nRRULE:FREQ=YEARLY\r\n"),
      std::string::npos);
  // A monthly 31.*.* is written starting on 31.1.2000, with BYMONTHDAY=31 so that its day is kept.
  EXPECT_NE(ics.find("DTSTART;VALUE=DATE:20000131\r\nDTEND;VALUE=DATE:20000201\r\n"
                     "RRULE:FREQ=MONTHLY;BYMONTHDAY=31\r\n"),
            std::string::npos);
  // The day after 31.12.9999 would fall in 10000, so that reminder gets no DTEND.
  EXPECT_NE(ics.find("DTSTART;VALUE=DATE:99991231\r\nSUMMARY"), std::string::npos)
      << "no DTEND past the year 9999";
  // Read back with the same importer. All starts are written as dates, so the zone shift in Plan()
  // moves none of them, and each reminder must come back with its key and text in the same order.
  const ImportPlan plan = Plan(ics);
  ASSERT_EQ(plan.Reminders.size(), reminders.size());
  EXPECT_TRUE(plan.Skipped.empty());
  for (size_t i = 0; i < reminders.size(); ++i) {
    EXPECT_EQ(plan.Reminders[i].Key, reminders[i].Key);
    EXPECT_EQ(plan.Reminders[i].Text, reminders[i].Text);
  }
}

}  // namespace
