#include "ui/WindowMessages.h"

#include <windowsx.h>

#include <cstring>

#include "base/Owned.h"

namespace {

// "/" and at most this many characters of the host's setup target, then a zero.
const size_t SetupTargetLimit = 259;

// The one-item context menu at the pointer, owned by `window`.
void ShowSetupMenu(HWND window, HWND hostMainWindow) {
  PopupMenu menu;
  AppendMenuA(menu.Get(), MF_STRING, CmdSetup, "Setup calendar");
  // The message's own position is not used, so a menu asked for from the keyboard opens at the
  // pointer too.
  POINT pointer = {};
  GetCursorPos(&pointer);
  {
    ModalBracket modal(hostMainWindow);
    TrackPopupMenuEx(menu.Get(), 0, pointer.x, pointer.y, window, nullptr);
  }
}

// Asks the host to open the plug-in's settings dialog.
void RequestSettingsDialog(const HostContext& context) {
  char request[1 + SetupTargetLimit + 1];
  request[0] = '/';
  size_t length = 0;
  // A host without its record, or without a target in it, still gets a well-formed request.
  const HostDataRecord* host = context.HostData;
  const char* target = host != nullptr ? host->SetupTarget : nullptr;
  if (target != nullptr) {
    while (length < SetupTargetLimit && target[length] != '\0') ++length;
    std::memcpy(request + 1, target, length);
  }
  request[1 + length] = '\0';
  SendMessageA(context.HostMainWindow, HostOpenSettings, 0, reinterpret_cast<LPARAM>(request));
}

}  // namespace

LRESULT HandleCalendarMessage(const CalendarParts& parts, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
  switch (message) {
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP:
      ShowSetupMenu(window, parts.Context->HostMainWindow);
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == CmdSetup) {
        RequestSettingsDialog(*parts.Context);
        return 1;
      }
      return parts.ReminderEditor->HandleNotification(wParam, lParam, parts.Reminders,
                                                      parts.Context->HostMainWindow);
    case WM_CTLCOLOREDIT:
      // The input box is a window of its own owned by the calendar window, so its colours are
      // asked here.
      return parts.ReminderEditor->Colours(reinterpret_cast<HDC>(wParam),
                                           reinterpret_cast<HWND>(lParam),
                                           parts.CalendarSettings->MessageColor);
    case WM_TIMER:
      parts.CalendarFace->Tick();
      // After midnight the grid, the day numbers and today's picture are yesterday's: the face is
      // built again, and that build ends with a refresh of its own.
      if (parts.CalendarFace->Stale() && parts.RebuildFace != nullptr && parts.RebuildFace())
        return 1;
      parts.CalendarFace->Refresh(parts.Reminders, *parts.CalendarSettings);
      return 1;
    case WM_LBUTTONUP:
      parts.ReminderEditor->Open(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam),
                                 *parts.CalendarFace, *parts.Reminders);
      return 1;
    case WM_MOUSEMOVE:
      PointerMoved(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), *parts.CalendarSettings,
                   parts.CalendarFace, *parts.Reminders);
      return 0;
    case WM_MOUSELEAVE:
      PointerLeft(*parts.CalendarSettings, parts.CalendarFace, *parts.Reminders);
      return 0;
    case WM_EXITSIZEMOVE:
      SavePosition(parts.CalendarSettings, parts.Context->SettingsHandle, parts.Window);
      return 0;
    default:
      return 0;
  }
}
