// The calendar window's messages: the host calls the plug-in's callback for every one of them, and
// the calendar answers those of its own window here.
#include <windowsx.h>

#include <cstring>

#include "ui/Calendar.h"
#include "ui/Hover.h"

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

LRESULT Calendar::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
      menu_.Show(window, at, pointer, *shown_.CalendarFace, reminders_,
                       modal_);
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == CmdSetup) {
        RequestSettingsDialog(context_);
        return 1;
      }
      if (menu_.Handle(LOWORD(wParam), &reminders_, modal_))
        return 1;
      return editor_.HandleNotification(wParam, lParam, &reminders_,
                                                      modal_);
    case WM_CTLCOLOREDIT:
      // The input box is a window of its own owned by the calendar window, so its colours are
      // asked here.
      return editor_.Colours(reinterpret_cast<HDC>(wParam),
                                           reinterpret_cast<HWND>(lParam),
                                           settings_.MessageColor);
    case WM_TIMER: {
      Face* face = shown_.CalendarFace.get();
      face->Tick();
      // After midnight the grid, the day numbers and today's picture are yesterday's: the face is
      // built again, and that build ends with a refresh of its own.
      if (face->Stale() && RebuildFace()) return 1;
      // Another month, and nobody at the calendar for a while: back to today's, refreshed there.
      const MonthView& view = face->View();
      if (!view.ShowsTodaysMonth() && browser_.Idle(GetTickCount()) &&
          ShowMonth(view.Today().Month, view.Today().Year)) {
        return 1;
      }
      // What the calendars from elsewhere brought since the last tick (nothing waits for them).
      face->SetOthers(others_.For(view.Month(), view.Year()));
      face->Refresh(&reminders_, settings_);
      // A marker picture too large to read every second is kept, or one too large to draw is
      // replaced by a dot, and the person is told so once (again only for another picture, or the
      // same file grown or shrunk).
      if (std::string note = face->MarkerNote(); note != saidPictureNote_) {
        if (!note.empty()) notices_.Tell(note);
        saidPictureNote_ = std::move(note);
      }
      notices_.Tick(*face, reminders_, settings_, window);
      return 1;
    }
    case WM_LBUTTONUP: {
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      const Face& face = *shown_.CalendarFace;
      if (CellAt(face.Layout(), x, y).Area == FaceArea::TopBand) {
        // The arrows at the band's ends go a month back or on; the name goes back to today's.
        browser_.Used(GetTickCount());
        const int step = TopBandStep(face.Layout(), x);
        const MonthView target =
            step != 0 ? face.View().Moved(step) : MonthView::OfToday(face.View().Today());
        // At the first or last month the calendar shows, an arrow leads nowhere.
        if (step == 0 || !SameMonth(target, face.View()))
          ShowMonth(target.Month(), target.Year());
        return 1;
      }
      editor_.Open(window, x, y, face, reminders_);
      return 1;
    }
    case WM_MOUSEWHEEL: {
      browser_.Used(GetTickCount());
      Wheeled(browser_.Turned(GET_WHEEL_DELTA_WPARAM(wParam)));
      return 1;
    }
    case WM_MOUSEMOVE:
      browser_.PointerMoved(window, GetTickCount());
      PointerMoved(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), settings_,
                   shown_.CalendarFace.get(), reminders_);
      return 0;
    case WM_MOUSELEAVE:
      browser_.PointerLeft(GetTickCount());
      PointerLeft(settings_, shown_.CalendarFace.get(), reminders_);
      return 0;
    case WM_EXITSIZEMOVE:
      SavePosition(&settings_, context_.SettingsHandle, shown_.Window.Get());
      return 0;
    default:
      return 0;
  }
}
