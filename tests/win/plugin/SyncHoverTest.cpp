// A calendar kept in step with a server: pointing at the month band says its last round, as the
// round left it beside events.txt, or its problem; a round's problem is never a message box, and
// the reminders of the face are the person's own as before.
#include <windows.h>

#include <gtest/gtest.h>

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
  void WriteState(const std::string& moved, const std::string& problem) {
    SyncState state;
    state.Collection = "http://127.0.0.1:9/anna/phone/";
    state.LastRound = static_cast<long long>(time(nullptr)) - 60;
    state.Moved = moved;
    state.Problem = problem;
    WriteFileBytes(Folder() + "calendars\\Phone.sync", WriteSyncState(state));
  }
  // The bottom band as a tick draws it while the pointer rests at `at`.
  std::string BandAt(LPARAM at) {
    host_.Send(WM_MOUSEMOVE, 0, at);
    DevTraceClear();
    host_.Send(WM_TIMER);
    std::vector<std::string> texts;
    for (const std::string& line : PluginHarness::Trace())
      if (line.compare(0, 11, "DrawTextDC(") == 0) texts.push_back(line);
    host_.Send(WM_MOUSELEAVE);
    if (texts.size() != 2) return "";
    const std::string& band = texts.back();
    const size_t open = band.find('"');
    return band.substr(open + 1, band.find("\", {", open) - open - 1);
  }

  PluginHarness host_;
};

TEST_F(KeptInStep, TheMonthBandSaysTheLastRoundOrItsProblem) {
  host_.Start();
  EXPECT_EQ(BandAt(MonthBand), "Phone: not synced yet");
  EXPECT_EQ(BandAt(Nowhere), "Today's own") << "the day's band is the person's own";
  host_.Plugin().DoneModule();

  WriteState("2 added here", "");
  host_.Start();
  EXPECT_TRUE(std::regex_match(BandAt(MonthBand),
                               std::regex("Phone: updated \\d+:\\d\\d; 2 added here")))
      << BandAt(MonthBand);
  host_.Plugin().DoneModule();

  WriteState("", "the server refused the user name or password");
  host_.Start();
  EXPECT_TRUE(std::regex_match(
      BandAt(MonthBand),
      std::regex("Phone: the server refused the user name or password since \\d+:\\d\\d")))
      << BandAt(MonthBand);
}

}  // namespace
