#include "ui/Hover.h"

#include "model/CalendarMath.h"

void HoverReader::Move(HWND window, int x, int y, const Settings& settings, Face* face,
                       const ReminderStore& store) {
  const int s = settings.CellSize;
  const int column = CellNumber(x - face->GridOffset(), s);
  const int row = CellNumber(y, s) - 1;
  int cell = -1;
  if (row >= 1 && row <= MonthGridRows && column >= 1 && column <= MonthGridColumns &&
      store.Flags()[GridIndex(column, row)] != 0) {
    cell = GridIndex(column, row);
  }
  if (cell == cell_) return;  // the same cell, or still none: the band stays as it is
  if (cell_ < 0) {
    // Hear when the pointer leaves the window, to give the band back to today.
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
  }
  cell_ = cell;
  face->ShowBands(store, settings, cell_);
}

void HoverReader::Leave(const Settings& settings, Face* face, const ReminderStore& store) {
  if (cell_ < 0) return;
  cell_ = -1;
  face->ShowBands(store, settings, cell_);
}
