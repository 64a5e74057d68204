#include "face/WholeText.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/Owned.h"
#include "store/CodePage.h"

namespace {

// Where the host puts a text in its rectangle: a text centred both ways is one line, centred by
// GDI; a wrapped text is measured and its block moved down to the rectangle's middle, or, taller
// than the rectangle, kept at its top and running on below it. `dc` holds the font.
void Place(HDC dc, std::wstring_view text, RECT* rect, UINT* format) {
  if ((*format & DT_VCENTER) && !(*format & DT_WORDBREAK)) {
    *format |= DT_SINGLELINE;
    return;
  }
  if (!(*format & DT_WORDBREAK) || (*format & DT_SINGLELINE)) return;
  RECT measured = *rect;
  const int height =
      DrawTextW(dc, text.data(), static_cast<int>(text.size()), &measured, *format | DT_CALCRECT);
  const int room = rect->bottom - rect->top;
  if (height <= 0) return;
  if (height < room)
    rect->top += (room - height) / 2;
  else
    rect->bottom = rect->top + height;
}

// How much of each pixel the text covers, one byte a pixel: the brightness of the text drawn white
// on the black of `pixels` (width × height, top row first) at `rect`.
std::vector<uint8_t> Coverage(HDC dc, uint32_t* pixels, int width, int height,
                              std::wstring_view text, RECT rect, UINT format) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::memset(pixels, 0, count * sizeof(uint32_t));
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format);
  GdiFlush();
  std::vector<uint8_t> coverage(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    coverage[i] = static_cast<uint8_t>((((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3);
  }
  return coverage;
}

}  // namespace

bool BlendWideText(HDC dc, std::wstring_view text, const RECT& rect, HFONT font, UINT format,
                   COLORREF colour, bool shadow) {
  MemoryDC mask(dc);
  if (!mask) return false;
  SelectedObject maskFont(mask.Get(), font);
  RECT placed = rect;
  Place(mask.Get(), text, &placed, &format);
  // The placed rectangle in the layer's pixels, one pixel larger for the shadow.
  POINT corners[2] = {{placed.left, placed.top}, {placed.right, placed.bottom}};
  LPtoDP(dc, corners, 2);
  const int width = corners[1].x - corners[0].x + 1, height = corners[1].y - corners[0].y + 1;
  if (width <= 1 || height <= 1) return true;  // nothing to show
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  BitmapHandle bitmap(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (bitmap.Get() == nullptr || bits == nullptr) return false;
  SelectedObject maskBitmap(mask.Get(), bitmap.Get());
  SetBkMode(mask.Get(), TRANSPARENT);
  SetTextColor(mask.Get(), RGB(255, 255, 255));
  uint32_t* pixels = static_cast<uint32_t*>(bits);
  const RECT inMask = {0, 0, width - 1, height - 1};
  std::vector<uint8_t> shade;
  if (shadow)
    shade = Coverage(mask.Get(), pixels, width, height, text, {1, 1, width, height}, format);
  const std::vector<uint8_t> cover =
      Coverage(mask.Get(), pixels, width, height, text, inMask, format);
  // The text over its shadow, premultiplied by its alpha, as AlphaBlend takes it.
  const uint32_t r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  const uint32_t sr = GetRValue(ShadowColour), sg = GetGValue(ShadowColour),
                 sb = GetBValue(ShadowColour);
  for (size_t i = 0; i < cover.size(); ++i) {
    const uint32_t a = cover[i], s = shade.empty() ? 0 : shade[i] * (255 - a) / 255;
    pixels[i] = ((a + s) << 24) | ((r * a + sr * s) / 255 << 16) | ((g * a + sg * s) / 255 << 8) |
                ((b * a + sb * s) / 255);
  }
  GdiFlush();
  const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return GdiAlphaBlend(dc, placed.left, placed.top, placed.right - placed.left + 1,
                       placed.bottom - placed.top + 1, mask.Get(), 0, 0, width, height,
                       blend) != FALSE;
}

void DrawWholeText(HostWindow* window, HDC layerDC, std::wstring_view text, RECT* rect, HFONT font,
                   int format, COLORREF colour, int shadow) {
  std::string narrow;
  if (FitsCodePage(text, &narrow)) {
    window->Vtbl->DrawTextDC(window, layerDC, narrow.c_str(), rect, font, format, colour, shadow,
                             0);
    return;
  }
  BlendWideText(layerDC, text, *rect, font, static_cast<UINT>(format), colour, shadow != 0);
}
