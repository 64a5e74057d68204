// The fetcher: one worker thread that keeps the calendars a person subscribed to up to date. It
// reads the last good copies under calendars\ first (so the calendar shows them without network),
// then asks each web calendar's server when it is due and reads each file calendar again when the
// file changed. A new copy is written to calendars\NAME.ics (a flushed temporary file renamed over
// the old one) and read into events ready for expanding; a failed or garbled answer keeps the copy
// there was. The UI thread takes what changed at its tick: nothing it calls waits on the network,
// and the lock it shares with the worker is never held across a fetch or a file's reading.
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

// One calendar as the worker last saw it.
struct FetchedCalendar {
  Subscription Calendar;
  CalendarState State;
  // The last good copy ready for expanding; null while there is none. Shared, never changed: a new
  // copy comes as a new object.
  std::shared_ptr<const CalendarEvents> Events;
};

// Work the worker does besides fetching, at each look, on the same transport (the sync rounds):
// true when it changed what the states say.
using WorkerChore = std::function<bool(Transport& net)>;

class Fetcher {
 public:
  // `folder` is the folder of events.txt, with its trailing backslash (UTF-8).
  Fetcher(std::string folder, std::vector<Subscription> calendars,
          std::unique_ptr<Transport> transport, WorkerChore chore = WorkerChore());
  // Stops as Stop does.
  ~Fetcher();
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  // Starts the worker; false when the system made no thread (the calendars then stay unshown).
  // The worker holds a reference to the library its code is in, so that a worker still ending
  // after Stop gave up waiting never runs in a freed library.
  bool Start();
  // Ends the worker: the fetch under way is cancelled, and the worker waited for at most
  // `waitMs`. A worker that takes longer ends on its own and touches nothing of the caller's.
  void Stop(DWORD waitMs = 500);

  // Changes whenever a calendar's copy or state changed.
  uint64_t Version() const;
  // Every calendar as last seen, in the order of orvendale.ini.
  std::vector<FetchedCalendar> Calendars() const;

 private:
  struct Shared;
  static DWORD WINAPI Run(void* shared);
  std::shared_ptr<Shared> shared_;
  HANDLE thread_ = nullptr;
};
