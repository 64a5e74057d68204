// The small box in which the user writes, changes or deletes a day's reminder.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "face/Face.h"
#include "host/HostOwned.h"
#include "core/FaceGeometry.h"
#include "store/ReminderStore.h"
#include "settings/Settings.h"

// The most characters (UTF-16 units, the box's own measure) a reminder written in the box may have,
// and the most the box is filled with: Wine's edit control slows down badly on long texts, and a
// text the box cannot be filled with again could not be edited there later.
enum : size_t { EditorTextLimit = 1024 };

class Editor {
 public:
  Editor() = default;
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Takes the hidden edit window that was made with the face, and hears its Escape key.
  void Adopt(HWND box);

  // On a left click at window point (x, y) of `window`: over a day cell, opens the box there,
  // filled with the day's reminder; anywhere else, changes nothing.
  void Open(HWND window, int x, int y, const Face& face, const ReminderStore& store);
  // On the box's notifications: Enter at the end stores, Enter at the start deletes, leaving hides.
  // A save that fails is said in a box bracketed for the host, and the text comes back into the
  // editor. Returns the callback's result.
  LRESULT HandleNotification(WPARAM wParam, LPARAM lParam, ReminderStore* store,
                             HostModal& modal);
  // The box is on the screen: a person is writing, or reading a failed save's text.
  bool IsOpen() const { return box_ != nullptr && IsWindowVisible(box_); }
  // Answers the box's WM_CTLCOLOREDIT, which reaches the window that owns it: the typed text in
  // `textColour` (the message colour), or in the system's window text colour where that would not
  // stand out, on the system's window colour. Returns the brush to paint with (the system's own),
  // or 0 when `control` is not the box.
  LRESULT Colours(HDC dc, HWND control, COLORREF textColour) const;

 private:
  static LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
  void Hide() const { ShowWindow(box_, SW_HIDE); }
  void Show(const std::string& text);
  // Sizes the box to its text (every line up to BoxMostLines, then it scrolls) and places it beside
  // the cell it was opened for, wholly inside the work area of that cell's screen.
  void Fit(UINT flags);
  // The box's whole text, in UTF-8.
  std::string BoxText() const;
  // Stores (or, for an empty text, deletes) the reminder of the day the box was opened for; says a
  // failure and gives the person's text back.
  void Save(const std::string& text, const std::string& typed, ReminderStore* store,
            HostModal& modal);

  // Stores the box's lines as the day's reminders, one a line (a day that showed several, or a box
  // given a new line); says a failure and gives the person's text back.
  void SaveDay(const std::string& typed, ReminderStore* store, HostModal& modal);
  // Fills the box with the day's reminders one per line, from the lines as last read.
  void FillDay(const ReminderStore& store);

  HWND box_ = nullptr;
  WNDPROC boxProc_ = nullptr;  // the edit control's own procedure
  // The key of the day the box was last opened for (empty before the first click on a cell): what
  // Enter stores under, whatever the face shows by then.
  std::string openedKey_;
  PixelRect openedCell_ = {};  // the cell the box was opened for, on the screen
  // The day's reminder as the person saw it when the box opened: a change applies only while the
  // file still holds it.
  std::string seen_;
  // The day the box was opened for, its reminders as they were when the box showed them, and the
  // box line each was shown as.
  CalendarDate openedDate_ = {};
  std::vector<DayLine> seenDay_;
  std::vector<std::string> filledLines_;
  // The box holds a reminder a line: it showed several, or a new line was added (Shift+Enter or
  // Ctrl+Enter). Enter then stores every line, wherever the caret is.
  bool several_ = false;
  // The line breaks in the box before its latest change: one more is an Enter (or a pasted break).
  size_t breaks_ = 0;
  // A new line is being put in the box: its change is typing, not Enter.
  bool addingLine_ = false;
  bool entering_ = false;  // Enter is being typed into a box of a reminder a line
  // What the box was filled with; Enter on it unchanged writes nothing.
  std::string filled_;
  // The box could not hold the whole reminder (too long, a byte it drops such as NUL, bytes that
  // are not UTF-8, or letters a box that keeps the code page lacks): a text edited from it would
  // lose the rest.
  bool filledPart_ = false;
  bool lettersLost_ = false;  // of which: bytes of a UTF-8 file that are not UTF-8
  // The box keeps UTF-16 (else only the code page, and typed letters beyond it are watched for).
  bool holdsEveryLetter_ = true;
  bool probed_ = false;  // holdsEveryLetter_ was tried on a box
  // Since it was opened, letters were typed or pasted that a code page box turned into "?".
  bool typedLost_ = false;
  // It was filled with letters such a box lacks (and filled_ is what it shows).
  bool heldLost_ = false;
};
