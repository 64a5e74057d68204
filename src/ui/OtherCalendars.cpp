#include "ui/OtherCalendars.h"

#include <algorithm>

#include "core/ReminderCheck.h"
#include "core/SettingsFile.h"
#include "core/SyncEvents.h"
#include "net/WinHttpTransport.h"
#include "store/CodePage.h"
#include "store/FileAccess.h"
#include "store/SystemZone.h"

namespace {

bool SameCalendars(const std::vector<Subscription>& a, const std::vector<Subscription>& b) {
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(), [](const Subscription& x, const Subscription& y) {
        return x.Name == y.Name && x.Kind == y.Kind && x.Address == y.Address &&
               x.RefreshMinutes == y.RefreshMinutes && x.RefreshGiven == y.RefreshGiven;
      });
}

bool SameSynced(const std::vector<SyncCalendar>& a, const std::vector<SyncCalendar>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const SyncCalendar& x, const SyncCalendar& y) {
                      return x.Name == y.Name && x.Url == y.Url && x.User == y.User &&
                             x.IntervalMinutes == y.IntervalMinutes;
                    });
}

}  // namespace

void OtherCalendars::Start(const std::string& folder) {
  folder_ = folder;
  iniThere_ = LookAtFile(folder_ + SettingsFileName, &iniStamp_);
  if (iniThere_) Follow();
}

void OtherCalendars::Follow() {
  std::string bytes;
  WinFiles files;
  // A file that cannot be read now (being replaced) is looked at again at the next change.
  if (iniThere_ && !files.ReadAll(folder_ + SettingsFileName, &bytes)) return;
  // A bad line is skipped here; `orvendale-events calendars` names it.
  Subscriptions read = ReadSubscriptions(bytes);
  if (SameCalendars(read.Calendars, subscribed_) && SameSynced(read.Synced, synced_)) return;
  // The old workers are not waited for: they end on their own and record nothing more.
  if (fetcher_) fetcher_->Stop(0);
  if (syncer_) syncer_->Stop(0);
  fetcher_.reset();
  syncer_.reset();
  subscribed_ = read.Calendars;
  synced_ = read.Synced;
  taken_ = false;
  calendars_.clear();
  expandedFrom_.clear();
  days_ = OtherDays();
  if (!subscribed_.empty()) {
    fetcher_ = std::make_unique<Fetcher>(folder_, std::move(read.Calendars),
                                         std::make_unique<WinHttpTransport>());
    if (!fetcher_->Start()) fetcher_.reset();
  }
  // The sync rounds run on a worker of their own, never on the UI thread.
  if (!synced_.empty()) {
    syncer_ = std::make_unique<SyncWorker>(folder_, synced_, std::make_unique<WinHttpTransport>());
    if (!syncer_->Start()) syncer_.reset();
  }
}

void OtherCalendars::Stop() {
  // Both told first, so that their ends overlap.
  if (fetcher_) fetcher_->Tell();
  if (syncer_) syncer_->Tell();
  if (fetcher_) fetcher_->Stop();
  if (syncer_) syncer_->Stop();
  fetcher_.reset();
  syncer_.reset();
  folder_.clear();
}

const OtherDays* OtherCalendars::For(int month, int year) {
  if (!folder_.empty()) {
    FileStamp stamp;
    const bool there = LookAtFile(folder_ + SettingsFileName, &stamp);
    if (there != iniThere_ || (there && !SameStamp(stamp, iniStamp_))) {
      iniThere_ = there;
      iniStamp_ = stamp;
      Follow();
    }
  }
  if (!fetcher_ && !syncer_) return nullptr;
  const uint64_t version = fetcher_ ? fetcher_->Version() : 0;
  const uint64_t syncVersion = syncer_ ? syncer_->Version() : 0;
  // The states in words again when one changed, and once a minute besides: "since 09:00" gains
  // its date once that is no longer today. Not at every tick: the local time costs the system a
  // look at its zone each time.
  const DWORD tick = GetTickCount();
  if (!taken_ || version != seen_ || syncVersion != seenSync_ || tick - saidAt_ >= 60000) {
    if (fetcher_ && (!taken_ || version != seen_)) calendars_ = fetcher_->Calendars();
    taken_ = true;
    seen_ = version;
    seenSync_ = syncVersion;
    saidAt_ = tick;
    std::vector<CalendarStateLine> states;
    const long long now = UtcSecondsNow();
    for (const FetchedCalendar& calendar : calendars_)
      states.push_back(
          {CalendarStateText(calendar.Calendar.Name, calendar.State, now, &SystemOffsetAt),
           !calendar.State.Problem.empty()});
    // A calendar kept in step: its last round, as the round left it beside events.txt.
    WinFiles files;
    for (const SyncCalendar& calendar : synced_) {
      std::string bytes;
      if (!files.ReadAll(folder_ + CalendarsFolderName + "\\" + calendar.Name + ".sync", &bytes))
        bytes.clear();
      const SyncState state = ReadSyncState(bytes);
      states.push_back({calendar.Name + ": " + SyncStateWords(state, now, &SystemOffsetAt),
                        !state.Problem.empty()});
    }
    days_.States = StatesProblemsFirst(std::move(states));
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
      // In UTF-8 as the feed gave it: the band and the notice draw every letter.
      days_.Items[item.Date.Day].push_back(
          LineExcerpt(calendar.Calendar.Name + ": " + item.Text, BandTextLimit));
    }
  }
}
