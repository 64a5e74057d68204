// Where things are on the calendar's face, free of Windows: the grid centred in the skin, and which
// band or day cell a window point falls on. Hover, the editor and every later pointer use this one
// hit test, from the message's own point.
#pragma once

#include "model/CalendarMath.h"

// Left edge of grid column 1 in window pixels: the seven columns centred in the skin, a half pixel
// going to the even neighbour.
int CenteredGridOffset(int skinWidth, int cellSize);
// Cell number of a pointer offset: (offset + cellSize / 2) / cellSize rounded to the nearest
// integer, halves to even. Every negative offset gives 0 or less. `cellSize` is above 0.
int CellNumber(int offset, int cellSize);

// The face's measures, in window pixels: cells of `CellSize` (above 0), the grid's left edge, and
// the skin's size. The top band spans y 0 … CellSize, the grid rows 1 … 6 the next six cells, the
// bottom band the eighth.
struct FaceLayout {
  int CellSize;
  int GridOffset;
  int Width, Height;
};

enum class FaceArea {
  Outside,     // not on the window
  TopBand,     // the month's name
  Cell,        // a grid cell, blank or not
  BottomBand,  // the reminder band
  Margin,      // on the window beside the grid or below the bands
};

struct FaceHit {
  FaceArea Area;
  int Column, Row;  // 1 … 7 and 1 … 6 for a cell, else 0
  int Cell;         // GridIndex(Column, Row) for a cell, else -1
};

// What lies at window point (x, y). A cell is found as a click has always found it: column and row
// are the cell numbers of the point's offsets from the grid's left edge and the window's top (rows
// counted from the top band), so a point on a border belongs to the cell that rounding gives it.
FaceHit CellAt(const FaceLayout& layout, int x, int y);
