#include "core/Notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Notices, TheTimeAReminderStartsWith) {
  struct Case {
    const char* text;
    int minute;  // -1: not timed
    size_t length;
  };
  const Case cases[] = {
      {"9:30 Dentist", 9 * 60 + 30, 4},
      {"09:30 Dentist", 9 * 60 + 30, 5},
      {"9.30 Dentist", 9 * 60 + 30, 4},
      {"9:30am Dentist", 9 * 60 + 30, 6},
      {"9:30 pm Dentist", 21 * 60 + 30, 7},
      {"9:30PM", 21 * 60 + 30, 6},
      {"12:15am night train", 15, 7},
      {"12:15pm lunch", 12 * 60 + 15, 7},
      {"21:00 Film", 21 * 60, 5},
      {"0:00 New year", 0, 4},
      {"23:59", 23 * 60 + 59, 5},
      {"10:30-11:00 Meeting", 10 * 60 + 30, 5},
      {"9:30 and then lunch", 9 * 60 + 30, 4},
      {"9:30\tTab", 9 * 60 + 30, 4},
      {"25:00 Late", -1, 0},
      {"24:00", -1, 0},
      {"9:60 Odd", -1, 0},
      {"Meeting at 9:30", -1, 0},
      {" 9:30 leading blank", -1, 0},
      {"9:30, comma", -1, 0},
      {"9:3 short", -1, 0},
      {"930 no separator", -1, 0},
      {"123:00", -1, 0},
      {"9:305", -1, 0},
      {"13:00pm", -1, 0},
      {"0:30am", -1, 0},
      {"9:30a", -1, 0},
      {"9:", -1, 0},
      {"", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ReminderTime> time = TimeOfReminder(c.text);
    if (c.minute < 0) {
      EXPECT_FALSE(time.has_value());
      continue;
    }
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(time->Minute, c.minute);
    EXPECT_EQ(time->Length, c.length);
  }
  EXPECT_EQ(MinuteText(9 * 60 + 5), "9:05");
  EXPECT_EQ(MinuteText(21 * 60 + 30), "21:30");
}

TEST(Notices, SettingsFromTheNoticesSection) {
  struct Case {
    const char* file;
    bool enabled;
    int lead;
    bool sound;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"", true, 15, true, {}},
      {"[calendar:x]\nurl=u\n", true, 15, true, {}},
      {"[notices]\nENABLED=No\nlead=30\nsound=off\n", false, 30, false, {}},
      {"[Notices]\nlead=0\n", true, 0, true, {}},
      {"[Notices]\nlead=abc\nsound=loud\n",
       true,
       15,
       true,
       {"lead=abc on line 2 is not a number from 0 to 1440; 15 is used",
        "sound=loud on line 3 is neither yes nor no; yes is used"}},
      {"[Notices]\nlead=-5\ncolour=red\n",
       true,
       15,
       true,
       {"lead=-5 on line 2 is not a number from 0 to 1440; 15 is used",
        "colour=red on line 3 is not a setting of [Notices] (enabled, lead, sound); it is "
        "ignored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<SettingsProblem> problems;
    const NoticeSettings s = NoticeSettingsOf(ReadSettings(c.file), problems);
    EXPECT_EQ(s.Enabled, c.enabled);
    EXPECT_EQ(s.Lead, c.lead);
    EXPECT_EQ(s.Sound, c.sound);
    std::vector<std::string> said;
    for (const SettingsProblem& p : problems) said.push_back(p.What);
    EXPECT_EQ(said, c.problems);
  }
}

TEST(Notices, TheStateFileReadsBackOrAsEmpty) {
  NoticeState state;
  state.Day = {13, 12, 2026};
  state.DaySeen = true;
  state.Noticed = {{"9:30 Dentist  two  blanks", 570, -1}, {"21:00 Film", 1260, 1270}};
  const std::string bytes = NoticeStateBytes(state);
  EXPECT_EQ(bytes,
            "orvendale notices 1\nday 13.12.2026\nseen\ntimed 570 -1 9:30 Dentist  two  blanks\n"
            "timed 1260 1270 21:00 Film\nend\n");
  const NoticeState back = ReadNoticeState(bytes);
  EXPECT_EQ(back.Day, state.Day);
  EXPECT_TRUE(back.DaySeen);
  ASSERT_EQ(back.Noticed.size(), 2u);
  EXPECT_EQ(back.Noticed[0].Text, "9:30 Dentist  two  blanks");
  EXPECT_EQ(back.Noticed[1].Minute, 1260);
  EXPECT_EQ(back.Noticed[1].SnoozedUntil, 1270);

  // Torn, garbled or foreign files are an empty state, never an error.
  const std::string bad[] = {
      "",
      bytes.substr(0, bytes.size() - 3),             // torn in the last line
      bytes.substr(0, bytes.size() - 4),             // torn before "end"
      "orvendale notices 2\nday 13.12.2026\nend\n",  // another version
      "orvendale notices 1\nday 13.12.2026\nseen\nbogus\nend\n",
      "orvendale notices 1\nday 31.2.2026\nend\n",  // no such day
      "orvendale notices 1\nday 13.12.*\nend\n",
      "orvendale notices 1\nseen\nend\n",  // no day
      "orvendale notices 1\nday 13.12.2026\ntimed 1440 -1 x\nend\n",
      "orvendale notices 1\nday 13.12.2026\ntimed 5 x\nend\n",
      "orvendale notices 1\r\nday 13.12.2026\r\nend\r\n",
  };
  for (const std::string& b : bad) {
    SCOPED_TRACE(b);
    const NoticeState s = ReadNoticeState(b);
    EXPECT_FALSE(s.DaySeen);
    EXPECT_TRUE(s.Noticed.empty());
    EXPECT_EQ(s.Day, (CalendarDate{0, 0, 0}));
  }
}

TEST(Notices, MissedLineSaysWhenTheReminderWasFor) {
  EXPECT_EQ(TimedNoticeLine({"9:30 Dentist", 570, TimedKind::Soon}, 4), "9:30 Dentist");
  EXPECT_EQ(TimedNoticeLine({"9:30 Dentist", 570, TimedKind::Snoozed}, 4), "9:30 Dentist");
  EXPECT_EQ(TimedNoticeLine({"9:30pm  Dentist", 1290, TimedKind::Missed}, 6),
            "Missed at 21:30 (the computer was off or asleep): Dentist");
}

// A clock history: the calendar runs (a tick a minute) over stretches of time, is restarted, or
// a person clicks the day's notice away or snoozes the timed one shown last. The state goes
// through its file's bytes between ticks, as the calendar keeps it.
struct Step {
  enum What { Run, Restart, Click, Snooze, Add } what;
  int from = 0, to = 0;   // minutes from midnight of the first day (1440 and on: the next day)
  const char* text = "";  // Add: a reminder written now
};

Step Ticks(int from, int to) {
  return {Step::Run, from, to};
}
Step Restart() {
  return {Step::Restart};
}
Step Click() {
  return {Step::Click};
}
Step Snooze() {
  return {Step::Snooze};
}
Step Add(const char* text) {
  return {Step::Add, 0, 0, text};
}
constexpr int At(int hour, int minute) {
  return hour * 60 + minute;
}

NoticeClock ClockAt(int minute) {
  const CalendarDate first = {13, 12, 2026};
  const CalendarDate date =
      DateFromEpoch(DaysFromEpoch(first.Day, first.Month, first.Year) + minute / 1440);
  return {date, minute % 1440};
}

std::vector<std::string> History(std::vector<std::string> today, const NoticeSettings& settings,
                                 const std::vector<Step>& steps) {
  std::vector<std::string> shown;
  std::string file;  // the state file's bytes
  std::optional<NoticeClock> lastTick;
  std::vector<TimedNotice> lastTimed;
  int now = 0;
  for (const Step& step : steps) {
    switch (step.what) {
      case Step::Restart:
        lastTick.reset();
        break;
      case Step::Click:
        file = NoticeStateBytes(DaySeen(ReadNoticeState(file), ClockAt(now)));
        break;
      case Step::Snooze:
        file = NoticeStateBytes(Snoozed(ReadNoticeState(file), lastTimed, ClockAt(now)));
        break;
      case Step::Add:
        today.push_back(step.text);
        break;
      case Step::Run:
        for (now = step.from; now <= step.to; ++now) {
          const NoticeClock clock = ClockAt(now);
          const NoticePlan plan =
              PlanNotices(today, settings, ReadNoticeState(file), lastTick, clock);
          const std::string when = (now >= 1440 ? "+1 " : "") + MinuteText(clock.Minute);
          if (plan.DayNotice) shown.push_back(when + " day");
          for (const TimedNotice& t : plan.Timed) {
            const char* kind = t.Kind == TimedKind::Soon     ? " soon "
                               : t.Kind == TimedKind::Missed ? " missed "
                                                             : " snoozed ";
            shown.push_back(when + kind + MinuteText(t.Minute));
          }
          if (!plan.Timed.empty()) lastTimed = plan.Timed;
          if (plan.StateChanged) file = NoticeStateBytes(plan.State);
          lastTick = clock;
        }
        now = step.to;
        break;
    }
  }
  return shown;
}

TEST(Notices, ClockHistoriesShowEachNoticeOnce) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> shown;
    NoticeSettings settings = {};
  };
  const Case cases[] = {
      {"ran through", {Ticks(At(8, 0), At(12, 0))}, {"8:00 day", "9:15 soon 9:30"}},
      {"slept across the lead time and the time",
       {Ticks(At(8, 0), At(9, 0)), Ticks(At(10, 0), At(10, 5))},
       {"8:00 day", "10:00 missed 9:30"}},
      {"slept across the lead time, woke before the time",
       {Ticks(At(8, 0), At(9, 0)), Ticks(At(9, 20), At(9, 40))},
       {"8:00 day", "9:20 soon 9:30"}},
      {"started after the time", {Ticks(At(11, 0), At(11, 5))}, {"11:00 day", "11:00 missed 9:30"}},
      {"started inside the lead time",
       {Ticks(At(9, 29), At(9, 31))},
       {"9:29 day", "9:29 soon 9:30"}},
      {"restarted after seen",
       {Ticks(At(8, 0), At(9, 20)), Click(), Restart(), Ticks(At(9, 21), At(12, 0))},
       {"8:00 day", "9:15 soon 9:30"}},
      {"restarted before the day's notice was clicked away",
       {Ticks(At(8, 0), At(8, 5)), Restart(), Ticks(At(8, 10), At(8, 12)), Click(), Restart(),
        Ticks(At(8, 20), At(8, 21))},
       {"8:00 day", "8:10 day"}},
      {"off before the time, restarted after it: the notice was shown already",
       {Ticks(At(9, 0), At(9, 16)), Restart(), Ticks(At(11, 0), At(11, 1))},
       {"9:00 day", "9:15 soon 9:30", "11:00 day"}},
      {"snoozed twice",
       {Ticks(At(9, 0), At(9, 16)), Snooze(), Ticks(At(9, 17), At(9, 26)), Snooze(),
        Ticks(At(9, 27), At(10, 0))},
       {"9:00 day", "9:15 soon 9:30", "9:26 snoozed 9:30", "9:36 snoozed 9:30"}},
      {"snoozed, then restarted: it still comes back",
       {Ticks(At(9, 0), At(9, 16)), Snooze(), Restart(), Ticks(At(9, 20), At(9, 30))},
       {"9:00 day", "9:15 soon 9:30", "9:20 day", "9:26 snoozed 9:30"}},
      {"midnight: a new day's notices",
       {Ticks(At(23, 50), 1440 + At(9, 20))},
       {"23:50 day", "23:50 missed 9:30", "+1 0:00 day", "+1 9:15 soon 9:30"}},
      {"slept from the evening into the next morning",
       {Ticks(At(20, 0), At(20, 1)), Ticks(1440 + At(10, 0), 1440 + At(10, 1))},
       {"20:00 day", "20:00 missed 9:30", "+1 10:00 day", "+1 10:00 missed 9:30"}},
      {"written after its time while the calendar ran: not noticed, not after a restart either",
       {Ticks(At(9, 40), At(10, 0)), Add("9:45 Standup"), Ticks(At(10, 1), At(10, 2)), Restart(),
        Ticks(At(10, 3), At(10, 4))},
       {"9:40 day", "9:40 missed 9:30", "10:03 day"}},
      {"written before its time while the calendar ran",
       {Ticks(At(10, 0), At(10, 1)), Add("10:30 Call"), Ticks(At(10, 2), At(10, 40))},
       {"10:00 day", "10:00 missed 9:30", "10:15 soon 10:30"}},
      {"no notices when disabled", {Ticks(At(8, 0), At(12, 0))}, {}, {false, 15, true}},
      {"a lead of an hour",
       {Ticks(At(8, 0), At(9, 0))},
       {"8:00 day", "8:30 soon 9:30"},
       {true, 60, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(History({"9:30 Dentist", "Buy milk"}, c.settings, c.steps), c.shown);
  }
}

TEST(Notices, NoRemindersNoTimesNoNotice) {
  const NoticeSettings settings;
  EXPECT_TRUE(History({}, settings, {Ticks(0, At(23, 59))}).empty());
  // Untimed reminders: the day's notice only, never one at midnight or at any other time.
  EXPECT_EQ(
      History({"Buy milk", "Meeting at 9:30"}, settings, {Ticks(At(23, 0), 1440 + At(12, 0))}),
      (std::vector<std::string>{"23:00 day", "+1 0:00 day"}));
  // Early in the day the lead time is cut at midnight.
  EXPECT_EQ(History({"0:10 Night bus"}, settings, {Ticks(At(23, 58), 1440 + 5)}),
            (std::vector<std::string>{"23:58 day", "23:58 missed 0:10", "+1 0:00 day",
                                      "+1 0:00 soon 0:10"}));
}

}  // namespace

namespace {

TEST(Notices, TenLinesThenHowManyMore) {
  std::vector<std::string> texts;
  for (int i = 1; i <= 12; ++i) texts.push_back("r" + std::to_string(i));
  EXPECT_EQ(NoticeLines({texts.begin(), texts.begin() + 10}).size(), 10u);
  const std::vector<std::string> cut = NoticeLines(texts);
  ASSERT_EQ(cut.size(), 10u);
  EXPECT_EQ(cut[8], "r9");
  EXPECT_EQ(cut[9], "\xE2\x80\xA6 +3");
  // A long line is cut at a character's start, never inside one.
  const std::string ae = "\xC3\xA4";  // two bytes
  std::string letters;
  while (letters.size() < NoticeLineLimit + 10) letters += ae;
  const std::vector<std::string> lines = NoticeLines({"a" + letters, letters, "short"});
  // 300 bytes would end inside a letter: 299.
  EXPECT_EQ(lines[0], "a" + letters.substr(0, NoticeLineLimit - 2) + "\xE2\x80\xA6");
  EXPECT_EQ(lines[1], letters.substr(0, NoticeLineLimit) + "\xE2\x80\xA6");
  EXPECT_EQ(lines[2], "short");
}

TEST(Notices, PlacedBesideTheCalendarInsideTheAreaClearOfTheBoxAndTheOtherNotice) {
  const PixelRect area = {0, 0, 1000, 800};
  struct Case {
    const char* name;
    PixelRect calendar;
    std::vector<PixelRect> keepClear;
    PixelRect place;
  };
  const Case cases[] = {
      {"right of it", {100, 100, 270, 284}, {}, {270, 100, 470, 200}},
      {"left at the right edge", {800, 100, 970, 284}, {}, {600, 100, 800, 200}},
      {"moved up from the bottom edge", {100, 750, 270, 934}, {}, {270, 700, 470, 800}},
      {"the box open on the right: under it",
       {300, 100, 470, 284},
       {{400, 150, 700, 250}},
       {470, 250, 670, 350}},
      {"the box open down the whole right: left of the calendar",
       {300, 100, 470, 284},
       {{400, 0, 700, 800}},
       {100, 100, 300, 200}},
      {"no room beside: below", {0, 100, 990, 284}, {}, {0, 284, 200, 384}},
      {"no room anywhere beside: a corner clear of the box",
       {0, 0, 1000, 800},
       {{700, 0, 1000, 120}},
       {0, 0, 200, 100}},
      {"under the day's notice on the same side",
       {100, 100, 270, 284},
       {{270, 100, 470, 180}, {0, 0, 0, 0}},
       {270, 180, 470, 280}},
      {"under the day's notice and past the box",
       {100, 100, 270, 284},
       {{270, 100, 470, 180}, {250, 170, 600, 260}},
       {270, 260, 470, 360}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceNotice(c.calendar, c.keepClear, 200, 100, area), c.place);
  }
}

}  // namespace
