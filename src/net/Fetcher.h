// The fetcher: a worker thread of its own (the sync rounds have theirs) that keeps the calendars a
// person subscribed to up to date. It reads the last good copies under calendars\ first (so the
// calendar shows them without network), then asks each web calendar's server when it is due and
// reads each file calendar again when the file changed. A new copy is written to calendars\NAME.ics
// (a flushed temporary file renamed over the old one) and read into events ready for expanding; a
// failed or garbled answer keeps the copy there was. The UI thread takes what changed at its tick:
// nothing it calls waits on the network, and the lock it shares with the worker is never held
// across a fetch or a file's reading.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Occurrences.h"
#include "core/Subscriptions.h"
#include "net/Transport.h"
#include "net/WorkerThread.h"

// One calendar as the worker last saw it.
struct FetchedCalendar {
  Subscription Calendar;
  CalendarState State;
  // The last good copy ready for expanding; null while there is none. Shared, never changed: a new
  // copy comes as a new object.
  std::shared_ptr<const CalendarEvents> Events;
};

class Fetcher {
 public:
  // `folder` is the folder of events.txt, with its trailing backslash (UTF-8).
  Fetcher(std::string folder, std::vector<Subscription> calendars,
          std::unique_ptr<Transport> transport);
  // Stops as Stop does.
  ~Fetcher();
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  // Starts the worker; false when the system made no thread (the calendars then stay unshown).
  // The worker holds a reference to the library its code is in, so that a worker still ending
  // after Stop gave up waiting never runs in a freed library.
  bool Start();
  // Tells the worker to end and cancels the fetch under way; returns at once.
  void Tell();
  // Ends the worker: told as above, and waited for at most `waitMs`. A worker that takes longer
  // ends on its own and touches nothing of the caller's.
  void Stop(DWORD waitMs = 500);

  // Changes whenever a calendar's copy or state changed.
  uint64_t Version() const;
  // Every calendar as last seen, in the order of orvendale.ini.
  std::vector<FetchedCalendar> Calendars() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  WorkerThread worker_;
};
