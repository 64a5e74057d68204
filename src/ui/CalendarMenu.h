// The calendar's right-click menu. Over a day it offers to make the day's reminder come back every
// year or every month (checked while it does, and chosen again to make it a reminder of that one
// day); anywhere else it is the one item "Setup calendar".
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "face/Face.h"
#include "host/HostOwned.h"
#include "store/ReminderStore.h"

// Identifiers of the menu's items.
enum : int { CmdSetup = 10, CmdEveryYear = 11, CmdEveryMonth = 12 };
// A day that holds several lines of one key offers each of its reminders in a submenu of each
// repeat: item i of the day's reminders is CmdEveryYearOf + i, CmdEveryMonthOf + i.
enum : int { CmdEveryYearOf = 100, CmdEveryMonthOf = 400, MostSubmenuItems = 300 };

class CalendarMenu {
 public:
  // Shows the menu at screen point `pointer`, owned by `window`, for what lies at window point
  // `at`. A chosen item reaches the window as WM_COMMAND once it closes.
  void Show(HWND window, POINT at, POINT pointer, const Face& face, const ReminderStore& store,
            HostModal& modal);
  // Carries out a repeat command of the menu shown last; false for any other command.
  bool Handle(WORD command, ReminderStore* store, HostModal& modal);

 private:
  // What one repeat item does: the line of `From` (whose text was `Seen`) becomes `To`'s.
  struct Choice {
    bool Enabled = false, Checked = false;
    std::string From, Seen, To;
  };
  Choice yearly_, monthly_;
  // The day's reminders the submenus offered, and the day.
  std::vector<DayLine> dayLines_;
  CalendarDate date_ = {};
  bool armed_ = false;  // the last menu shown was a day's, and no item of it was carried out yet
};
