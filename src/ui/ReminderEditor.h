// The small box in which the user writes, changes or deletes a day's reminder.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "face/Face.h"
#include "model/ReminderStore.h"
#include "settings/Settings.h"

// The box's text is read into a buffer of this size: 1024 characters and a zero.
enum : int { EditorBufferSize = 1025 };
// The most the box is filled with: what the editor can read back.
enum : size_t { EditorTextLimit = EditorBufferSize - 1 };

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
                             HWND hostMainWindow);

 private:
  static LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
  void Hide() const { ShowWindow(box_, SW_HIDE); }
  void Show(const std::string& text);
  // Stores (or, for an empty text, deletes) the reminder of the day the box was opened for; says a
  // failure and gives the person's text back.
  void Save(const std::string& text, const std::string& typed, ReminderStore* store,
            HWND hostMainWindow);

  HWND box_ = nullptr;
  WNDPROC boxProc_ = nullptr;  // the edit control's own procedure
  // The key of the day the box was last opened for (empty before the first click on a cell): what
  // Enter stores under, whatever the face shows by then.
  std::string openedKey_;
  POINT openedAt_ = {};  // the box's top-left corner on the screen
  // The box holds only the start of a reminder too long for it: storing its text would lose the
  // rest.
  bool filledCut_ = false;
};
