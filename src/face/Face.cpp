#include "face/Face.h"

#include <algorithm>
#include <string>

#include "model/CodePage.h"
#include "model/LocalCalendar.h"

namespace {

// Text formats: centred both ways, and centred with word wrap for the reminder.
const int FormatCentred = DT_CENTER | DT_VCENTER;
const int FormatWrapped = DT_CENTER | DT_WORDBREAK;

// Host layer numbers and flags.
const int FaceLayerNumber = 1, EventsLayerNumber = 2, TodayPictureNumber = 3,
          NumbersLayerNumber = 4;
const int FaceLayerFlags = 68, GridLayerFlags = 64, TodayPictureFlags = 64;

HFONT MakeFont(const FontSpec& font, HDC dc) {
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  return CreateFontA(-MulDiv(font.Size, dpi, 72), 0, 0, 0, (font.Style & FontBold) ? 800 : 400,
                     font.Style & FontItalic, font.Style & FontUnderline, 0,
                     static_cast<DWORD>(font.Charset), OUT_CHARACTER_PRECIS, 0, 0, 0,
                     font.FaceName);
}

// "…" in the ANSI code page where it has one, else three full stops.
const std::string& CutMark() {
  static const std::string mark = [] {
    char bytes[8] = {};
    BOOL lossy = FALSE;
    int length = WideCharToMultiByte(CP_ACP, 0, L"\x2026", 1, bytes, sizeof bytes, nullptr, &lossy);
    return length > 0 && !lossy ? std::string(bytes, static_cast<size_t>(length))
                                : std::string("...");
  }();
  return mark;
}

}  // namespace

std::string CappedText(std::string_view text, size_t limit, bool markCut) {
  if (text.size() <= limit) return std::string(text);
  // Never end between the two bytes of a double-byte character.
  size_t cut = 0;
  while (cut < limit) {
    size_t next = cut + (IsDBCSLeadByte(static_cast<BYTE>(text[cut])) ? 2 : 1);
    if (next > limit) break;
    cut = next;
  }
  std::string capped(text.substr(0, cut));
  if (markCut) capped += CutMark();
  return capped;
}

void Face::MakeFonts(const Settings& settings) {
  LayerDCLease layer(window_, eventsLayer_);
  // Without a layer context from the host, the screen's resolution is the best guess for the fonts.
  if (!layer) {
    ScreenDC screen;
    headerFont_.Reset(MakeFont(settings.HeaderFontSpec, screen.Get()));
    messageFont_.Reset(MakeFont(settings.MessageFontSpec, screen.Get()));
    inputFont_.Reset(MakeFont(settings.InputFontSpec, screen.Get()));
    return;
  }
  headerFont_.Reset(MakeFont(settings.HeaderFontSpec, layer.DC()));
  messageFont_.Reset(MakeFont(settings.MessageFontSpec, layer.DC()));
  inputFont_.Reset(MakeFont(settings.InputFontSpec, layer.DC()));
}

void Face::DrawDayNumbersAndToday(const Settings& settings) {
  const int s = layout_.CellSize;
  const int gridOffset = layout_.GridOffset;
  const int todayCell = view_.TodayCell();
  const uint8_t* grid = view_.Grid();
  for (int row = 1; row <= MonthGridRows; ++row) {
    for (int column = 1; column <= MonthGridColumns; ++column) {
      const int cell = GridIndex(column, row);
      const int day = grid[cell];
      if (day == 0) continue;
      RECT rect = {gridOffset + (column - 1) * s, (row - 1) * s, gridOffset + column * s, row * s};
      if (cell == todayCell) {
        todayPicture_.Load(settings.CurDateSkinPath);
        // The handle that comes back is of no further use: the picture stays until the window goes.
        window_->Vtbl->AddPicture(window_, TodayPictureNumber, gridOffset + (column - 1) * s,
                                  row * s, todayPicture_.Record(), TodayPictureFlags);
        todayPicture_.ForgetPath();
      }
      const std::string text = std::to_string(day);
      const COLORREF colour = column <= 5 ? settings.TextColor : settings.WeekEndColor;
      window_->Vtbl->DrawLayerText(window_, numbersLayer_, text.c_str(), &rect, headerFont_.Get(),
                                   FormatCentred, colour, settings.DropShadow, 0);
    }
  }
}

void Face::DrawMarkers(const ReminderStore& store, const Settings& settings) {
  const int s = layout_.CellSize;
  eventPicture_.Free();
  // The path is the settings' own buffer, which outlives the load and the drawing.
  eventPicture_.Load(settings.EventSkinPath);
  {
    LayerDCLease layer(window_, eventsLayer_);
    if (layer) {
      const int32_t* flags = store.Flags();
      for (int row = 1; row <= MonthGridRows; ++row)
        for (int column = 1; column <= MonthGridColumns; ++column)
          if (flags[GridIndex(column, row)] != 0)
            DrawPicture(0, layer.DC(), (column - 1) * s + layout_.GridOffset, (row - 1) * s,
                        eventPicture_.Record());
    }
  }
  eventPicture_.ForgetPath();
}

void Face::DrawBands(const ReminderStore& store, const Settings& settings) {
  const int s = layout_.CellSize;
  LayerDCLease layer(window_, faceLayer_);
  if (!layer) return;
  RECT rect = {0, 0, layout_.Width, s};
  // The year only for another year than this one: "January 2027".
  std::string name = MonthName(view_.Month());
  if (view_.Year() != view_.Today().Year) name += " " + std::to_string(view_.Year());
  window_->Vtbl->DrawTextDC(window_, layer.DC(), name.c_str(), &rect, headerFont_.Get(),
                            FormatCentred, settings.TextColor, settings.DropShadow, 0);

  rect = {0, 7 * s, layout_.Width, 8 * s};
  const std::string reminder = CappedText(BandText(store), BandTextLimit, true);
  window_->Vtbl->DrawTextDC(window_, layer.DC(), reminder.c_str(), &rect, messageFont_.Get(),
                            FormatWrapped, settings.MessageColor, settings.DropShadow, 0);
}

// A day's reminders as the band shows them: dated, then yearly, then monthly, joined by a middle
// dot; only as much of each as the band can show is converted.
static std::string DayText(const ReminderStore& store, const CalendarDate& date) {
  std::string text;
  for (const DayReminder& reminder : store.RemindersOn(date)) {
    if (!text.empty()) text += MiddleDot(FileEncoding::CodePage);
    text += store.Shown(reminder.Text.substr(0, BandTextLimit * 4 + 1));
    if (text.size() > BandTextLimit) break;
  }
  return text;
}

std::string Face::BandText(const ReminderStore& store) const {
  if (hoveredCell_ >= 0 && hoveredCell_ < MonthGridSize && store.Flags()[hoveredCell_] != 0) {
    const int day = view_.Grid()[hoveredCell_];
    // The cell's date as a person reads it, then its reminders.
    std::string text = day != 0 ? std::to_string(day) + " " + MonthName(view_.Month()) + ": " : "";
    return text + DayText(store, CalendarDate{day, view_.Month(), view_.Year()});
  }
  return DayText(store, view_.Today());
}

void Face::ShowBands(const ReminderStore& store, const Settings& settings, int hoveredCell) {
  hoveredCell_ = hoveredCell;
  DrawBands(store, settings);
  window_->Vtbl->Redraw(window_);
}

void Face::Build(HostWindow* window, int skinIndex, const Settings& settings, HINSTANCE module,
                 int month, int year) {
  window_ = window;
  hoveredCell_ = -1;
  const int s = settings.CellSize;
  RECT skin = {};
  window_->Vtbl->GetSkinRect(window_, skinIndex, &skin);
  layout_ = FaceLayout{s, CenteredGridOffset(skin.right, s), skin.right, skin.bottom};

  // A failed or too small skin must not ask the host for layers of negative size.
  const int width = std::max(0, layout_.Width);
  const int gridHeight = std::max(0, layout_.Height - 2 * s);
  faceLayer_ = window_->Vtbl->CreateLayer(window_, FaceLayerNumber, 0, 0, width,
                                          std::max(0, layout_.Height), FaceLayerFlags, 0);
  numbersLayer_ = window_->Vtbl->CreateLayer(window_, NumbersLayerNumber, 0, s, width, gridHeight,
                                             GridLayerFlags, 0);
  eventsLayer_ = window_->Vtbl->CreateLayer(window_, EventsLayerNumber, 0, s, width, gridHeight,
                                            GridLayerFlags, 0);
  MakeFonts(settings);
  clock_ = TodayDate();
  view_ = month == 0 ? MonthView::OfToday(clock_) : MonthView(clock_, month, year);
  DrawDayNumbersAndToday(settings);

  inputBox_ = window_->Vtbl->CreateChildWindow(window_, WS_EX_TOPMOST, "EDIT", "",
                                               WS_BORDER | ES_AUTOVSCROLL | ES_MULTILINE, 0, 7 * s,
                                               layout_.Width, s, 0, module, 0);
  SendMessageA(inputBox_, WM_SETFONT, reinterpret_cast<WPARAM>(inputFont_.Get()), 1);
}

void Face::Tick() {
  clock_ = TodayDate();
}

void Face::Refresh(ReminderStore* store, const Settings& settings) {
  store->Load(view_.Grid(), view_.Month(), view_.Year());
  DrawMarkers(*store, settings);
  DrawBands(*store, settings);
  window_->Vtbl->Redraw(window_);
}

void Face::Show(ReminderStore* store, const Settings& settings) {
  store->Rescan(view_.Grid(), view_.Month(), view_.Year());
  DrawMarkers(*store, settings);
  DrawBands(*store, settings);
  window_->Vtbl->Redraw(window_);
}

void Face::Release() {
  todayPicture_.Free();
  eventPicture_.Free();
  headerFont_.Reset();
  messageFont_.Reset();
  inputFont_.Reset();
}
