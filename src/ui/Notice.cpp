#include "ui/Notice.h"

#include <algorithm>

#include "store/CodePage.h"
#include "store/FileAccess.h"
#include "store/LocalCalendar.h"

namespace {

const wchar_t ClassName[] = L"Orvendale.Notice";
// The controls' ids: the lines count up from LineId.
const int SnoozeId = 1, DoneId = 2, LineId = 100;
// Pixels around and between the texts, and the narrowest and widest a notice is.
const int Pad = 8, Gap = 4, NarrowestWidth = 160, WidestWidth = 360;
const UINT TextFormat = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;

// The notice's ground: light behind dark text, dark behind light text, so the face's text colour
// reads on it whatever the skin.
COLORREF GroundFor(COLORREF text) {
  const int luminance =
      (299 * GetRValue(text) + 587 * GetGValue(text) + 114 * GetBValue(text)) / 1000;
  return luminance < 128 ? RGB(255, 255, 240) : RGB(32, 32, 32);
}

// The height the text takes at `width` in `font`, at least one line.
int TextHeight(HDC dc, HFONT font, const std::wstring& text, int width) {
  SelectedObject selected(dc, font);
  RECT r = {0, 0, width, 0};
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r, TextFormat | DT_CALCRECT);
  return r.bottom - r.top;
}

int TextWidth(HDC dc, HFONT font, const std::wstring& text) {
  SelectedObject selected(dc, font);
  RECT r = {0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  return r.right - r.left;
}

HWND MakeText(HWND parent, HINSTANCE module, const std::wstring& text, DWORD style, int id,
              const RECT& r, HFONT font) {
  HWND control = CreateWindowExW(
      0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
      r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
  if (control != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  return control;
}

// A window's place on the screen; nothing for no window.
PixelRect RectOf(HWND window) {
  RECT r = {};
  if (window != nullptr) GetWindowRect(window, &r);
  return PixelRect{r.left, r.top, r.right, r.bottom};
}

// The work area of the screen the calendar is on.
PixelRect WorkAreaOf(HWND calendar) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(calendar, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  return PixelRect{work.left, work.top, work.right, work.bottom};
}

// A reminder's text in UTF-8, of no more of its bytes than a notice shows: the cut that
// NoticeLines makes then falls inside these.
std::string Shown(std::string_view text, FileEncoding encoding) {
  return EditedText(text.substr(0, 2 * NoticeLineLimit), encoding);
}

}  // namespace

void Notices::Start(HINSTANCE module, const std::string& eventsPath) {
  module_ = module;
  const std::string folder = FolderOfPath(eventsPath, '\\');
  statePath_ = folder + NoticeStateFileName;
  WinFiles files;
  std::string bytes;
  std::vector<SettingsProblem> problems;
  // No orvendale.ini: the defaults.
  if (files.ReadAll(folder + SettingsFileName, &bytes))
    settings_ = NoticeSettingsOf(ReadSettings(bytes), problems);
  for (const SettingsProblem& p : problems) problems_.push_back(SettingsFileName + (": " + p.What));
  bytes.clear();
  state_ = files.ReadAll(statePath_, &bytes) ? ReadNoticeState(bytes) : NoticeState();
}

void Notices::Tick(const Face& face, const ReminderStore& store, const Settings& settings,
                   HWND calendar) {
  Follow(calendar, face.InputBox());
  const NoticeClock now = {face.ClockDate(), face.ClockMinute()};
  // The schedule works in minutes: the ticks within one cost nothing.
  if (lastLook_ && lastLook_->Date == now.Date && lastLook_->Minute == now.Minute) return;
  const std::optional<NoticeClock> lastLook = lastLook_;
  lastLook_ = now;
  now_ = now;
  if (!settings_.Enabled && problems_.empty()) return;

  std::vector<std::string> today;
  for (const DayReminder& r : store.RemindersOn(now.Date)) today.emplace_back(r.Text);
  const NoticePlan plan = PlanNotices(today, settings_, state_, lastLook, now);
  state_ = plan.State;
  if (plan.StateChanged) SaveState();

  HWND box = face.InputBox();
  if (box != nullptr && !IsWindowVisible(box)) box = nullptr;
  // Yesterday's list is no longer true.
  if (lastLook && lastLook->Date != now.Date && !plan.DayNotice && dayListsReminders_)
    CloseWindow(Which::Day);

  bool shown = false;
  if (plan.DayNotice || !problems_.empty()) {
    std::vector<std::string> lines;
    if (plan.DayNotice) {
      std::vector<std::string> texts;
      for (const std::string& t : today) texts.push_back(Shown(t, store.Encoding()));
      // Calendars from elsewhere follow the person's own reminders, as in the band. They are not
      // the person's reminders: they neither bring a notice of their own nor make one timed.
      const OtherDays* others = face.Others();
      const std::vector<std::string>* items = others ? others->On(now.Date) : nullptr;
      if (items != nullptr)
        for (const std::string& item : *items) texts.push_back(Shown(item, FileEncoding::Utf8));
      lines = NoticeLines(texts);
    }
    // Said once a start, then left to the person to mend.
    lines.insert(lines.end(), problems_.begin(), problems_.end());
    problems_.clear();
    dayListsReminders_ = plan.DayNotice;
    const std::wstring title = plan.DayNotice ? L"Today, " + std::to_wstring(now.Date.Day) + L" " +
                                                    WideOfCodePage(MonthName(now.Date.Month))
                                              : L"Calendar settings";
    Show(Which::Day, title, lines, settings, calendar, box);
    shown = true;
  }
  if (!plan.Timed.empty()) {
    timedShown_.insert(timedShown_.end(), plan.Timed.begin(), plan.Timed.end());
    std::vector<std::string> lines;
    bool allMissed = true;
    for (const TimedNotice& n : timedShown_) {
      const std::optional<ReminderTime> time = TimeOfReminder(n.Text);
      lines.push_back(Shown(TimedNoticeLine(n, time ? time->Length : 0), store.Encoding()));
      allMissed = allMissed && n.Kind == TimedKind::Missed;
    }
    Show(Which::Timed, allMissed ? L"Missed reminder" : L"Reminder", NoticeLines(lines), settings,
         calendar, box);
    shown = true;
  }
  if (shown && settings_.Sound) MessageBeep(MB_ICONINFORMATION);
}

bool Notices::RegisterClass() {
  if (classRegistered_) return true;
  WNDCLASSEXW c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = &Notices::WindowProc;
  c.hInstance = module_;
  c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  c.lpszClassName = ClassName;
  classRegistered_ = RegisterClassExW(&c) != 0;
  return classRegistered_;
}

void Notices::Show(Which which, const std::wstring& title, const std::vector<std::string>& lines,
                   const Settings& settings, HWND calendar, HWND box) {
  if (!RegisterClass()) return;
  CloseWindow(which);
  ScreenDC screen;
  if (textFont_.Get() == nullptr) {
    titleFont_.Reset(MakeFont(settings.HeaderFontSpec, screen.Get()));
    textFont_.Reset(MakeFont(settings.MessageFontSpec, screen.Get()));
    textColour_ = settings.MessageColor;
    background_.Reset(CreateSolidBrush(GroundFor(textColour_)));
  }
  const bool timed = which == Which::Timed;
  std::vector<std::wstring> texts;
  for (const std::string& line : lines) texts.push_back(WideOfUtf8(line));

  const PixelRect work = WorkAreaOf(calendar);
  int widest = TextWidth(screen.Get(), titleFont_.Get(), title);
  for (const std::wstring& t : texts)
    widest = std::max(widest, TextWidth(screen.Get(), textFont_.Get(), t));
  const int width = std::min<int>(std::clamp(widest + 2 * Pad, NarrowestWidth, WidestWidth),
                                  work.Right - work.Left);
  const int inner = width - 2 * Pad - 2 * GetSystemMetrics(SM_CXBORDER);

  // The texts one under the other, each as tall as its wrapped lines.
  std::vector<RECT> places;
  int y = Pad;
  const int titleHeight = TextHeight(screen.Get(), titleFont_.Get(), title, inner);
  places.push_back({Pad, y, Pad + inner, y + titleHeight});
  y += titleHeight + Gap;
  for (const std::wstring& t : texts) {
    const int h = TextHeight(screen.Get(), textFont_.Get(), t, inner);
    places.push_back({Pad, y, Pad + inner, y + h});
    y += h + Gap;
  }
  const int buttonHeight = TextHeight(screen.Get(), textFont_.Get(), L"Snooze", inner) + 2 * Gap;
  if (timed) y += Gap + buttonHeight;
  const int height =
      std::min<int>(y + Pad - Gap + 2 * GetSystemMetrics(SM_CYBORDER), work.Bottom - work.Top);

  // Clear of the open box and of the other notice.
  const HWND other = windows_[which == Which::Day ? 1 : 0].Handle;
  const PixelRect place =
      PlaceNotice(RectOf(calendar), {RectOf(box), RectOf(other)}, width, height, work);

  Window& w = windows_[static_cast<int>(which)];
  // No owner: the calendar's window is made anew each day, and the notice outlives that.
  w.Handle = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, ClassName,
                             title.c_str(), WS_POPUP | WS_BORDER, place.Left, place.Top, width,
                             height, nullptr, nullptr, module_, nullptr);
  if (w.Handle == nullptr) return;
  w.Beside = RectOf(calendar);
  SetWindowLongPtrW(w.Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Texts without SS_NOTIFY let a click through to the window: anywhere on the day's notice
  // closes it.
  w.Lines.push_back(MakeText(w.Handle, module_, title, SS_LEFT | SS_NOPREFIX, LineId, places[0],
                             titleFont_.Get()));
  for (size_t i = 0; i < texts.size(); ++i)
    w.Lines.push_back(MakeText(w.Handle, module_, texts[i], SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL,
                               LineId + 1 + static_cast<int>(i), places[i + 1], textFont_.Get()));
  if (timed) {
    // Texts that are clicked rather than buttons: a button takes the focus when pressed.
    const int top = y - buttonHeight, half = (inner - Gap) / 2;
    const DWORD style = SS_NOTIFY | SS_CENTER | SS_CENTERIMAGE | WS_BORDER;
    MakeText(w.Handle, module_, L"Snooze", style, SnoozeId, {Pad, top, Pad + half, y},
             textFont_.Get());
    MakeText(w.Handle, module_, L"Done", style, DoneId, {Pad + inner - half, top, Pad + inner, y},
             textFont_.Get());
  }
  // Topmost, yet under the open input box, and never activated.
  SetWindowPos(w.Handle, box != nullptr ? box : HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(w.Handle, SW_SHOWNOACTIVATE);
}

void Notices::Follow(HWND calendar, HWND box) {
  if (windows_[0].Handle == nullptr && windows_[1].Handle == nullptr) return;
  const PixelRect at = RectOf(calendar);
  if (box != nullptr && !IsWindowVisible(box)) box = nullptr;
  for (int i = 0; i < 2; ++i) {
    Window& w = windows_[i];
    if (w.Handle == nullptr || w.Beside == at) continue;
    const PixelRect now = RectOf(w.Handle);
    const PixelRect place =
        PlaceNotice(at, {RectOf(box), RectOf(windows_[1 - i].Handle)}, now.Right - now.Left,
                    now.Bottom - now.Top, WorkAreaOf(calendar));
    SetWindowPos(w.Handle, nullptr, place.Left, place.Top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    w.Beside = at;
  }
}

void Notices::CloseWindow(Which which) {
  Window& w = windows_[static_cast<int>(which)];
  if (w.Handle != nullptr) DestroyWindow(w.Handle);
  w = Window();
}

void Notices::Close() {
  CloseWindow(Which::Day);
  CloseWindow(Which::Timed);
  timedShown_.clear();
  lastLook_.reset();
  if (classRegistered_) UnregisterClassW(ClassName, module_);
  classRegistered_ = false;
  titleFont_.Reset();
  textFont_.Reset();
  background_.Reset();
}

void Notices::DayClicked() {
  if (dayListsReminders_) {
    state_ = DaySeen(state_, now_);
    SaveState();
  }
  CloseWindow(Which::Day);
}

void Notices::Snooze() {
  state_ = Snoozed(state_, timedShown_, now_);
  SaveState();
  timedShown_.clear();
  CloseWindow(Which::Timed);
}

// Through a flushed temporary file renamed over the old one: a state file is whole or not there.
void Notices::SaveState() {
  const std::string bytes = NoticeStateBytes(state_);
  WinFiles files;
  std::string temp;
  if (files.CreateTemp(statePath_, &temp) != SaveResult::Saved) return;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    size_t written = 0;
    ok = files.WriteTemp(bytes.data() + done, bytes.size() - done, &written) && written > 0;
    done += written;
  }
  ok = ok && files.FlushTemp(bytes.size());
  ok = files.CloseTemp() && ok;
  const bool exists = GetFileAttributesW(WideOfUtf8(statePath_).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!ok || files.Replace(temp, statePath_, exists) != SaveResult::Saved) files.Remove(temp);
}

LRESULT CALLBACK Notices::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    auto* notices = reinterpret_cast<Notices*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (notices != nullptr) return notices->Handle(window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Notices::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool isDay = window == windows_[static_cast<int>(Which::Day)].Handle;
  switch (message) {
    case WM_MOUSEACTIVATE:
      // A click on a notice leaves the focus where the person was typing.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(window, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, background_.Get());
      return 1;
    }
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, textColour_);
      SetBkColor(dc, GroundFor(textColour_));
      return reinterpret_cast<LRESULT>(background_.Get());
    }
    case WM_LBUTTONUP:
      if (isDay) DayClicked();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == STN_CLICKED && !isDay) {
        if (LOWORD(wParam) == SnoozeId) {
          Snooze();
        } else if (LOWORD(wParam) == DoneId) {
          // Each was remembered as noticed when shown: done needs nothing more.
          timedShown_.clear();
          CloseWindow(Which::Timed);
        }
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
