// Texts on the host's layers with every letter. The host draws texts of the code page
// (DrawTextDC); a text with a letter the code page lacks would come out as "?", so the face draws
// such a text itself with the wide call, as the host draws a text: the same font, colour, format,
// placement and drop shadow. It is blended into the layer's pixels by its coverage, alpha and all,
// since text that GDI draws onto a layer leaves the layer's alpha as it was and would not show.
#pragma once

#include <windows.h>

#include <string_view>

#include "host/BexilSDK.h"

// The black of the drop shadow, one pixel right of and below the text.
constexpr COLORREF ShadowColour = RGB(0, 0, 0);

// Draws the text on a layer's device context: through the host's DrawTextDC, as always, where the
// code page holds every letter of it; else with DrawTextW, blended in.
void DrawWholeText(HostWindow* window, HDC layerDC, std::wstring_view text, RECT* rect, HFONT font,
                   int format, COLORREF colour, int shadow);

// The text drawn so, without the host: where the host centres and places it, as coverage of white
// drawn on black, coloured, shadowed and blended into `dc` at the placed rectangle. False when the
// system could not give what the drawing needs (then nothing is drawn).
bool BlendWideText(HDC dc, std::wstring_view text, const RECT& rect, HFONT font, UINT format,
                   COLORREF colour, bool shadow);
