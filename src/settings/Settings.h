// src/settings/ reads the calendar's settings from the host's store and stores the window's
// position. It uses the host's interfaces and core/.
//
// The plug-in's settings in the host's store, section "Calendar": read once per start and handed
// out by value. Afterwards only the window's position changes: SavePosition at the end of a move,
// and the rebuild for a new day, which opens the new window where the old one was.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "host/BexilSDK.h"
#include "host/drawpng.h"

// The section of the host's settings store that holds the plug-in's settings; the plug-in's
// description names it to the host too.
extern const char SettingsSectionName[];

// Text buffers that hold a path: at most 260 characters and the terminating zero.
enum : int { PathBufferSize = 261 };


struct Settings {
  int32_t XPos, YPos;  // window's top-left corner on the screen
  int32_t CellSize;    // side of one calendar cell in pixels, always one the face can draw
  int32_t ZOrder;      // 0 desktop, 1 normal, 2 always on top
  COLORREF TextColor, WeekEndColor, MessageColor;  // Windows order, red in the low byte
  FontSpec HeaderFontSpec, MessageFontSpec, InputFontSpec;
  BOOL DropShadow;
  char MainSkinPath[PathBufferSize];
  char CurDateSkinPath[PathBufferSize];
  char EventSkinPath[PathBufferSize];
  std::string EventsPath;  // the reminder file, in UTF-8
};

// The first start writes the defaults; every start reads all settings. `pluginDir` is the plug-in's
// folder as the code page names it (the skins' paths are stored so: the host reads them as code
// page strings), `pluginFolder` the same folder in UTF-8 (for events.txt); both end with a
// backslash.
Settings LoadSettings(int settingsHandle, const char* pluginDir, const std::string& pluginFolder);
// Stores the window's current top-left corner, in the settings at once and in the store.
void SavePosition(Settings* settings, int settingsHandle, HostWindow* window);
