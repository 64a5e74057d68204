#include "ui/Hover.h"

void PointerMoved(HWND window, int x, int y, const Settings& settings, Face* face,
                  const ReminderStore& store) {
  const FaceHit hit = CellAt(face->Layout(), x, y);
  const int cell = hit.Area == FaceArea::Cell && store.Flags()[hit.Cell] != 0 ? hit.Cell : -1;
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
