#include "face/Face.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/DayLines.h"
#include "face/WholeText.h"
#include "store/CodePage.h"
#include "store/LocalCalendar.h"

namespace {

// Text formats: centred both ways; and for the reminder centred, wrapped at words, and every
// character drawn as written (an "&" is no mnemonic prefix in a reminder).
const int FormatCentred = DT_CENTER | DT_VCENTER;
const int FormatBand = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
const int FormatDot = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;

// Host layer numbers and flags.
const int FaceLayerNumber = 1, EventsLayerNumber = 2, TodayPictureNumber = 3,
          NumbersLayerNumber = 4;
const int FaceLayerFlags = 68, GridLayerFlags = 64, TodayPictureFlags = 64;

// "…" where the code page has it (a cut text of its letters stays the host's to draw), else three
// full stops.
const std::wstring& CutMark() {
  static const std::wstring mark = [] {
    std::string narrow;
    return FitsCodePage(L"\x2026", &narrow) ? std::wstring(L"\x2026") : std::wstring(L"...");
  }();
  return mark;
}

// Where each character of the text ends, in UTF-16 units: a letter beyond U+FFFF is never split.
std::vector<size_t> CharacterEnds(std::wstring_view text) {
  std::vector<size_t> ends;
  for (size_t at = 0; at < text.size();) {
    at += IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() ? 2 : 1;
    ends.push_back(at);
  }
  return ends;
}

// Whether the text, drawn with the band's format on `dc` (which holds the band's font), stays
// within width × height. A word wider than the band widens what GDI measures: it does not fit.
bool FitsBand(HDC dc, const std::wstring& text, int width, int height) {
  RECT rect = {0, 0, width, 0};
  const int drawn =
      DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, FormatBand | DT_CALCRECT);
  return drawn <= height && rect.right - rect.left <= width;
}

// The reminders as the bottom band can show them, after `lead` (the hovered day's date): joined by
// `joiner`. A host may draw a text taller than the band on below it, over the skin's border, so the
// band is handed only what fits: tabs as spaces (a tab would be drawn as a box), and a text taller
// than the band, or cut at BandTextLimit, as its longest beginning that fits with the cut mark
// after it, and after the mark how many reminders more the cut left wholly out (" +2"). `total`
// counts every reminder of the day, also those not in `texts` (past BandTextLimit already).
// Measured with the band's font on a context like the layer's, as the host measures it. A band
// lower than one line of its font shows one line all the same.
std::wstring FitBand(HDC layerDC, HFONT font, const std::wstring& lead,
                     const std::vector<std::wstring>& texts, size_t total,
                     const std::wstring& joiner, int width, int height) {
  std::wstring joined = lead;
  std::vector<size_t> starts;  // where each reminder begins in the joined text
  for (const std::wstring& text : texts) {
    if (!starts.empty()) joined += joiner;
    starts.push_back(joined.size());
    joined += text;
  }
  std::wstring_view text = joined;
  text = text.substr(0, text.find(L'\0'));  // the host reads up to a NUL
  std::wstring shown = CappedText(text, BandTextLimit);
  const bool capped = shown.size() < text.size() || total > texts.size();
  std::replace(shown.begin(), shown.end(), L'\t', L' ');
  MemoryDC measure(layerDC);
  SelectedObject selected(measure.Get(), font);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(measure.Get(), &metrics);
  const int room = std::max(height, static_cast<int>(metrics.tmHeight));
  if (!capped && FitsBand(measure.Get(), shown, width, room)) return shown;
  // A longer beginning never takes fewer lines, so the longest one that fits is found by halving.
  const std::vector<size_t> ends = CharacterEnds(shown);
  auto withMark = [&](size_t characters) {
    const size_t length = characters == 0 ? 0 : ends[characters - 1];
    std::wstring cut = shown.substr(0, length);
    while (!cut.empty() && cut.back() == L' ') cut.pop_back();
    // A day of one reminder is cut as it always was; of several, the mark says how many more.
    size_t begun = 0;
    while (begun < starts.size() && starts[begun] < length) ++begun;
    if (total > 1 && total > begun) return cut + CutMark() + L" +" + std::to_wstring(total - begun);
    return cut + CutMark();
  };
  size_t low = 0, high = ends.size();  // characters: `low` fits (if any does), above `high` not
  if (!FitsBand(measure.Get(), withMark(0), width, room)) return std::wstring();
  while (low < high) {
    const size_t middle = (low + high + 1) / 2;
    if (FitsBand(measure.Get(), withMark(middle), width, room))
      low = middle;
    else
      high = middle - 1;
  }
  return withMark(low);
}

// The width of the widest day number ("1" … "31") in the font, on `dc`.
int WidestDayNumber(HDC dc, HFONT font) {
  SelectedObject selected(dc, font);
  int widest = 0;
  for (int day = 1; day <= 31; ++day) {
    const std::string text = std::to_string(day);
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  return widest;
}

// The screen's vertical resolution in dots per inch, as the fonts are made for it.
int ScreenDpi() {
  ScreenDC screen;
  return screen.Get() != nullptr ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
}

RECT AsRect(const PixelRect& rect) {
  return RECT{rect.Left, rect.Top, rect.Right, rect.Bottom};
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

HFONT MakeFont(const FontSpec& font, HDC dc) {
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  return CreateFontA(-MulDiv(font.Size, dpi, 72), 0, 0, 0, (font.Style & FontBold) ? 800 : 400,
                     font.Style & FontItalic, font.Style & FontUnderline, 0,
                     static_cast<DWORD>(font.Charset), OUT_CHARACTER_PRECIS, 0, 0, 0,
                     font.FaceName);
}

const std::vector<std::string>* OtherDays::On(const CalendarDate& date) const {
  if (date.Month != Month || date.Year != Year || date.Day < 1 || date.Day > 31) return nullptr;
  return Items[date.Day].empty() ? nullptr : &Items[date.Day];
}

bool Face::HasItems(const ReminderStore& store, int cell) const {
  if (cell < 0 || cell >= MonthGridSize) return false;
  if (store.Flags()[cell] != 0) return true;
  const int day = view_.Grid()[cell];
  return others_ != nullptr && day != 0 &&
         others_->On(CalendarDate{day, view_.Month(), view_.Year()}) != nullptr;
}

std::wstring CappedText(std::wstring_view text, size_t limit) {
  if (text.size() <= limit) return std::wstring(text);
  // Never between the two halves of a letter beyond U+FFFF.
  const size_t cut = limit > 0 && IS_HIGH_SURROGATE(text[limit - 1]) ? limit - 1 : limit;
  return std::wstring(text.substr(0, cut));
}

void Face::MakeFonts(const Settings& settings) {
  const auto make = [&](HDC dc) {
    headerFont_.Reset(MakeFont(settings.HeaderFontSpec, dc));
    messageFont_.Reset(MakeFont(settings.MessageFontSpec, dc));
    inputFont_.Reset(MakeFont(settings.InputFontSpec, dc));
    MakeDayFont(dc);
  };
  LayerDCLease layer(window_, eventsLayer_);
  // Without a layer context from the host, the screen's resolution is the best guess for the fonts.
  if (!layer) {
    ScreenDC screen;
    make(screen.Get());
    return;
  }
  make(layer.DC());
}

void Face::MakeDayFont(HDC dc) {
  dayFont_.Reset();
  const int room = DayNumberRoom(layout_.CellSize);
  MemoryDC measure(dc);
  if (!measure) return;
  const int widest = WidestDayNumber(measure.Get(), headerFont_.Get());
  if (widest <= room) return;
  // The header font is too large for these cells: a smaller one of its kind, first scaled by the
  // widths, then a pixel lower at a time until the widest number has its room.
  LOGFONTA font = {};
  if (GetObjectA(headerFont_.Get(), sizeof font, &font) != sizeof font) return;
  const int height = std::abs(static_cast<int>(font.lfHeight));
  for (int pixels = std::max(1, MulDiv(height, room, widest)); pixels >= 1; --pixels) {
    font.lfHeight = -pixels;
    dayFont_.Reset(CreateFontIndirectA(&font));
    if (WidestDayNumber(measure.Get(), dayFont_.Get()) <= room) return;
  }
}

void Face::DrawDayNumbersAndToday(const Settings& settings) {
  const PixelRect gridBand = GridBandRect(layout_);
  const int todayCell = view_.TodayCell();
  const uint8_t* grid = view_.Grid();
  const HFONT dayFont = dayFont_.Get() != nullptr ? dayFont_.Get() : headerFont_.Get();
  for (int row = 1; row <= MonthGridRows; ++row) {
    for (int column = 1; column <= MonthGridColumns; ++column) {
      const int cell = GridIndex(column, row);
      const int day = grid[cell];
      if (day == 0) continue;
      // The numbers' layer covers the grid's band; today's picture is placed in the window.
      const PixelRect place = CellRect(layout_, column, row);
      RECT rect = AsRect(InLayer(place, gridBand));
      if (cell == todayCell) {
        todayPicture_.Load(curDatePath_.c_str());
        // The handle that comes back is of no further use: the picture stays until the window goes.
        window_->Vtbl->AddPicture(window_, TodayPictureNumber, place.Left, place.Top,
                                  todayPicture_.Record(), TodayPictureFlags);
        todayPicture_.ForgetPath();
      }
      const std::string text = std::to_string(day);
      const COLORREF colour = column <= 5 ? settings.TextColor : settings.WeekEndColor;
      window_->Vtbl->DrawLayerText(window_, numbersLayer_, text.c_str(), &rect, dayFont,
                                   FormatCentred, colour, settings.DropShadow, 0);
    }
  }
}

// The picture file's size and last write, which change when it is written.
static bool StampOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA* stamp) {
  return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, stamp) != 0;
}

static bool SameStamp(const WIN32_FILE_ATTRIBUTE_DATA& a, const WIN32_FILE_ATTRIBUTE_DATA& b) {
  return a.nFileSizeLow == b.nFileSizeLow && a.nFileSizeHigh == b.nFileSizeHigh &&
         CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

// The picture's size from its file's header, for a picture whose load was slow.
static bool PictureSize(const std::string& path, int* width, int* height) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  unsigned char head[24];
  DWORD got = 0;
  return file.Valid() && ReadFile(file.Get(), head, sizeof head, &got, nullptr) &&
         PngSize(head, got, width, height);
}

static double Milliseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void Face::LoadMarker() {
  // A picture that is slow to load (a large one) stays while its file is unchanged: read every
  // second, it would keep a core busy. Any other is read afresh on every refresh, so that a change
  // of the file shows at once; only a kept one has its file looked at before.
  if (markerKept_ && eventPicture_.Held()) {
    WIN32_FILE_ATTRIBUTE_DATA stamp = {};
    if (StampOf(eventPath_, &stamp) && SameStamp(stamp, markerStamp_)) {
      eventPicture_.Reuse(eventPath_.c_str());
      return;
    }
  }
  eventPicture_.Free();
  FILETIME started = {};
  GetSystemTimeAsFileTime(&started);
  const double start = Milliseconds();
  // The path is the face's own, which outlives the load and the drawing.
  eventPicture_.Load(eventPath_.c_str());
  const bool slow = Milliseconds() - start > 2;
  // Only a load that took a while, or failed, asks how large the picture is: a small one's load is
  // never kept, however busy the machine was, nor is it ever replaced by a dot.
  int width = 0, height = 0;
  const bool large = (slow || !eventPicture_.Loaded()) &&
                     PictureSize(eventPath_, &width, &height) && SlowToLoad(width, height);
  // Kept with its file's stamp as it is now, unless the file was written since the load began (a
  // picture still being copied into place): that one is read again at the next refresh.
  WIN32_FILE_ATTRIBUTE_DATA stamp = {};
  markerKept_ = slow && large && StampOf(eventPath_, &stamp) &&
                CompareFileTime(&stamp.ftLastWriteTime, &started) < 0;
  markerStamp_ = stamp;
  markerWidth_ = width;
  markerHeight_ = height;
}

// The host could not load the picture, and it is one too large to read every second: the days are
// marked with a dot of text instead. A picture that failed for any other reason (missing, not a
// picture) has no size here and is left to the skin.
bool Face::MarkerDotted() const {
  return !eventPicture_.Loaded() && SlowToLoad(markerWidth_, markerHeight_);
}

std::string Face::MarkerNote() const {
  const bool dotted = MarkerDotted();
  if (!markerKept_ && !dotted) return std::string();
  return TooLargePictureNote(eventPath_, markerWidth_, markerHeight_, markerKept_, !dotted);
}

void Face::TakeMarker(Face* before) {
  if (before == nullptr || !before->markerKept_ || before->eventPath_ != eventPath_) return;
  eventPicture_.Swap(before->eventPicture_);
  std::swap(markerKept_, before->markerKept_);
  std::swap(markerStamp_, before->markerStamp_);
  std::swap(markerWidth_, before->markerWidth_);
  std::swap(markerHeight_, before->markerHeight_);
}

void Face::DrawMarkers(const ReminderStore& store, const Settings& settings) {
  LoadMarker();
  {
    LayerDCLease layer(window_, eventsLayer_);
    if (layer) {
      // The markers' layer covers the grid's band.
      const PixelRect gridBand = GridBandRect(layout_);
      // A picture the host could not load for its size would leave every day unmarked: the day
      // gets a dot near its corner instead, where the default skin puts its marker. The text's
      // line is centred on that spot, so the dot's middle lands on it in any font.
      static const std::string dot = CodePageBullet();
      const bool dotted = MarkerDotted();
      const int centre = cellSize_ * 19 / 23, half = std::max(2, cellSize_ * 4 / 23);
      for (int row = 1; row <= MonthGridRows; ++row)
        for (int column = 1; column <= MonthGridColumns; ++column)
          if (HasItems(store, GridIndex(column, row))) {
            const PixelRect place = InLayer(CellRect(layout_, column, row), gridBand);
            DrawPicture(0, layer.DC(), place.Left, place.Top, eventPicture_.Record());
            if (dotted) {
              RECT spot = {place.Left + centre - half, place.Top + centre - half,
                           place.Left + centre + half, place.Top + centre + half};
              window_->Vtbl->DrawTextDC(window_, layer.DC(), dot.c_str(), &spot, headerFont_.Get(),
                                        FormatDot, settings.MessageColor, settings.DropShadow, 0);
            }
          }
    }
  }
  eventPicture_.ForgetPath();
}

void Face::DrawBands(const ReminderStore& store, const Settings& settings) {
  // The face's layer covers the whole window.
  LayerDCLease layer(window_, faceLayer_);
  if (!layer) return;
  RECT rect = AsRect(TopBandRect(layout_));
  // The year only for another year than this one: "January 2027".
  std::string name = MonthName(view_.Month());
  if (view_.Year() != view_.Today().Year) name += " " + std::to_string(view_.Year());
  // While the pointer rests on a day, the month band names its weekday and week instead.
  if (hoveredCell_ >= 0 && hoveredCell_ < MonthGridSize && view_.Grid()[hoveredCell_] != 0) {
    const int day = view_.Grid()[hoveredCell_];
    name = WeekdayName(Weekday(day, view_.Month(), view_.Year())) + ", week " +
           std::to_string(IsoWeek(day, view_.Month(), view_.Year()));
  }
  window_->Vtbl->DrawTextDC(window_, layer.DC(), name.c_str(), &rect, headerFont_.Get(),
                            FormatCentred, settings.TextColor, settings.DropShadow, 0);

  const PixelRect bottom = BottomBandRect(layout_);
  rect = AsRect(bottom);
  std::wstring lead;
  size_t total = 0;
  const std::vector<std::wstring> texts = BandTexts(store, &lead, &total);
  // Every tick draws the band again, mostly with the same texts: they are measured and cut only
  // when they changed (a long day's cut costs a dozen measurements of the text).
  std::wstring measured = lead + L'\0' + std::to_wstring(total);
  for (const std::wstring& text : texts) measured += L'\0' + text;
  if (measured != bandTexts_) {
    bandFitted_ = FitBand(layer.DC(), messageFont_.Get(), lead, texts, total,
                          WideOfCodePage(MiddleDot(FileEncoding::CodePage)),
                          bottom.Right - bottom.Left, bottom.Bottom - bottom.Top);
    bandTexts_ = std::move(measured);
  }
  // Every letter of it: the host draws what the code page holds, the face the rest.
  DrawWholeText(window_, layer.DC(), bandFitted_, &rect, messageFont_.Get(), FormatBand,
                settings.MessageColor, settings.DropShadow);
}

// A day's reminders as the band shows them: dated, then yearly, then monthly, then the items of
// the calendars from elsewhere, every letter as it is; only as much of each as the band can show is
// converted, and none past BandTextLimit, though `total` counts them all.
static std::vector<std::wstring> DayTexts(const ReminderStore& store, const OtherDays* others,
                                          const CalendarDate& date, size_t* total) {
  std::vector<std::wstring> texts;
  const std::vector<DayReminder> reminders = store.RemindersOn(date);
  const std::vector<std::string>* items = others != nullptr ? others->On(date) : nullptr;
  *total = reminders.size() + (items != nullptr ? items->size() : 0);
  const size_t joiner = MiddleDot(FileEncoding::CodePage).size();
  size_t length = 0;
  auto add = [&](std::wstring text) {
    texts.push_back(std::move(text));
    length += (texts.size() > 1 ? joiner : 0) + texts.back().size();
    return length <= BandTextLimit;
  };
  // A UTF-8 letter is at most four bytes, two UTF-16 units.
  for (const DayReminder& reminder : reminders)
    if (!add(WideOfUtf8(store.Utf8(reminder.Text.substr(0, BandTextLimit * 4 + 1))))) return texts;
  if (items != nullptr)
    for (const std::string& item : *items)
      if (!add(WideOfUtf8(std::string_view(item).substr(0, BandTextLimit * 4 + 1)))) return texts;
  return texts;
}

std::vector<std::wstring> Face::BandTexts(const ReminderStore& store, std::wstring* lead,
                                          size_t* total) const {
  lead->clear();
  if (hoveredCell_ == MonthBandHovered && HasStates()) {
    *total = others_->States.size();
    std::vector<std::wstring> states;
    for (const std::string& state : others_->States) states.push_back(WideOfUtf8(state));
    return states;
  }
  if (hoveredCell_ >= 0 && hoveredCell_ < MonthGridSize) {
    const int day = view_.Grid()[hoveredCell_];
    const std::vector<std::wstring> texts =
        DayTexts(store, others_, CalendarDate{day, view_.Month(), view_.Year()}, total);
    // The cell's date as a person reads it, then its reminders, if any.
    if (day != 0)
      *lead = std::to_wstring(day) + L" " + WideOfCodePage(MonthName(view_.Month())) +
              (texts.empty() ? L"" : L": ");
    return texts;
  }
  return DayTexts(store, others_, view_.Today(), total);
}

void Face::ShowBands(const ReminderStore& store, const Settings& settings, int hoveredCell) {
  hoveredCell_ = hoveredCell;
  DrawBands(store, settings);
  window_->Vtbl->Redraw(window_);
}

const char* Face::ChooseSkin(const Settings& settings, const char* pluginDir) {
  const std::string dir = pluginDir;
  cellSize_ = settings.CellSize;
  mainSkinPath_ = settings.MainSkinPath;
  curDatePath_ = settings.CurDateSkinPath;
  eventPath_ = settings.EventSkinPath;
  const bool defaultSkin = mainSkinPath_ == dir + "main.png" &&
                           curDatePath_ == dir + "curdate.png" && eventPath_ == dir + "event.png";
  if (!defaultSkin) return mainSkinPath_.c_str();
  // The default skin's pictures are drawn in pixels for one cell size each: the set that fits the
  // screen is taken, or none when the folder lacks it (the face then stays as configured).
  const int cell = DefaultSkinCell(settings.CellSize, ScreenDpi());
  const std::string folder = dir + DefaultSkinFolder(cell);
  const std::string main = folder + "main.png", curDate = folder + "curdate.png",
                    event = folder + "event.png";
  if (cell != SkinDesignCell && !(IsFile(main) && IsFile(curDate) && IsFile(event)))
    return mainSkinPath_.c_str();
  cellSize_ = cell;
  mainSkinPath_ = main;
  curDatePath_ = curDate;
  eventPath_ = event;
  return mainSkinPath_.c_str();
}

void Face::Build(HostWindow* window, int skinIndex, const Settings& settings, HINSTANCE module,
                 int month, int year) {
  window_ = window;
  hoveredCell_ = -1;
  bandTexts_.clear();
  const int s = cellSize_;
  RECT skin = {};
  window_->Vtbl->GetSkinRect(window_, skinIndex, &skin);
  layout_ = FaceLayout{s, CenteredGridOffset(skin.right, s), skin.right, skin.bottom};

  // The face's layer covers the window, the numbers' and the markers' the grid's band. A failed or
  // too small skin must not ask the host for layers of negative size.
  const int width = std::max(0, layout_.Width);
  const PixelRect gridBand = GridBandRect(layout_);
  const int gridHeight = std::max(0, gridBand.Bottom - gridBand.Top);
  faceLayer_ = window_->Vtbl->CreateLayer(window_, FaceLayerNumber, 0, 0, width,
                                          std::max(0, layout_.Height), FaceLayerFlags, 0);
  numbersLayer_ = window_->Vtbl->CreateLayer(window_, NumbersLayerNumber, gridBand.Left,
                                             gridBand.Top, width, gridHeight, GridLayerFlags, 0);
  eventsLayer_ = window_->Vtbl->CreateLayer(window_, EventsLayerNumber, gridBand.Left, gridBand.Top,
                                            width, gridHeight, GridLayerFlags, 0);
  MakeFonts(settings);
  clock_ = TodayDate(&clockMinute_);
  view_ = month == 0 ? MonthView::OfToday(clock_) : MonthView(clock_, month, year);
  DrawDayNumbersAndToday(settings);

  // Made over the bottom band; the editor places it beside a cell before showing it.
  const PixelRect band = BottomBandRect(layout_);
  inputBox_ = window_->Vtbl->CreateChildWindow(
      window_, WS_EX_TOPMOST, "EDIT", "", WS_BORDER | ES_AUTOVSCROLL | ES_MULTILINE, band.Left,
      band.Top, band.Right - band.Left, band.Bottom - band.Top, 0, module, 0);
  SendMessageA(inputBox_, WM_SETFONT, reinterpret_cast<WPARAM>(inputFont_.Get()), 1);
}

void Face::Tick() {
  clock_ = TodayDate(&clockMinute_);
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
}

void Face::Release() {
  todayPicture_.Free();
  eventPicture_.Free();
  markerKept_ = false;
  headerFont_.Reset();
  dayFont_.Reset();
  messageFont_.Reset();
  inputFont_.Reset();
}
