// The calendar face: built at start-up, refreshed on every timer message. It owns its layers, fonts
// and pictures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/BexilSDK.h"
#include "host/drawpng.h"
#include "model/CalendarMath.h"
#include "model/MonthGrid.h"
#include "model/ReminderStore.h"
#include "settings/Settings.h"

// A Windows font, deleted with its owner.
class FontHandle {
 public:
  FontHandle() = default;
  ~FontHandle() { Reset(); }
  FontHandle(const FontHandle&) = delete;
  FontHandle& operator=(const FontHandle&) = delete;
  void Reset(HFONT font = nullptr) {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
  }
  HFONT Get() const { return font_; }

 private:
  HFONT font_ = nullptr;
};

// One layer's drawing context, handed back to the host when the lease ends.
class LayerDCLease {
 public:
  LayerDCLease(HostWindow* window, int layer)
      : window_(window), dc_(window->Vtbl->GetLayerDC(window, layer)) {}
  ~LayerDCLease() {
    if (dc_ != nullptr) window_->Vtbl->ReleaseLayerDC(window_, dc_);
  }
  LayerDCLease(const LayerDCLease&) = delete;
  LayerDCLease& operator=(const LayerDCLease&) = delete;
  // The host may hand out none; every drawing step then stays away.
  explicit operator bool() const { return dc_ != nullptr; }
  HDC DC() const { return dc_->DC; }

 private:
  HostWindow* window_;
  LayerDC* dc_;
};

// The most characters of the bottom band: it shows a few lines, and a whole long reminder would
// cost the host's text layout a second's work on every refresh.
enum : size_t { BandTextLimit = 300 };

// The first `limit` bytes of the text, cut at a character boundary of the ANSI code page, and a
// mark that says so ("…" where the code page has it) when anything was cut.
std::string CappedText(std::string_view text, size_t limit, bool markCut);

class Face {
 public:
  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // Layers, fonts, month grid, day numbers, today's picture and the hidden input box, which is made
  // with the plug-in's own module handle.
  void Build(HostWindow* window, int skinIndex, const Settings& settings, HINSTANCE module);
  // Reloads the reminders, draws the markers, the month's name on top and today's reminder at the
  // bottom (or, while the pointer rests on a day with a reminder, that day's), then presents them.
  void Refresh(ReminderStore* store, const Settings& settings);
  // Draws the two bands again, with the reminder of the cell the pointer rests on (a grid index, or
  // -1 for today's), and presents them.
  void ShowBands(const ReminderStore& store, const Settings& settings, int hoveredCell);
  // Gives both pictures back to the host and deletes the fonts (shut-down).
  void Release();

  const uint8_t* Grid() const { return grid_; }
  // The key of a day shown on the grid: its month and year are the grid's, so that no cell ever
  // names a date that does not exist.
  std::string KeyOfDay(int day) const {
    return FormatDateKey(day, builtFor_.Month, builtFor_.Year);
  }
  // The clock has moved on to another day since the face was built.
  bool Stale() const { return TodayDate() != builtFor_; }
  int GridOffset() const { return gridOffset_; }
  // The hidden edit window made with the face, for the editor to take.
  HWND InputBox() const { return inputBox_; }
  // The grid cell whose reminder the bottom band shows while the pointer rests on it, or -1.
  int HoveredCell() const { return hoveredCell_; }
  // The date the grid and today's picture were built for.
  const CalendarDate& BuiltFor() const { return builtFor_; }

 private:
  void MakeFonts(const Settings& settings);
  void DrawDayNumbersAndToday(const Settings& settings);
  void DrawMarkers(const ReminderStore& store, const Settings& settings);
  void DrawBands(const ReminderStore& store, const Settings& settings);
  // The bottom band's text: today's reminder, or the date and reminder of the hovered cell.
  std::string BandText(const ReminderStore& store) const;

  HostWindow* window_ = nullptr;
  int skinWidth_ = 0;
  int gridOffset_ = 0;  // window x of the left edge of grid column 1
  int faceLayer_ = 0, numbersLayer_ = 0, eventsLayer_ = 0;
  PictureRecord todayPicture_ = {};  // held until Release
  PictureRecord eventPicture_ = {};  // the reminder marker, reloaded every refresh
  FontHandle headerFont_, messageFont_, inputFont_;
  uint8_t grid_[MonthGridSize] = {};  // day numbers, 0 for a blank cell, column by column
  CalendarDate builtFor_ = {};
  HWND inputBox_ = nullptr;
  int hoveredCell_ = -1;  // the grid cell whose reminder the bottom band shows, or -1 for today's
};
