#include "ui/ReminderEditor.h"

#include <string>

#include "model/MonthGrid.h"

namespace {

const int BoxWidth = 100, BoxHeight = 50;

int CellIndex(const GridCell& cell) { return GridIndex(cell.Column, cell.Row); }

}  // namespace

// Stores (or, for an empty text, deletes) the reminder of the selected cell's day, with today's
// month and year, as they are when Enter is handled.
void Editor::StoreForSelectedCell(const std::string& text, const Face& face,
                                  ReminderStore* store) const {
  // Enter cannot reach a box that was never opened over the grid; should it, nothing is stored.
  if (selected_.Column == 0) return;
  store->Set(text, MakeDateKey(face.Grid()[CellIndex(selected_)]));
}

void Editor::Open(const Settings& settings, const Face& face, const ReminderStore& store) {
  POINT pointer = {};
  GetCursorPos(&pointer);
  const int s = settings.CellSize;
  const int column = CellNumber(pointer.x - settings.XPos - face.GridOffset(), s);
  const int row = CellNumber(pointer.y - settings.YPos, s) - 1;
  if (row < 1 || row > MonthGridRows || column < 1 || column > MonthGridColumns) return;

  selected_ = {column, row};
  const int index = CellIndex(selected_);
  const int day = face.Grid()[index];
  // A blank cell's own key is the empty text.
  const std::string key = day != 0 ? MakeDateKey(day) : std::string();

  SetWindowPos(box_, HWND_TOPMOST, pointer.x, pointer.y, BoxWidth, BoxHeight, 0);
  // Text set this way sends no change notification, so filling is not taken for an edit.
  if (store.Flags()[index] != 0) {
    const std::string text(store.Find(key));
    SetWindowTextA(box_, text.c_str());
  } else {
    SetWindowTextA(box_, "");
  }
  ShowWindow(box_, SW_SHOW);
  SetFocus(box_);
}

LRESULT Editor::HandleNotification(WPARAM wParam, LPARAM lParam, const Face& face,
                                   ReminderStore* store) {
  if (box_ == nullptr || reinterpret_cast<HWND>(lParam) != box_) return 0;
  switch (HIWORD(wParam)) {
    case EN_CHANGE: {
      char buffer[EditorBufferSize];
      GetWindowTextA(box_, buffer, EditorBufferSize);
      const std::string text = buffer;
      const size_t length = text.size();
      // Hiding the focused box may send its focus-loss notification at once; that nested call only
      // hides the box again, so the text is taken before hiding.
      if (length >= 2 && text[1] == '\n') {
        MessageBeep(0);
        Hide();
        StoreForSelectedCell(std::string(), face, store);
        return 1;
      }
      if (length == 0) return 0;
      if (text[length - 1] == '\n') {
        const std::string reminder = text.substr(0, length >= 2 ? length - 2 : 0);
        Hide();
        StoreForSelectedCell(reminder, face, store);
        return 1;
      }
      return 0;
    }
    case EN_KILLFOCUS:
      Hide();
      return 1;
    default:
      return 0;
  }
}
