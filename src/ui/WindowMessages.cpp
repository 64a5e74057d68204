#include "ui/WindowMessages.h"

#include <windowsx.h>

#include <cstring>

#include "base/Owned.h"

namespace {

// "/" and at most this many characters of the host's setup target, then a zero.
const size_t SetupTargetLimit = 259;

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

bool SameMonth(const MonthView& a, const MonthView& b) {
  return a.Month() == b.Month() && a.Year() == b.Year();
}

}  // namespace

LRESULT HandleCalendarMessage(const CalendarParts& parts, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
  switch (message) {
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP: {
      // The menu opens at the pointer, also when asked for from the keyboard. What it is for lies
      // at the click's own point, or at the pointer for the keyboard's menu.
      POINT pointer = {};
      GetCursorPos(&pointer);
      POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (message == WM_CONTEXTMENU) {
        if (lParam == -1) at = pointer;
        ScreenToClient(window, &at);
      }
      parts.Menu->Show(window, at, pointer, *parts.CalendarFace, *parts.Reminders,
                       parts.Context->HostMainWindow);
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == CmdSetup) {
        RequestSettingsDialog(*parts.Context);
        return 1;
      }
      if (parts.Menu->Handle(LOWORD(wParam), parts.Reminders, parts.Context->HostMainWindow))
        return 1;
      return parts.ReminderEditor->HandleNotification(wParam, lParam, parts.Reminders,
                                                      parts.Context->HostMainWindow);
    case WM_CTLCOLOREDIT:
      // The input box is a window of its own owned by the calendar window, so its colours are
      // asked here.
      return parts.ReminderEditor->Colours(reinterpret_cast<HDC>(wParam),
                                           reinterpret_cast<HWND>(lParam),
                                           parts.CalendarSettings->MessageColor);
    case WM_TIMER: {
      Face* face = parts.CalendarFace;
      face->Tick();
      // After midnight the grid, the day numbers and today's picture are yesterday's: the face is
      // built again, and that build ends with a refresh of its own.
      if (face->Stale() && parts.RebuildFace != nullptr && parts.RebuildFace()) return 1;
      // Another month, and nobody at the calendar for a while: back to today's, refreshed there.
      const MonthView& view = face->View();
      if (!view.ShowsTodaysMonth() && parts.Browser->Idle(GetTickCount()) &&
          parts.ShowMonth != nullptr && parts.ShowMonth(view.Today().Month, view.Today().Year)) {
        return 1;
      }
      face->Refresh(parts.Reminders, *parts.CalendarSettings);
      return 1;
    }
    case WM_LBUTTONUP: {
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      const Face& face = *parts.CalendarFace;
      if (CellAt(face.Layout(), x, y).Area == FaceArea::TopBand && parts.ShowMonth != nullptr) {
        // The arrows at the band's ends go a month back or on; the name goes back to today's.
        parts.Browser->Used(GetTickCount());
        const int step = MonthBrowser::TopBandClick(face.Layout(), x);
        const MonthView target =
            step != 0 ? face.View().Moved(step) : MonthView::OfToday(face.View().Today());
        // At the first or last month the calendar shows, an arrow leads nowhere.
        if (step == 0 || !SameMonth(target, face.View()))
          parts.ShowMonth(target.Month(), target.Year());
        return 1;
      }
      parts.ReminderEditor->Open(window, x, y, face, *parts.Reminders);
      return 1;
    }
    case WM_MOUSEWHEEL: {
      parts.Browser->Used(GetTickCount());
      const int months = parts.Browser->Turned(GET_WHEEL_DELTA_WPARAM(wParam));
      if (months != 0 && parts.ShowMonth != nullptr) {
        const MonthView target = parts.CalendarFace->View().Moved(months);
        if (!SameMonth(target, parts.CalendarFace->View()))
          parts.ShowMonth(target.Month(), target.Year());
      }
      return 1;
    }
    case WM_MOUSEMOVE:
      parts.Browser->PointerMoved(window, GetTickCount());
      PointerMoved(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), *parts.CalendarSettings,
                   parts.CalendarFace, *parts.Reminders);
      return 0;
    case WM_MOUSELEAVE:
      parts.Browser->PointerLeft(GetTickCount());
      PointerLeft(*parts.CalendarSettings, parts.CalendarFace, *parts.Reminders);
      return 0;
    case WM_EXITSIZEMOVE:
      SavePosition(parts.CalendarSettings, parts.Context->SettingsHandle, parts.Window);
      return 0;
    default:
      return 0;
  }
}
