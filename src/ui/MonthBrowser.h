// Moving between months: the wheel over the calendar (the arrows at the ends of the top band and
// the month's name are the face's zones, core/FaceGeometry.h), and the way back by itself after the pointer has
// been away for a while, so that a glance at the desktop never reads another month unawares.
#pragma once

#include <windows.h>

class MonthBrowser {
 public:
  // How long the pointer may be away before the calendar goes back to today's month.
  static constexpr DWORD IdleMs = 2 * 60 * 1000;

  // The months a turn of the wheel moves by: a notch (120) towards the person one month on, away
  // from the person one back. Partial turns (touchpads) add up while they go one way, and a notch
  // never moves more than one month.
  int Turned(int delta);

  // The pointer moved over `window` at this tick count; on entering, the window is asked to say
  // when it leaves.
  void PointerMoved(HWND window, DWORD now);
  // The pointer left the window.
  void PointerLeft(DWORD now);
  // The person moved to another month (the wheel, a click): the time away counts from now.
  void Used(DWORD now) { seen_ = now; }
  // The calendar is shown on a new window: it says when the pointer leaves, as the old one did.
  void WindowChanged(HWND window);
  // The pointer has been away from the calendar long enough.
  bool Idle(DWORD now) const { return !over_ && now - seen_ >= IdleMs; }

 private:
  int wheel_ = 0;      // the part of a notch turned and not yet a month
  bool over_ = false;  // the pointer is over the calendar
  DWORD seen_ = 0;     // when it last moved there or left
};
