#include "ui/Hover.h"

void PointerMoved(HWND window, int x, int y, const Settings& settings, Face* face,
                  const ReminderStore& store) {
  const FaceHit hit = CellAt(face->Layout(), x, y);
  // Any day tells its weekday, week and reminders; a blank cell only what it has. On the month
  // band the calendars from elsewhere say how they are, when there are any.
  const bool day = hit.Area == FaceArea::Cell &&
                   (face->View().Grid()[hit.Cell] != 0 || face->HasItems(store, hit.Cell));
  const int cell = day                                                  ? hit.Cell
                   : hit.Area == FaceArea::TopBand && face->HasStates() ? MonthBandHovered
                                                                        : -1;
  if (cell == face->HoveredCell()) return;  // the same cell, or still none: the band stays
  if (face->HoveredCell() == -1) {
    // Hear when the pointer leaves the window, to give the band back to today.
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
  }
  face->ShowBands(store, settings, cell);
}

void PointerLeft(const Settings& settings, Face* face, const ReminderStore& store) {
  if (face->HoveredCell() != -1) face->ShowBands(store, settings, -1);
}
