// Start-up and shut-down of the plug-in, and the window callback that ties the parts together.
//
// Nothing thrown may unwind into the host, which was not built to pass it on (a huge file can make an
// allocation fail in a 32-bit process): every entry point and the callback catch, and the plug-in
// keeps running with its state as the failed step left it, which every part keeps consistent.
#include <windows.h>

#include <cstring>

#include "host/HostMessages.h"
#include "plugin/Plugin.h"
#include "plugin/PluginState.h"

namespace {

// Everything up to and including the last backslash of the plug-in's own file name.
void FindPluginDir() {
  char* dir = State.PluginDir;
  DWORD length = GetModuleFileNameA(PluginModule(), dir, PathBufferSize);
  if (length >= static_cast<DWORD>(PathBufferSize)) length = PathBufferSize - 1;
  dir[length] = '\0';
  for (DWORD i = length; i > 0; --i) {
    if (dir[i - 1] == '\\') {
      dir[i] = '\0';
      return;
    }
  }
}

void Start(const HostContext* context) {
  std::memcpy(&State.Context, context, sizeof(HostContext));
  FindPluginDir();
  State.CalendarSettings = LoadSettings(State.Context.SettingsHandle, State.PluginDir);
  const Settings& settings = State.CalendarSettings;
  State.Reminders = ReminderStore(settings.EventsPath);

  int flags = settings.ZOrder == 0 ? HostWindowFlagsDesktop : HostWindowFlagsNormal;
  State.Window = CreateBexilWND(settings.XPos, settings.YPos, State.Context.WindowParam,
                                settings.ZOrder, flags, CalendarWndProc, State.Context.WindowParam, 0);
  if (State.Window == nullptr) {
    ShowError("Bexil window wasn't created");
    return;
  }
  State.Window->Vtbl->AddRef(State.Window);

  if (State.Window->Vtbl->GetVersion(State.Window) < HostMinimumVersion) {
    ShowError("Old version of Bexil! Please update Bexil");
    return;
  }

  State.SkinIndex = State.Window->Vtbl->LoadSkin(State.Window, settings.MainSkinPath);
  if (State.SkinIndex < 0) ShowError("Please load skin!");

  State.CalendarFace.Build(State.Window, State.SkinIndex, settings, PluginModule());
  State.ReminderEditor.Adopt(State.CalendarFace.InputBox());
  State.Window->Vtbl->SetVisible(State.Window, 1);
  SetTimer(State.Window->Vtbl->GetHandle(State.Window), 0, 1000, nullptr);
}

}  // namespace

void ShowError(const char* message) {
  ModalBracket modal(State.Context.HostMainWindow);
  MessageBoxA(nullptr, message, "Error", MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

extern "C" void __stdcall InitGlobalModule(const HostContext* context) {
  try {
    Start(context);
  } catch (...) {
  }
}

extern "C" void __stdcall DoneModule(void) {
  try {
    if (State.Window != nullptr) {
      DestroyWindow(State.Window->Vtbl->GetHandle(State.Window));
      // The host keeps the object; the reference taken at start-up is deliberately not released.
      State.Window = nullptr;
    }
    State.CalendarFace.Release();
  } catch (...) {
  }
}

LRESULT CALLBACK CalendarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return HandleCalendarMessage(State.Parts(), window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}
