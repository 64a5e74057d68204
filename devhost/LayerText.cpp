#include "LayerText.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Picture.h"
#include "base/Owned.h"

namespace devhost {
namespace {

const COLORREF ShadowColour = RGB(0, 0, 0);

// The plug-in asks for "centred both ways" (DT_CENTER | DT_VCENTER) for the month name and the day
// numbers, and "centred, word-wrapped" (DT_CENTER | DT_WORDBREAK) for today's reminder. GDI honours
// DT_VCENTER only on a single line, so a centred text is drawn as one; a wrapped text is measured
// and its block moved down to the middle of the rectangle, which GDI never does by itself. A block
// taller than the rectangle keeps its top and runs on below it, up to the layer's edge: a long
// reminder stays readable on a skin with room under its bottom band, instead of losing its second
// line. dc must hold the font the text is drawn with.
void PlaceText(HDC dc, const char* text, RECT* rect, UINT* format) {
  if (*format & DT_CALCRECT) return;
  if ((*format & DT_VCENTER) && !(*format & DT_WORDBREAK)) {
    *format |= DT_SINGLELINE;
    return;
  }
  if (!(*format & DT_WORDBREAK) || (*format & DT_SINGLELINE)) return;
  RECT measured = *rect;
  int height = DrawTextA(dc, text, -1, &measured, *format | DT_CALCRECT);
  int room = rect->bottom - rect->top;
  if (height <= 0) return;
  if (height < room)
    rect->top += (room - height) / 2;
  else
    rect->bottom = rect->top + height;
}

int PlainText(HDC dc, const char* text, const RECT& rect, HFONT font, UINT format, COLORREF colour,
              bool shadow) {
  int oldMode = SetBkMode(dc, TRANSPARENT);
  SelectedObject chosenFont(dc, font);  // none: the context's own font
  COLORREF oldColour = GetTextColor(dc);
  RECT placed = rect;
  PlaceText(dc, text, &placed, &format);
  if (shadow) {
    RECT moved = placed;
    OffsetRect(&moved, 1, 1);
    SetTextColor(dc, ShadowColour);
    DrawTextA(dc, text, -1, &moved, format);
  }
  SetTextColor(dc, colour);
  int height = DrawTextA(dc, text, -1, &placed, format);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  return height;
}

// Draws the text white into the mask with the given device rectangle, whose origin is the mask's.
int DrawMask(HDC maskDC, const PixelImage& mask, const char* text, RECT rect, UINT format) {
  std::memset(mask.Bits(), 0, static_cast<size_t>(mask.Width()) * mask.Height() * 4);
  return DrawTextA(maskDC, text, -1, &rect, format);
}

// The text's coverage, one byte a pixel of its rectangle: the brightness of white drawn on black,
// with or without smoothing.
std::vector<uint8_t> Coverage(const PixelImage& mask) {
  std::vector<uint8_t> coverage(static_cast<size_t>(mask.Width()) * mask.Height());
  for (size_t i = 0; i < coverage.size(); ++i) {
    uint32_t p = mask.Bits()[i];
    coverage[i] = static_cast<uint8_t>((((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3);
  }
  return coverage;
}

// Blends the colour into the target by the coverage of a width-wide rectangle placed at left, top.
void BlendCoverage(const std::vector<uint8_t>& coverage, int width, const PixelView& target,
                   int left, int top, COLORREF colour) {
  uint32_t r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  const int height = width > 0 ? static_cast<int>(coverage.size()) / width : 0;
  for (int y = 0; y < height; ++y) {
    int ty = top + y;
    if (ty < 0 || ty >= target.Height) continue;
    const uint8_t* c = coverage.data() + static_cast<size_t>(y) * width;
    uint32_t* row = target.Bits + static_cast<size_t>(ty) * target.Width;
    for (int x = 0; x < width; ++x) {
      int tx = left + x;
      if (tx < 0 || tx >= target.Width) continue;
      uint32_t a = c[x];
      if (a == 0) continue;
      uint32_t src = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
      BlendOver(row + tx, 1, 1, &src, 1, 1, 0, 0);
    }
  }
}

// Everything that turns the logical units of a context into its device units.
struct Mapping {
  int MapMode, GraphicsMode;
  XFORM World;
  POINT WindowOrg, ViewportOrg;
  SIZE WindowExt, ViewportExt;
};

bool ReadMapping(HDC dc, Mapping* units) {
  *units = Mapping{};
  units->MapMode = GetMapMode(dc);
  units->GraphicsMode = GetGraphicsMode(dc);
  return units->MapMode != 0 && GetWorldTransform(dc, &units->World) &&
         GetWindowOrgEx(dc, &units->WindowOrg) && GetViewportOrgEx(dc, &units->ViewportOrg) &&
         GetWindowExtEx(dc, &units->WindowExt) && GetViewportExtEx(dc, &units->ViewportExt);
}

// Texts drawn lately, by everything their look depends on. The plug-in draws the same month name
// and reminder every second; letting GDI draw them again each time (a scratch bitmap, a context,
// the glyphs) cost most of an idle calendar's time. The font is known by its description, not its
// handle, since a handle freed and made again may describe another font.
struct DrawnText {
  std::string Text;
  LOGFONTA Font;
  RECT Rect;  // as asked for, in the context's logical units
  UINT Format;
  Mapping Units;  // logical to device units of the context drawn on
  bool Shadow;
  // What the drawing gave: the rectangle in device units, its coverage (the shadow's first, when
  // there is one) and DrawTextA's answer.
  int Left, Top, Width;
  std::vector<uint8_t> ShadowCoverage, TextCoverage;
  int Result;
};
const size_t DrawnTexts = 8;
std::vector<DrawnText> Drawn;  // most recent last

bool SameText(const DrawnText& a, const DrawnText& b) {
  return a.Text == b.Text && std::memcmp(&a.Font, &b.Font, sizeof a.Font) == 0 &&
         std::memcmp(&a.Rect, &b.Rect, sizeof a.Rect) == 0 && a.Format == b.Format &&
         std::memcmp(&a.Units, &b.Units, sizeof a.Units) == 0 && a.Shadow == b.Shadow;
}

void Remember(const DrawnText& drawn) {
  if (Drawn.size() >= DrawnTexts) Drawn.erase(Drawn.begin());
  Drawn.push_back(drawn);
}

void BlendDrawn(const DrawnText& drawn, const PixelView& target, COLORREF colour) {
  if (drawn.Shadow)
    BlendCoverage(drawn.ShadowCoverage, drawn.Width, target, drawn.Left, drawn.Top, ShadowColour);
  BlendCoverage(drawn.TextCoverage, drawn.Width, target, drawn.Left, drawn.Top, colour);
}

}  // namespace

int DrawTextWithAlpha(HDC dc, const PixelView& target, const char* text, const RECT& rect,
                      HFONT font, UINT format, COLORREF colour, bool shadow) {
  if (!dc || !text) return 0;
  if ((format & DT_CALCRECT) || !target.Bits)
    return PlainText(dc, text, rect, font, format, colour, shadow);

  HGDIOBJ usedFont = font ? static_cast<HGDIOBJ>(font) : GetCurrentObject(dc, OBJ_FONT);
  DrawnText drawn{};
  drawn.Text = text;
  drawn.Rect = rect;
  drawn.Format = format;
  drawn.Shadow = shadow;
  // Without the font's description or the context's units nothing tells whether the same text
  // comes again, so such a text is neither looked up nor remembered.
  const bool known = GetObjectA(usedFont, sizeof drawn.Font, &drawn.Font) == sizeof drawn.Font &&
                     ReadMapping(dc, &drawn.Units);
  for (auto it = Drawn.rbegin(); known && it != Drawn.rend(); ++it) {
    if (!SameText(*it, drawn)) continue;
    GdiFlush();  // earlier GDI drawing on the layer must land first
    BlendDrawn(*it, target, colour);
    return it->Result;
  }

  // Where the text goes, measured with its font on a context like the layer's.
  MemoryDC maskDC(dc);
  if (!maskDC) return 0;
  SelectedObject maskFont(maskDC.Get(), usedFont);
  RECT placed = rect;
  PlaceText(maskDC.Get(), text, &placed, &format);

  // The rectangle in the bitmap's pixels, one pixel larger for the shadow.
  POINT corners[2] = {{placed.left, placed.top}, {placed.right, placed.bottom}};
  LPtoDP(dc, corners, 2);
  int left = corners[0].x, top = corners[0].y;
  int width = corners[1].x - left + 1, height = corners[1].y - top + 1;
  // Made after the context and selected last: it is selected out before it is deleted.
  PixelImage mask = PixelImage::Create(width, height);
  if (!mask) return 0;
  SelectedObject maskBitmap(maskDC.Get(), mask.Bitmap());
  SetBkMode(maskDC.Get(), TRANSPARENT);
  SetTextColor(maskDC.Get(), RGB(255, 255, 255));

  RECT inMask = {0, 0, width - 1, height - 1};
  if (shadow) {
    RECT moved = inMask;
    OffsetRect(&moved, 1, 1);
    DrawMask(maskDC.Get(), mask, text, moved, format);
    GdiFlush();
    drawn.ShadowCoverage = Coverage(mask);
  }
  int result = DrawMask(maskDC.Get(), mask, text, inMask, format);
  GdiFlush();
  drawn.TextCoverage = Coverage(mask);
  drawn.Left = left;
  drawn.Top = top;
  drawn.Width = width;
  drawn.Result = result;
  BlendDrawn(drawn, target, colour);
  if (known) Remember(drawn);
  return result;
}

}  // namespace devhost
