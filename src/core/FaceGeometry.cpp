#include "core/FaceGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

int CenteredGridOffset(int skinWidth, int cellSize) {
  // lrint rounds in the default mode, to nearest with halves to even.
  return static_cast<int>(std::lrint((skinWidth - 7.0 * cellSize) / 2.0));
}

int CellNumber(int offset, int cellSize) {
  return static_cast<int>(std::lrint((offset + cellSize / 2.0) / cellSize));
}

FaceHit CellAt(const FaceLayout& layout, int x, int y) {
  const int s = layout.CellSize;
  // Rounded as a click has always found its cell: a point within a cell's rectangle finds that
  // cell, and one on its border the cell that rounding gives it.
  const int column = CellNumber(x - layout.GridOffset, s);
  const int row = CellNumber(y, s) - 1;
  if (row >= 1 && row <= MonthGridRows && column >= 1 && column <= MonthGridColumns)
    return FaceHit{FaceArea::Cell, column, row, GridIndex(column, row)};
  if (x < 0 || y < 0 || x >= layout.Width || y >= layout.Height)
    return FaceHit{FaceArea::Outside, 0, 0, -1};
  // The bands span the window's width: inside it, a point is on a band when its line is.
  if (y < TopBandRect(layout).Bottom) return FaceHit{FaceArea::TopBand, 0, 0, -1};
  const PixelRect bottom = BottomBandRect(layout);
  if (y >= bottom.Top && y < bottom.Bottom) return FaceHit{FaceArea::BottomBand, 0, 0, -1};
  return FaceHit{FaceArea::Margin, 0, 0, -1};
}

int ScaledToDpi(int length, int dpi) {
  if (dpi <= 0) dpi = 96;
  const int64_t product = static_cast<int64_t>(length) * dpi;
  const int64_t half = product >= 0 ? 48 : -48;
  return static_cast<int>((product + half) / 96);
}

int DrawableCellSize(int configured) {
  if (configured <= 0) return SkinDesignCell;
  return std::clamp(configured, static_cast<int>(SkinSmallestCell), static_cast<int>(SkinLargestCell));
}

int DefaultSkinCell(int cellSize, int dpi) {
  return std::clamp(ScaledToDpi(cellSize, dpi), static_cast<int>(SkinSmallestCell),
                    static_cast<int>(SkinLargestCell));
}

std::string DefaultSkinFolder(int cell) {
  return cell == SkinDesignCell ? std::string() : "cells\\" + std::to_string(cell) + "\\";
}

int DayNumberRoom(int cell) {
  return cell - std::max(2, cell / 6);
}

PixelRect TopBandRect(const FaceLayout& layout) {
  return PixelRect{0, 0, layout.Width, layout.CellSize};
}

PixelRect BottomBandRect(const FaceLayout& layout) {
  const int s = layout.CellSize;
  return PixelRect{0, (MonthGridRows + 1) * s, layout.Width, (MonthGridRows + 2) * s};
}

PixelRect GridBandRect(const FaceLayout& layout) {
  return PixelRect{0, layout.CellSize, layout.Width, layout.Height - layout.CellSize};
}

PixelRect CellRect(const FaceLayout& layout, int column, int row) {
  const int s = layout.CellSize;
  const int left = layout.GridOffset + (column - 1) * s;
  return PixelRect{left, row * s, left + s, (row + 1) * s};
}

PixelRect PreviousMonthRect(const FaceLayout& layout) {
  return PixelRect{0, 0, layout.CellSize, layout.CellSize};
}

PixelRect NextMonthRect(const FaceLayout& layout) {
  return PixelRect{layout.Width - layout.CellSize, 0, layout.Width, layout.CellSize};
}

int TopBandStep(const FaceLayout& layout, int x) {
  if (x < PreviousMonthRect(layout).Right) return -1;
  if (x >= NextMonthRect(layout).Left) return 1;
  return 0;
}

PixelRect InLayer(const PixelRect& rect, const PixelRect& origin) {
  return PixelRect{rect.Left - origin.Left, rect.Top - origin.Top, rect.Right - origin.Left,
                   rect.Bottom - origin.Top};
}

namespace {

// Start of a box of `size` on a line: `after` when it fits before `end`, else ending at `before`;
// then within start … end, from start when it is longer.
int PlaceOnLine(int after, int before, int size, int start, int end) {
  const int place = after + size <= end ? after : before - size;
  return std::max(start, std::min(place, end - size));
}

}  // namespace

PixelRect PlaceBox(const PixelRect& cell, int width, int height, const PixelRect& area) {
  const int left = PlaceOnLine(cell.Right, cell.Left, width, area.Left, area.Right);
  const int top = PlaceOnLine(cell.Bottom, cell.Top, height, area.Top, area.Bottom);
  return PixelRect{left, top, left + width, top + height};
}

int BoxLines(int textLines) {
  return std::clamp(textLines, static_cast<int>(BoxFewestLines), static_cast<int>(BoxMostLines));
}

bool PngSize(const unsigned char* head, size_t size, int* width, int* height) {
  static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static const unsigned char header[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (size < 24 || std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 8, header, 8) != 0)
    return false;
  auto number = [&](size_t at) {
    return static_cast<uint32_t>(head[at]) << 24 | static_cast<uint32_t>(head[at + 1]) << 16 |
           static_cast<uint32_t>(head[at + 2]) << 8 | static_cast<uint32_t>(head[at + 3]);
  };
  const uint32_t w = number(16), h = number(20);
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool SlowToLoad(int width, int height) {
  // 256 by 256 pixels load in about 5 ms; the default skin's largest marker has 96 by 96.
  return static_cast<long long>(width) * height > 256LL * 256;
}

std::string TooLargePictureNote(const std::string& path, int width, int height, bool kept,
                                bool drawn) {
  const size_t slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string size = std::to_string(width) + " by " + std::to_string(height) + " pixels";
  if (drawn)
    return name + " is too large to read every second (" + size +
           "): the calendar keeps it as first read, and reads it again only when the file changes";
  std::string note =
      name + " is too large to draw (" + size + "): the calendar marks the days with a dot instead";
  if (kept) note += ", and reads the picture again only when the file changes";
  return note;
}
