#include "core/Subscriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Problems(const Subscriptions& s) {
  std::string out;
  for (const SettingsProblem& p : s.Problems) out += std::to_string(p.Line) + ": " + p.What + "\n";
  return out;
}

TEST(Subscriptions, ReadsEachCalendarAndNamesEveryBadLine) {
  const std::string ini =
      "; my calendars\r\n"
      "[Notices]\r\n"
      "lead=20\r\n"
      "[calendar:Holidays]\r\n"
      "url=webcal://example.invalid/holidays.ics\r\n"
      "[calendar:Team]\r\n"
      "url = https://example.invalid/private/abc/basic.ics\r\n"
      "refresh=15\r\n"
      "[calendar:School]\r\n"
      "url=file:///C:/Users/Anna/Dropbox/school%20plan.ics\r\n"
      "refresh=abc\r\n"
      "colour=red\r\n"
      "[calendar:NoAddress]\r\n"
      "refresh=30\r\n"
      "[calendar:Ftp]\r\n"
      "url=ftp://example.invalid/x.ics\r\n"
      "[calendar:a/b]\r\n"
      "url=https://example.invalid/y.ics\r\n"
      "[calendar:Shared]\r\n"
      "url=\\\\server\\share\\team.ics\r\n"
      "this line is nothing\r\n"
      "[calendar:Often]\r\n"
      "url=http://127.0.0.1:8080/c.ics\r\n"
      "refresh=2\r\n";
  const Subscriptions s = ReadSubscriptions(ini);
  ASSERT_EQ(s.Calendars.size(), 5u) << Problems(s);
  struct Expect {
    const char* name;
    Subscription::Source kind;
    const char* address;
    int refresh;
    bool given;
  } expected[] = {
      {"Holidays", Subscription::Source::Web, "https://example.invalid/holidays.ics", 60, false},
      {"Team", Subscription::Source::Web, "https://example.invalid/private/abc/basic.ics", 15,
       true},
      {"School", Subscription::Source::File, "C:/Users/Anna/Dropbox/school plan.ics", 60, false},
      {"Shared", Subscription::Source::File, "\\\\server\\share\\team.ics", 60, false},
      {"Often", Subscription::Source::Web, "http://127.0.0.1:8080/c.ics", 60, false},
  };
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.Calendars[i].Name, expected[i].name);
    EXPECT_EQ(s.Calendars[i].Kind, expected[i].kind) << expected[i].name;
    EXPECT_EQ(s.Calendars[i].Address, expected[i].address);
    EXPECT_EQ(s.Calendars[i].RefreshMinutes, expected[i].refresh) << expected[i].name;
    EXPECT_EQ(s.Calendars[i].RefreshGiven, expected[i].given) << expected[i].name;
  }
  EXPECT_EQ(s.Calendars[1].Url, "https://example.invalid/private/abc/basic.ics");
  EXPECT_EQ(Problems(s),
            "11: refresh=abc on line 11 is not a number from 5 to 1440; 60 is used\n"
            "12: colour= on line 12 is not a calendar setting (url=, refresh=); it is skipped\n"
            "13: calendar NoAddress on line 13 has no url=; it is left out\n"
            "16: url=ftp://example.invalid/x.ics on line 16: \"ftp:\" is not an address a "
            "calendar is read from (http, https, webcal or file); calendar Ftp is left out\n"
            "17: [calendar:a/b] on line 17: a calendar's name names its files: it may not hold "
            "\\ / : * ? \" < > | [ ] or control characters; it is left out\n"
            "21: line 21 is neither [section] nor key=value; it is skipped\n"
            "24: refresh=2 on line 24 is not a number from 5 to 1440; 60 is used\n");
}

TEST(Subscriptions, NoFileIsNoCalendar) {
  const Subscriptions s = ReadSubscriptions("");
  EXPECT_TRUE(s.Calendars.empty());
  EXPECT_TRUE(s.Problems.empty());
}

TEST(Subscriptions, AddingAndRemovingKeepsEverythingElse) {
  const std::string ini = "; mine\n[Notices]\nlead=20\n\n[calendar:Team]\n; work\nurl=a\n";
  const std::string added = WithCalendar(ini, "Holidays", "webcal://h.invalid/x.ics", 0);
  EXPECT_EQ(added, ini + "\n[calendar:Holidays]\nurl=webcal://h.invalid/x.ics\n");
  const std::string changed = WithCalendar(added, "Team", "https://t.invalid/b.ics", 30);
  EXPECT_EQ(changed,
            "; mine\n[Notices]\nlead=20\n\n[calendar:Team]\nurl=https://t.invalid/b.ics\n"
            "refresh=30\n; work\n\n[calendar:Holidays]\nurl=webcal://h.invalid/x.ics\n");
  EXPECT_EQ(WithoutCalendar(WithoutCalendar(changed, "holidays"), "Team"),
            "; mine\n[Notices]\nlead=20\n\n");
}

TEST(Subscriptions, StateSurvivesItsFile) {
  CalendarState state;
  state.Attempted = 1800000000;
  state.Updated = 1799990000;
  state.ETag = "W/\"abc=1\"";
  state.LastModified = "Sat, 13 Dec 2026 08:00:00 GMT";
  state.Events = 42;
  state.FeedRefreshMinutes = 720;
  state.Problem = "server error";
  state.Reason = "server answered 500\r\nand more";
  state.ProblemSince = 1799995000;
  state.Failures = 3;
  const CalendarState back = ReadCalendarState(WriteCalendarState(state));
  EXPECT_EQ(back.Attempted, state.Attempted);
  EXPECT_EQ(back.Updated, state.Updated);
  EXPECT_EQ(back.ETag, state.ETag);
  EXPECT_EQ(back.LastModified, state.LastModified);
  EXPECT_EQ(back.Events, 42);
  EXPECT_EQ(back.FeedRefreshMinutes, 720);
  EXPECT_EQ(back.Problem, "server error");
  EXPECT_EQ(back.Reason, "server answered 500  and more");  // one line in the file
  EXPECT_EQ(back.ProblemSince, state.ProblemSince);
  EXPECT_EQ(back.Failures, 3);
  // A missing or damaged state is a calendar never fetched.
  const CalendarState none = ReadCalendarState("garbage\n[state]\nupdated=x\n");
  EXPECT_EQ(none.Updated, 0);
  EXPECT_EQ(none.Attempted, 0);
}

// A fake transport: each answer in turn, the copy the plug-in would keep, and the state.
struct FakeFetch {
  CalendarState state;
  std::string copy;
  long long now = 1800000000;

  void Answer(const FetchAnswer& answer) {
    const FetchOutcome outcome = ApplyFetchAnswer(state, answer, now);
    if (outcome.NewCopy) copy = answer.Body;
    state = outcome.State;
  }
};

FetchAnswer Ok(const std::string& body, const std::string& etag = "",
               const std::string& modified = "") {
  FetchAnswer a;
  a.Status = 200;
  a.Body = body;
  a.ETag = etag;
  a.LastModified = modified;
  return a;
}

FetchAnswer Status(int status) {
  FetchAnswer a;
  a.Status = status;
  a.Body = "<html>error</html>";
  return a;
}

const char* const Calendar2 =
    "BEGIN:VCALENDAR\r\nREFRESH-INTERVAL;VALUE=DURATION:PT12H\r\n"
    "BEGIN:VEVENT\r\nUID:1\r\nDTSTART;VALUE=DATE:20270101\r\nSUMMARY:A\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:2\r\nDTSTART;VALUE=DATE:20270102\r\nSUMMARY:B\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

TEST(Subscriptions, AFailedOrGarbledFetchNeverRemovesTheLastGoodCopy) {
  const ZoneOffsetAt utc = [](long long, int* offset) {
    *offset = 0;
    return true;
  };
  FakeFetch f;
  EXPECT_EQ(CalendarStateText("Team", f.state, f.now, utc), "Team: not fetched yet");
  EXPECT_TRUE(ConditionalHeaders(f.state).empty());

  f.Answer(Ok(Calendar2, "\"v1\"", "Sun, 13 Dec 2026 08:00:00 GMT"));
  EXPECT_EQ(f.copy, Calendar2);
  EXPECT_EQ(f.state.Events, 2);
  EXPECT_EQ(f.state.FeedRefreshMinutes, 720);
  EXPECT_EQ(CalendarStateText("Team", f.state, f.now, utc), "Team: updated 8:00");
  const auto headers = ConditionalHeaders(f.state);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0], (std::pair<std::string, std::string>("If-None-Match", "\"v1\"")));
  EXPECT_EQ(headers[1], (std::pair<std::string, std::string>("If-Modified-Since",
                                                             "Sun, 13 Dec 2026 08:00:00 GMT")));

  struct Step {
    FetchAnswer answer;
    const char* said;
  };
  FetchAnswer timeout, gone;
  timeout.What = FetchAnswer::Kind::TimedOut;
  timeout.Reason = "no answer within 30 seconds";
  gone.What = FetchAnswer::Kind::Unreachable;
  gone.Reason = "connection refused";
  const Step steps[] = {
      {Status(500),
       "Team: server error since 8:30 (server answered 500); showing the copy of 8:00"},
      {Ok("<html>Sign in to see this calendar</html>"),
       "Team: not a calendar since 8:30 (it does not begin with BEGIN:VCALENDAR); showing the copy "
       "of 8:00"},
      {timeout,
       "Team: cannot reach host since 8:30 (no answer within 30 seconds); showing the copy of "
       "8:00"},
      {gone, "Team: cannot reach host since 8:30 (connection refused); showing the copy of 8:00"},
      {Status(404), "Team: not found since 8:30 (server answered 404); showing the copy of 8:00"},
  };
  f.now += 1800;
  for (const Step& step : steps) {
    f.Answer(step.answer);
    EXPECT_EQ(f.copy, Calendar2) << step.said;
    EXPECT_EQ(f.state.Events, 2) << step.said;
    EXPECT_EQ(f.state.ETag, "\"v1\"") << step.said;
    f.now += 300;
    EXPECT_EQ(CalendarStateText("Team", f.state, f.now, utc), step.said);
  }
  EXPECT_EQ(f.state.Failures, 5);
  // A download cut short: a calendar's beginning, broken off.
  f.Answer(Ok("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:2027"));
  EXPECT_EQ(f.copy, Calendar2);
  EXPECT_EQ(f.state.Problem, "not a calendar");
  EXPECT_EQ(f.state.Reason.rfind("line ", 0), 0u) << f.state.Reason;
  EXPECT_EQ(f.state.Failures, 6);

  // 304: the copy is confirmed, the problem over.
  f.Answer(Status(304));
  EXPECT_EQ(f.copy, Calendar2);
  EXPECT_EQ(f.state.Failures, 0);
  EXPECT_EQ(CalendarStateText("Team", f.state, f.now, utc), "Team: updated 8:55");
  // The next day the time says its date. (The fake clock is 15 January 2027, 8:00 UTC.)
  EXPECT_EQ(CalendarStateText("Team", f.state, f.now + 86400, utc), "Team: updated 15.1.2027 8:55");
}

TEST(Subscriptions, WhenTheNextFetchIsDue) {
  Subscription feedChooses, personChooses;
  personChooses.RefreshMinutes = 15;
  personChooses.RefreshGiven = true;
  CalendarState state;
  EXPECT_EQ(NextFetchDue(feedChooses, state), 0);  // never tried: at once
  state.Attempted = 1000000;
  struct Case {
    int feed;
    int failures;
    long long feedDue, personDue;  // minutes after the last try
  } cases[] = {
      {0, 0, 60, 15},        // the default, or the person's
      {720, 0, 720, 15},     // the feed's twelve hours, unless the person chose
      {1, 0, 5, 15},         // a feed asking for every minute gets five
      {10080, 0, 1440, 15},  // a feed asking for a week gets a day
      {720, 1, 5, 5},        // after a failure: five minutes …
      {720, 3, 20, 15},      // … doubling …
      {720, 9, 720, 15},     // … up to the interval
  };
  for (const Case& c : cases) {
    state.FeedRefreshMinutes = c.feed;
    state.Failures = c.failures;
    EXPECT_EQ(NextFetchDue(feedChooses, state), 1000000 + c.feedDue * 60)
        << c.feed << " " << c.failures;
    EXPECT_EQ(NextFetchDue(personChooses, state), 1000000 + c.personDue * 60)
        << c.feed << " " << c.failures;
  }
}

}  // namespace

namespace {

TEST(Subscriptions, ASectionWithSyncIsACalendarKeptInStep) {
  const Subscriptions s = ReadSubscriptions(
      "[calendar:Home]\r\nsync=http://127.0.0.1:5232/anna/home/\r\nuser=anna\r\n"
      "[calendar:Work]\r\nsync=https://dav.example.invalid/cal/\r\ninterval=15\r\ncolour=red\r\n"
      "[calendar:Disk]\r\nsync=C:\\cal.ics\r\n"
      "[calendar:Often]\r\nsync=http://h/c/\r\ninterval=0\r\n"
      "[calendar:Holidays]\r\nurl=http://h/holidays.ics\r\n");
  ASSERT_EQ(s.Synced.size(), 3u);
  EXPECT_EQ(s.Synced[0].Name, "Home");
  EXPECT_EQ(s.Synced[0].Url, "http://127.0.0.1:5232/anna/home/");
  EXPECT_EQ(s.Synced[0].User, "anna");
  EXPECT_EQ(s.Synced[0].IntervalMinutes, DefaultSyncMinutes);
  EXPECT_EQ(s.Synced[1].IntervalMinutes, 15);
  EXPECT_EQ(s.Synced[1].User, "");
  EXPECT_EQ(s.Synced[2].IntervalMinutes, DefaultSyncMinutes) << "interval=0 is named, the default used";
  ASSERT_EQ(s.Calendars.size(), 1u) << "a subscription stays one";
  EXPECT_EQ(s.Calendars[0].Name, "Holidays");
  std::string problems;
  for (const SettingsProblem& p : s.Problems) problems += std::to_string(p.Line) + " ";
  EXPECT_EQ(problems, "7 9 12 ") << "colour=, the file address and interval=0 are named";
}

}  // namespace
