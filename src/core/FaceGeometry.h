// Where things are on the calendar's face, free of Windows: the grid centred in the skin, and which
// band or day cell a window point falls on. Hover, the editor and every later pointer use this one
// hit test, from the message's own point. Also the sizes that follow the screen (the cell, the
// default skin that fits it) and where the input box opens beside a cell.
#pragma once

#include <cstddef>
#include <string>

#include "core/CalendarMath.h"

// The width and height a PNG file's first 24 bytes give (its signature and header chunk); false
// when they are not the start of a PNG file.
bool PngSize(const unsigned char* head, size_t size, int* width, int* height);
// Loading a picture of that size costs more than a few milliseconds (about 80 ns a pixel): the face
// keeps such a picture between refreshes while its file stays the same, instead of reading it
// every second.
bool SlowToLoad(int width, int height);
// What the person is told, once, of such a picture (the file's name, without its folder): that it
// is too large to read every second, its size, and that it is kept until its file changes (`kept`)
// or, when the host could not draw it at all (`drawn` false), that the days are marked with a dot.
std::string TooLargePictureNote(const std::string& path, int width, int height, bool kept,
                                bool drawn);

// Left edge of grid column 1 in window pixels: the seven columns centred in the skin, a half pixel
// going to the even neighbour.
int CenteredGridOffset(int skinWidth, int cellSize);
// Cell number of a pointer offset: (offset + cellSize / 2) / cellSize rounded to the nearest
// integer, halves to even. Every negative offset gives 0 or less. `cellSize` is above 0.
int CellNumber(int offset, int cellSize);

// A rectangle in pixels; right and bottom lie just outside it.
struct PixelRect {
  int Left, Top, Right, Bottom;
};
inline bool operator==(const PixelRect& a, const PixelRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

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

// --- Where the face draws, in window pixels: the same rectangles the hit test below finds, so that
// what is drawn and what a pointer meets agree.

// The top band (the month's name) and the bottom band (the reminder), each the skin's whole width
// and a cell high; the grid's band between them, which its layers cover.
PixelRect TopBandRect(const FaceLayout& layout);
PixelRect BottomBandRect(const FaceLayout& layout);
PixelRect GridBandRect(const FaceLayout& layout);
// Grid cell (column 1 … 7, row 1 … 6).
PixelRect CellRect(const FaceLayout& layout, int column, int row);
// The arrows' zones at the ends of the top band, a cell wide each: the month before, the month
// after.
PixelRect PreviousMonthRect(const FaceLayout& layout);
PixelRect NextMonthRect(const FaceLayout& layout);
// Where a click at window x of the top band leads: -1 the month before (its left zone), +1 the
// month after (its right zone), 0 today's month (the name between).
int TopBandStep(const FaceLayout& layout, int x);
// The rectangle in the pixels of a layer whose top-left corner lies at `origin`'s.
PixelRect InLayer(const PixelRect& rect, const PixelRect& origin);

// What lies at window point (x, y). A cell is found as a click has always found it: column and row
// are the cell numbers of the point's offsets from the grid's left edge and the window's top (rows
// counted from the top band), so a point on a border belongs to the cell that rounding gives it.
FaceHit CellAt(const FaceLayout& layout, int x, int y);

// --- Sizes that follow the screen and the skin.

// Pixels on a screen of `dpi` dots per inch for a length meant at 96, as the fonts' point sizes
// follow the screen: length · dpi / 96 rounded to the nearest integer, halves away from zero (as
// the system's MulDiv rounds). A resolution of 0 or below (none known) counts as 96.
int ScaledToDpi(int length, int dpi);

// Cell sizes the default skin is drawn for (skin/make-skin.py), and the size whose pictures lie
// beside the plug-in; the others lie in cells\<size>\ there.
enum : int { SkinSmallestCell = 14, SkinLargestCell = 96, SkinDesignCell = 23 };

// The cell sizes a person may set are those the default skin is drawn for: outside them its
// pictures no longer fit the fonts, and a typo such as 2316 would give a window of nothing. The
// settings dialog refuses others; a hand-edited value is brought to the nearest one that fits,
// and one of 0 or below (no size at all) to the design size.
int DrawableCellSize(int configured);

// The cell of the default skin on a screen of `dpi`: the configured cell scaled to the screen and
// kept within the sizes the skin is drawn for.
int DefaultSkinCell(int cellSize, int dpi);
// The folder of the default skin's pictures for cells of `cell` pixels, relative to the plug-in's
// folder: "" for the design size, "cells\<cell>\" for any other.
std::string DefaultSkinFolder(int cell);

// The widest a day number may be in a cell of `cell` pixels: the numbers of neighbouring days
// stand apart by a sixth of a cell, at least two pixels.
int DayNumberRoom(int cell);

// --- The input box beside a cell.

// Where a box of width × height opens for a cell, both in screen pixels, inside the work area
// `area`: its top-left corner at the cell's bottom-right corner, so that it covers neither the
// day's number nor the pointer on it; on the cell's left instead where it would leave the area on
// the right, and above the cell where it would leave it at the bottom. Then moved into the area; a
// box larger than the area starts at the area's left or top edge.
PixelRect PlaceBox(const PixelRect& cell, int width, int height, const PixelRect& area);

// The input box has room for BoxColumns average characters of its font a line, so that a
// reminder of 200 characters shows whole; it shows every line of its text, between BoxFewestLines
// and BoxMostLines, and a longer text scrolls.
enum : int { BoxColumns = 36, BoxFewestLines = 3, BoxMostLines = 12 };
// How many lines the box shows for a text of `textLines` lines as it wraps them.
int BoxLines(int textLines);
