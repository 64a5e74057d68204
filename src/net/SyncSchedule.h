// When the plug-in's worker runs a sync round: at the start, every calendar's interval after its
// last round, and a few seconds after events.txt changed (a save in the calendar, or another
// program's), so that what a person writes reaches the phone soon. Runs on the sync worker
// (SyncWorker), never on the UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/Rewrite.h"
#include "core/Subscriptions.h"
#include "net/Transport.h"

// Seconds between a change to events.txt and the round that takes it out: a person's edits in a
// row go in one round.
constexpr long long SyncAfterChangeSeconds = 3;

class SyncSchedule {
 public:
  // `folder` is events.txt's, with its backslash.
  SyncSchedule(std::string folder, std::vector<SyncCalendar> calendars);
  // At each look of the worker: the rounds that are due, until `stop` is set; true when one ran.
  bool RunDue(Transport& net, HANDLE stop);

 private:
  std::string eventsPath_;
  std::vector<SyncCalendar> calendars_;
  std::vector<long long> lastRound_;  // 0: none yet in this run of the calendar
  FileStamp seen_;                    // events.txt as the last round left it
  bool seenAny_ = false;
  long long changedAt_ = 0;  // when events.txt was seen changed since; 0 none pending
};
