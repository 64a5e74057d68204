#include "ui/OtherCalendars.h"

#include "core/SettingsFile.h"
#include "core/SyncEvents.h"
#include "net/SyncSchedule.h"
#include "net/WinHttpTransport.h"
#include "store/CodePage.h"
#include "store/FileAccess.h"
#include "store/SystemZone.h"

void OtherCalendars::Start(const std::string& folder) {
  std::string bytes;
  WinFiles files;
  if (!files.ReadAll(folder + SettingsFileName, &bytes)) return;
  // A bad line is skipped here; `orvendale-events calendars` names it.
  Subscriptions read = ReadSubscriptions(bytes);
  folder_ = folder;
  for (const SyncCalendar& calendar : read.Synced) synced_.push_back(calendar.Name);
  if (read.Calendars.empty() && read.Synced.empty()) return;
  // The sync rounds run on the fetcher's worker, never on the UI thread.
  WorkerChore chore;
  if (!read.Synced.empty()) {
    auto schedule = std::make_shared<SyncSchedule>(folder, std::move(read.Synced));
    chore = [schedule](Transport& net) { return schedule->RunDue(net); };
  }
  fetcher_ = std::make_unique<Fetcher>(folder, std::move(read.Calendars),
                                       std::make_unique<WinHttpTransport>(), std::move(chore));
  if (!fetcher_->Start()) fetcher_.reset();
}

void OtherCalendars::Stop() {
  if (fetcher_) fetcher_->Stop();
  fetcher_.reset();
  synced_.clear();
}

const OtherDays* OtherCalendars::For(int month, int year) {
  if (!fetcher_ && synced_.empty()) return nullptr;
  const uint64_t version = fetcher_ ? fetcher_->Version() : 0;
  // The states in words again when one changed, and once a minute besides: "since 09:00" gains
  // its date once that is no longer today. Not at every tick: the local time costs the system a
  // look at its zone each time.
  const DWORD tick = GetTickCount();
  if (!taken_ || version != seen_ || tick - saidAt_ >= 60000) {
    if (fetcher_ && (!taken_ || version != seen_)) calendars_ = fetcher_->Calendars();
    taken_ = true;
    seen_ = version;
    saidAt_ = tick;
    days_.States.clear();
    const long long now = UtcSecondsNow();
    for (const FetchedCalendar& calendar : calendars_)
      days_.States.push_back(ShownText(
          CalendarStateText(calendar.Calendar.Name, calendar.State, now, &SystemOffsetAt),
          FileEncoding::Utf8));
    // A calendar kept in step: its last round, as the round left it beside events.txt.
    WinFiles files;
    for (const std::string& name : synced_) {
      std::string state;
      const std::string path = folder_ + CalendarsFolderName + "\\" + name + ".sync";
      if (!files.ReadAll(path, &state)) state.clear();
      days_.States.push_back(ShownText(
          name + ": " + SyncStateWords(ReadSyncState(state), now, &SystemOffsetAt),
          FileEncoding::Utf8));
    }
  }
  std::vector<const CalendarEvents*> from;
  for (const FetchedCalendar& calendar : calendars_) from.push_back(calendar.Events.get());
  if (month != days_.Month || year != days_.Year || from != expandedFrom_) {
    expandedFrom_ = from;
    Expand(month, year);
  }
  return &days_;
}

void OtherCalendars::Expand(int month, int year) {
  days_.Month = month;
  days_.Year = year;
  for (std::vector<std::string>& items : days_.Items) items.clear();
  const CalendarDate first{1, month, year}, last{DaysInMonth(month, year), month, year};
  for (const FetchedCalendar& calendar : calendars_) {
    if (!calendar.Events) continue;
    const Expansion expansion = ExpandEvents(*calendar.Events, first, last, &SystemOffsetAt);
    for (const DayItem& item : expansion.Items) {
      if (item.Date.Month != month || item.Date.Year != year || item.Date.Day < 1 ||
          item.Date.Day > 31)
        continue;
      days_.Items[item.Date.Day].push_back(CappedText(
          ShownText(calendar.Calendar.Name + ": " + item.Text, FileEncoding::Utf8),
          BandTextLimit, false));
    }
  }
}
