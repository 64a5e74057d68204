// A host for one test: a fresh copy of the plug-in, the reference host's libraries reset, a
// settings file of the test's own, the host's record and main window, and message boxes answered at
// once.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "devhost/DevHostControl.h"
#include "devhost/PluginRunner.h"
#include "host/PluginAbi.h"
#include "support/PluginLoader.h"

// What the patched MessageBoxA or MessageBoxW saw (the text in UTF-8 for the wide call).
struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT style;
};

class PluginHarness {
 public:
  // `folderSuffix` (UTF-8) ends the name of the plug-in's folder.
  explicit PluginHarness(const std::string& folderSuffix = std::string());
  ~PluginHarness();

  LoadedPlugin& Plugin() { return plugin_; }
  HostContext& Context() { return host_.Context; }
  HostDataRecord& HostRecord() { return host_.Data; }
  const std::string& SettingsFile() const { return settingsFile_; }

  // Writes the settings file's "Calendar" section from "key=value" lines before the start.
  void WriteSettings(const std::vector<std::string>& lines);
  // Writes the three skin pictures into the plug-in's folder: main.png `width` by 184 (cells of
  // 23), curdate.png and event.png 23 by 23.
  void WriteSkins(int width = 168);
  // A store whose section is set up: every default, with the skins of the test's own folder.
  void WriteCompleteSettings(int cellSize = 23);
  // Reads one key of the "Calendar" section from the settings file ("" when missing).
  std::string StoredSetting(const char* key) const;

  // Starts the plug-in with the harness's context.
  void Start();
  // The window object the plug-in holds, and its window.
  HostWindow* Window() const { return window_; }
  HWND WindowHandle() const { return handle_; }
  // The plug-in's input box: the edit window owned by its window, or null.
  HWND InputBox() const;
  // Sends one message to the calendar window (the host hands it to the plug-in's callback).
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Runs this thread's waiting messages as the host's loop would, until the plug-in has made a new
  // window or `ms` milliseconds have passed; then follows the calendar to its newest window. True
  // when there is a new one.
  bool PumpUntilNewWindow(DWORD ms = 2000);

  // The trace since the last clear, one entry a line.
  static std::vector<std::string> Trace();
  // Lines of the trace that begin with `prefix`.
  static std::vector<std::string> TraceOf(const std::string& prefix);
  // The quoted text of a trace line "DrawTextDC(dc, "text", {rect}, ...)".
  static std::string DrawnText(const std::string& line);
  // The bottom band a tick draws while the pointer rests at `at` (a cell or the month band): the
  // second of the tick's two texts, after the month band's; "" when the tick drew other than two.
  std::string BottomBandAt(LPARAM at) const;
  // Ticks (a worker goes on meanwhile) until the band at `at` satisfies `wanted`, or `ms` passed;
  // its last text.
  std::string BottomBandWhen(LPARAM at, const std::function<bool(const std::string&)>& wanted,
                             DWORD ms = 10000) const;
  // A check for BottomBandWhen: the text holds `part`.
  static std::function<bool(const std::string&)> Has(const std::string& part);
  // The arguments of one trace line "Name(a, b, ...) = result", split at the commas between them
  // (not at those inside quotes, braces or parentheses), the result left out.
  static std::vector<std::string> Fields(const std::string& line);
  static std::vector<MessageBoxCall>& MessageBoxes();
  // Runs while a message box is open (the patched MessageBoxA answers at once otherwise), as if the
  // person did something meanwhile.
  static void WhileMessageBox(std::function<void()> action);

  // Fixes today's date as the plug-in reads it.
  static void SetToday(int year, int month, int day);
  // Fixes the time of day on that date as the plug-in reads it (10:00 unless set).
  static void SetClock(int hour, int minute);

 private:
  LoadedPlugin plugin_;
  ScratchDir settingsDir_;
  std::string settingsFile_;
  devhost::HostRecords host_;
  std::unique_ptr<ImportPatch> messageBoxPatch_, messageBoxWPatch_;
  std::unique_ptr<ImportPatch> clockPatch_;
  HostWindow* window_ = nullptr;  // what the host made for this plug-in at its start
  HWND handle_ = nullptr;  // its window, asked once so that tests leave no trace of their own
};

// Writes a w×h PNG of one colour (BGRA with the given alpha) with GDI+; false on failure.
bool WriteSolidPng(const std::string& path, int width, int height, DWORD argb);
