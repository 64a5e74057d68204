// Import and the expansion of calendars from elsewhere agree: for every calendar file of
// tests/native/ics-corpus and a person in UTC, in Berlin and in New York, every reminder import
// takes (a dated event on each of its days, a yearly or monthly repeat by its key) lands on days
// the expansion shows the same event on, with the same text; and what import leaves out of each
// file is counted per kind as listed below.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/ICalReminders.h"
#include "core/Occurrences.h"
#include "core/ReminderFile.h"
#include "core/TimeZone.h"
#include "TestZones.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The person's zones: fixed offsets either side of UTC, and one that changes within the years
// the repeats are checked over (Berlin's rules since 1996).
struct LocalZone {
  const char* Name;
  ZoneOffsetAt Offsets;
};

ZoneOffsetAt Berlin() {
  return ZoneOfRules(
      "BEGIN:VTIMEZONE\r\nTZID:L\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\n"
      "TZOFFSETTO:+0200\r\nDTSTART:19810329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
      "END:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
      "DTSTART:19961027T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
      "END:VTIMEZONE\r\n",
      "L");
}

// The same zone as import is given it: a UTC date-time to the local one.
UtcToLocal ToLocal(const ZoneOffsetAt& zone) {
  return [zone](const ICalDateTime& utc, ICalDateTime* local) {
    const long long seconds = SecondsOfDateTime(utc);
    int offset = 0;
    if (!zone(seconds, &offset)) return false;
    *local = DateTimeOfSeconds(seconds + offset, false);
    return true;
  };
}

// The texts the expansion shows on one day.
std::vector<std::string> TextsOn(const CalendarEvents& events, CalendarDate date,
                                 const ZoneOffsetAt& zone) {
  std::vector<std::string> texts;
  for (const DayItem& item : ExpandEvents(events, date, date, zone).Items) {
    if (item.Date.Day == date.Day && item.Date.Month == date.Month && item.Date.Year == date.Year)
      texts.push_back(item.Text);
  }
  return texts;
}

bool Shows(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The years a repeat is held against: after every start in the corpus, with a leap year.
constexpr int RepeatYears[] = {2030, 2031, 2032};

// What import leaves out of each corpus file, per kind (files not listed: nothing): the repeats
// the line format has no key for (weekly, daily, by weekday, every few years, ending, with extra
// dates or exceptions) and what is no event at all.
const std::map<std::string, std::map<std::string, size_t>> LeftOutByFile = {
    {"apple-todo-quoted-parameters.ics", {{"to-dos", 1}}},
    {"daily-with-count.ics", {{"daily repeats", 1}}},
    {"events-todo-journal.ics", {{"journal entries", 1}, {"to-dos", 1}}},
    {"google-style-export.ics", {{"cancelled events", 1}, {"weekly repeats", 1}}},
    {"holidays-national.ics", {{"repeats by BYDAY", 9}, {"repeats with extra dates (RDATE)", 1}}},
    {"misc-repeat-rules.ics",
     {{"daily repeats", 4},
      {"repeats by BYDAY", 5},
      {"repeats by BYMONTHDAY", 2},
      {"repeats every few years or months", 1},
      {"weekly repeats", 2}}},
    {"school-timetable.ics",
     {{"daily repeats", 2},
      {"repeats by BYDAY", 2},
      {"repeats that end (COUNT, UNTIL)", 1},
      {"weekly repeats", 4}}},
    {"thunderbird-style-export.ics",
     {{"daily repeats", 1}, {"repeats with exceptions (EXDATE)", 1}, {"to-dos", 1}}},
    {"two-calendars-no-dates.ics", {{"events without a start", 2}}},
    {"unicode-fields.ics", {{"events without a start", 1}}},
    {"work-weekly-meetings.ics",
     {{"cancelled events", 1},
      {"moved repeats of events left out", 4},
      {"repeats by BYDAY", 3},
      {"repeats by BYMONTHDAY", 1},
      {"repeats every few years or months", 1},
      {"repeats with extra dates (RDATE)", 1},
      {"weekly repeats", 5}}},
};

}  // namespace

TEST(ImportAgreement, EveryReminderImportTakesIsOnADayTheExpansionShowsIt) {
  const LocalZone zones[] = {
      {"UTC", FixedZone(0)}, {"Berlin", Berlin()}, {"New York", FixedZone(-5 * 3600)}};
  size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(ORV_ICS_CORPUS)) {
    if (entry.path().extension() != ".ics") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    const std::string bytes = Read(entry.path());
    ICalError error;
    const CalendarEventsPtr events = ReadCalendarEvents(bytes, ZoneToUtc(), &error);
    ASSERT_TRUE(events) << name << ":" << error.Line << ": " << error.Message;
    for (const LocalZone& zone : zones) {
      SCOPED_TRACE(name + " for a person in " + zone.Name);
      ImportPlan plan;
      ASSERT_TRUE(PlanImport(bytes, ToLocal(zone.Offsets), &plan, &error))
          << error.Line << ": " << error.Message;
      for (const ImportedReminder& reminder : plan.Reminders) {
        DateKeyParts key;
        ASSERT_TRUE(ParseDateKey(reminder.Key, &key)) << reminder.Key;
        const std::string text = OneLine(reminder.Text);
        if (key.Kind == KeyKind::Dated) {
          EXPECT_TRUE(Shows(TextsOn(*events, {key.Day, key.Month, key.Year}, zone.Offsets), text))
              << "line " << reminder.Line << ": " << reminder.Key << " " << text;
          continue;
        }
        for (int year : RepeatYears) {
          for (int month = 1; month <= 12; ++month) {
            if (key.Kind == KeyKind::Yearly && month != key.Month) continue;
            if (!IsRealDate(key.Day, month, year)) continue;
            EXPECT_TRUE(Shows(TextsOn(*events, {key.Day, month, year}, zone.Offsets), text))
                << "line " << reminder.Line << ": " << reminder.Key << " " << text << " on "
                << key.Day << "." << month << "." << year;
          }
        }
      }
      std::map<std::string, size_t> kinds;
      for (const SkippedEntry& skipped : plan.Skipped) ++kinds[skipped.Kind];
      const auto listed = LeftOutByFile.find(name);
      const std::map<std::string, size_t> expected =
          listed == LeftOutByFile.end() ? std::map<std::string, size_t>() : listed->second;
      EXPECT_EQ(kinds, expected);
    }
  }
  EXPECT_GT(files, 0u) << "no calendar files in " << ORV_ICS_CORPUS;
}
