// The calendar's notices: the day's reminders once a day, a timed reminder at its lead time, a
// missed one after sleep. Each is a small window of the calendar's own beside it, in the face's
// fonts and colours, whose texts are its controls' texts so that a screen reader reads them. It
// never takes the focus, stays clear of the input box, and goes with the calendar. When to show
// what is the core's schedule; this holds the windows, the settings and the state file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/Owned.h"
#include "core/Notices.h"
#include "face/Face.h"
#include "settings/Settings.h"
#include "store/ReminderStore.h"

class Notices {
 public:
  Notices() = default;
  ~Notices() { Close(); }
  Notices(const Notices&) = delete;
  Notices& operator=(const Notices&) = delete;

  // Reads [Notices] of orvendale.ini and the state file, both beside events.txt (`eventsPath`,
  // UTF-8). Once a start.
  void Start(HINSTANCE module, const std::string& eventsPath);
  // At a tick, once the face has read the clock and the reminders: when the minute changed since
  // the last look, asks the schedule and shows what is due. Nothing else happens at rest, but for
  // a notice shown, which follows a calendar moved elsewhere.
  void Tick(const Face& face, const ReminderStore& store, const Settings& settings, HWND calendar);
  // The windows go, and their window class with them.
  void Close();
  // A problem the person should know of, said in the day's window at the schedule's next look (the
  // first tick of a start, else the next minute), with what orvendale.ini said wrong.
  void Tell(const std::string& problem) { problems_.push_back(problem); }

 private:
  enum class Which { Day, Timed };
  struct Window {
    HWND Handle = nullptr;
    std::vector<HWND> Lines;
    PixelRect Beside = {};  // the calendar's place when this was placed beside it
  };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Makes (or makes again) the window with a title and its lines; a timed notice gets "Snooze"
  // and "Done". Placed beside the calendar, shown without being activated.
  void Show(Which which, const std::wstring& title, const std::vector<std::string>& lines,
            const Settings& settings, HWND calendar, HWND box);
  // A calendar dragged elsewhere takes its notices along: they are placed beside it again.
  void Follow(HWND calendar, HWND box);
  void CloseWindow(Which which);
  // The day's notice was clicked: it goes, and stays away today when it listed the reminders.
  void DayClicked();
  void Snooze();
  void SaveState();
  bool RegisterClass();

  HINSTANCE module_ = nullptr;
  std::string statePath_;  // UTF-8
  NoticeSettings settings_;
  std::vector<std::string> problems_;  // what orvendale.ini said wrong, in words; said once
  NoticeState state_;
  std::optional<NoticeClock> lastLook_;  // the clock at the schedule's last look
  NoticeClock now_ = {};
  bool dayListsReminders_ = false;       // the day's window shows the reminders (not only problems)
  std::vector<TimedNotice> timedShown_;  // what the timed window lists
  Window windows_[2];
  FontHandle titleFont_, textFont_;
  BrushHandle background_;
  COLORREF textColour_ = 0;
  bool classRegistered_ = false;
};
