// The small box in which the user writes, changes or deletes a day's reminder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "face/Face.h"
#include "model/ReminderStore.h"
#include "settings/Settings.h"

// The box's text is read into a buffer of this size: 1024 characters and a zero.
enum : int { EditorBufferSize = 1025 };

struct GridCell {
  int32_t Column;  // 1 … 7, Monday first; 0 before the first click on the grid
  int32_t Row;     // 1 … 6; 0 before the first click on the grid
};

class Editor {
 public:
  // Takes the hidden edit window that was made with the face.
  void Adopt(HWND box) { box_ = box; }
  HWND Box() const { return box_; }
  const GridCell& SelectedCell() const { return selected_; }

  // On a left click: opens the box at the pointer over the clicked day, filled with its reminder.
  void Open(const Settings& settings, const Face& face, const ReminderStore& store);
  // On the box's notifications: Enter at the end stores, Enter at the start deletes, leaving hides.
  // Returns the callback's result.
  LRESULT HandleNotification(WPARAM wParam, LPARAM lParam, const Face& face, ReminderStore* store);

 private:
  void Hide() const { ShowWindow(box_, SW_HIDE); }
  void StoreForSelectedCell(const std::string& text, const Face& face, ReminderStore* store) const;

  HWND box_ = nullptr;
  GridCell selected_ = {};
};
