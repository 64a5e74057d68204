#include "ui/MonthBrowser.h"

int MonthBrowser::Turned(int delta) {
  // A turn the other way starts afresh: what was left of a notch belonged to the other direction.
  if ((delta < 0) != (wheel_ < 0)) wheel_ = 0;
  wheel_ += delta;
  const int notches = wheel_ / WHEEL_DELTA;  // towards zero: what is left stays for the next turn
  wheel_ -= notches * WHEEL_DELTA;
  return -notches;
}

void MonthBrowser::PointerMoved(HWND window, DWORD now) {
  seen_ = now;
  if (over_) return;
  over_ = true;
  TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
  TrackMouseEvent(&track);
}

void MonthBrowser::PointerLeft(DWORD now) {
  seen_ = now;
  over_ = false;
}

void MonthBrowser::WindowChanged(HWND window) {
  // Says so at once when the pointer is not over the new window.
  if (over_) {
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
  }
}
