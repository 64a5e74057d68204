// src/face/ draws a month from the core's geometry through the host's layers. It uses store/,
// settings/, core/, host/ and base/.
//
// The calendar face: built at start-up, refreshed on every timer message. It owns its layers, fonts
// and pictures, and it is the one authority on dates: which month it shows and which day today is,
// as the clock read at its last tick. It draws where the core's face geometry says, the same
// rectangles a pointer's hit test finds.
//
// The face folder uses the core, the store's reminders, the settings, the host's interfaces and the
// base; nothing of the ui or the plug-in.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Owned.h"
#include "host/HostOwned.h"
#include "host/BexilSDK.h"
#include "core/CalendarMath.h"
#include "core/FaceGeometry.h"
#include "store/ReminderStore.h"
#include "settings/Settings.h"

// The most characters of a reminder the bottom band is measured and drawn with: it shows a few
// lines, and a whole long reminder would cost the text layout a second's work on every refresh.
enum : size_t { BandTextLimit = 300 };

// The first `limit` UTF-16 units of the text, never half of a letter beyond U+FFFF.
std::wstring CappedText(std::wstring_view text, size_t limit);

// A font of the settings' kind, sized for the device context's resolution (a notice's too).
HFONT MakeFont(const FontSpec& font, HDC dc);

// What the calendars from elsewhere hold for the month shown, read-only, after the person's own
// reminders: by day of the month, each item as the band shows it ("Holidays: New Year's Day", in
// UTF-8, every letter as the feed gave it); and each calendar's state in words (UTF-8), said while
// the pointer rests on the month band, those with a problem first. Empty when the person
// subscribed to none.
struct OtherDays {
  int Month = 0, Year = 0;
  std::vector<std::string> Items[32];  // [day], day 1 … 31
  std::vector<std::string> States;
  // The items of a day of this month (none for another month, or a blank cell's day 0).
  const std::vector<std::string>* On(const CalendarDate& date) const;
};

// The hovered "cell" while the pointer rests on the month band and it says the calendars' states.
enum : int { MonthBandHovered = -2 };

class Face {
 public:
  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // Chooses the skin's pictures and the cell size, before the main skin is loaded; returns the
  // main skin's path. The default skin (all three pictures where the first start put them, beside
  // the plug-in) is taken in the set drawn for the cell the screen's resolution gives, when that
  // set lies beside the plug-in; a person's own skin, or a default one without that set, is used
  // as given, with the configured cell.
  const char* ChooseSkin(const Settings& settings, const char* pluginDir);
  // Layers, fonts, the month's day numbers (today's month unless another is given) with today's
  // picture when today is among them, and the hidden input box, which is made with the plug-in's
  // own module handle, all for the skin ChooseSkin chose. Reads the clock.
  void Build(HostWindow* window, int skinIndex, const Settings& settings, HINSTANCE module,
             int month = 0, int year = 0);
  // Takes over the marker picture the face of the window before keeps (one slow to load, of the
  // same file), so that another month's face does not read it again. After ChooseSkin.
  void TakeMarker(Face* before);
  // Words for the person while the marker picture is kept because it is slow to load, or while
  // the host cannot draw it for its size (see TooLargePictureNote), else "".
  std::string MarkerNote() const;
  // Reads the clock: once per timer message, and nowhere else after the build.
  void Tick();
  // The clock read at the last tick is on another day than the face was built for.
  bool Stale() const { return clock_ != view_.Today(); }
  // Reloads the reminders, draws the markers, the month's name on top and today's reminder at the
  // bottom (or, while the pointer rests on a day, its weekday and week on top and its date and
  // reminders at the bottom), then presents them.
  void Refresh(ReminderStore* store, const Settings& settings);
  // Draws the markers and bands of the reminders as last read (a month just built, shown without
  // waiting for the file), for a window not yet shown: showing it presents what its layers hold,
  // as at the start, so they are not presented a second time before.
  void Show(ReminderStore* store, const Settings& settings);
  // Draws the two bands again for the cell the pointer rests on (a grid index, -1 for today's
  // reminder, or MonthBandHovered), and presents them.
  void ShowBands(const ReminderStore& store, const Settings& settings, int hoveredCell);
  // What the calendars from elsewhere hold, drawn with the next refresh or show; may be null
  // (none). The face only reads it; its owner keeps it alive while the face draws.
  void SetOthers(const OtherDays* others) { others_ = others; }
  const OtherDays* Others() const { return others_; }
  // The grid cell's day has something to show: a reminder of the person's own or an item of a
  // calendar from elsewhere.
  bool HasItems(const ReminderStore& store, int cell) const;
  // The month band has states of calendars from elsewhere to say.
  bool HasStates() const { return others_ != nullptr && !others_->States.empty(); }
  // Gives both pictures back to the host and deletes the fonts (shut-down).
  void Release();

  // The date and the minute of the day as the clock said at the last tick (or the build).
  const CalendarDate& ClockDate() const { return clock_; }
  int ClockMinute() const { return clockMinute_; }
  // The month shown and today's date.
  const MonthView& View() const { return view_; }
  // Where the bands and cells are, in window pixels.
  const FaceLayout& Layout() const { return layout_; }
  // The hidden edit window made with the face, for the editor to take.
  HWND InputBox() const { return inputBox_; }
  // The grid cell the bands show while the pointer rests on it, -1, or MonthBandHovered.
  int HoveredCell() const { return hoveredCell_; }

 private:
  void MakeFonts(const Settings& settings);
  // The day numbers' own font, only where the header font leaves a number no room in its cell.
  void MakeDayFont(HDC dc);
  void DrawDayNumbersAndToday(const Settings& settings);
  void DrawMarkers(const ReminderStore& store, const Settings& settings);
  // Loads the marker picture for a refresh, or keeps the one held (see DrawMarkers).
  void LoadMarker();
  bool MarkerDotted() const;
  void DrawBands(const ReminderStore& store, const Settings& settings);
  // The bottom band's text: today's reminder, or the date and reminder of the hovered cell.
  // `lead` gets the hovered day's date, `total` how many reminders the day has in all.
  std::vector<std::wstring> BandTexts(const ReminderStore& store, std::wstring* lead,
                                      size_t* total) const;

  HostWindow* window_ = nullptr;
  // The pictures and the cell size ChooseSkin chose; the paths stay put while the host reads them.
  int cellSize_ = 0;
  std::string mainSkinPath_, curDatePath_, eventPath_;
  FaceLayout layout_ = {};
  int faceLayer_ = 0, numbersLayer_ = 0, eventsLayer_ = 0;
  HostPicture todayPicture_;  // held until Release
  HostPicture eventPicture_;  // the reminder marker, reloaded every refresh unless kept
  // The marker's load was slow: it is kept while its file has this size and last write.
  bool markerKept_ = false;
  // The size of the picture, asked only after a load that was slow or failed; else 0 by 0.
  int markerWidth_ = 0, markerHeight_ = 0;
  WIN32_FILE_ATTRIBUTE_DATA markerStamp_ = {};
  FontHandle headerFont_, messageFont_, inputFont_;
  FontHandle dayFont_;  // none where the header font fits the cells
  MonthView view_;
  CalendarDate clock_ = {};  // today as the clock said at the last tick (or the build)
  int clockMinute_ = 0;      // and the minute of that day
  HWND inputBox_ = nullptr;
  int hoveredCell_ = -1;  // the grid cell the bands show, -1 for today's, or MonthBandHovered
  const OtherDays* others_ = nullptr;
  // The bottom band's texts as last measured (lead, count and texts), and what fitted of them.
  std::wstring bandTexts_, bandFitted_;
};
