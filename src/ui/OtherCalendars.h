// The calendars from elsewhere of one calendar window: named in orvendale.ini beside events.txt,
// kept up to date by the fetcher's worker (and those kept in step by the sync worker, each on a
// thread of its own), and expanded for the month shown, read-only. Without
// calendars in orvendale.ini (or without the file) nothing is started and nothing is shown. A
// calendar subscribed to or unsubscribed from while the calendar runs is followed at the next tick.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "face/Face.h"
#include "net/Fetcher.h"
#include "net/SyncWorker.h"
#include "store/FileAccess.h"

class OtherCalendars {
 public:
  OtherCalendars() = default;
  OtherCalendars(const OtherCalendars&) = delete;
  OtherCalendars& operator=(const OtherCalendars&) = delete;

  // Reads orvendale.ini in `folder` (events.txt's, with its backslash); with calendars in it,
  // starts the worker, which shows the last good copies first.
  void Start(const std::string& folder);
  // Ends both workers, cancelling what they have under way, within a second.
  void Stop();

  // What the face shows for the month: expanded again only when the month or a calendar's copy
  // changed since the last call; the states in words again when a state changed. Null without
  // calendars. Looks whether orvendale.ini changed, and follows it.
  const OtherDays* For(int month, int year);

 private:
  void Expand(int month, int year);
  // Reads orvendale.ini again; a changed list of calendars gets a worker of its own.
  void Follow();

  std::string folder_;
  FileStamp iniStamp_;
  bool iniThere_ = false;
  std::vector<Subscription> subscribed_;  // as orvendale.ini names them, the worker's
  // The calendars kept in step (sync=): the worker runs their rounds, their last round is said.
  std::vector<SyncCalendar> synced_;

  std::unique_ptr<Fetcher> fetcher_;
  std::unique_ptr<SyncWorker> syncer_;
  uint64_t seen_ = 0;      // the fetcher's version last taken
  uint64_t seenSync_ = 0;  // the sync worker's
  bool taken_ = false;     // anything taken yet
  DWORD saidAt_ = 0;       // when the states were last put in words (GetTickCount)
  std::vector<FetchedCalendar> calendars_;
  // The copies the items were expanded from, to tell when one changed.
  std::vector<const CalendarEvents*> expandedFrom_;
  OtherDays days_;
};
