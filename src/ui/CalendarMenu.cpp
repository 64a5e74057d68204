/*
 * Builds the right-click menu for the day under the pointer from the face's layout and the store's
 * reminders, and carries out the repeat item chosen from it. Show records what each item would do
 * (yearly_ and monthly_, or dayLines_ for the submenus) and arms the menu. Handle, called with the
 * WM_COMMAND that follows, uses that record once and then disarms it. When a day holds more than
 * one line, submenus name each reminder; otherwise two plain items act on the day's first reminder
 * of each kind.
 */
#include "ui/CalendarMenu.h"

#include <string>
#include <vector>

#include "base/Owned.h"
#include "host/HostOwned.h"
#include "store/CodePage.h"
#include "store/LocalCalendar.h"
#include "ui/Warning.h"

namespace {

// "1st", "2nd", "3rd", "4th" … "11th", "12th", "13th" … "21st".
std::string Ordinal(int day) {
  // Teens always take "th": 12 gives tens 1, so "12th". 22 gives ones 2, so "22nd". 100 gives tens
  // 0 and ones 0, so "100th".
  const int tens = day % 100 / 10, ones = day % 10;
  const char* suffix = tens == 1 || ones == 0 || ones > 3 ? "th"
                       : ones == 1                        ? "st"
                       : ones == 2                        ? "nd"
                                                          : "rd";
  return std::to_string(day) + suffix;
}

void AppendChoice(HMENU menu, int id, const std::string& text, bool enabled, bool checked) {
  AppendMenuA(menu, MF_STRING | (enabled ? 0 : MF_GRAYED) | (checked ? MF_CHECKED : 0), id,
              text.c_str());
}

// A reminder named by its beginning, as a menu item shows it ("&" shown as itself).
std::string Beginning(const std::string& text, const ReminderStore& store) {
  enum : size_t { MostLetters = 32 };
  std::wstring wide = WideOfUtf8(store.Utf8(text));
  const bool cut = wide.size() > MostLetters;
  // Cut at 32 UTF-16 units. When the 32nd unit is the first half of a surrogate pair, the cut
  // falls at 31, so no letter is split in two.
  if (cut) wide.resize(IS_HIGH_SURROGATE(wide[MostLetters - 1]) ? MostLetters - 1 : MostLetters);
  std::string shown = Utf8OfWide(wide);
  std::string escaped;
  // Each "&" is doubled because a menu would otherwise take it as the mark of an access key and
  // not show it.
  for (char c : shown) escaped += c == '&' ? std::string("&&") : std::string(1, c);
  return escaped + (cut ? "\xE2\x80\xA6" : "");
}

// A submenu naming each reminder of the day, checked where it already repeats as `kind`.
HMENU ReminderSubmenu(const std::vector<DayLine>& day, KeyKind kind, int firstId,
                      const ReminderStore& store) {
  HMENU sub = CreatePopupMenu();
  // At most MostSubmenuItems items, so year ids stay in 100..399 and month ids in 400..699 and
  // never overlap. Handle checks the same ranges.
  for (size_t i = 0; i < day.size() && i < MostSubmenuItems; ++i) {
    DateKeyParts key;
    const bool checked = ParseDateKey(day[i].Key, &key) && key.Kind == kind;
    const std::wstring name = WideOfUtf8(Beginning(day[i].Text, store));
    AppendMenuW(sub, MF_STRING | (checked ? MF_CHECKED : 0), firstId + static_cast<int>(i),
                name.c_str());
  }
  return sub;
}

}  // namespace

void CalendarMenu::Show(HWND window, POINT at, POINT pointer, const Face& face,
                        const ReminderStore& store, HostModal& modal) {
  // Disarmed first, so a menu shown away from any day leaves Handle nothing to carry out.
  armed_ = false;
  PopupMenu menu;
  const FaceHit hit = CellAt(face.Layout(), at.x, at.y);
  const MonthView& view = face.View();
  // Outside a cell, or on a grid cell holding 0, only "Setup calendar" is offered.
  const int day = hit.Area == FaceArea::Cell ? view.Grid()[hit.Cell] : 0;
  if (day != 0) {
    const CalendarDate date = {day, view.Month(), view.Year()};
    const std::string dayKey = FormatDateKey(day, date.Month, date.Year);
    const DayReminder* dated = nullptr;
    const DayReminder* yearly = nullptr;
    const DayReminder* monthly = nullptr;
    const std::vector<DayReminder> reminders = store.RemindersOn(date);
    // Only the first reminder of each kind counts, and lines whose key does not parse are skipped.
    for (const DayReminder& reminder : reminders) {
      DateKeyParts key;
      if (!ParseDateKey(reminder.Key, &key)) continue;
      if (key.Kind == KeyKind::Dated && dated == nullptr) dated = &reminder;
      if (key.Kind == KeyKind::Yearly && yearly == nullptr) yearly = &reminder;
      if (key.Kind == KeyKind::Monthly && monthly == nullptr) monthly = &reminder;
    }
    // A repeat that is there turns back into the day's own reminder; one that is not takes the
    // day's reminder, or else the other repeat.
    auto choose = [&](const DayReminder* repeat, const DayReminder* other, std::string key) {
      Choice choice;
      // Suppose a day holds only a yearly reminder. The year item is checked and moves that
      // reminder back to dayKey. The month item has no monthly or dated reminder to use, so it
      // takes the yearly one to the monthly key.
      const DayReminder* from = repeat != nullptr ? repeat : dated != nullptr ? dated : other;
      choice.Checked = repeat != nullptr;
      choice.Enabled = from != nullptr;
      if (from != nullptr) {
        choice.From = from->Key;
        choice.Seen = std::string(from->Text);
        choice.To = repeat != nullptr ? dayKey : std::move(key);
      }
      return choice;
    };
    yearly_ = choose(yearly, monthly, FormatYearlyKey(day, date.Month));
    monthly_ = choose(monthly, yearly, FormatMonthlyKey(day));
    armed_ = true;
    date_ = date;
    dayLines_ = store.DayLines(date);
    // With several lines, the submenus act on the chosen line. yearly_ and monthly_ are still kept
    // but not offered.
    if (dayLines_.size() > 1) {
      // Which reminder: each is offered by name. The submenus belong to the menu, which frees them.
      const std::wstring year =
          WideOfUtf8("Every year on " + std::to_string(day) + " " + MonthName(date.Month));
      const std::wstring month = WideOfUtf8("Every month on the " + Ordinal(day));
      AppendMenuW(menu.Get(), MF_POPUP,
                  reinterpret_cast<UINT_PTR>(
                      ReminderSubmenu(dayLines_, KeyKind::Yearly, CmdEveryYearOf, store)),
                  year.c_str());
      AppendMenuW(menu.Get(), MF_POPUP,
                  reinterpret_cast<UINT_PTR>(
                      ReminderSubmenu(dayLines_, KeyKind::Monthly, CmdEveryMonthOf, store)),
                  month.c_str());
      AppendMenuA(menu.Get(), MF_SEPARATOR, 0, nullptr);
      AppendMenuA(menu.Get(), MF_STRING, CmdSetup, "Setup calendar");
      ModalBracket bracket(modal);
      TrackPopupMenuEx(menu.Get(), 0, pointer.x, pointer.y, window, nullptr);
      return;
    }
    // Cleared so that a submenu id can never find a line from an earlier menu.
    dayLines_.clear();
    AppendChoice(menu.Get(), CmdEveryYear,
                 "Every year on " + std::to_string(day) + " " + MonthName(date.Month),
                 yearly_.Enabled, yearly_.Checked);
    AppendChoice(menu.Get(), CmdEveryMonth, "Every month on the " + Ordinal(day), monthly_.Enabled,
                 monthly_.Checked);
    AppendMenuA(menu.Get(), MF_SEPARATOR, 0, nullptr);
  }
  AppendMenuA(menu.Get(), MF_STRING, CmdSetup, "Setup calendar");
  ModalBracket bracket(modal);
  TrackPopupMenuEx(menu.Get(), 0, pointer.x, pointer.y, window, nullptr);
}

bool CalendarMenu::Handle(WORD command, ReminderStore* store, HostModal& modal) {
  const bool ofYear = command >= CmdEveryYearOf && command < CmdEveryYearOf + MostSubmenuItems;
  const bool ofMonth = command >= CmdEveryMonthOf && command < CmdEveryMonthOf + MostSubmenuItems;
  if (!armed_ || (command != CmdEveryYear && command != CmdEveryMonth && !ofYear && !ofMonth))
    return false;
  // Disarmed before saving, so a repeated command does nothing until a day's menu is shown again.
  armed_ = false;
  SaveResult result = SaveResult::Saved;
  if (ofYear || ofMonth) {
    const size_t i = command - (ofYear ? CmdEveryYearOf : CmdEveryMonthOf);
    // An id past the lines kept is consumed and ignored.
    if (i >= dayLines_.size()) return true;
    // A reminder that repeats so already turns back into one of the day; else it repeats so.
    const DayLine& line = dayLines_[i];
    DateKeyParts key;
    const KeyKind kind = ofYear ? KeyKind::Yearly : KeyKind::Monthly;
    // Suppose the day is 5 March and a monthly line is chosen from the month submenu. The line
    // goes back to 5 March of date_'s year. A dated line chosen there instead gets the monthly key
    // for the 5th.
    const std::string to = ParseDateKey(line.Key, &key) && key.Kind == kind
                               ? FormatDateKey(date_.Day, date_.Month, date_.Year)
                           : ofYear ? FormatYearlyKey(date_.Day, date_.Month)
                                    : FormatMonthlyKey(date_.Day);
    result = store->MoveDayLine(date_, line, to);
  } else {
    const Choice& choice = command == CmdEveryYear ? yearly_ : monthly_;
    if (!choice.Enabled) return true;
    result = store->Move(choice.From, choice.Seen, choice.To);
  }
  // An empty reason means the save went through. Otherwise the warning names the reason and the
  // file.
  const std::string reason = SaveFailureReason(result);
  if (reason.empty()) return true;
  const std::string message =
      "The reminder was not changed: " + reason + ".\r\n\r\n" + store->Path();
  ModalBracket bracket(modal);
  SayWarning(message);
  return true;
}
