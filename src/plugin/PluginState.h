// The one module instance: the host gives the window callback no user pointer, so the plug-in keeps
// the parts it is made of here, each owning its own state. Everything is zero or empty when the
// library loads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "base/Owned.h"
#include "face/Face.h"
#include "host/BexilSDK.h"
#include "host/PluginAbi.h"
#include "store/ReminderStore.h"
#include "settings/Settings.h"
#include "ui/ReminderEditor.h"
#include "ui/WindowMessages.h"

struct PluginState {
  PluginInfo Info;      // handed to the host by GetPluginInfo
  HostContext Context;  // the host's record, copied at start-up
  HostWindow* Window;   // one counted reference; null before creation and after DoneModule
  int32_t SkinIndex;    // LoadSkin's answer for the main skin; negative when it failed
  // The plug-in's folder with its trailing backslash, in the code page (the skins' paths, which
  // the host takes so) and in UTF-8 (the calendar's own files).
  char PluginDir[PathBufferSize];
  std::string PluginFolder;

  Settings CalendarSettings;  // read once per start; the position follows the window
  ReminderStore Reminders;    // events.txt beside the plug-in
  NamedClaim RemindersClaim;  // tells a second calendar on the same events.txt that it is not alone
  std::unique_ptr<Face> CalendarFace = std::make_unique<Face>();  // of the window shown
  Editor ReminderEditor;  // the input box and the day it was opened for
  CalendarMenu Menu;      // the right-click menu and the day it was shown for
  MonthBrowser Browser;   // the wheel's partial turns, and when the pointer was last seen

  CalendarParts Parts() {
    return CalendarParts{&Context,        Window, &CalendarSettings, &Reminders, CalendarFace.get(),
                         &ReminderEditor, &Menu,  &Browser,          nullptr,    nullptr};
  }
};

extern PluginState State;

// The plug-in library's own module handle.
HINSTANCE PluginModule();
