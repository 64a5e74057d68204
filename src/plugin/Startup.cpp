// Start-up and shut-down of the plug-in, and the window callback that ties the parts together.
//
// Nothing thrown may unwind into the host, which was not built to pass it on (a huge file can make
// an allocation fail in a 32-bit process): every entry point and the callback catch, and the
// plug-in keeps running with its state as the failed step left it, which every part keeps
// consistent.
#include <windows.h>

#include <cstring>
#include <string>

#include "base/Owned.h"
#include "store/CodePage.h"
#include "plugin/Plugin.h"
#include "plugin/PluginState.h"

namespace {

// A topmost warning box without owner, bracketed by the host's modal messages. Returns once closed.
void ShowError(const char* message) {
  ModalBracket modal(State.Context.HostMainWindow);
  MessageBoxA(nullptr, message, "Error", MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

// Everything up to and including the last backslash of the plug-in's own file name, twice: in
// UTF-8 for the calendar's own files, which it opens with the wide calls, and in the code page for
// the paths the host takes as code page strings (the skins, and the settings that name them). The
// latter is the folder's own name where the code page has every letter of it, else its short
// (8.3) name, which the system makes of letters every code page has; a volume without short names
// leaves a name the host cannot open, and the skins are then said to be missing.
void FindPluginDir() {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(PluginModule(), &path[0], static_cast<DWORD>(path.size()));
  if (length >= path.size()) length = 0;
  path.resize(length);
  const size_t slash = path.find_last_of(L'\\');
  if (slash != std::wstring::npos) path.resize(slash + 1);
  State.PluginFolder = Utf8OfWide(path);
  std::string narrow;
  if (!CodePagePath(path, &narrow)) narrow = ShownText(State.PluginFolder, FileEncoding::Utf8);
  narrow = narrow.substr(0, PathBufferSize - 1);
  std::memcpy(State.PluginDir, narrow.c_str(), narrow.size() + 1);
}

// Creates the window at the settings' position, loads the skin, builds the face (for today's month
// unless another is given), shows the window and starts its timer. The start-up says what went
// wrong; a rebuild has said it before. A face for another month is refreshed before it is shown, so
// that it appears whole.
void OpenCalendarWindow(bool sayErrors, int month = 0, int year = 0) {
  const Settings& settings = State.CalendarSettings;
  int flags = settings.ZOrder == 0 ? HostWindowFlagsDesktop : HostWindowFlagsNormal;
  State.Window =
      CreateBexilWND(settings.XPos, settings.YPos, State.Context.WindowParam, settings.ZOrder,
                     flags, CalendarWndProc, State.Context.WindowParam, 0);
  if (State.Window == nullptr) {
    ShowError("Bexil window wasn't created");
    return;
  }
  State.Window->Vtbl->AddRef(State.Window);

  if (State.Window->Vtbl->GetVersion(State.Window) < HostMinimumVersion) {
    ShowError("Old version of Bexil! Please update Bexil");
    return;
  }

  // The face chooses the pictures that fit its cells on this screen.
  const char* mainSkin = State.CalendarFace->ChooseSkin(settings, State.PluginDir);
  State.SkinIndex = State.Window->Vtbl->LoadSkin(State.Window, mainSkin);
  if (State.SkinIndex < 0 && sayErrors) ShowError("Please load skin!");

  State.CalendarFace->Build(State.Window, State.SkinIndex, settings, PluginModule(), month, year);
  State.ReminderEditor.Adopt(State.CalendarFace->InputBox());
  if (month != 0) State.CalendarFace->Show(&State.Reminders, settings);
  State.Window->Vtbl->SetVisible(State.Window, 1);
  SetTimer(State.Window->Vtbl->GetHandle(State.Window), 0, 1000, nullptr);
}

void Start(const HostContext* context) {
  std::memcpy(&State.Context, context, sizeof(HostContext));
  FindPluginDir();
  State.CalendarSettings =
      LoadSettings(State.Context.SettingsHandle, State.PluginDir, State.PluginFolder);
  State.Reminders = ReminderStore(State.CalendarSettings.EventsPath);
  // Two calendars on one file keep every reminder (each save reads the file afresh), but show two
  // windows of the same days, the second usually right over the first: the person is told once.
  if (!State.RemindersClaim.Take(NamedClaim::ForFile(
          L"Orvendale-reminders", WideOfUtf8(State.CalendarSettings.EventsPath)))) {
    // The error box takes code page text: the folder as the code page names it.
    const std::string message = "Another calendar is already running on the reminders in " +
                                std::string(State.PluginDir) + "events.txt" +
                                ". Both show and save the same reminders; close one of them.";
    ShowError(message.c_str());
  }
  OpenCalendarWindow(true);
}

// Closes the window as the shut-down does: the host keeps the object, and the reference taken at
// its creation is deliberately not released.
void CloseCalendarWindow() {
  if (State.Window != nullptr) {
    DestroyWindow(State.Window->Vtbl->GetHandle(State.Window));
    State.Window = nullptr;
  }
  State.CalendarFace->Release();
}

// The host offers no call that moves or removes a picture once added, so a face for a new date is
// built on a new window, through the same calls as the shut-down and the start-up, at the place
// where the old window is. Runs from the message loop, never inside a call of the host's on the
// window it destroys.
UINT_PTR RebuildTimer = 0;

// A person is busy with the calendar: the input box is open (being written in, or holding a failed
// save's text), or a menu or message of ours is. Destroying the window would take that away, so the
// new day waits for them; the old face goes on being refreshed meanwhile.
bool PersonIsBusy() {
  return ModalBracket::Open() > 0 || State.ReminderEditor.IsOpen();
}

void CALLBACK RebuildOnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  RebuildTimer = 0;
  try {
    // Looked at again here: a box may have opened since the tick asked for the rebuild. The next
    // tick asks again.
    if (State.Window == nullptr || !State.CalendarFace->Stale() || PersonIsBusy()) return;
    RECT rect = {};
    if (GetWindowRect(State.Window->Vtbl->GetHandle(State.Window), &rect)) {
      State.CalendarSettings.XPos = rect.left;
      State.CalendarSettings.YPos = rect.top;
    }
    CloseCalendarWindow();
    OpenCalendarWindow(false);
    if (State.Window != nullptr)
      State.CalendarFace->Refresh(&State.Reminders, State.CalendarSettings);
  } catch (...) {
  }
}

// The host offers no call that removes today's picture or clears a layer for sure, so another
// month is shown on a new window: made at the place of the old one, built and drawn for that month
// and only then shown, over or under the old one; then the old one goes. No moment shows an empty
// or half-drawn calendar. The old window's object is forgotten as at shut-down.
bool ShowMonth(int month, int year) {
  try {
    if (State.Window == nullptr || PersonIsBusy()) return false;
    const MonthView& shown = State.CalendarFace->View();
    if (shown.Month() == month && shown.Year() == year) return true;
    HostWindow* const oldWindow = State.Window;
    const HWND oldHandle = oldWindow->Vtbl->GetHandle(oldWindow);
    RECT rect = {};
    if (GetWindowRect(oldHandle, &rect)) {
      State.CalendarSettings.XPos = rect.left;
      State.CalendarSettings.YPos = rect.top;
    }
    std::unique_ptr<Face> oldFace = std::move(State.CalendarFace);
    State.CalendarFace = std::make_unique<Face>();
    State.Window = nullptr;
    OpenCalendarWindow(false, month, year);
    if (State.Window == nullptr) {
      // No new window: the old one stays as it was, its box with it.
      State.CalendarFace = std::move(oldFace);
      State.Window = oldWindow;
      return false;
    }
    DestroyWindow(oldHandle);
    oldFace->Release();
    State.Browser.WindowChanged(State.Window->Vtbl->GetHandle(State.Window));
    return true;
  } catch (...) {
    return false;
  }
}

bool RebuildFace() {
  if (PersonIsBusy()) return false;
  if (RebuildTimer == 0) RebuildTimer = SetTimer(nullptr, 0, 0, RebuildOnTimer);
  return RebuildTimer != 0;
}

}  // namespace

extern "C" void __stdcall InitGlobalModule(const HostContext* context) {
  try {
    Start(context);
  } catch (...) {
  }
}

void CancelFaceRebuild() {
  if (RebuildTimer != 0) KillTimer(nullptr, RebuildTimer);
  RebuildTimer = 0;
}

extern "C" void __stdcall DoneModule(void) {
  try {
    CancelFaceRebuild();
    CloseCalendarWindow();
    State.RemindersClaim.Release();
  } catch (...) {
  }
}

LRESULT CALLBACK CalendarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    CalendarParts parts = State.Parts();
    parts.RebuildFace = RebuildFace;
    parts.ShowMonth = ShowMonth;
    return HandleCalendarMessage(parts, window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}
