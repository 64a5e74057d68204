// The sync side of the net layer against transports of the test's own: no exception leaves a
// worker or a round's helper threads (each failure said in the calendar's state, the next calendar
// going on), the sync worker ends within a second of being told, and a password an earlier
// version kept under a calendar's name is carried over to the origin of sync= only when its last
// round synced with that origin.
#include <windows.h>

#include <wincred.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>

#include "net/Credentials.h"
#include "net/Fetcher.h"
#include "net/SyncRunner.h"
#include "net/SyncWorker.h"
#include "support/TestEnv.h"

namespace {

const char Calendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:a@test\r\n"
    "DTSTART;VALUE=DATE:20261224\r\nSUMMARY:Eve\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Throws bad_alloc for every address holding `failing` (as a 32-bit host short of memory would),
// holds a request until Cancel when `hold`, and answers the rest as a server without sync tokens
// whose collection is empty and which takes every write.
class FakeTransport final : public Transport {
 public:
  FetchAnswer Get(const std::string& url, const RequestHeaders&) override {
    if (url.find(failing) != std::string::npos) throw std::bad_alloc();
    FetchAnswer answer;
    answer.Body = Calendar;
    return answer;
  }
  FetchAnswer Send(const WebRequest& request) override {
    ++sent;
    SetEvent(entered);
    if (hold) WaitForSingleObject(cancelled, INFINITE);
    if (request.Url.find(failing) != std::string::npos &&
        (failWrites ? request.Method == "PUT" : true))
      throw std::bad_alloc();
    FetchAnswer answer;
    if (request.Method == "REPORT" && request.Body.find("sync-collection") != std::string::npos) {
      answer.Status = 501;
    } else if (request.Method == "PROPFIND" || request.Method == "REPORT") {
      answer.Status = 207;
      answer.Body = "<multistatus xmlns='DAV:'/>";
    } else {
      answer.Status = 201;
      answer.ETag = "\"1\"";
    }
    return answer;
  }
  void Cancel() override { SetEvent(cancelled); }

  std::string failing = "never";
  bool failWrites = false;
  std::atomic<bool> hold{false};
  std::atomic<int> sent{0};
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE cancelled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

SyncCalendar Synced(const std::string& name) {
  SyncCalendar calendar;
  calendar.Name = name;
  calendar.Url = "http://127.0.0.1:9/" + name + "/";
  return calendar;
}

SyncState StateOf(const ScratchDir& dir, const std::string& name) {
  std::string bytes;
  ReadFileBytes(dir.Path() + "calendars\\" + name + ".sync", &bytes);
  return ReadSyncState(bytes);
}

bool Within(DWORD ms, const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(20);
  }
  return true;
}

TEST(Workers, AFetchThatFailsIsSaidAndTheNextCalendarIsFetched) {
  ScratchDir dir;
  auto owned = std::make_unique<FakeTransport>();
  owned->failing = "Big";
  std::vector<Subscription> calendars;
  for (const char* name : {"Big", "Team"}) {
    Subscription calendar;
    calendar.Name = name;
    calendar.Url = calendar.Address = std::string("http://127.0.0.1:9/") + name + ".ics";
    calendars.push_back(calendar);
  }
  Fetcher fetcher(dir.Path(), calendars, std::move(owned));
  ASSERT_TRUE(fetcher.Start());
  ASSERT_TRUE(Within(10000, [&] { return fetcher.Calendars()[1].Events != nullptr; }));
  const std::vector<FetchedCalendar> shown = fetcher.Calendars();
  EXPECT_EQ(shown[0].State.Problem, "not taken in");
  EXPECT_EQ(shown[0].State.Reason, "not enough memory");
  EXPECT_TRUE(shown[1].State.Problem.empty());
  fetcher.Stop();
}

TEST(Workers, ARoundThatFailsIsSaidInItsStateAndTheNextCalendarsRoundRuns) {
  ScratchDir dir;
  WriteFileBytes(dir.Path() + "events.txt", "1.1.2027 A\r\n");
  auto owned = std::make_unique<FakeTransport>();
  owned->failing = "/First/";
  SyncWorker worker(dir.Path(), {Synced("First"), Synced("Second")}, std::move(owned));
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(Within(20000, [&] { return worker.Version() > 0; }));
  worker.Stop();
  EXPECT_EQ(StateOf(dir, "First").Problem, "the round stopped: not enough memory");
  const SyncState second = StateOf(dir, "Second");
  EXPECT_TRUE(second.Problem.empty()) << second.Problem;
  EXPECT_EQ(second.Moved, "1 sent to the server");
}

TEST(Workers, AWriteThatFailsOnAHelperThreadIsSaidAndTheOthersGoOn) {
  ScratchDir dir;
  std::string lines;
  for (int day = 1; day <= 12; ++day) lines += std::to_string(day) + ".1.2027 Line\r\n";
  WriteFileBytes(dir.Path() + "events.txt", lines);
  FakeTransport net;
  net.failing = "/Cal/";
  net.failWrites = true;
  SyncLogin login;
  const SyncText text{[](std::string_view utf8, bool*) { return std::string(utf8); },
                      [](std::string_view bytes) { return std::string(bytes); }};
  const SyncRoundResult round =
      RunSyncRound(net, Synced("Cal"), dir.Path() + "events.txt", login, text);
  EXPECT_EQ(round.What, SyncRoundResult::Outcome::Partly);
  ASSERT_EQ(round.Waiting.size(), 12u);
  for (const std::string& waiting : round.Waiting)
    EXPECT_NE(waiting.find("not sent: not enough memory"), std::string::npos) << waiting;
  EXPECT_EQ(StateOf(dir, "Cal").Sending.size(), 12u) << "asked about again next round";
}

TEST(Workers, TheSyncWorkerEndsWithinASecondOfBeingToldDuringARequest) {
  ScratchDir dir;
  auto owned = std::make_unique<FakeTransport>();
  FakeTransport* fake = owned.get();
  fake->hold = true;
  SyncWorker worker(dir.Path(), {Synced("Slow")}, std::move(owned));
  ASSERT_TRUE(worker.Start());
  ASSERT_EQ(WaitForSingleObject(fake->entered, 10000), WAIT_OBJECT_0) << "no round at start";
  const DWORD start = GetTickCount();
  worker.Stop(5000);
  EXPECT_LT(GetTickCount() - start, 1000u);
}

// --- Passwords: per origin and user, and what an earlier version kept

void KeepOld(const std::string& calendar, const std::string& user, const std::string& password) {
  const std::wstring name = Wide("Orvendale calendar " + calendar);
  std::wstring wideUser = Wide(user);
  CREDENTIALW credential = {};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(name.c_str());
  credential.CredentialBlobSize = static_cast<DWORD>(password.size());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(password.data()));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = const_cast<wchar_t*>(wideUser.c_str());
  ASSERT_TRUE(CredWriteW(&credential, 0));
}

bool OldKept(const std::string& calendar) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(Wide("Orvendale calendar " + calendar).c_str(), CRED_TYPE_GENERIC, 0, &credential))
    return false;
  CredFree(credential);
  return true;
}

void Forget(const std::string& origin, const std::string& user) {
  CredDeleteW(CredentialName(origin, user).c_str(), CRED_TYPE_GENERIC, 0);
}

TEST(Passwords, AnEarlierVersionsPasswordGoesOnlyToTheOriginItsLastRoundSyncedWith) {
  const std::string here = "https://cloud.example.org:443", there = "https://other.example:443";
  struct Case {
    const char* what;
    std::string lastCollection;  // "" never synced
    std::string oldUser;
    bool carried;
  } cases[] = {
      {"synced with this origin as this user", here + "/dav/anna/cal/", "anna", true},
      {"the default port spelled out", "https://cloud.example.org/dav/anna/other/", "anna", true},
      {"synced with another origin", there + "/dav/anna/cal/", "anna", false},
      {"never synced", "", "anna", false},
      {"as another user", here + "/dav/anna/cal/", "bob", false},
  };
  for (const Case& c : cases) {
    const std::string name = "Carry" + std::to_string(GetTickCount()) + c.oldUser;
    KeepOld(name, c.oldUser, "old secret");
    SyncCalendar calendar;
    calendar.Name = name;
    calendar.Url = here + "/dav/anna/cal/";
    calendar.User = "anna";
    SyncState last;
    last.Collection = c.lastCollection;
    last.LastRound = c.lastCollection.empty() ? 0 : 1797152400;
    SyncLogin login;
    FindLogin(calendar, last, true, &login);
    EXPECT_EQ(login.Password.Get(), c.carried ? "old secret" : "") << c.what;
    EXPECT_EQ(login.Problem.empty(), c.carried) << c.what << ": " << login.Problem;
    SecretText kept;
    EXPECT_EQ(LoadServerPassword(here, "anna", &kept), c.carried) << c.what;
    EXPECT_EQ(OldKept(name), !c.carried) << c.what << ": the old one goes once carried over";
    if (!c.carried) {
      EXPECT_NE(login.Problem.find("orvendale-events login " + name), std::string::npos);
    }
    Forget(here, "anna");
    CredDeleteW(Wide("Orvendale calendar " + name).c_str(), CRED_TYPE_GENERIC, 0);
  }
}

TEST(Passwords, ASyncMovedToAnotherOriginNeedsLoginAgain) {
  const std::string here = "http://127.0.0.1:5232", there = "http://127.0.0.2:5232";
  SecretText password;
  password.Assign("s3cret", 6);
  std::string error;
  ASSERT_TRUE(SaveServerPassword(here, "anna", password, &error)) << error;
  SyncCalendar calendar;
  calendar.Name = "Moved";
  calendar.User = "anna";
  SyncState last;
  last.Collection = here + "/anna/cal/";
  last.LastRound = 1797152400;
  for (const std::string& url : {here + "/anna/cal/", there + "/anna/cal/"}) {
    calendar.Url = url;
    SyncLogin login;
    FindLogin(calendar, last, true, &login);
    const bool same = url.compare(0, here.size(), here) == 0;
    EXPECT_EQ(login.Password.Get(), same ? "s3cret" : "") << url;
    EXPECT_EQ(login.Problem.find("sync= now names " + there) != std::string::npos, !same)
        << login.Problem;
  }
  calendar.User = "bob";  // another user on the same server: none kept, none sent
  calendar.Url = here + "/anna/cal/";
  SyncLogin login;
  FindLogin(calendar, last, true, &login);
  EXPECT_TRUE(login.Password.Empty());
  Forget(here, "anna");
}

}  // namespace
