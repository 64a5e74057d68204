#include "ui/CalendarMenu.h"

#include <string>
#include <vector>

#include "base/Owned.h"
#include "host/HostOwned.h"
#include "store/LocalCalendar.h"
#include "ui/Warning.h"

namespace {

// "1st", "2nd", "3rd", "4th" … "11th", "12th", "13th" … "21st".
std::string Ordinal(int day) {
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

}  // namespace

void CalendarMenu::Show(HWND window, POINT at, POINT pointer, const Face& face,
                        const ReminderStore& store, HostModal& modal) {
  armed_ = false;
  PopupMenu menu;
  const FaceHit hit = CellAt(face.Layout(), at.x, at.y);
  const MonthView& view = face.View();
  const int day = hit.Area == FaceArea::Cell ? view.Grid()[hit.Cell] : 0;
  if (day != 0) {
    const CalendarDate date = {day, view.Month(), view.Year()};
    const std::string dayKey = FormatDateKey(day, date.Month, date.Year);
    const DayReminder* dated = nullptr;
    const DayReminder* yearly = nullptr;
    const DayReminder* monthly = nullptr;
    const std::vector<DayReminder> reminders = store.RemindersOn(date);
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
    yearly_ =
        choose(yearly, monthly, FormatYearlyKey(day, date.Month));
    monthly_ = choose(monthly, yearly, FormatMonthlyKey(day));
    armed_ = true;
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
  if (!armed_ || (command != CmdEveryYear && command != CmdEveryMonth)) return false;
  armed_ = false;
  const Choice& choice = command == CmdEveryYear ? yearly_ : monthly_;
  if (!choice.Enabled) return true;
  const std::string reason = SaveFailureReason(store->Move(choice.From, choice.Seen, choice.To));
  if (reason.empty()) return true;
  const std::string message =
      "The reminder was not changed: " + reason + ".\r\n\r\n" + store->Path();
  ModalBracket bracket(modal);
  SayWarning(message);
  return true;
}
