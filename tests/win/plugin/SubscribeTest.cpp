// Calendars from elsewhere in the plug-in: a calendar served by a small web server of the test's
// own on 127.0.0.1 (or kept in a file) marks its days and joins the bands after the person's own
// reminders; what the server does wrong never takes the days away, and the month band's hover says
// how each calendar is; the shut-down never waits long for a fetch.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "support/PluginHarness.h"

namespace {

// A skin 801 wide, so that the band holds a calendar's whole state on a line: the grid starts 320
// pixels in; cells of 23. December 2026 begins on a Tuesday.
const int SkinWidth = 801, GridLeft = 320, S = 23;

LPARAM CellCentre(int column, int row) {
  return MAKELPARAM(GridLeft + (column - 1) * S + 11, row * S + 11);
}
const LPARAM Day24 = CellCentre(4, 4), MonthBand = MAKELPARAM(400, 10),
             Nowhere = MAKELPARAM(-1, -1);

const char Holidays[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:eve@test\r\nDTSTART;VALUE=DATE:20261224\r\n"
    "DTEND;VALUE=DATE:20261225\r\nSUMMARY:Christmas Eve\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:standup@test\r\nDTSTART:20261211T093000\r\n"
    "DTEND:20261211T094500\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// A web server on 127.0.0.1 that answers every request as the test last said.
class CalendarServer {
 public:
  enum class Mode { Calendar, NotModified, ServerError, Garbled, Silent };

  CalendarServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  ~CalendarServer() {
    GoAway();
    WSACleanup();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cal.ics"; }
  void Answer(Mode answer, std::string body = Holidays) {
    std::lock_guard<std::mutex> hold(lock_);
    answer_ = answer;
    body_ = std::move(body);
  }
  // The server stops: new connections are refused, and silent ones end.
  void GoAway() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    closesocket(listener_);
    for (SOCKET held : silent_) closesocket(held);
    silent_.clear();
  }
  int Requests() const { return requests_; }
  std::string LastRequest() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lastRequest_;
  }

 private:
  void Serve() {
    while (!stop_) {
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(listener_, &ready);
      timeval wait = {0, 20000};
      if (select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      std::string request;
      char buffer[4096];
      int got = 0;
      while (request.find("\r\n\r\n") == std::string::npos &&
             (got = recv(client, buffer, sizeof buffer, 0)) > 0)
        request.append(buffer, static_cast<size_t>(got));
      Mode answer;
      std::string body;
      {
        std::lock_guard<std::mutex> hold(lock_);
        lastRequest_ = request;
        answer = answer_;
        body = body_;
      }
      ++requests_;
      if (answer == Mode::Silent) {
        silent_.push_back(client);
        continue;
      }
      std::string reply;
      if (answer == Mode::NotModified) {
        reply = "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n";
      } else {
        const char* status = answer == Mode::ServerError ? "500 Internal Server Error" : "200 OK";
        if (answer == Mode::ServerError) body = "oops";
        if (answer == Mode::Garbled) body = "<html>This is no calendar</html>";
        reply = std::string("HTTP/1.1 ") + status +
                "\r\nContent-Type: text/calendar\r\nETag: \"v1\"\r\n"
                "Last-Modified: Fri, 11 Dec 2026 08:00:00 GMT\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      }
      send(client, reply.data(), static_cast<int>(reply.size()), 0);
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex lock_;
  Mode answer_ = Mode::Calendar;
  std::string body_ = Holidays;
  std::string lastRequest_;
  std::vector<SOCKET> silent_;  // connections answered with nothing, held until the server goes
};

// The threads of this process.
int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

// The plug-in's WinHTTP waits at most a second for each step, so that a silent server fails fast.
using SetTimeouts = BOOL(WINAPI*)(void*, int, int, int, int);
SetTimeouts RealSetTimeouts = nullptr;
BOOL WINAPI ShortTimeouts(void* session, int, int, int, int) {
  return RealSetTimeouts(session, 1000, 1000, 1000, 1000);
}

class Subscribed : public ::testing::Test {
 protected:
  void SetUp() override {
    PluginHarness::SetToday(2026, 12, 11);
    host_.WriteSkins(SkinWidth);
    host_.WriteCompleteSettings();
    WriteFileBytes(Folder() + "events.txt", "3.12.2026 Haircut\r\n11.12.2026 Today's own\r\n");
  }
  std::string Folder() { return host_.Plugin().Folder(); }
  void Subscribe(const std::string& url) {
    WriteFileBytes(Folder() + "orvendale.ini", "[calendar:Holidays]\r\nurl=" + url + "\r\n");
  }
  void PatchTimeouts() {
    timeouts_ = host_.Plugin().Patch("winhttp.dll", "WinHttpSetTimeouts",
                                     reinterpret_cast<void*>(&ShortTimeouts));
    ASSERT_TRUE(timeouts_->Active());
    RealSetTimeouts = reinterpret_cast<SetTimeouts>(timeouts_->Original());
  }

  void Restart() {
    host_.Plugin().DoneModule();
    host_.Start();
  }

  PluginHarness host_;
  std::unique_ptr<ImportPatch> timeouts_;
};

const std::string Dot = " \xB7 ";  // the middle dot of the test's code page, between spaces

TEST_F(Subscribed, ItsDaysShowAfterTheOwnRemindersAndItsStateIsSaid) {
  CalendarServer server;
  Subscribe(server.Url());
  host_.Start();
  EXPECT_EQ(host_.BottomBandWhen(Day24, PluginHarness::Has("Christmas")),
            "24 December: Holidays: Christmas Eve");
  // Today's band: the person's own reminder first, then the timed event with its time.
  EXPECT_EQ(host_.BottomBandAt(Nowhere), "Today's own" + Dot + "Holidays: 9:30 Standup");
  EXPECT_TRUE(
      std::regex_match(host_.BottomBandAt(MonthBand), std::regex("Holidays: updated \\d+:\\d\\d")))
      << host_.BottomBandAt(MonthBand);
  // The last good copy is kept beside events.txt; events.txt is the person's alone.
  EXPECT_EQ(ReadWholeFile(Folder() + "calendars\\Holidays.ics"), Holidays);
  EXPECT_EQ(ReadWholeFile(Folder() + "events.txt"),
            "3.12.2026 Haircut\r\n11.12.2026 Today's own\r\n");
  // A day with only the calendar's items opens the box on none of them: it edits only the
  // person's own reminders.
  host_.Send(WM_LBUTTONUP, 0, Day24);
  ASSERT_NE(host_.InputBox(), nullptr);
  EXPECT_EQ(GetWindowTextLengthA(host_.InputBox()), 0);
}

// What a failing calendar's state ends with: the copy still shown, and since when.
const std::string Showing = "; showing the copy of \\d+:\\d\\d";

TEST_F(Subscribed, AServerAtFaultNeverTakesTheDaysAwayAndTheStateSaysSo) {
  PatchTimeouts();
  const struct {
    const char* name;
    CalendarServer::Mode answer;
    bool goes;          // the server is gone altogether
    std::string state;  // a pattern of what the month band's hover says
  } faults[] = {
      {"unchanged (304)", CalendarServer::Mode::NotModified, false,
       "Holidays: updated \\d+:\\d\\d"},
      {"server error (500)", CalendarServer::Mode::ServerError, false,
       "Holidays: server error since \\d+:\\d\\d \\(server answered 500\\)" + Showing},
      {"garbled", CalendarServer::Mode::Garbled, false,
       "Holidays: [a-z ]+ since \\d+:\\d\\d \\(.*VCALENDAR.*\\)" + Showing},
      {"no answer", CalendarServer::Mode::Silent, false,
       "Holidays: cannot reach host since \\d+:\\d\\d \\(no answer in time\\)" + Showing},
      {"gone", CalendarServer::Mode::Calendar, true,
       "Holidays: cannot reach host since \\d+:\\d\\d \\(the server took no connection\\)" +
           Showing},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    CalendarServer server;
    Subscribe(server.Url());
    host_.Start();
    ASSERT_EQ(host_.BottomBandWhen(Day24, PluginHarness::Has("Christmas")),
              "24 December: Holidays: Christmas Eve");
    // The next start asks again at once, with what it knows of the copy it has.
    server.Answer(fault.answer);
    if (fault.goes) server.GoAway();
    const int asked = server.Requests();
    Restart();
    const std::regex state(fault.state);
    const std::string said = host_.BottomBandWhen(MonthBand, [&](const std::string& text) {
      return (fault.goes || server.Requests() > asked) && std::regex_match(text, state);
    });
    EXPECT_TRUE(std::regex_match(said, state)) << said;
    if (fault.answer == CalendarServer::Mode::NotModified) {
      EXPECT_NE(server.LastRequest().find("If-None-Match: \"v1\""), std::string::npos)
          << server.LastRequest();
    }
    EXPECT_EQ(host_.BottomBandAt(Day24), "24 December: Holidays: Christmas Eve");
    EXPECT_EQ(ReadWholeFile(Folder() + "calendars\\Holidays.ics"), Holidays);
    host_.Plugin().DoneModule();
  }
}

TEST_F(Subscribed, ACalendarSubscribedWhileTheCalendarRunsShowsAndGoesWhenUnsubscribed) {
  CalendarServer server;
  host_.Start();
  EXPECT_EQ(host_.BottomBandAt(Day24), "24 December");
  Subscribe(server.Url());
  EXPECT_EQ(host_.BottomBandWhen(Day24, PluginHarness::Has("Christmas")),
            "24 December: Holidays: Christmas Eve");
  // Unsubscribed (by hand here): the day is the person's own again, and nothing is said.
  WriteFileBytes(Folder() + "orvendale.ini", "[Notices]\r\n");
  EXPECT_EQ(
      host_.BottomBandWhen(Day24, [](const std::string& band) { return band == "24 December"; }),
      "24 December");
  EXPECT_EQ(host_.BottomBandAt(MonthBand), "Today's own");
}

TEST_F(Subscribed, ACalendarFileChangedOnDiskShowsWithinARefresh) {
  const std::string file = Folder() + "team.ics";
  WriteFileBytes(file, Holidays);
  Subscribe(file);
  host_.Start();
  EXPECT_EQ(host_.BottomBandWhen(Day24, PluginHarness::Has("Christmas")),
            "24 December: Holidays: Christmas Eve");
  std::string moved = Holidays;
  moved.replace(moved.find("20261224"), 8, "20261223");
  moved.replace(moved.find("20261225"), 8, "20261224");
  moved.replace(moved.find("Christmas Eve"), 13, "Moved party");
  WriteFileBytes(file, moved);
  const DWORD start = GetTickCount();
  EXPECT_EQ(host_.BottomBandWhen(CellCentre(3, 4), PluginHarness::Has("Moved")),
            "23 December: Holidays: Moved party");
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_EQ(host_.BottomBandAt(Day24), "24 December") << "no longer on the 24th";
  // A file gone keeps what was shown.
  DeleteFileW(Wide(file).c_str());
  EXPECT_TRUE(std::regex_match(host_.BottomBandWhen(MonthBand, PluginHarness::Has("since")),
                               std::regex("Holidays: cannot reach host since \\d+:\\d\\d "
                                          "\\(no such file\\)" +
                                          Showing)));
  EXPECT_EQ(host_.BottomBandAt(CellCentre(3, 4)), "23 December: Holidays: Moved party");
}

BOOL CALLBACK CollectText(HWND child, LPARAM texts) {
  char text[256] = "";
  GetWindowTextA(child, text, sizeof text);
  reinterpret_cast<std::vector<std::string>*>(texts)->push_back(text);
  return TRUE;
}

BOOL CALLBACK CollectNoticeTexts(HWND window, LPARAM texts) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  if (std::wstring(name) == L"Orvendale.Notice" && IsWindowVisible(window))
    EnumChildWindows(window, CollectText, texts);
  return TRUE;
}

// The day's notice lists what calendars from elsewhere hold for the day after the person's own
// reminders, as the band does.
TEST_F(Subscribed, TheDaysNoticeListsTheirItemsAfterTheOwnReminders) {
  PluginHarness::SetToday(2026, 12, 10);
  const std::string file = Folder() + "team.ics";
  WriteFileBytes(file, Holidays);
  Subscribe(file);
  host_.Start();
  ASSERT_EQ(host_.BottomBandWhen(Day24, PluginHarness::Has("Christmas")),
            "24 December: Holidays: Christmas Eve");
  // Midnight: the 11th holds the person's reminder and the calendar's stand-up.
  PluginHarness::SetToday(2026, 12, 11);
  host_.Send(WM_TIMER);
  ASSERT_TRUE(host_.PumpUntilNewWindow());
  host_.Send(WM_TIMER);
  std::vector<std::string> texts;
  EnumThreadWindows(GetCurrentThreadId(), CollectNoticeTexts, reinterpret_cast<LPARAM>(&texts));
  const auto own = std::find(texts.begin(), texts.end(), "Today's own");
  ASSERT_NE(own, texts.end());
  ASSERT_NE(own + 1, texts.end());
  EXPECT_EQ(own[1], "Holidays: 9:30 Standup");
}

TEST_F(Subscribed, TheShutDownDuringASlowFetchReturnsWithinASecond) {
  PatchTimeouts();
  CalendarServer server;
  server.Answer(CalendarServer::Mode::Silent);
  Subscribe(server.Url());
  host_.Start();
  const DWORD asked = GetTickCount();
  while (server.Requests() == 0 && GetTickCount() - asked < 10000) Sleep(20);
  ASSERT_EQ(server.Requests(), 1);
  const DWORD start = GetTickCount();
  host_.Plugin().DoneModule();
  EXPECT_LE(GetTickCount() - start, 1000u);
  // The host frees the library at once; the worker, cancelled or timed out, lets go of it soon
  // after, and never runs in a freed one.
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(host_.Plugin().Module(), path, MAX_PATH);
  host_.Plugin().Unload();
  while (GetModuleHandleW(path) != nullptr && GetTickCount() - start < 10000) Sleep(20);
  EXPECT_EQ(GetModuleHandleW(path), nullptr) << "the worker still runs";
}

TEST_F(Subscribed, WithoutCalendarsNoThreadIsStarted) {
  const int before = ThreadCount();
  host_.Start();
  host_.Send(WM_TIMER);
  EXPECT_EQ(ThreadCount(), before) << "no orvendale.ini";
  host_.Plugin().DoneModule();
  WriteFileBytes(Folder() + "orvendale.ini", "[Notices]\r\nlead=15\r\n");
  host_.Start();
  host_.Send(WM_TIMER);
  EXPECT_EQ(ThreadCount(), before) << "an orvendale.ini without calendars";
  EXPECT_EQ(host_.BottomBandAt(MonthBand), "Today's own") << "the month band's hover says nothing";
}

}  // namespace
