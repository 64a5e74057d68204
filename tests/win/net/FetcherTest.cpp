// The fetcher's worker against a transport of the test's own: the shut-down cancels a fetch under
// way and records nothing of it; a web calendar's first fetch at start asks with what the kept
// state knows of the copy.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "net/Fetcher.h"
#include "store/SystemZone.h"
#include "support/TestEnv.h"

namespace {

const char Calendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:a@test\r\n"
    "DTSTART;VALUE=DATE:20261224\r\nSUMMARY:Eve\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Answers each Get as told, or holds it until Cancel when `hold` is set.
class FakeTransport final : public Transport {
 public:
  FetchAnswer Get(const std::string& url, const RequestHeaders& headers) override {
    {
      std::lock_guard<std::mutex> guard(lock);
      asked.push_back(url);
      lastHeaders = headers;
    }
    SetEvent(entered);
    if (hold) WaitForSingleObject(cancelled, INFINITE);
    FetchAnswer answer = reply;
    if (hold) {
      answer.What = FetchAnswer::Kind::Unreachable;
      answer.Reason = "stopped";
    }
    return answer;
  }
  void Cancel() override { SetEvent(cancelled); }

  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE cancelled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> hold{false};
  FetchAnswer reply;
  std::mutex lock;
  std::vector<std::string> asked;
  RequestHeaders lastHeaders;
};

Subscription Web(const std::string& name) {
  Subscription calendar;
  calendar.Name = name;
  calendar.Url = calendar.Address = "http://127.0.0.1:9/" + name + ".ics";
  return calendar;
}

TEST(Fetcher, TheShutDownCancelsAFetchUnderWayAndRecordsNothingOfIt) {
  ScratchDir dir;
  auto owned = std::make_unique<FakeTransport>();
  FakeTransport* fake = owned.get();
  fake->hold = true;
  Fetcher fetcher(dir.Path(), {Web("Team")}, std::move(owned));
  ASSERT_TRUE(fetcher.Start());
  ASSERT_EQ(WaitForSingleObject(fake->entered, 10000), WAIT_OBJECT_0) << "no fetch at start";
  const DWORD start = GetTickCount();
  fetcher.Stop(5000);
  EXPECT_LT(GetTickCount() - start, 500u) << "the worker waited for the fetch";
  EXPECT_EQ(WaitForSingleObject(fake->cancelled, 0), WAIT_OBJECT_0);
  // A stopped fetch is no fault of the server's: no state says "cannot reach host".
  EXPECT_FALSE(FileExists(dir.Path() + "calendars\\Team.state"));
  EXPECT_TRUE(fetcher.Calendars()[0].State.Problem.empty());
}

TEST(Fetcher, TheFirstFetchAsksAtOnceWithWhatTheKeptStateKnows) {
  ScratchDir dir;
  CreateDirectoryW(Wide(dir.Path() + "calendars").c_str(), nullptr);
  // A copy fetched a minute ago: not due by its interval, asked all the same at start.
  CalendarState kept;
  kept.Attempted = kept.Updated = UtcSecondsNow() - 60;
  kept.ETag = "\"v7\"";
  WriteFileBytes(dir.Path() + "calendars\\Team.state", WriteCalendarState(kept));
  WriteFileBytes(dir.Path() + "calendars\\Team.ics", Calendar);
  auto owned = std::make_unique<FakeTransport>();
  FakeTransport* fake = owned.get();
  fake->reply.Status = 304;
  Fetcher fetcher(dir.Path(), {Web("Team")}, std::move(owned));
  ASSERT_TRUE(fetcher.Start());
  ASSERT_EQ(WaitForSingleObject(fake->entered, 10000), WAIT_OBJECT_0) << "no fetch at start";
  const DWORD start = GetTickCount();
  while (fetcher.Calendars()[0].State.Attempted == kept.Attempted && GetTickCount() - start < 10000)
    Sleep(10);
  fetcher.Stop();
  {
    std::lock_guard<std::mutex> guard(fake->lock);
    EXPECT_EQ(fake->asked.size(), 1u) << "asked again before it was due";
    EXPECT_EQ(fake->lastHeaders, ConditionalHeaders(kept));
  }
  const FetchedCalendar shown = fetcher.Calendars()[0];
  EXPECT_NE(shown.Events, nullptr) << "the kept copy is shown";
  EXPECT_TRUE(shown.State.Problem.empty());
  EXPECT_EQ(ReadWholeFile(dir.Path() + "calendars\\Team.ics"), Calendar) << "a 304 keeps the copy";
}

}  // namespace
