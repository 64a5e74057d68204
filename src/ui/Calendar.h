// src/ui/ is the calendar of one window: its messages, the editor, the menu, the month browser,
// the notices.
// It uses face/, store/, settings/, core/, host/ and base/, and nothing above it.
//
// The calendar: one object per calendar window, made by the plug-in's start and ended by its
// shut-down. It owns everything a window's messages act on (the host's window object, the face,
// the settings and reminders, the editor, the menu, the month browser, the notices) and the swap to
// a new window for a new day or another month. The host gives the window callback no user pointer
// and keeps the window's user data for itself, so the window carries a property that names its
// calendar.
//
// The ui folder holds the parts a person works with and this object that ties them together; it
// uses the face, the settings, the store, the core, the host's interfaces and the base, never the
// plug-in's entry points.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "base/Owned.h"
#include "face/Face.h"
#include "host/BexilSDK.h"
#include "host/HostOwned.h"
#include "host/PluginAbi.h"
#include "settings/Settings.h"
#include "store/ReminderStore.h"
#include "ui/CalendarMenu.h"
#include "ui/MonthBrowser.h"
#include "ui/Notice.h"
#include "ui/OtherCalendars.h"
#include "ui/ReminderEditor.h"

class Calendar {
 public:
  // `module` is the plug-in library's own: its file names the plug-in's folder, and the input box
  // is made with it.
  Calendar(const HostContext& context, HINSTANCE module);
  // Lets go of the window object unless Close forgot it, and of everything else the calendar
  // holds, without calling the host otherwise (the library is being freed).
  ~Calendar();
  Calendar(const Calendar&) = delete;
  Calendar& operator=(const Calendar&) = delete;

  // Reads the settings, claims the reminder file, and opens the window for today's month, saying
  // what went wrong.
  void Start();
  // The shut-down: the window goes (its object forgotten, not released), the face gives back its
  // pictures and fonts, the claim on the reminder file ends. May be repeated.
  void Close();

  // The callback handed to the host for every calendar window: finds the window's calendar and
  // hands it the message. 1 when the calendar consumed it, 0 to leave it to the host.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // One window and the face drawn on it, while it is being made.
  struct Shown {
    HostWindowRef Window;
    std::unique_ptr<Face> CalendarFace = std::make_unique<Face>();
  };

  // The calendar's answer to a message of its own window.
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // A topmost warning box without owner, bracketed by the host's modal messages; `message` is
  // UTF-8.
  void ShowError(const std::string& message);
  void FindPluginDir(HINSTANCE module);
  // Makes a window at the settings' position with its face (for today's month unless another is
  // given), shown and ticking; false when no usable window was made, said unless `sayErrors` is
  // false (the window's failure is then said once, not at every attempt). A face for another month
  // is drawn before it is shown, so that it appears whole.
  bool Open(Shown* shown, bool sayErrors, int month = 0, int year = 0);
  // The window now shown becomes `shown`'s, and its messages find this calendar.
  void Adopt(Shown* shown);
  // Destroys the window shown (its object forgotten) and releases its face's pictures and fonts.
  void CloseWindow();
  // The window's top-left corner becomes the settings' position, where a new window opens.
  void KeepPosition();
  // A person is busy with the calendar: the box is open, or a menu or message of ours is.
  bool PersonIsBusy() const;
  // Has the face built again for a new date, from the message loop rather than from inside the
  // host's call; true when that is under way, false when it must wait.
  bool RebuildFace();
  static void CALLBACK RebuildOnTimer(HWND window, UINT, UINT_PTR id, DWORD);
  void Rebuild();
  // Shows another month (or today's again) on a new window, without a moment of an empty or
  // half-drawn calendar; false when it cannot now. A failed new window leaves the old one as it
  // was.
  bool ShowMonth(int month, int year);
  // The wheel turned by that many months (0: only what is still to show): shown now, unless more
  // notches wait in the queue; dropped while a person is busy with the calendar.
  void Wheeled(int months);
  // Counts the notches waiting in the window's queue into wheelMonths_.
  void CountQueuedNotches(HWND window);
  static void CALLBACK WheelOnTimer(HWND window, UINT, UINT_PTR id, DWORD);

  HostContext context_;  // the host's record, copied at start-up
  HINSTANCE module_;
  HostModal modal_;  // the host's main window and the modal boxes and menus open on it
  // The plug-in's folder with its trailing backslash, in the code page (the skins' paths, which
  // the host takes so) and in UTF-8 (the calendar's own files).
  char pluginDir_[PathBufferSize] = {};
  std::string pluginFolder_;
  Settings settings_ = {};       // read once per start; the position follows the window
  ReminderStore reminders_;      // events.txt beside the plug-in
  NamedClaim remindersClaim_;    // tells a second calendar on the same events.txt it is not alone
  int32_t skinIndex_ = -1;       // LoadSkin's answer for the main skin; negative when it failed
  Shown shown_;                  // the window on the screen and its face
  Editor editor_;                // the input box and the day it was opened for
  CalendarMenu menu_;            // the right-click menu and the day it was shown for
  MonthBrowser browser_;         // the wheel's partial turns, and when the pointer was last seen
  Notices notices_;              // the day's and the timed reminders' notices beside the window
  UINT_PTR rebuildTimer_ = 0;    // a rebuild for a new day waiting for the message loop
  int wheelMonths_ = 0;          // notches counted and not yet shown, in months
  HWND closing_ = nullptr;       // the old window while a month change destroys it
  bool saidNoWindow_ = false;    // a new window failed and the person was told; not told again
  OtherCalendars others_;        // calendars from elsewhere, shown read-only after the reminders
  std::string saidPictureNote_;  // what the person was last told of a picture kept as too large
};
