// Letters the code page lacks, drawn whole wherever the calendar draws text: today's reminder in
// the bottom band, a day pointed at, a calendar from elsewhere in the band and in the day's notice,
// the calendars' states on the month band. A text the code page holds stays the host's to draw, as
// always; the others are drawn by the plug-in with the wide call, blended into the face's layer.
// The plug-in's DrawTextW and GdiAlphaBlend are watched through its import table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/PluginHarness.h"

namespace {

// What the plug-in drew with the wide call (measurements left out).
struct WideDrawing {
  std::wstring text;
  UINT format;
};
std::vector<WideDrawing> wideDrawn;
int blends = 0;

using DrawTextWCall = int(WINAPI*)(HDC, LPCWSTR, int, LPRECT, UINT);
DrawTextWCall RealDrawTextW = nullptr;
int WINAPI WatchDrawTextW(HDC dc, LPCWSTR text, int length, LPRECT rect, UINT format) {
  if (!(format & DT_CALCRECT))
    wideDrawn.push_back({length < 0 ? std::wstring(text) : std::wstring(text, length), format});
  return RealDrawTextW(dc, text, length, rect, format);
}
using AlphaBlendCall = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int,
                                     BLENDFUNCTION);
AlphaBlendCall RealAlphaBlend = nullptr;
BOOL WINAPI WatchAlphaBlend(HDC to, int x, int y, int width, int height, HDC from, int fromX,
                            int fromY, int fromWidth, int fromHeight, BLENDFUNCTION blend) {
  ++blends;
  return RealAlphaBlend(to, x, y, width, height, from, fromX, fromY, fromWidth, fromHeight, blend);
}

BOOL CALLBACK CollectText(HWND child, LPARAM texts) {
  wchar_t text[256] = L"";
  GetWindowTextW(child, text, 256);
  reinterpret_cast<std::vector<std::string>*>(texts)->push_back(Utf8(text));
  return TRUE;
}

// The texts of the notices shown, in UTF-8 as their controls hold them.
BOOL CALLBACK CollectNoticeTexts(HWND window, LPARAM texts) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  if (std::wstring(name) == L"Orvendale.Notice" && IsWindowVisible(window))
    EnumChildWindows(window, CollectText, texts);
  return TRUE;
}

const UINT FormatBand = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
const int S = 23;

// "Ωμέγα 🎂", "Новый год"
const char Greek[] = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xF0\x9F\x8E\x82";
const char Cyrillic[] = "\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9 \xD0\xB3\xD0\xBE\xD0\xB4";

class WholeLetters : public ::testing::Test {
 protected:
  void SetUp() override {
    wideDrawn.clear();
    blends = 0;
    PluginHarness::SetToday(2026, 12, 11);
    drawPatch_ =
        host_.Plugin().Patch("USER32.dll", "DrawTextW", reinterpret_cast<void*>(&WatchDrawTextW));
    ASSERT_TRUE(drawPatch_->Active());
    RealDrawTextW = reinterpret_cast<DrawTextWCall>(drawPatch_->Original());
    blendPatch_ = host_.Plugin().Patch("GDI32.dll", "GdiAlphaBlend",
                                       reinterpret_cast<void*>(&WatchAlphaBlend));
    ASSERT_TRUE(blendPatch_->Active());
    RealAlphaBlend = reinterpret_cast<AlphaBlendCall>(blendPatch_->Original());
  }
  std::string Folder() { return host_.Plugin().Folder(); }
  // Ticks with the pointer at `at` (or away) until the plug-in draws a text holding `part` with
  // the wide call; that text, or "" after ten seconds.
  std::wstring WideBandWhen(LPARAM at, const std::string& part) {
    const std::wstring wanted = Wide(part);
    const DWORD start = GetTickCount();
    do {
      host_.Send(WM_MOUSEMOVE, 0, at);
      wideDrawn.clear();
      host_.Send(WM_TIMER);
      host_.Send(WM_MOUSELEAVE);
      for (const WideDrawing& d : wideDrawn)
        if (d.text.find(wanted) != std::wstring::npos) return d.text;
      Sleep(50);
    } while (GetTickCount() - start < 10000);
    return std::wstring();
  }
  // Pixels of the bottom band (rows 7·S … 8·S of the window as the person sees it) in which the
  // message colour (dark red on the white skin) shows.
  int RedPixelsInTheBand(int width) {
    const int height = 8 * S;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    if (!DevRenderWindow(host_.Window(), pixels.data(), width, height)) return -1;
    int red = 0;
    for (int y = 7 * S; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        const int r = (p >> 16) & 255, g = (p >> 8) & 255;
        red += r > g + 60 ? 1 : 0;
      }
    return red;
  }

  PluginHarness host_;
  std::unique_ptr<ImportPatch> drawPatch_, blendPatch_;
};

// Today's reminder and a day pointed at: a Greek text reaches the wide call whole, its pixels show
// on the face, and the host is handed no "?" for it; an umlaut stays the host's to draw.
TEST_F(WholeLetters, TheBandDrawsEveryLetterAndLeavesTheCodePagesToTheHost) {
  host_.WriteSkins();
  host_.WriteCompleteSettings();
  const struct {
    const char* what;
    std::string today;  // today's reminder, UTF-8
    bool wide;          // drawn by the plug-in (else by the host)
  } cases[] = {
      {"Greek and an emoji", Greek, true},
      {"umlauts",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       false},
  };
  host_.Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Folder() + "events.txt",
                   "\xEF\xBB\xBF"
                   "3.12.2026 " +
                       c.today + "!\r\n11.12.2026 " + c.today + "\r\n");
    wideDrawn.clear();
    blends = 0;
    DevTraceClear();
    host_.Send(WM_TIMER);
    const std::vector<std::string> hosted = PluginHarness::TraceOf("DrawTextDC(");
    if (c.wide) {
      ASSERT_EQ(hosted.size(), 1u) << "the month band only";
      EXPECT_EQ(PluginHarness::DrawnText(hosted[0]), "December");
      ASSERT_EQ(wideDrawn.size(), 1u);
      EXPECT_EQ(wideDrawn[0].text, Wide(c.today));
      EXPECT_EQ(wideDrawn[0].format, FormatBand);
      EXPECT_EQ(blends, 1) << "blended into the face's layer";
      EXPECT_GT(RedPixelsInTheBand(168), 20) << "the letters show on the face";
      // The hint of a day pointed at.
      const std::wstring hint = WideBandWhen(MAKELPARAM(4 + 3 * S + 11, S + 11), c.today);
      EXPECT_EQ(hint, L"3 December: " + Wide(c.today) + L"!");
    } else {
      ASSERT_EQ(hosted.size(), 2u);
      EXPECT_EQ(PluginHarness::DrawnText(hosted[1]),
                "Gr\xFC\xDF"
                "e");
      EXPECT_TRUE(wideDrawn.empty());
      EXPECT_EQ(blends, 0);
    }
  }
}

// A Greek reminder and a calendar from elsewhere in Cyrillic: whole in the band of their day and in
// the day's notice.
TEST_F(WholeLetters, GreekAndACyrillicCalendarAreWholeInTheBandAndTheNotice) {
  host_.WriteSkins(801);  // a band that holds the day's texts on a line; the grid 320 pixels in
  host_.WriteCompleteSettings();
  PluginHarness::SetToday(2026, 12, 10);
  WriteFileBytes(Folder() + "events.txt", std::string("11.12.2026 ") + Greek + "\r\n");
  WriteFileBytes(Folder() + "feast.ics",
                 std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
                             "BEGIN:VEVENT\r\nUID:ny@test\r\nDTSTART;VALUE=DATE:20261211\r\n"
                             "SUMMARY:") +
                     Cyrillic + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  WriteFileBytes(Folder() + "orvendale.ini",
                 "[calendar:Feast]\r\nurl=" + Folder() + "feast.ics\r\n");
  host_.Start();
  // The 11th is column 5 of row 2.
  EXPECT_EQ(WideBandWhen(MAKELPARAM(320 + 4 * S + 11, 2 * S + 11), Cyrillic),
            L"11 December: " + Wide(Greek) + L" \x00B7 Feast: " + Wide(Cyrillic));
  // Midnight: the day's notice lists the calendar's item after the person's own reminder.
  PluginHarness::SetToday(2026, 12, 11);
  host_.Send(WM_TIMER);
  ASSERT_TRUE(host_.PumpUntilNewWindow());
  host_.Send(WM_TIMER);
  std::vector<std::string> texts;
  EnumThreadWindows(GetCurrentThreadId(), CollectNoticeTexts, reinterpret_cast<LPARAM>(&texts));
  const auto greek = std::find(texts.begin(), texts.end(), Greek);
  ASSERT_NE(greek, texts.end()) << (texts.empty() ? "no notice" : texts.back());
  ASSERT_NE(greek + 1, texts.end());
  EXPECT_EQ(greek[1], std::string("Feast: ") + Cyrillic);
  // And today's band, at rest.
  EXPECT_EQ(WideBandWhen(MAKELPARAM(-1, -1), Cyrillic),
            Wide(Greek) + L" \x00B7 Feast: " + Wide(Cyrillic));
}

// Pointing at the month's name with several calendars: the ones that fail come first, where a band
// cut short still shows them.
TEST_F(WholeLetters, TheMonthBandSaysTheCalendarsWithAProblemFirst) {
  host_.WriteSkins(801);
  host_.WriteCompleteSettings();
  WriteFileBytes(Folder() + "events.txt", "11.12.2026 Today's own\r\n");
  WriteFileBytes(Folder() + "alpha.ics",
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nEND:VCALENDAR\r\n");
  WriteFileBytes(Folder() + "orvendale.ini", "[calendar:Alpha]\r\nurl=" + Folder() +
                                                 "alpha.ics\r\n[calendar:Beta]\r\nurl=" + Folder() +
                                                 "gone.ics\r\n");
  host_.Start();
  const std::string said = host_.BottomBandWhen(MAKELPARAM(400, 10), [](const std::string& band) {
    return band.find("Alpha: updated") != std::string::npos &&
           band.find("Beta: cannot") != std::string::npos;
  });
  EXPECT_EQ(said.rfind("Beta: cannot reach host", 0), 0u) << said;
  EXPECT_NE(said.find(" \xB7 Alpha: updated"), std::string::npos) << said;
}

}  // namespace
