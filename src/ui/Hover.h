// Reading a day's reminder by pointing at it: while the pointer rests on a day that has one, the
// bottom band shows that day's date and reminder instead of today's.
#pragma once

#include <windows.h>

#include "face/Face.h"
#include "model/ReminderStore.h"
#include "settings/Settings.h"

class HoverReader {
 public:
  // The grid cell whose reminder the band shows, or -1.
  int Cell() const { return cell_; }
  // The pointer moved to window point (x, y). Draws only when the band must change.
  void Move(HWND window, int x, int y, const Settings& settings, Face* face,
            const ReminderStore& store);
  // The pointer left the window: today's reminder comes back at once.
  void Leave(const Settings& settings, Face* face, const ReminderStore& store);
  // The face was built again: nothing is hovered on it yet.
  void Forget() { cell_ = -1; }

 private:
  int cell_ = -1;
};
