#include "ui/Hover.h"

#include "model/CalendarMath.h"

void PointerMoved(HWND window, int x, int y, const Settings& settings, Face* face,
                  const ReminderStore& store) {
  const int s = settings.CellSize;
  const int column = CellNumber(x - face->GridOffset(), s);
  const int row = CellNumber(y, s) - 1;
  int cell = -1;
  if (row >= 1 && row <= MonthGridRows && column >= 1 && column <= MonthGridColumns &&
      store.Flags()[GridIndex(column, row)] != 0) {
    cell = GridIndex(column, row);
  }
  if (cell == face->HoveredCell()) return;  // the same cell, or still none: the band stays
  if (face->HoveredCell() < 0) {
    // Hear when the pointer leaves the window, to give the band back to today.
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
  }
  face->ShowBands(store, settings, cell);
}

void PointerLeft(const Settings& settings, Face* face, const ReminderStore& store) {
  if (face->HoveredCell() >= 0) face->ShowBands(store, settings, -1);
}
