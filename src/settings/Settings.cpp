#include "settings/Settings.h"

#include <string>

#include "core/CalendarMath.h"
#include "core/FaceGeometry.h"

const char SettingsSectionName[] = "Calendar";

namespace {

// The first start's values, written in this order, every number as text.
void WriteDefaults(const char* pluginDir, ConfigCursor* cursor) {
  const std::string dir = pluginDir;
  const std::string mainSkin = dir + "main.png";
  const std::string curDate = dir + "curdate.png";
  const std::string event = dir + "event.png";
  const struct {
    const char* key;
    const char* value;
  } defaults[] = {
      {"Cell size", "23"},
      {"WeekEnd color", "b7"},
      {"Hint font", "Comic Sans MS,8,000,1"},
      {"Input font", "Comic Sans MS,8,000,1"},
      {"Message font", "Comic Sans MS,9,000,1"},
      {"Message color", "800000"},
      {"XPos", "400"},
      {"YPos", "500"},
      {"Font", "Comic Sans MS,11,100,1"},
      {"Color", "800000"},
      {"Main Skin", mainSkin.c_str()},
      {"Current Date", curDate.c_str()},
      {"Event", event.c_str()},
      {"Drop shadow", "0"},
      {"ZOrder", "0"},
  };
  for (const auto& entry : defaults) SetCFGString(entry.key, entry.value, cursor);
}

}  // namespace

Settings LoadSettings(int handle, const char* pluginDir, const std::string& pluginFolder) {
  Settings settings = {};
  ConfigCursor cursorRecord = {};
  ConfigCursor* cursor = &cursorRecord;

  // The section counts as set up once it holds "Font"; nothing else is looked at.
  OpenCFGr(handle, cursor);
  FindSection(SettingsSectionName, 0, cursor);
  const bool initialised = Scan("Font", cursor) != 0;
  CloseCFGr(cursor);

  if (!initialised) {
    OpenCFGw(handle, cursor);
    FindSection(SettingsSectionName, 1, cursor);
    WriteDefaults(pluginDir, cursor);
    CloseCFGw(handle, 0, cursor);
  }

  OpenCFGr(handle, cursor);
  FindSection(SettingsSectionName, 0, cursor);
  settings.XPos = GetCFGInt("XPos", 0, cursor);
  CheckInt(&settings.XPos, 0, GetSystemMetrics(SM_CXSCREEN) - 8, 0);
  settings.YPos = GetCFGInt("YPos", 1, cursor);
  CheckInt(&settings.YPos, 0, GetSystemMetrics(SM_CYSCREEN) - 8, 0);
  settings.TextColor = GetCFGHex("Color", 0, cursor);
  settings.WeekEndColor = GetCFGHex("WeekEnd color", 0, cursor);
  settings.MessageColor = GetCFGHex("Message color", 0, cursor);
  GetCFGFont("Font", &settings.HeaderFontSpec, cursor);
  GetCFGFont("Message font", &settings.MessageFontSpec, cursor);
  GetCFGFont("Input font", &settings.InputFontSpec, cursor);
  settings.CellSize = GetCFGInt("Cell size", 1, cursor);
  settings.DropShadow = GetCFGBool("Drop shadow", 0, cursor);
  GetCFGString("Main Skin", "", settings.MainSkinPath, PathBufferSize - 1, cursor);
  GetCFGString("Current Date", "", settings.CurDateSkinPath, PathBufferSize - 1, cursor);
  GetCFGString("Event", "", settings.EventSkinPath, PathBufferSize - 1, cursor);
  settings.ZOrder = GetCFGInt("ZOrder", 1, cursor);
  CloseCFGr(cursor);

  // A hand-edited size the face cannot draw (0 would divide by zero, 2316 gives a window of
  // nothing) becomes the nearest one it can.
  settings.CellSize = DrawableCellSize(settings.CellSize);

  settings.TextColor = SwapRedBlue(settings.TextColor);
  settings.WeekEndColor = SwapRedBlue(settings.WeekEndColor);
  settings.MessageColor = SwapRedBlue(settings.MessageColor);
  settings.EventsPath = pluginFolder + "events.txt";
  return settings;
}

void SavePosition(Settings* settings, int handle, HostWindow* window) {
  if (window == nullptr) return;
  ConfigCursor cursor = {};
  OpenCFGw(handle, &cursor);
  FindSection(SettingsSectionName, 1, &cursor);
  RECT rect = {};
  GetWindowRect(window->Vtbl->GetHandle(window), &rect);
  settings->XPos = rect.left;
  settings->YPos = rect.top;
  SetCFGInt("XPos", settings->XPos, &cursor);
  SetCFGInt("YPos", settings->YPos, &cursor);
  CloseCFGw(handle, 0, &cursor);
}
