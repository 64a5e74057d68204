#include "net/SyncSchedule.h"

#include <windows.h>

#include <stdexcept>

#include "net/Credentials.h"
#include "net/SyncRunner.h"
#include "store/CodePage.h"
#include "store/FileAccess.h"
#include "store/SystemZone.h"

namespace {

// The ANSI code page's text as UTF-8, and back: what the round needs of a code page file.
std::string CodePageAsUtf8(std::string_view bytes) {
  if (bytes.empty()) return std::string();
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, &wide[0], length);
  return Utf8OfWide(wide);
}

std::string Utf8AsCodePage(std::string_view utf8, bool* lost) {
  std::string narrow;
  if (!FitsCodePage(WideOfUtf8(utf8), &narrow)) *lost = true;
  return narrow;
}

}  // namespace

SyncSchedule::SyncSchedule(std::string folder, std::vector<SyncCalendar> calendars)
    : eventsPath_(std::move(folder) + "events.txt"),
      calendars_(std::move(calendars)),
      lastRound_(calendars_.size(), 0) {}

bool SyncSchedule::RunDue(Transport& net, HANDLE stop) {
  const long long now = UtcSecondsNow();
  FileStamp stamp;
  if (!LookAtFile(eventsPath_, &stamp)) stamp = FileStamp();
  if (seenAny_ && !SameStamp(stamp, seen_) && changedAt_ == 0) changedAt_ = now;
  const bool changeDue = changedAt_ != 0 && now - changedAt_ >= SyncAfterChangeSeconds;
  bool ran = false;
  for (size_t i = 0; i < calendars_.size(); ++i) {
    if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return ran;
    const SyncCalendar& calendar = calendars_[i];
    const bool due =
        lastRound_[i] == 0 || changeDue || now - lastRound_[i] >= calendar.IntervalMinutes * 60LL;
    if (!due) continue;
    lastRound_[i] = now;
    ran = true;
    // A round that fails here (not enough memory in the host, say) is said in the calendar's
    // state, and the next calendar's round goes on.
    try {
      SyncLogin login;
      FindRoundLogin(calendar, eventsPath_, &login);
      RunSyncRound(net, calendar, eventsPath_, login, SyncText{&Utf8AsCodePage, &CodePageAsUtf8});
    } catch (const std::exception& e) {
      RecordRoundFailure(eventsPath_, calendar.Name, e);
    } catch (...) {
      RecordRoundFailure(eventsPath_, calendar.Name, std::runtime_error("an unknown failure"));
    }
  }
  if (ran) {
    // What the rounds wrote is no change of the person's.
    if (!LookAtFile(eventsPath_, &seen_)) seen_ = FileStamp();
    seenAny_ = true;
    if (changeDue) changedAt_ = 0;
  }
  return ran;
}
