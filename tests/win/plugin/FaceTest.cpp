// The calendar face: what start-up builds (layers, fonts, day numbers, today's picture, the input
// box) and what each refresh draws (markers, month name, today's reminder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/PluginHarness.h"

namespace {

int dpi = 96;
int WINAPI FixedDeviceCaps(HDC dc, int index) {
  return index == LOGPIXELSY ? dpi : GetDeviceCaps(dc, index);
}

struct FontCall {
  int height, weight;
  DWORD italic, underline, charset, precision;
  std::string face;
};
std::vector<FontCall> fonts;
HFONT WINAPI RecordCreateFont(int height, int width, int escapement, int orientation, int weight,
                              DWORD italic, DWORD underline, DWORD strikeOut, DWORD charset,
                              DWORD precision, DWORD clip, DWORD quality, DWORD pitch,
                              LPCSTR face) {
  fonts.push_back({height, weight, italic, underline, charset, precision, face});
  return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                     charset, precision, clip, quality, pitch, face);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// What the host was asked to draw in one DrawTextDC or DrawLayerText call.
struct DrawnText {
  std::string text;
  RECT rect;
  LOGFONTA font;
  int format;
};

DrawnText TextCall(const std::string& line) {
  // (dc or layer, "text", {l, t, r, b}, font("Face", height, weight, charset), format, ...)
  std::vector<std::string> fields = PluginHarness::Fields(line);
  DrawnText drawn = {};
  if (fields.size() < 5) {
    ADD_FAILURE() << "not a text call: " << line;
    return drawn;
  }
  drawn.text = fields[1].size() >= 2 ? fields[1].substr(1, fields[1].size() - 2) : "";  // unquoted
  sscanf(fields[2].c_str(), "{%ld, %ld, %ld, %ld}", &drawn.rect.left, &drawn.rect.top,
         &drawn.rect.right, &drawn.rect.bottom);
  std::vector<std::string> font = PluginHarness::Fields(fields[3]);
  EXPECT_EQ(font.size(), 4u) << fields[3];
  if (font.size() == 4) {
    const std::string face = font[0].substr(1, font[0].size() - 2);
    face.copy(drawn.font.lfFaceName, LF_FACESIZE - 1);
    drawn.font.lfHeight = std::stoi(font[1]);
    drawn.font.lfWeight = std::stoi(font[2]);
    drawn.font.lfCharSet = static_cast<BYTE>(std::stoi(font[3]));
    drawn.font.lfOutPrecision = OUT_CHARACTER_PRECIS;
  }
  drawn.format = std::stoi(fields[4]);
  return drawn;
}

// The size of a text drawn with the band's format and `font`, wrapped in `width`.
SIZE MeasuredInBand(const std::string& text, const LOGFONTA& font, int width) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT made = CreateFontIndirectA(&font);
  HGDIOBJ old = SelectObject(dc, made);
  RECT rect = {0, 0, width, 0};
  const int height = DrawTextA(dc, text.data(), static_cast<int>(text.size()), &rect,
                               DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  SelectObject(dc, old);
  DeleteObject(made);
  DeleteDC(dc);
  return SIZE{rect.right - rect.left, height};
}

int LineHeight(const LOGFONTA& font) {
  return MeasuredInBand("x", font, 1000).cy;
}

// Whether the text fits the band's rectangle with the band's font: a band lower than one line of
// its font holds one line.
bool FitsTheBand(const std::string& text, const DrawnText& band) {
  const int width = band.rect.right - band.rect.left;
  const SIZE size = MeasuredInBand(text, band.font, width);
  return size.cx <= width &&
         size.cy <= std::max<LONG>(band.rect.bottom - band.rect.top, LineHeight(band.font));
}

// The cut mark: "…" in the ANSI code page, or three full stops where it has none.
bool EndsWithCutMark(const std::string& text, std::string* before) {
  for (const char* mark : {"\x85", "..."}) {
    const size_t length = std::strlen(mark);
    if (text.size() >= length && text.compare(text.size() - length, length, mark) == 0) {
      *before = text.substr(0, text.size() - length);
      return true;
    }
  }
  return false;
}

class Face : public ::testing::Test {
 protected:
  // Starts a plug-in whose skin is `width` wide (and 184 high), on the given day.
  void Start(PluginHarness& host, int width = 168, int year = 2026, int month = 12, int day = 11) {
    host.WriteSkins(width);
    host.WriteCompleteSettings();
    PluginHarness::SetToday(year, month, day);
    host.Start();
  }

  void WriteEvents(PluginHarness& host, const std::string& bytes) {
    WriteFileBytes(host.Plugin().Folder() + "events.txt", bytes);
  }

  // Refreshes once and returns the trace lines of that refresh.
  std::vector<std::string> Refresh(PluginHarness& host) {
    DevTraceClear();
    host.Send(WM_TIMER);
    return PluginHarness::Trace();
  }

  static std::vector<std::string> Lines(const std::vector<std::string>& trace,
                                        const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : trace)
      if (StartsWith(line, prefix)) found.push_back(line);
    return found;
  }

  // "x, y" of every marker drawn.
  static std::vector<std::string> Markers(const std::vector<std::string>& trace) {
    std::vector<std::string> at;
    for (const std::string& line : Lines(trace, "DrawPicture(")) {
      std::vector<std::string> fields = PluginHarness::Fields(line);  // 0, dc, x, y, picture
      at.push_back(fields.size() == 5 ? fields[2] + ", " + fields[3] : "unreadable: " + line);
    }
    return at;
  }

  PluginHarness host_;
};

size_t PrivateBytes();
int GdiObjects();
int ThreadWindows();

TEST_F(Face, GridIsCentredInTheSkinWithHalvesToEven) {
  const struct {
    int width, offset;
  } cases[] = {{168, 4}, {170, 4}, {171, 5}, {161, 0}, {160, 0}, {200, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    PluginHarness host;
    Start(host, c.width);
    // Today, Friday 11 December 2026, is in column 5 of row 2.
    std::vector<std::string> pictures = PluginHarness::TraceOf("AddPicture(");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(
        StartsWith(pictures[0], "AddPicture(3, " + std::to_string(c.offset + 4 * 23) + ", 46, "))
        << pictures[0];
  }
}

TEST_F(Face, ThreeLayersCoverTheSkinAndTheGridBand) {
  Start(host_);
  std::vector<std::string> layers = PluginHarness::TraceOf("CreateLayer(");
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_TRUE(StartsWith(layers[0], "CreateLayer(1, 0, 0, 168, 184, 68, 0)")) << layers[0];
  EXPECT_TRUE(StartsWith(layers[1], "CreateLayer(4, 0, 23, 168, 138, 64, 0)")) << layers[1];
  EXPECT_TRUE(StartsWith(layers[2], "CreateLayer(2, 0, 23, 168, 138, 64, 0)")) << layers[2];
}

TEST_F(Face, SkinTooSmallOrFailedGivesNoNegativeLayerSizes) {
  const struct {
    const char* name;
    int width, height;
  } cases[] = {{"failed skin", 0, 0}, {"too low", 168, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginHarness host;
    DevSetSkinSize(c.width, c.height);
    Start(host);
    std::vector<std::string> layers = PluginHarness::TraceOf("CreateLayer(");
    ASSERT_EQ(layers.size(), 3u) << "the face is built all the same";
    for (const std::string& line : layers) {
      std::vector<std::string> fields = PluginHarness::Fields(line);  // number, x, y, w, h, ...
      ASSERT_GE(fields.size(), 5u) << line;
      EXPECT_GE(std::stoi(fields[3]), 0) << line;
      EXPECT_GE(std::stoi(fields[4]), 0) << line;
    }
    host.Send(WM_TIMER);
  }
}

TEST_F(Face, FontsFollowTheirSpecAndTheLayersResolution) {
  const struct {
    int dpi;
    const char* font;
    int height, weight;
    bool italic, underline;
  } cases[] = {
      {96, "Arial,11,100,204", -15, 800, false, false},
      {120, "Arial,11,100,204", -18, 800, false, false},
      {96, "Arial,11,011,204", -15, 400, true, true},
      {96, "Arial,11,000,204", -15, 400, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " " + c.font);
    PluginHarness host;
    dpi = c.dpi;
    fonts.clear();
    auto caps =
        host.Plugin().Patch("GDI32.dll", "GetDeviceCaps", reinterpret_cast<void*>(FixedDeviceCaps));
    auto create =
        host.Plugin().Patch("GDI32.dll", "CreateFontA", reinterpret_cast<void*>(RecordCreateFont));
    host.WriteSkins();
    host.WriteCompleteSettings();
    WritePrivateProfileStringA("Calendar", "Font", c.font, host.SettingsFile().c_str());
    host.Start();
    ASSERT_EQ(fonts.size(), 3u);  // header, message, input, in that order
    const FontCall& header = fonts[0];
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.weight, c.weight);
    EXPECT_EQ(header.italic != 0, c.italic);
    EXPECT_EQ(header.underline != 0, c.underline);
    EXPECT_EQ(header.charset, 204u);
    EXPECT_EQ(header.precision, 2u);
    EXPECT_EQ(header.face, "Arial");
    EXPECT_EQ(fonts[1].height, -MulDiv(9, c.dpi, 72));
    EXPECT_EQ(fonts[2].height, -MulDiv(8, c.dpi, 72));
    EXPECT_EQ(fonts[2].charset, 0u);
  }
}

TEST_F(Face, MonthStartingOnSundayHasOneNumberInRowOneInTheWeekendColour) {
  // November 2026 begins on a Sunday and has 30 days.
  Start(host_, 168, 2026, 11, 15);
  std::vector<std::string> numbers = PluginHarness::TraceOf("DrawLayerText(");
  ASSERT_EQ(numbers.size(), 30u);
  EXPECT_NE(numbers[0].find(", \"1\", {142, 0, 165, 23}, "), std::string::npos) << numbers[0];
  EXPECT_NE(numbers[0].find(", 5, 0xB70000, 0, 0)"), std::string::npos) << numbers[0];
  // Monday the 2nd opens row 2 in the weekday colour; the 30th is alone in row 6.
  EXPECT_NE(numbers[1].find(", \"2\", {4, 23, 27, 46}, "), std::string::npos) << numbers[1];
  EXPECT_NE(numbers[1].find(", 0x000080, "), std::string::npos) << numbers[1];
  EXPECT_NE(numbers[29].find(", \"30\", {4, 115, 27, 138}, "), std::string::npos) << numbers[29];
}

TEST_F(Face, ExactlyOnePictureForTodayAndNoneForOtherCells) {
  Start(host_, 168, 2026, 12, 31);  // Thursday, row 5, column 4
  std::vector<std::string> pictures = PluginHarness::TraceOf("AddPicture(");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_TRUE(StartsWith(pictures[0], "AddPicture(3, 73, 115, ")) << pictures[0];
  EXPECT_NE(pictures[0].find(", 64)"), std::string::npos) << pictures[0];
  EXPECT_EQ(PluginHarness::TraceOf("DrawLayerText(").size(), 31u);
}

TEST_F(Face, InputBoxIsHiddenOwnedByTheWindowAndUsesTheInputFont) {
  Start(host_);
  std::vector<std::string> boxes = PluginHarness::TraceOf("CreateChildWindow(");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(
      StartsWith(boxes[0], "CreateChildWindow(0x8, \"EDIT\", \"\", 0x800044, 0, 161, 168, 23, 0, "))
      << boxes[0];
  HWND box = host_.InputBox();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(IsWindowVisible(box));
  LOGFONTA font = {};
  ASSERT_TRUE(
      GetObjectA(reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0)), sizeof font, &font));
  EXPECT_STREQ(font.lfFaceName, "Comic Sans MS");
  EXPECT_EQ(font.lfCharSet, 0);
}

TEST_F(Face, RefreshDrawsMarkersMonthNameAndTodaysReminder) {
  const struct {
    const char* name;
    const char* events;
    std::vector<std::string> markers;
    const char* bottom;
  } cases[] = {
      {"no file", nullptr, {}, "\"\""},
      {"today", "11.12.2026 Dentist at 10\r\n", {"96, 23"}, "\"Dentist at 10\""},
      {"another day", "3.12.2026 Haircut\n", {"73, 0"}, "\"\""},
      {"day 0 marks every blank cell",
       "0.12.2026 x\r\n",
       {"4, 0", "96, 92", "119, 92", "142, 92", "4, 115", "27, 115", "50, 115", "73, 115",
        "96, 115", "119, 115", "142, 115"},
       "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginHarness host;
    Start(host);
    if (c.events) WriteEvents(host, c.events);
    std::vector<std::string> trace = Refresh(host);
    EXPECT_EQ(Markers(trace), c.markers);
    std::vector<std::string> texts = Lines(trace, "DrawTextDC(");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(", \"December\", {0, 0, 168, 23}, "), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(", 5, 0x000080, 0, 0)"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find(std::string(", ") + c.bottom + ", {0, 161, 168, 184}, "),
              std::string::npos)
        << texts[1];
    // 2065 is DT_CENTER | DT_WORDBREAK with DT_NOPREFIX: a reminder is drawn as written, an "&"
    // in it no mnemonic prefix.
    EXPECT_NE(texts[1].find(", 2065, 0x000080, 0, 0)"), std::string::npos) << texts[1];
    EXPECT_EQ(Lines(trace, "Redraw(").size(), 1u);
    EXPECT_TRUE(StartsWith(trace.back(), "Redraw(")) << "presented last";
  }
}

// The bottom band draws a reminder as it was written, and never beyond itself: an "&" stays, a tab
// is a space, and a reminder longer than the band ends in the cut mark inside it, as much of it as
// the band holds.
TEST_F(Face, TheBandShowsTextsAsWrittenAndNeverBeyondItself) {
  const std::string sentence = "Call the garage about the winter tyres, then pick up the parcel ";
  const struct {
    const char* name;
    std::string reminder;
    std::string shown;  // for a text that fits: what the band is handed
  } cases[] = {
      {"an ampersand", "\xD6lwechsel & Reifen", "\xD6lwechsel & Reifen"},
      {"a tab", "Zahnarzt\t10 Uhr", "Zahnarzt 10 Uhr"},
      {"a long text", sentence + sentence + sentence + "at the post office", ""},
      {"one long word", std::string(400, 'w'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginHarness host;
    Start(host);
    WriteEvents(host, "11.12.2026 " + c.reminder + "\r\n");
    std::vector<std::string> texts = Lines(Refresh(host), "DrawTextDC(");
    ASSERT_EQ(texts.size(), 2u);
    const DrawnText band = TextCall(texts[1]);
    EXPECT_EQ(band.format, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(band.rect.top, 161);
    EXPECT_EQ(band.rect.bottom, 184);
    EXPECT_TRUE(FitsTheBand(band.text, band)) << band.text;
    if (!c.shown.empty()) {
      EXPECT_EQ(band.text, c.shown);
      continue;
    }
    std::string kept;
    ASSERT_TRUE(EndsWithCutMark(band.text, &kept)) << band.text;
    ASSERT_FALSE(kept.empty()) << "the band shows the text's beginning";
    EXPECT_EQ(c.reminder.compare(0, kept.size(), kept), 0) << kept;
    // As much as fits: the next character with the mark would not.
    const size_t next = c.reminder.find_first_not_of(' ', kept.size());
    ASSERT_NE(next, std::string::npos);
    const std::string mark = band.text.substr(kept.size());
    EXPECT_FALSE(FitsTheBand(c.reminder.substr(0, next + 1) + mark, band));
  }
}

// Copies the default skin as the build draws it into the plug-in's folder: the set beside the
// plug-in, and the sets for the given cell sizes in cells\<size>\.
void CopyDefaultSkin(PluginHarness& host, const std::vector<int>& cells) {
  const std::string from = ProgramFolder() + "skin\\", to = host.Plugin().Folder();
  for (const char* name : {"main.png", "curdate.png", "event.png"})
    ASSERT_TRUE(CopyFileA((from + name).c_str(), (to + name).c_str(), FALSE)) << name;
  CreateDirectoryA((to + "cells").c_str(), nullptr);
  for (int cell : cells) {
    if (cell == 23) continue;  // the set beside the plug-in
    const std::string folder = "cells\\" + std::to_string(cell) + "\\";
    CreateDirectoryA((to + folder).c_str(), nullptr);
    for (const char* name : {"main.png", "curdate.png", "event.png"})
      ASSERT_TRUE(CopyFileA((from + folder + name).c_str(), (to + folder + name).c_str(), FALSE))
          << folder << name;
  }
}

// The default skin fits every cell size and screen: the face takes the set drawn for its cells (the
// configured size grown with the screen's resolution, as the fonts grow), and every day, marker and
// band lies on it, whole. A person's own skin is taken as given, with the configured cells.
TEST_F(Face, TheDefaultSkinFitsEveryCellSizeAndScreen) {
  const struct {
    int cellSize, dpi;
    const char* skin;  // the pictures' folder in the plug-in's, "own\\" for a skin of the person's
    int cell;          // the cells drawn
  } cases[] = {
      {16, 96, "cells\\16\\", 16},  {23, 96, "", 23},
      {30, 96, "cells\\30\\", 30},  {40, 96, "cells\\40\\", 40},
      {23, 120, "cells\\29\\", 29}, {23, 144, "cells\\35\\", 35},
      {30, 144, "own\\", 30},
  };
  std::string events;
  for (int day = 1; day <= 31; ++day) events += std::to_string(day) + ".12.2026 day\r\n";
  events =
      "11.12.2026 Dentist at 10, then lunch with Anna at the harbour and a walk home\r\n" + events;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cellSize) + " at " + std::to_string(c.dpi));
    PluginHarness host;
    dpi = c.dpi;
    auto caps =
        host.Plugin().Patch("GDI32.dll", "GetDeviceCaps", reinterpret_cast<void*>(FixedDeviceCaps));
    const std::string dir = host.Plugin().Folder();
    // The sets around the one that fits lie there too.
    CopyDefaultSkin(host, {c.cell - 1, c.cell, c.cell + 1});
    host.WriteCompleteSettings(c.cellSize);
    const bool own = std::strcmp(c.skin, "own\\") == 0;
    // A skin of the person's own: only its background is elsewhere, the rest as the first start
    // left it. It is used as given, drawn for the configured cells.
    const std::string pictures = own ? "" : c.skin;
    if (own) {
      CreateDirectoryA((dir + "own").c_str(), nullptr);
      ASSERT_TRUE(WriteSolidPng(dir + "own\\main.png", 7 * 30 + 10, 8 * 30 + 10, 0xC0FFFFFF));
      WritePrivateProfileStringA("Calendar", "Main Skin", (dir + "own\\main.png").c_str(),
                                 host.SettingsFile().c_str());
    }
    WriteEvents(host, events);
    PluginHarness::SetToday(2026, 12, 11);
    host.Start();
    const int s = c.cell;
    std::vector<std::string> skins = PluginHarness::TraceOf("LoadSkin(");
    ASSERT_EQ(skins.size(), 1u);
    EXPECT_NE(skins[0].find("\"" + dir + c.skin + "main.png\""), std::string::npos) << skins[0];
    RECT window = {};
    GetWindowRect(host.WindowHandle(), &window);
    const int width = window.right - window.left, height = window.bottom - window.top;
    EXPECT_GE(width, 7 * s) << "the seven columns fit";
    EXPECT_GE(height, 8 * s) << "both bands and six rows fit";
    std::vector<std::string> layers = PluginHarness::TraceOf("CreateLayer(4, 0, ");
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_TRUE(StartsWith(layers[0], "CreateLayer(4, 0, " + std::to_string(s) + ", " +
                                          std::to_string(width) + ", " +
                                          std::to_string(height - 2 * s) + ", "))
        << layers[0];

    // Every day's number in a cell of its own on the window; today's picture on the 11th.
    std::vector<std::string> numbers = PluginHarness::TraceOf("DrawLayerText(");
    ASSERT_EQ(numbers.size(), 31u);
    std::vector<std::string> corners;  // of each day's cell, in grid layer pixels
    for (const std::string& line : numbers) {
      const DrawnText number = TextCall(line);
      const RECT cell = number.rect;
      // Numbers of neighbouring days stand apart, whatever the font was made for.
      EXPECT_LE(MeasuredInBand(number.text, number.font, 1000).cx, s - std::max(2, s / 6)) << line;
      EXPECT_EQ(cell.right - cell.left, s) << line;
      EXPECT_EQ(cell.bottom - cell.top, s) << line;
      EXPECT_TRUE(cell.left >= 0 && cell.right <= width && cell.top >= 0 &&
                  cell.bottom + s <= 7 * s)
          << line;
      corners.push_back(std::to_string(cell.left) + ", " + std::to_string(cell.top));
    }
    std::vector<std::string> today = PluginHarness::TraceOf("AddPicture(");
    ASSERT_EQ(today.size(), 1u);
    EXPECT_NE(today[0].find("\"" + dir + pictures + "curdate.png\""), std::string::npos)
        << today[0];
    const std::vector<std::string> at = PluginHarness::Fields(today[0]);  // 3, x, y, ...
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(at[1] + ", " + std::to_string(std::stoi(at[2]) - s), corners[10]) << "on the 11th";

    // A marker on every day, each in its day's cell, and both bands whole on the skin.
    std::vector<std::string> trace = Refresh(host);
    EXPECT_EQ(Markers(trace), corners);
    std::vector<std::string> loaded = Lines(trace, "LoadImageEx(");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_NE(loaded[0].find("\"" + dir + pictures + "event.png\""), std::string::npos)
        << loaded[0];
    std::vector<std::string> texts = Lines(trace, "DrawTextDC(");
    ASSERT_EQ(texts.size(), 2u);
    const DrawnText month = TextCall(texts[0]), band = TextCall(texts[1]);
    EXPECT_EQ(month.rect.top, 0);
    EXPECT_EQ(month.rect.bottom, s);
    EXPECT_EQ(band.rect.top, 7 * s);
    EXPECT_EQ(band.rect.bottom, 8 * s);
    EXPECT_LE(band.rect.right, width);
    EXPECT_TRUE(FitsTheBand(band.text, band)) << band.text;
    const int lines =
        MeasuredInBand(band.text, band.font, band.rect.right).cy / LineHeight(band.font);
    EXPECT_EQ(lines, std::max(1, s / LineHeight(band.font))) << "as many lines as the band holds";
  }
}

TEST_F(Face, DeletedReminderLosesItsMarkerAtTheNextRefresh) {
  Start(host_);
  WriteEvents(host_, "3.12.2026 Haircut\r\n");
  EXPECT_EQ(Markers(Refresh(host_)).size(), 1u);
  WriteEvents(host_, "");
  EXPECT_TRUE(Markers(Refresh(host_)).empty());
}

// While another program holds events.txt (as editors and sync tools do), the face keeps the
// reminders it read last: markers and today's reminder stay, and come from the file again once it
// can be read.
TEST_F(Face, AHeldFileNeverBlanksTheFace) {
  Start(host_);
  WriteEvents(host_, "11.12.2026 Dentist at 10\r\n3.12.2026 Haircut\r\n");
  const std::vector<std::string> shown = Markers(Refresh(host_));
  ASSERT_EQ(shown.size(), 2u);
  const std::string events = host_.Plugin().Folder() + "events.txt";
  for (DWORD share : {DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE), DWORD(0)}) {
    SCOPED_TRACE(share ? "held, sharing" : "held, sharing nothing");
    HANDLE held = CreateFileA(events.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<std::string> trace = Refresh(host_);
    CloseHandle(held);
    EXPECT_EQ(Markers(trace), shown);
    std::vector<std::string> texts = Lines(trace, "DrawTextDC(");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find("\"Dentist at 10\""), std::string::npos) << texts[1];
  }
}

// A calendar runs for weeks: when the date moves on, the face is built again for the new date, at
// the place where the window was, and refreshed.
TEST_F(Face, TheFaceFollowsTheDate) {
  const struct {
    const char* name;
    int fromYear, fromMonth, fromDay, toYear, toMonth, toDay;
    const char* events;
    const char* todayPicture;  // AddPicture's x and y: the new today's cell
    int days;                  // day numbers drawn: the new month's
    std::vector<std::string> markers;
    const char* monthName;
    const char* bottom;
  } cases[] = {
      // February 2027 begins on a Monday: the 1st in column 1 of row 1.
      {"across a month end",
       2027,
       1,
       31,
       2027,
       2,
       1,
       "3.2.2027 Dentist\r\n1.2.2027 Today\r\n31.1.2027 Gone\r\n",
       "4, 23",
       28,
       {"4, 0", "50, 0"},
       "\"February\"",
       "\"Today\""},
      // December 2026 begins on a Tuesday: the 15th in column 2 of row 3.
      {"inside a month",
       2026,
       12,
       14,
       2026,
       12,
       15,
       "15.12.2026 Haircut\r\n",
       "27, 69",
       31,
       {"27, 46"},
       "\"December\"",
       "\"Haircut\""},
      // January 2027 begins on a Friday: the 1st in column 5 of row 1.
      {"across a year end",
       2026,
       12,
       31,
       2027,
       1,
       1,
       "1.1.2027 New year\r\n31.12.2026 Old\r\n",
       "96, 23",
       31,
       {"96, 0"},
       "\"January\"",
       "\"New year\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginHarness host;
    Start(host, 168, c.fromYear, c.fromMonth, c.fromDay);
    WriteEvents(host, c.events);
    host.Send(WM_TIMER);
    SetWindowPos(host.WindowHandle(), nullptr, 30, 40, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    PluginHarness::SetToday(c.toYear, c.toMonth, c.toDay);
    DevTraceClear();
    EXPECT_EQ(host.Send(WM_TIMER), 1);
    ASSERT_TRUE(host.PumpUntilNewWindow()) << "the face is built again";
    std::vector<std::string> trace = PluginHarness::Trace();
    std::vector<std::string> pictures = Lines(trace, "AddPicture(");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_NE(pictures[0].find(std::string("(3, ") + c.todayPicture + ", "), std::string::npos)
        << pictures[0];
    EXPECT_EQ(Lines(trace, "DrawLayerText(").size(), static_cast<size_t>(c.days));
    EXPECT_EQ(Markers(trace), c.markers);
    std::vector<std::string> texts = Lines(trace, "DrawTextDC(");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(c.monthName), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find(c.bottom), std::string::npos) << texts[1];
    RECT rect = {};
    GetWindowRect(host.WindowHandle(), &rect);
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 40);
    EXPECT_TRUE(IsWindowVisible(host.WindowHandle()));
    EXPECT_NE(host.InputBox(), nullptr);
    // The next refresh is an ordinary one.
    DevTraceClear();
    host.Send(WM_TIMER);
    EXPECT_TRUE(Lines(PluginHarness::Trace(), "AddPicture(").empty());
    EXPECT_FALSE(host.PumpUntilNewWindow(50));
  }
}

// A thousand date changes hold everything flat, as the face soak does for refreshes.
TEST_F(Face, AThousandDateChangesLeakNothing) {
  PluginHarness& host = host_;
  Start(host);
  WriteEvents(host, "3.12.2026 a\r\n12.12.2026 b\r\n");
  int day = 11;
  auto roll = [&](int times) {
    for (int i = 0; i < times; ++i) {
      day = day == 11 ? 12 : 11;
      PluginHarness::SetToday(2026, 12, day);
      host.Send(WM_TIMER);
      ASSERT_TRUE(host.PumpUntilNewWindow());
      DevTraceClear();
    }
  };
  roll(50);  // caches and heaps settle
  const size_t bytesBefore = PrivateBytes();
  const int gdiBefore = GdiObjects();
  const int windowsBefore = ThreadWindows();
  roll(1000);
  EXPECT_LE(GdiObjects(), gdiBefore);
  EXPECT_LE(ThreadWindows(), windowsBefore);
  EXPECT_LT(PrivateBytes(), bytesBefore + 2 * 1024 * 1024) << "private bytes grew";
  EXPECT_EQ(DevLivePictures(), 2) << "today's picture and one marker";
}

// Run with LC_ALL=de_DE.UTF-8 on the Wine process (a ctest entry of its own): month names come from
// the user's locale in the ANSI code page, and the first start's fonts must draw in that code page,
// or "M\xE4rz" would come out in another alphabet's letters.
TEST(GermanLocale, FirstStartFontsDrawTheLocalesLettersInTheDefaultCharacterSet) {
  PluginHarness host;
  fonts.clear();
  auto create =
      host.Plugin().Patch("GDI32.dll", "CreateFontA", reinterpret_cast<void*>(RecordCreateFont));
  host.WriteSkins();  // and no settings: the first start writes its defaults
  PluginHarness::SetToday(2027, 3, 10);
  host.Start();
  ASSERT_EQ(fonts.size(), 3u);
  for (const FontCall& font : fonts) EXPECT_EQ(font.charset, 1u) << font.face;
  WriteFileBytes(host.Plugin().Folder() + "events.txt", "10.3.2027 K\xE4se f\xFCr heute \x80\r\n");
  DevTraceClear();
  host.Send(WM_TIMER);
  std::vector<std::string> texts = PluginHarness::TraceOf("DrawTextDC(");
  ASSERT_EQ(texts.size(), 2u);
  const char* expected[] = {
      "\"M\xE4"
      "rz\"",
      "\"K\xE4"
      "se f\xFC"
      "r heute \x80\""};
  for (size_t i = 0; i < 2; ++i) {
    std::vector<std::string> fields = PluginHarness::Fields(texts[i]);  // dc, text, rect, font, ...
    ASSERT_GE(fields.size(), 4u) << texts[i];
    EXPECT_EQ(fields[1], expected[i]);
    // font("Face", height, weight, charset): the font the text is drawn with, as made.
    std::vector<std::string> font = PluginHarness::Fields(fields[3]);
    ASSERT_EQ(font.size(), 4u) << fields[3];
    EXPECT_EQ(font[0], "\"Comic Sans MS\"");
    EXPECT_EQ(font[3], "1") << texts[i];
  }
}

TEST_F(Face, NoLayerContextFromTheHostSkipsTheDrawingWithoutFailing) {
  DevSetNullLayerDC(1);
  Start(host_);
  WriteEvents(host_, "11.12.2026 Dentist\r\n");
  std::vector<std::string> trace = Refresh(host_);
  EXPECT_TRUE(Lines(trace, "DrawPicture(").empty());
  EXPECT_TRUE(Lines(trace, "DrawTextDC(").empty());
  EXPECT_EQ(Lines(trace, "Redraw(").size(), 1u);
}

// Private bytes of this process: committed private regions (Wine reports no PrivateUsage).
size_t PrivateBytes() {
  size_t total = 0;
  MEMORY_BASIC_INFORMATION info;
  for (BYTE* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
       at = static_cast<BYTE*>(info.BaseAddress) + info.RegionSize) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    if (static_cast<BYTE*>(info.BaseAddress) + info.RegionSize < at) break;
  }
  return total;
}

// GDI objects alive in this process, counted by probing handle values: a handle's low word is its
// table index, and a zero high word matches any generation (Wine's GetGuiResources answers
// nothing).
int GdiObjects() {
  int count = 0;
  for (uintptr_t index = 1; index <= 0xFFFF; ++index)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++count;
  return count;
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Windows of this thread (the calendar, its box and the host's own): USER objects that could leak.
int ThreadWindows() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

// A person browsing back and forth a thousand times: every month change makes a window and lets the
// old one go, with nothing left behind.
TEST_F(Face, AThousandMonthChangesLeakNothing) {
  PluginHarness& host = host_;
  Start(host);
  WriteEvents(host, "3.12.2026 a\r\n3.1.2027 b\r\n3.*.* c\r\n");
  host.Send(WM_TIMER);
  int delta = -120;
  auto browse = [&](int times) {
    for (int i = 0; i < times; ++i) {
      host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(480, 580));
      ASSERT_TRUE(host.PumpUntilNewWindow(50));
      delta = -delta;
      DevTraceClear();
    }
  };
  browse(50);  // caches and heaps settle
  const size_t bytesBefore = PrivateBytes();
  const int gdiBefore = GdiObjects();
  const int windowsBefore = ThreadWindows();
  const int picturesBefore = DevLivePictures();
  browse(1000);
  EXPECT_LE(GdiObjects(), gdiBefore);
  EXPECT_LE(ThreadWindows(), windowsBefore);
  EXPECT_LT(PrivateBytes(), bytesBefore + 2 * 1024 * 1024) << "private bytes grew";
  EXPECT_EQ(DevLivePictures(), picturesBefore);
}

TEST(GdiObjectCount, SeesObjectsComeAndGo) {
  const int before = GdiObjects();
  HBRUSH brushes[10];
  for (HBRUSH& brush : brushes) brush = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_EQ(GdiObjects(), before + 10);
  for (HBRUSH brush : brushes) DeleteObject(brush);
  EXPECT_EQ(GdiObjects(), before);
}

// A marker picture that is slow to load (a large one) is read once while its file stays the same,
// and again once the file changes; the markers are drawn with it at every refresh all the same. A
// small one is read at every refresh (below).
TEST_F(Face, ALargeMarkerPictureIsReadOnceWhileItsFileStaysTheSame) {
  Start(host_);
  const std::string event = host_.Plugin().Folder() + "event.png";
  ASSERT_TRUE(WriteSolidPng(event, 1500, 1500, 0xFF2040C0));
  WriteEvents(host_, "3.12.2026 Haircut\r\n11.12.2026 today\r\n");
  const std::vector<std::string> first = Refresh(host_);
  EXPECT_EQ(Lines(first, "LoadImageEx(").size(), 1u);
  ASSERT_EQ(Markers(first).size(), 2u);
  for (int tick = 0; tick < 3; ++tick) {
    SCOPED_TRACE(tick);
    const std::vector<std::string> trace = Refresh(host_);
    EXPECT_TRUE(Lines(trace, "LoadImageEx(").empty());
    EXPECT_TRUE(Lines(trace, "FreePicture(").empty());
    EXPECT_EQ(Markers(trace), Markers(first));
  }
  ASSERT_TRUE(WriteSolidPng(event, 1400, 1400, 0xFF20C040));
  const std::vector<std::string> changed = Refresh(host_);
  EXPECT_EQ(Lines(changed, "FreePicture(").size(), 1u) << "the old picture goes";
  EXPECT_EQ(Lines(changed, "LoadImageEx(").size(), 1u) << "a changed file is read again";
  EXPECT_EQ(Markers(changed), Markers(first));
  EXPECT_TRUE(Lines(Refresh(host_), "LoadImageEx(").empty()) << "and then kept again";
  EXPECT_EQ(DevLivePictures(), 2) << "today's picture and one marker";
  // Another month's window takes it over: a turn of the wheel reads no picture of it again.
  WriteEvents(host_, "3.1.2027 party\r\n");
  Refresh(host_);
  DevTraceClear();
  host_.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(480, 580));
  ASSERT_TRUE(host_.PumpUntilNewWindow(50));
  const std::vector<std::string> january = PluginHarness::Trace();
  EXPECT_TRUE(Lines(january, "LoadImageEx(").empty());
  EXPECT_EQ(Markers(january).size(), 1u) << "the 3rd of January";
  EXPECT_TRUE(Lines(Refresh(host_), "LoadImageEx(").empty());
  EXPECT_EQ(DevLivePictures(), 1) << "the marker alone: today's picture went with the old window";
}

// A marker picture too large for the host to load would leave every day unmarked: each day with a
// reminder gets a dot in its cell's corner instead, drawn as text by the host, and the picture's
// own calls are made as ever. The dot shows on the screen, inside its cell.
TEST_F(Face, AMarkerPictureTooLargeToDrawMarksEachDayWithADot) {
  Start(host_);
  // Just above the most pixels the reference host loads.
  ASSERT_TRUE(WriteSolidPng(host_.Plugin().Folder() + "event.png", 4100, 4100, 0xFF2040C0));
  WriteEvents(host_, "3.12.2026 Haircut\r\n11.12.2026 today\r\n");
  // The cell ("x, y" of its marker picture) of each dot drawn: a small text centred in the lower
  // right quarter of a marked cell, wholly inside it; "elsewhere" for a dot on no marked cell.
  auto dots = [&](const std::vector<std::string>& trace) {
    std::vector<std::string> at;
    for (const std::string& line : Lines(trace, "DrawTextDC(")) {
      const DrawnText drawn = TextCall(line);
      if (drawn.format != (DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX)) continue;
      const RECT& r = drawn.rect;
      std::string cell = "elsewhere: " + line;
      for (const std::string& marker : Markers(trace)) {
        int x = 0, y = 0;
        if (sscanf(marker.c_str(), "%d, %d", &x, &y) == 2 && r.left >= x && r.right <= x + 23 &&
            r.top >= y && r.bottom <= y + 23 && (r.left + r.right) / 2 > x + 23 / 2 &&
            (r.top + r.bottom) / 2 > y + 23 / 2)
          cell = marker;
      }
      at.push_back(cell);
    }
    return at;
  };
  for (int tick = 0; tick < 2; ++tick) {
    SCOPED_TRACE(tick);
    const std::vector<std::string> trace = Refresh(host_);
    EXPECT_EQ(Lines(trace, "LoadImageEx(").size(), tick == 0 ? 1u : 0u) << "kept after one read";
    ASSERT_EQ(Markers(trace).size(), 2u);
    EXPECT_EQ(dots(trace), Markers(trace)) << "a dot on each marked cell, and only there";
  }

  const int height = 184;
  std::vector<uint32_t> marked(static_cast<size_t>(168) * height), unmarked(marked.size());
  ASSERT_TRUE(DevRenderWindow(host_.Window(), marked.data(), 168, height));
  WriteEvents(host_, "11.12.2026 today\r\n");
  EXPECT_EQ(dots(Refresh(host_)).size(), 1u);
  ASSERT_TRUE(DevRenderWindow(host_.Window(), unmarked.data(), 168, height));
  int left = 168, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 168; ++x)
      if (marked[static_cast<size_t>(y) * 168 + x] != unmarked[static_cast<size_t>(y) * 168 + x]) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "the 3rd's dot is not on the screen";
  EXPECT_LT(right - left, 23);
  EXPECT_LT(bottom - top, 23);
}

TEST_F(Face, TenThousandRefreshesHoldOneMarkerAndLeakNothing) {
  Start(host_);
  std::string events;
  for (int day = 1; day <= 31; day += 2) events += std::to_string(day) + ".12.2026 reminder\r\n";
  WriteEvents(host_, events);
  // The trace would grow with every call; it is emptied as the refreshes go.
  auto refresh = [&](int times) {
    for (int i = 0; i < times; ++i) {
      host_.Send(WM_TIMER);
      if (i % 100 == 0) DevTraceClear();
    }
  };
  refresh(300);  // caches and heaps settle
  const size_t bytesBefore = PrivateBytes();
  const int gdiBefore = GdiObjects();
  refresh(10000);
  EXPECT_LE(GdiObjects(), gdiBefore);
  EXPECT_LT(PrivateBytes(), bytesBefore + 2 * 1024 * 1024) << "private bytes grew";
  EXPECT_EQ(DevLivePictures(), 2) << "today's picture and one marker";
  // One picture held: each refresh frees the previous marker before loading the next one.
  DevTraceClear();
  host_.Send(WM_TIMER);
  std::vector<std::string> trace = PluginHarness::Trace();
  EXPECT_EQ(Lines(trace, "FreePicture(").size(), 1u);
  EXPECT_EQ(Lines(trace, "LoadImageEx(").size(), 1u);
}

}  // namespace
