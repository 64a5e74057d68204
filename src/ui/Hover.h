// Reading a day by pointing at it: while the pointer rests on a day, the month band names its
// weekday and week, and the bottom band its date and reminders instead of today's. The face keeps
// which day that is; these only decide when it changes.
#pragma once

#include <windows.h>

#include "face/Face.h"
#include "store/ReminderStore.h"
#include "settings/Settings.h"

// The pointer moved to window point (x, y). Draws only when the band must change.
void PointerMoved(HWND window, int x, int y, const Settings& settings, Face* face,
                  const ReminderStore& store);
// The pointer left the window: today's reminder comes back at once.
void PointerLeft(const Settings& settings, Face* face, const ReminderStore& store);
