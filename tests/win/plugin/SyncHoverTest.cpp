// A calendar kept in step with a server: the plug-in's worker runs a round at the start and a few
// seconds after events.txt changes, never on the UI thread; pointing at the month band says how
// the last one went; the day's band stays the person's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/SyncEvents.h"
#include "support/PluginHarness.h"

namespace {

const int SkinWidth = 801;
const LPARAM MonthBand = MAKELPARAM(400, 10), Nowhere = MAKELPARAM(-1, -1);

class KeptInStep : public ::testing::Test {
 protected:
  void SetUp() override {
    PluginHarness::SetToday(2026, 12, 11);
    host_.WriteSkins(SkinWidth);
    host_.WriteCompleteSettings();
    WriteFileBytes(Folder() + "events.txt", "11.12.2026 Today's own\r\n");
    WriteFileBytes(Folder() + "orvendale.ini",
                   "[calendar:Phone]\r\nsync=http://127.0.0.1:9/anna/phone/\r\nuser=anna\r\n");
    CreateDirectoryA((Folder() + "calendars").c_str(), nullptr);
  }
  std::string Folder() { return host_.Plugin().Folder(); }
  SyncState ReadState() {
    std::string bytes;
    HANDLE file = CreateFileA((Folder() + "calendars\\Phone.sync").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SyncState();
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
      bytes.append(buffer, got);
    CloseHandle(file);
    return ReadSyncState(bytes);
  }
  // Ticks the calendar until `done`, for at most `ms`.
  bool Within(DWORD ms, const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > ms) return false;
      host_.Send(WM_TIMER);
      Sleep(100);
    }
    return true;
  }

  PluginHarness host_;
};

// Nothing listens on port 9 of 127.0.0.1: each round fails at once, and says so.
TEST_F(KeptInStep, TheWorkerRunsARoundAtTheStartAndTheMonthBandSaysHowItWent) {
  host_.Start();
  const std::string said = host_.BottomBandWhen(MonthBand, PluginHarness::Has("cannot reach"));
  EXPECT_TRUE(std::regex_match(
      said, std::regex("Phone: cannot reach the server \\(.+\\) since \\d+:\\d\\d")))
      << said;
  EXPECT_EQ(host_.BottomBandAt(Nowhere), "Today's own") << "the day's band is the person's own";
  EXPECT_EQ(ReadState().Problem.substr(0, 22), "cannot reach the serve");
}

TEST_F(KeptInStep, AChangeToEventsTxtIsTakenOutWithinSeconds) {
  host_.Start();
  ASSERT_TRUE(Within(10000, [&] { return ReadState().LastRound != 0; })) << "the first round";
  DeleteFileA((Folder() + "calendars\\Phone.sync").c_str());
  Sleep(1500);
  EXPECT_EQ(ReadState().LastRound, 0) << "no round without a change or the interval";
  WriteFileBytes(Folder() + "events.txt", "11.12.2026 Today's own\r\n12.12.2026 New\r\n");
  EXPECT_TRUE(Within(10000, [&] { return ReadState().LastRound != 0; }))
      << "a round a few seconds after the change";
}

}  // namespace
