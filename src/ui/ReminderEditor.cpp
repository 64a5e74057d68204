#include "ui/ReminderEditor.h"

#include <string>

#include "base/Owned.h"
#include "host/HostOwned.h"
#include "store/CodePage.h"
#include "ui/Warning.h"

namespace {

// What Enter (or a pasted line break) asks for, from the box's text as read.
enum class EditorAction { None, Delete, Store };

// The box's property that names the editor its procedure serves: the edit control keeps its own
// user data.
const wchar_t EditorProperty[] = L"Orvendale.Editor";

// Delete when the text begins with a line break (CR LF or a lone LF); store when it ends with one,
// without exactly that final line break; otherwise the person is still typing. `reminder` gets the
// text to store.
EditorAction ActionOfText(std::string_view text, std::string* reminder) {
  if (text.empty()) return EditorAction::None;
  if (text[0] == '\n' || (text.size() >= 2 && text[0] == '\r' && text[1] == '\n')) {
    return EditorAction::Delete;
  }
  if (text.back() != '\n') return EditorAction::None;
  size_t keep = text.size() - 1;
  if (keep > 0 && text[keep - 1] == '\r') --keep;
  reminder->assign(text.data(), keep);
  return EditorAction::Store;
}

// The text cut to what the box may be filled with: EditorTextLimit UTF-16 units, the box's own
// measure, never between the two halves of a letter beyond U+FFFF.
std::string BoxCapped(const std::string& text) {
  std::wstring wide = WideOfUtf8(text);
  if (wide.size() <= EditorTextLimit) return text;
  size_t cut = EditorTextLimit;
  if (IS_HIGH_SURROGATE(wide[cut - 1])) --cut;
  wide.resize(cut);
  return Utf8OfWide(wide);
}

// A letter the box would keep only as "?" when it holds the code page.
bool OutsideCodePage(wchar_t letter) {
  std::string narrow;
  return !FitsCodePage(std::wstring_view(&letter, 1), &narrow);
}

// The line breaks of the box's text (CR LF, or a lone LF a paste may bring).
size_t LineBreaks(std::string_view text) {
  size_t breaks = 0;
  for (char c : text) breaks += c == '\n';
  return breaks;
}

// A key that asks for a new line in the box rather than Enter's store: Shift+Enter, and Ctrl+Enter
// (whose character is LF).
bool AddsLine(UINT message, WPARAM wParam) {
  if (message != WM_CHAR) return false;
  if (wParam == '\n') return true;
  return wParam == '\r' && (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0);
}

}  // namespace

Editor::~Editor() {
  // A host that frees the library without stopping it first leaves the box alive: it must not keep
  // a procedure that goes with the library.
  if (boxProc_ != nullptr && IsWindow(box_)) {
    SetWindowLongPtrW(box_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(boxProc_));
  }
  if (box_ != nullptr && IsWindow(box_) && GetPropW(box_, EditorProperty) == this)
    RemovePropW(box_, EditorProperty);
}

void Editor::Adopt(HWND box) {
  if (box == box_ && boxProc_ != nullptr) return;  // heard already
  box_ = box;
  boxProc_ = nullptr;
  if (box_ == nullptr) return;
  SetPropW(box_, EditorProperty, this);
  // The host makes the box with the code page calls. Heard through a wide procedure it becomes a
  // Unicode window: what is typed reaches it as UTF-16, and its text is read and written whole
  // with the wide calls.
  boxProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(box_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Editor::BoxProc)));
  // Wine's edit control keeps UTF-16 however it was made; Windows' keeps the code page in a box
  // made with the code page calls (unless that is UTF-8). Which one this is, is tried once with a
  // letter no other code page has: a box that cannot hold it is watched for such letters instead.
  // Every box is made alike by the same system, so the first box's answer holds for the boxes of
  // later windows (a month change makes one, and the try costs it two notifications of a change).
  if (!probed_) {
    const wchar_t probe[] = L"\xD83C\xDF82";  // U+1F382
    wchar_t back[4] = {};
    SetWindowTextW(box_, probe);
    GetWindowTextW(box_, back, 4);
    holdsEveryLetter_ = std::wstring_view(back) == probe;
    SetWindowTextW(box_, L"");
    probed_ = true;
  }
  // An edit control asks its colours of its parent. The box is a top-level window owned by the
  // calendar window; as a popup its owner is its parent, so the question reaches the calendar
  // window, whose messages the plug-in answers (Wine asks GetParent, which names no owner of a
  // window that is not a popup, and the text would be drawn in the system's colours).
  SetWindowLongPtrA(box_, GWL_STYLE, GetWindowLongPtrA(box_, GWL_STYLE) | WS_POPUP);
}

// Escape closes the box and stores nothing, as leaving it does.
LRESULT CALLBACK Editor::BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* editor = static_cast<Editor*>(GetPropW(box, EditorProperty));
  if (editor == nullptr || editor->box_ != box || editor->boxProc_ == nullptr) {
    return DefWindowProcW(box, message, wParam, lParam);
  }
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    editor->Hide();
    return 0;
  }
  if (message == WM_CHAR && wParam == VK_ESCAPE) return 0;  // no character for it
  // Ctrl+A selects the whole text, as in any text box (Wine's multi-line edit control leaves it
  // out, and a person emptying a day would store what was left); its character is none to type.
  if (message == WM_KEYDOWN && wParam == 'A' && GetKeyState(VK_CONTROL) < 0 &&
      GetKeyState(VK_MENU) >= 0) {
    CallWindowProcW(editor->boxProc_, box, EM_SETSEL, 0, -1);
    return 0;
  }
  if (message == WM_CHAR && wParam == 0x01) return 0;
  if (AddsLine(message, wParam)) {
    // The box makes the line break that Enter makes; its change is then taken as typing.
    editor->several_ = true;
    editor->addingLine_ = true;
    const LRESULT result = CallWindowProcW(editor->boxProc_, box, WM_CHAR, '\r', lParam);
    editor->addingLine_ = false;
    return result;
  }
  if (message == WM_CHAR && wParam == '\r' && editor->several_) {
    // Enter: its change stores the lines, whatever text the box was given since it was filled.
    editor->entering_ = true;
    const LRESULT result = CallWindowProcW(editor->boxProc_, box, message, wParam, lParam);
    editor->entering_ = false;
    return result;
  }
  if (message == WM_KEYDOWN) {
    // A host whose message loop reads with the code page calls has each typed character turned
    // into the code page as it leaves the queue ("?" for a letter it lacks, a look-alike for some)
    // before the box sees it. The characters this key made wait in the queue as the system made
    // them: they are taken here with the wide call, whole, and typed into the box in their order.
    const LRESULT result = CallWindowProcW(editor->boxProc_, box, message, wParam, lParam);
    MSG typed;
    while (PeekMessageW(&typed, box, WM_CHAR, WM_CHAR, PM_REMOVE))
      BoxProc(box, typed.message, typed.wParam, typed.lParam);
    return result;
  }
  // An input method's character, typed as a key's: the edit control of some systems leaves it to
  // the default procedure, which queues it again as a character through the host's loop.
  if (message == WM_IME_CHAR) message = WM_CHAR;
  if (!editor->holdsEveryLetter_) {
    // A box that keeps the code page would turn these letters into "?" unseen: noted, and said
    // before such a text is stored.
    if (message == WM_CHAR && OutsideCodePage(static_cast<wchar_t>(wParam))) {
      editor->typedLost_ = true;
    } else if (message == WM_PASTE && OpenClipboard(box)) {
      if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data))) {
          std::string narrow;
          if (!FitsCodePage(text, &narrow)) editor->typedLost_ = true;
          GlobalUnlock(data);
        }
      }
      CloseClipboard();
    }
  }
  return CallWindowProcW(editor->boxProc_, box, message, wParam, lParam);
}

void Editor::Fit(UINT flags) {
  TEXTMETRICA metrics = {};
  {
    ScreenDC screen;
    SelectedObject font(screen.Get(),
                        reinterpret_cast<HFONT>(SendMessageA(box_, WM_GETFONT, 0, 0)));
    GetTextMetricsA(screen.Get(), &metrics);
  }
  // What the border and the edit control's margins take around the text.
  RECT window = {}, client = {}, text = {};
  GetWindowRect(box_, &window);
  GetClientRect(box_, &client);
  SendMessageA(box_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
  const int frameWidth = (window.right - window.left) - (text.right - text.left);
  const int frameHeight =
      (window.bottom - window.top) - (client.bottom - client.top) + 2 * text.top;
  // The box's own font measures it: room for BoxColumns average characters a line. The text wraps
  // at that width before its lines are counted.
  const int width = BoxColumns * metrics.tmAveCharWidth + frameWidth;
  SetWindowPos(box_, nullptr, 0, 0, width, window.bottom - window.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const int lines = static_cast<int>(SendMessageA(box_, EM_GETLINECOUNT, 0, 0));
  const int height = BoxLines(lines) * metrics.tmHeight + frameHeight;
  RECT cell = {openedCell_.Left, openedCell_.Top, openedCell_.Right, openedCell_.Bottom};
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoA(MonitorFromRect(&cell, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  const PixelRect place =
      PlaceBox(openedCell_, width, height, PixelRect{work.left, work.top, work.right, work.bottom});
  SetWindowPos(box_, HWND_TOPMOST, place.Left, place.Top, width, height, flags);
  // A text the box holds shows from its first line (typing may have scrolled it before the box
  // grew); a longer one where the caret is.
  if (lines <= BoxMostLines)
    SendMessageA(box_, EM_LINESCROLL, 0, -SendMessageA(box_, EM_GETFIRSTVISIBLELINE, 0, 0));
  SendMessageA(box_, EM_SCROLLCARET, 0, 0);
}

void Editor::Show(const std::string& text) {
  // Text set this way sends no change notification, so filling is not taken for an edit. The caret
  // goes to the end, where Enter keeps the text as it is.
  const std::wstring wide = WideOfUtf8(text);
  breaks_ = LineBreaks(text);
  SetWindowTextW(box_, wide.c_str());
  const LPARAM end = static_cast<LPARAM>(wide.size());
  SendMessageW(box_, EM_SETSEL, static_cast<WPARAM>(end), end);
  Fit(0);
  ShowWindow(box_, SW_SHOW);
  // The box is a window of its own: it takes the keyboard only as the foreground window.
  SetForegroundWindow(box_);
  SetFocus(box_);
}

std::string Editor::BoxText() const {
  // Read whole, however long: a text cut here would hide the Enter at its end.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(box_)) + 1, L'\0');
  const int length = GetWindowTextW(box_, &text[0], static_cast<int>(text.size()));
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return Utf8OfWide(text);
}

void Editor::Open(HWND window, int x, int y, const Face& face, const ReminderStore& store) {
  const FaceHit hit = CellAt(face.Layout(), x, y);
  if (hit.Area != FaceArea::Cell) return;
  // The box opens beside the day, not over it: its number and the pointer stay in sight.
  const PixelRect cell = CellRect(face.Layout(), hit.Column, hit.Row);
  POINT corners[2] = {{cell.Left, cell.Top}, {cell.Right, cell.Bottom}};
  MapWindowPoints(window, nullptr, corners, 2);
  openedCell_ = PixelRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  // The box edits the day's dated reminder; a day that has only repeating ones edits the first of
  // those (yearly before monthly), and a day without any gets a dated one.
  const MonthView& view = face.View();
  openedDate_ = CalendarDate{view.Grid()[hit.Cell], view.Month(), view.Year()};
  // A day of several reminders shows them all, one a line (dated, yearly, monthly): each keeps its
  // key when its text changes, and a line added becomes a dated reminder of the day.
  seenDay_ = store.DayLines(openedDate_);
  several_ = seenDay_.size() > 1;
  if (several_) {
    openedKey_ = view.KeyOfCell(hit.Cell);
    FillDay(store);
    return;
  }
  const std::vector<DayReminder> reminders = store.RemindersOn(openedDate_);
  const bool dated = !reminders.empty() && reminders[0].Key == view.KeyOfCell(hit.Cell);
  openedKey_ = reminders.empty() || dated ? view.KeyOfCell(hit.Cell) : reminders[0].Key;
  seen_ = std::string(store.Find(openedKey_));
  // The box shows text up to a NUL byte, every letter of it, and never gets more than it can give
  // back.
  bool whole = true;
  const std::string shown = EditedText(seen_.substr(0, seen_.find('\0')), store.Encoding(), &whole);
  filled_ = BoxCapped(shown);
  filledPart_ = !whole || filled_.size() != shown.size() || seen_.find('\0') != std::string::npos;
  lettersLost_ = !whole;
  typedLost_ = false;
  heldLost_ = false;
  filledLines_.clear();
  if (!filled_.empty()) filledLines_.push_back(filled_);
  Show(filled_);
  // A box that keeps the code page shows "?" for the letters it lacks: that is what it was filled
  // with, and an edit of it would store them so.
  if (!holdsEveryLetter_) {
    const std::string held = BoxText();
    if (held != filled_) {
      filled_ = held;
      filledPart_ = true;
      heldLost_ = true;
    }
  }
}

void Editor::FillDay(const ReminderStore& store) {
  seen_.clear();
  filledLines_.clear();
  filledPart_ = lettersLost_ = typedLost_ = heldLost_ = false;
  std::string text;
  for (const DayLine& line : seenDay_) {
    bool whole = true;
    const std::string shown =
        EditedText(line.Text.substr(0, line.Text.find('\0')), store.Encoding(), &whole);
    filledPart_ = filledPart_ || !whole || line.Text.find('\0') != std::string::npos;
    lettersLost_ = lettersLost_ || !whole;
    filledLines_.push_back(shown);
    if (!text.empty()) text += "\r\n";
    text += shown;
  }
  filled_ = BoxCapped(text);
  filledPart_ = filledPart_ || filled_.size() != text.size();
  Show(filled_);
  if (!holdsEveryLetter_ && BoxText() != filled_) {
    filledPart_ = true;
    heldLost_ = true;
  }
}

void Editor::SaveDay(const std::string& typed, ReminderStore* store, HostModal& modal) {
  if (openedKey_.empty()) return;
  const std::vector<std::string> lines = BoxLines(typed);
  if (lines == filledLines_) return;  // as filled: nothing changes
  const CalendarDate date = openedDate_;
  const std::string key = openedKey_;
  const PixelRect place = openedCell_;
  SaveResult result = SaveResult::Saved;
  std::string reason;
  if (filledPart_ && !lines.empty()) {
    reason =
        "one of the day's reminders is more than the box can show (a NUL byte, bytes that are "
        "not text, letters the box lacks, or too long); change it in events.txt";
  } else if (typedLost_ && !lines.empty()) {
    reason =
        "letters were typed that the box keeps only in this system's code page, which lacks "
        "them (\"?\" stands for them); write the text differently";
  } else {
    for (const std::string& line : lines) {
      if (WideOfUtf8(line).size() > EditorTextLimit) {
        reason = "a text is longer than the " + std::to_string(EditorTextLimit) +
                 " characters a reminder written here may have";
      }
    }
    if (reason.empty()) {
      result = store->SetDay(date, seenDay_, filledLines_, lines);
      reason = SaveFailureReason(result);
    }
  }
  if (reason.empty()) return;
  const std::string message = "The reminders were not saved: " + reason + ".\r\n\r\n" +
                              store->Path() + "\r\n\r\nYour text is back in the box.";
  const std::vector<DayLine> seen = seenDay_;
  const std::vector<std::string> filled = filledLines_;
  const bool filledPart = filledPart_, typedLost = typedLost_;
  {
    ModalBracket bracket(modal);
    SayWarning(message);
  }
  // The text comes back where it was typed. Once told that another program changed the day, the
  // person has seen that change: the next Enter applies to it.
  openedKey_ = key;
  openedDate_ = date;
  openedCell_ = place;
  seenDay_ = seen;
  filledLines_ = filled;
  if (result == SaveResult::ChangedMeanwhile) {
    seenDay_ = store->DayLines(date);
    filledLines_.clear();
    for (const DayLine& line : seenDay_)
      filledLines_.push_back(EditedText(line.Text, store->Encoding()));
  }
  filledPart_ = filledPart;
  typedLost_ = typedLost;
  several_ = true;
  Show(typed);
}

void Editor::Save(const std::string& text, const std::string& typed, ReminderStore* store,
                  HostModal& modal) {
  // Enter cannot reach a box that was never opened over the grid; should it, nothing is stored.
  if (openedKey_.empty()) return;
  // Enter on the reminder as it was filled in changes nothing, even where the box shows only part.
  if (!text.empty() && text == filled_) return;
  // The person may click elsewhere while a message is open; the text belongs to the day it was
  // typed for.
  const std::string key = openedKey_, seen = seen_, filled = filled_;
  const CalendarDate date = openedDate_;
  const std::vector<DayLine> seenDay = seenDay_;
  const std::vector<std::string> filledLines = filledLines_;
  const PixelRect place = openedCell_;
  const bool filledPart = filledPart_, lettersLost = lettersLost_, typedLost = typedLost_,
             heldLost = heldLost_;
  SaveResult result = SaveResult::Saved;
  std::string reason;
  if (filledPart_ && !text.empty()) {
    if (seen_.find('\0') != std::string::npos) {
      reason = "the reminder holds a NUL byte, which the box cannot show; change it in events.txt";
    } else if (lettersLost_) {
      reason =
          "the reminder holds bytes that are not UTF-8 in a file written in UTF-8 (the box shows "
          "\"\xEF\xBF\xBD\" for them); change it in events.txt";
    } else if (heldLost_) {
      reason =
          "the reminder holds letters that the box keeps only in this system's code page, which "
          "lacks them (\"?\" stands for them); change it in events.txt";
    } else {
      reason = "the reminder is longer than the editor can hold; change it in events.txt";
    }
  } else if (typedLost_ && !text.empty()) {
    reason =
        "letters were typed that the box keeps only in this system's code page, which lacks "
        "them (\"?\" stands for them); write the text differently";
  } else if (WideOfUtf8(text).size() > EditorTextLimit) {
    reason = "the text is longer than the " + std::to_string(EditorTextLimit) +
             " characters a reminder written here may have";
  } else {
    // The text meets what the box showed by content, as a box of several lines does: a changed
    // reminder keeps its key and place, one written anew is a dated reminder of the day.
    std::vector<std::string> box;
    if (!text.empty()) box.push_back(text);
    result = store->SetDay(date, seenDay, filledLines, box);
    reason = SaveFailureReason(result);
  }
  if (reason.empty()) return;
  const std::string message = "The reminder was not saved: " + reason + ".\r\n\r\n" +
                              store->Path() + "\r\n\r\nYour text is back in the box.";
  {
    ModalBracket bracket(modal);
    SayWarning(message);
  }
  // The text comes back where it was typed. Once told that another program changed the day, the
  // person has seen that change: the next Enter applies to it.
  openedKey_ = key;
  openedCell_ = place;
  openedDate_ = date;
  seenDay_ = seenDay;
  filledLines_ = filledLines;
  seen_ = seen;
  if (result == SaveResult::ChangedMeanwhile) {
    seen_ = std::string(store->Find(key));
    seenDay_ = store->DayLines(date);
    filledLines_.clear();
    for (const DayLine& line : seenDay_)
      filledLines_.push_back(EditedText(line.Text, store->Encoding()));
  }
  filled_ = filled;
  filledPart_ = filledPart;
  lettersLost_ = lettersLost;
  typedLost_ = typedLost;
  heldLost_ = heldLost;
  Show(typed);
}

LRESULT Editor::Colours(HDC dc, HWND control, COLORREF textColour) const {
  if (box_ == nullptr || control != box_) return 0;
  const COLORREF paper = GetSysColor(COLOR_WINDOW);
  SetTextColor(dc, StandsOut(textColour, paper) ? textColour : GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, paper);
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

LRESULT Editor::HandleNotification(WPARAM wParam, LPARAM lParam, ReminderStore* store,
                                   HostModal& modal) {
  if (box_ == nullptr || reinterpret_cast<HWND>(lParam) != box_) return 0;
  switch (HIWORD(wParam)) {
    case EN_CHANGE: {
      const std::string text = BoxText();
      const size_t breaks = LineBreaks(text);
      if (addingLine_ || (several_ && !entering_ && breaks <= breaks_)) {
        breaks_ = breaks;
        Fit(SWP_NOACTIVATE);  // the box grows with the text
        return 0;
      }
      if (several_) {
        // Enter stores every line; the break it made is none of them.
        DWORD caret = 0;
        SendMessageW(box_, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
        std::wstring wide = WideOfUtf8(text);
        size_t at = caret <= wide.size() ? caret : wide.size();
        if (at > 0 && wide[at - 1] == L'\n') {
          --at;
          if (at > 0 && wide[at - 1] == L'\r') --at;
          wide.erase(at, caret - at);
        }
        const std::string typed = Utf8OfWide(wide);
        if (BoxLines(typed).empty()) MessageBeep(0);
        Hide();
        SaveDay(typed, store, modal);
        return 1;
      }
      std::string reminder;
      // Hiding the focused box may send its focus-loss notification at once; that nested call only
      // hides the box again, so the text is taken before hiding.
      switch (ActionOfText(text, &reminder)) {
        case EditorAction::Delete:
          MessageBeep(0);
          Hide();
          // What is left after the line break is what the box showed before it.
          Save(std::string(), text.substr(text[0] == '\n' ? 1 : 2), store, modal);
          return 1;
        case EditorAction::Store:
          Hide();
          Save(reminder, reminder, store, modal);
          return 1;
        case EditorAction::None:
          Fit(SWP_NOACTIVATE);  // the box grows with the text
          return 0;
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
