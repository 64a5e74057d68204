// The calendar's life: start, the swap to a new window for a new day or another month, and the
// shut-down. Its messages are answered in WindowMessages.cpp.
//
// Nothing thrown may unwind into the host, which was not built to pass it on (a huge file can make
// an allocation fail in a 32-bit process): the callback catches, and the calendar keeps running
// with its state as the failed step left it, which every part keeps consistent.
#include "ui/Calendar.h"

#include <windowsx.h>

#include <cstring>

#include "store/CodePage.h"

namespace {

// The window property that names a window's calendar.
const wchar_t CalendarProperty[] = L"Orvendale.Calendar";
// The calendar window's timers: the one-second tick (heard as WM_TIMER), and a rebuild for a new
// day, which runs from the message loop through its own procedure.
// A third runs the month change the notches of the wheel asked for while the old window was going.
const UINT_PTR TickTimer = 0, RebuildTimer = 1, WheelTimer = 2;

HWND HandleOf(const HostWindowRef& window) {
  return window.Get()->Vtbl->GetHandle(window.Get());
}

}  // namespace

Calendar::Calendar(const HostContext& context, HINSTANCE module)
    : context_(context), module_(module) {
  modal_.HostMainWindow = context_.HostMainWindow;
}

Calendar::~Calendar() {
  if (shown_.Window) {
    const HWND handle = HandleOf(shown_.Window);
    // Its procedure and its property go with the library.
    KillTimer(handle, RebuildTimer);
    KillTimer(handle, WheelTimer);
    RemovePropW(handle, CalendarProperty);
  }
}

void Calendar::ShowError(const std::string& message) {
  ModalBracket modal(modal_);
  // A message the code page holds is said as always; one that names a path of other letters is
  // said with them, never with the path's short (8.3) name.
  std::string narrow;
  if (FitsCodePage(WideOfUtf8(message), &narrow)) {
    MessageBoxA(nullptr, narrow.c_str(), "Error", MB_OK | MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  MessageBoxW(nullptr, WideOfUtf8(message).c_str(), L"Error", MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

// Everything up to and including the last backslash of the plug-in's own file name, twice: in
// UTF-8 for the calendar's own files, which it opens with the wide calls, and in the code page for
// the paths the host takes as code page strings (the skins, and the settings that name them). The
// latter is the folder's own name where the code page has every letter of it, else its short
// (8.3) name, which the system makes of letters every code page has; a volume without short names
// leaves a name the host cannot open, and the skins are then said to be missing.
void Calendar::FindPluginDir(HINSTANCE module) {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
  if (length >= path.size()) length = 0;
  path.resize(length);
  const size_t slash = path.find_last_of(L'\\');
  if (slash != std::wstring::npos) path.resize(slash + 1);
  pluginFolder_ = Utf8OfWide(path);
  std::string narrow;
  if (!CodePagePath(path, &narrow)) narrow = ShownText(pluginFolder_, FileEncoding::Utf8);
  narrow = narrow.substr(0, PathBufferSize - 1);
  std::memcpy(pluginDir_, narrow.c_str(), narrow.size() + 1);
}

void Calendar::Start() {
  FindPluginDir(module_);
  settings_ = LoadSettings(context_.SettingsHandle, pluginDir_, pluginFolder_);
  reminders_ = ReminderStore(settings_.EventsPath);
  // Two calendars on one file keep every reminder (each save reads the file afresh), but show two
  // windows of the same days, the second usually right over the first: the person is told once.
  if (!remindersClaim_.Take(
          NamedClaim::ForFile(L"Orvendale-reminders", WideOfUtf8(settings_.EventsPath)))) {
    const std::string message = "Another calendar is already running on the reminders in " +
                                settings_.EventsPath +
                                ". Both show and save the same reminders; close one of them.";
    ShowError(message);
  }
  // Calendars from elsewhere: their last good copies appear within a tick, fetched ones later.
  const size_t slash = settings_.EventsPath.find_last_of('\\');
  others_.Start(slash == std::string::npos ? std::string()
                                           : settings_.EventsPath.substr(0, slash + 1));
  // The start keeps the window it made even when the host is too old to draw on it: the shut-down
  // and the unload meet it as they always have. Its messages find the calendar once it has a face.
  if (Open(&shown_, true)) SetPropW(HandleOf(shown_.Window), CalendarProperty, this);
  notices_.Start(module_, settings_.EventsPath);
}

bool Calendar::Open(Shown* shown, bool sayErrors, int month, int year) {
  int flags = settings_.ZOrder == 0 ? HostWindowFlagsDesktop : HostWindowFlagsNormal;
  HostWindow* window =
      CreateBexilWND(settings_.XPos, settings_.YPos, context_.WindowParam, settings_.ZOrder, flags,
                     &Calendar::WindowProc, context_.WindowParam, 0);
  if (window == nullptr) {
    // A calendar that keeps trying (the wheel, the way back to today's month) says it once.
    if (sayErrors || !saidNoWindow_) {
      saidNoWindow_ = true;
      ShowError("Bexil window wasn't created");
    }
    return false;
  }
  saidNoWindow_ = false;
  shown->Window.Adopt(window);

  if (window->Vtbl->GetVersion(window) < HostMinimumVersion) {
    ShowError("Old version of Bexil! Please update Bexil");
    return false;
  }

  // The face chooses the pictures that fit its cells on this screen.
  Face& face = *shown->CalendarFace;
  const char* mainSkin = face.ChooseSkin(settings_, pluginDir_);
  // Another month's face keeps the old face's marker picture when it is one slow to load.
  if (month != 0 && shown_.CalendarFace) face.TakeMarker(shown_.CalendarFace.get());
  skinIndex_ = window->Vtbl->LoadSkin(window, mainSkin);
  if (skinIndex_ < 0 && sayErrors) ShowError("Please load skin!");

  face.Build(window, skinIndex_, settings_, module_, month, year);
  editor_.Adopt(face.InputBox());
  face.SetOthers(others_.For(face.View().Month(), face.View().Year()));
  if (month != 0) face.Show(&reminders_, settings_);
  window->Vtbl->SetVisible(window, 1);
  SetTimer(window->Vtbl->GetHandle(window), TickTimer, 1000, nullptr);
  return true;
}

void Calendar::Adopt(Shown* shown) {
  shown_.Window.Swap(shown->Window);
  std::swap(shown_.CalendarFace, shown->CalendarFace);
  if (shown_.Window) SetPropW(HandleOf(shown_.Window), CalendarProperty, this);
}

void Calendar::CloseWindow() {
  if (shown_.Window) {
    const HWND handle = HandleOf(shown_.Window);
    RemovePropW(handle, CalendarProperty);
    DestroyWindow(handle);
    shown_.Window.Forget();
  }
  shown_.CalendarFace->Release();
}

void Calendar::Close() {
  if (shown_.Window) {
    KillTimer(HandleOf(shown_.Window), RebuildTimer);
    KillTimer(HandleOf(shown_.Window), WheelTimer);
  }
  rebuildTimer_ = 0;
  // Before the window goes: a tick meanwhile finds the items it shows still there.
  others_.Stop();
  notices_.Close();
  wheelMonths_ = 0;
  CloseWindow();
  remindersClaim_.Release();
}

void Calendar::KeepPosition() {
  RECT rect = {};
  if (GetWindowRect(HandleOf(shown_.Window), &rect)) {
    settings_.XPos = rect.left;
    settings_.YPos = rect.top;
  }
}

// A person is busy with the calendar: the input box is open (being written in, or holding a failed
// save's text), or a menu or message of ours is. Destroying the window would take that away, so the
// new day waits for them; the old face goes on being refreshed meanwhile.
bool Calendar::PersonIsBusy() const {
  return modal_.Open > 0 || editor_.IsOpen();
}

// The host offers no call that moves or removes a picture once added, so a face for a new date is
// built on a new window, through the same calls as the shut-down and the start-up, at the place
// where the old window is. Runs from the message loop, never inside a call of the host's on the
// window it destroys: the timer's own procedure is called by the loop, not through the host.
bool Calendar::RebuildFace() {
  if (PersonIsBusy() || !shown_.Window) return false;
  if (rebuildTimer_ == 0)
    rebuildTimer_ = SetTimer(HandleOf(shown_.Window), RebuildTimer, 0, &Calendar::RebuildOnTimer);
  return rebuildTimer_ != 0;
}

void CALLBACK Calendar::RebuildOnTimer(HWND window, UINT, UINT_PTR id, DWORD) {
  KillTimer(window, id);
  auto* calendar = static_cast<Calendar*>(GetPropW(window, CalendarProperty));
  if (calendar == nullptr) return;
  calendar->rebuildTimer_ = 0;
  try {
    calendar->Rebuild();
  } catch (...) {
  }
}

void Calendar::Rebuild() {
  // Looked at again here: a box may have opened since the tick asked for the rebuild. The next
  // tick asks again.
  if (!shown_.Window || !shown_.CalendarFace->Stale() || PersonIsBusy()) return;
  KeepPosition();
  CloseWindow();
  Shown fresh;
  const bool opened = Open(&fresh, false);
  // Whatever was made is the calendar's now, as at the start.
  shown_.Window.Swap(fresh.Window);
  std::swap(shown_.CalendarFace, fresh.CalendarFace);
  if (!opened) return;
  SetPropW(HandleOf(shown_.Window), CalendarProperty, this);
  shown_.CalendarFace->Refresh(&reminders_, settings_);
}

// The host offers no call that removes today's picture or clears a layer for sure, so another
// month is shown on a new window: made at the place of the old one, built and drawn for that month
// and only then shown, over or under the old one; then the old one goes. No moment shows an empty
// or half-drawn calendar. The old window's object is forgotten as at shut-down. Until the new
// window is whole, the old one stays the calendar's: its messages (a tick in a message box's loop)
// still find its face.
bool Calendar::ShowMonth(int month, int year) {
  if (!shown_.Window || PersonIsBusy()) return false;
  const MonthView& view = shown_.CalendarFace->View();
  if (view.Month() == month && view.Year() == year) return true;
  KeepPosition();
  Shown fresh;
  if (!Open(&fresh, false, month, year)) {
    // A window made for a host too old to draw on goes again; the old window stays as it was.
    if (fresh.Window) DestroyWindow(HandleOf(fresh.Window));
    fresh.Window.Forget();
    return false;
  }
  const HWND oldHandle = HandleOf(shown_.Window);
  // Notches that came while the new month was being drawn wait in the old window's queue, which
  // goes with it: they are counted, and shown on the new window. The last are counted as the
  // window's last message comes, when nothing more can reach it.
  CountQueuedNotches(oldHandle);
  Adopt(&fresh);
  closing_ = oldHandle;
  DestroyWindow(oldHandle);
  closing_ = nullptr;
  RemovePropW(oldHandle, CalendarProperty);
  fresh.Window.Forget();
  fresh.CalendarFace->Release();
  browser_.WindowChanged(HandleOf(shown_.Window));
  if (wheelMonths_ != 0)
    SetTimer(HandleOf(shown_.Window), WheelTimer, USER_TIMER_MINIMUM, &Calendar::WheelOnTimer);
  return true;
}

void Calendar::CountQueuedNotches(HWND window) {
  MSG queued;
  while (PeekMessageW(&queued, window, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE))
    wheelMonths_ += browser_.Turned(GET_WHEEL_DELTA_WPARAM(queued.wParam));
}

void Calendar::Wheeled(int months) {
  wheelMonths_ += months;
  if (wheelMonths_ == 0 || !shown_.Window) return;
  // The box or a menu is open: the month stays, and the notches are not kept for later.
  if (PersonIsBusy()) {
    wheelMonths_ = 0;
    return;
  }
  // More notches wait in the queue: the month is drawn once, after the last of them, so that a
  // fast spin moves as far as its notches say and draws only the month it ends on.
  MSG queued;
  if (PeekMessageW(&queued, HandleOf(shown_.Window), WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_NOREMOVE))
    return;
  const MonthView& view = shown_.CalendarFace->View();
  const MonthView target = view.Moved(wheelMonths_);
  wheelMonths_ = 0;
  if (target.Month() != view.Month() || target.Year() != view.Year())
    ShowMonth(target.Month(), target.Year());
}

void CALLBACK Calendar::WheelOnTimer(HWND window, UINT, UINT_PTR id, DWORD) {
  KillTimer(window, id);
  auto* calendar = static_cast<Calendar*>(GetPropW(window, CalendarProperty));
  if (calendar == nullptr) return;
  try {
    calendar->Wheeled(0);
  } catch (...) {
  }
}

LRESULT CALLBACK Calendar::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    // A window whose calendar is not yet (being made) or no longer (closed) known is left to the
    // host.
    auto* calendar = static_cast<Calendar*>(GetPropW(window, CalendarProperty));
    if (calendar == nullptr) return 0;
    // A window on its way out (another month is shown) is the host's, but for the notches that
    // still reached it.
    if (window == calendar->closing_) {
      if (message == WM_NCDESTROY) calendar->CountQueuedNotches(window);
      return 0;
    }
    return calendar->Handle(window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}
