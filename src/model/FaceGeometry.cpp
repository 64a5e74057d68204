#include "model/FaceGeometry.h"

#include <cmath>

int CenteredGridOffset(int skinWidth, int cellSize) {
  // lrint rounds in the default mode, to nearest with halves to even.
  return static_cast<int>(std::lrint((skinWidth - 7.0 * cellSize) / 2.0));
}

int CellNumber(int offset, int cellSize) {
  return static_cast<int>(std::lrint((offset + cellSize / 2.0) / cellSize));
}

FaceHit CellAt(const FaceLayout& layout, int x, int y) {
  const int s = layout.CellSize;
  const int column = CellNumber(x - layout.GridOffset, s);
  const int row = CellNumber(y, s) - 1;
  if (row >= 1 && row <= MonthGridRows && column >= 1 && column <= MonthGridColumns)
    return FaceHit{FaceArea::Cell, column, row, GridIndex(column, row)};
  if (x < 0 || y < 0 || x >= layout.Width || y >= layout.Height)
    return FaceHit{FaceArea::Outside, 0, 0, -1};
  if (y < s) return FaceHit{FaceArea::TopBand, 0, 0, -1};
  if (y >= 7 * s && y < 8 * s) return FaceHit{FaceArea::BottomBand, 0, 0, -1};
  return FaceHit{FaceArea::Margin, 0, 0, -1};
}
