// The calendar window's messages: the host calls the plug-in's callback for every one of them, and
// the callback hands them here with the parts they act on.
#pragma once

#include <windows.h>

#include "face/Face.h"
#include "host/BexilSDK.h"
#include "host/PluginAbi.h"
#include "store/ReminderStore.h"
#include "settings/Settings.h"
#include "ui/CalendarMenu.h"
#include "ui/Hover.h"
#include "ui/MonthBrowser.h"
#include "ui/ReminderEditor.h"

// What the window's messages act on; the plug-in holds each of them.
struct CalendarParts {
  const HostContext* Context;
  HostWindow* Window;
  Settings* CalendarSettings;
  ReminderStore* Reminders;
  Face* CalendarFace;
  Editor* ReminderEditor;
  CalendarMenu* Menu;
  MonthBrowser* Browser;
  // Has the face built again for a new date, from the message loop rather than from inside the
  // host's call; true when that is under way, false when it must wait (the old face is refreshed).
  bool (*RebuildFace)();
  // Shows another month (or today's again), without a moment of an empty or half-drawn window;
  // false when it cannot now (a person is writing in the box, or a message is open). The face is
  // another object afterwards.
  bool (*ShowMonth)(int month, int year);
};

// 1 when the plug-in consumed the message, 0 to leave it to the host.
LRESULT HandleCalendarMessage(const CalendarParts& parts, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam);
