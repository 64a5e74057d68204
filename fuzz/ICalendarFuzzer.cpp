// For any bytes: reading a calendar file either fails with a line and a reason or gives reminders
// the reminder file can hold (a key the calendar reads, one line of well-formed UTF-8 text); and
// what it gives, merged into a file, exported and imported again into a new file, is that same
// file: a round trip through other calendars loses and adds nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ICalReminders.h"

static void Check(bool ok) {
  if (!ok) std::abort();
}

// UTC as the local time: the round trip does not depend on the zone.
static bool AsLocal(const ICalDateTime& utc, ICalDateTime* local) {
  *local = utc;
  local->Utc = false;
  return true;
}

static std::string NoCodePage(std::string_view, bool*) {
  std::abort();  // a UTF-8 file needs no conversion
}
static std::string NoUtf8(std::string_view) {
  std::abort();
}

// The reminders merged into an empty UTF-8 file (the UTF-8 mark alone).
static std::string Merged(const std::vector<ImportedReminder>& reminders) {
  ReminderLines empty;
  empty.Assign(Utf8Mark);
  const MergeResult merged = MergeReminders(empty, reminders, NoCodePage, NoUtf8, false);
  Check(merged.Changed == !reminders.empty());
  return merged.Bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ImportPlan plan;
  ICalError error;
  if (!PlanImport(bytes, AsLocal, &plan, &error)) {
    Check(!error.Message.empty() && plan.Reminders.empty() && plan.Skipped.empty());
    return 0;
  }
  for (const ImportedReminder& reminder : plan.Reminders) {
    DateKeyParts key;
    Check(ParseDateKey(reminder.Key, &key));
    Check(!reminder.Text.empty() && IsValidUtf8(reminder.Text));
    Check(reminder.Text.find_first_of("\r\n") == std::string::npos);
  }
  const std::string file = Merged(plan.Reminders);

  ReminderLines lines;
  lines.Assign(file);
  const ExportSelection selection = SelectForExport(
      lines, FileEncoding::Utf8WithMark, [](std::string_view) -> std::string { std::abort(); });
  Check(selection.LeftOut.empty());
  Check(selection.Reminders.size() == lines.size());
  const std::string ics = WriteICalendar(selection.Reminders, "-//Fuzz//EN",
                                         ICalDateTime{2026, 12, 13, true, 0, 0, 0, true});
  ImportPlan again;
  Check(PlanImport(ics, AsLocal, &again, &error));
  Check(again.Skipped.empty());
  Check(Merged(again.Reminders) == file);
  return 0;
}
