// The sync rounds of a calendar window, on a worker thread of their own with a transport of their
// own: a long first round (thousands of new events) never holds a subscribed calendar's fetch
// back, and a fetch never holds a round. The schedule (SyncSchedule) says when a round is due;
// each round writes its state beside events.txt, which the window reads when the version changes.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriptions.h"
#include "net/Transport.h"
#include "net/WorkerThread.h"

class SyncWorker {
 public:
  // `folder` is the folder of events.txt, with its trailing backslash (UTF-8).
  SyncWorker(std::string folder, std::vector<SyncCalendar> calendars,
             std::unique_ptr<Transport> transport);
  ~SyncWorker();
  SyncWorker(const SyncWorker&) = delete;
  SyncWorker& operator=(const SyncWorker&) = delete;

  // False when the system made no thread (no round runs then).
  bool Start();
  // Tells the worker to end and cancels the round's requests under way; returns at once.
  void Tell();
  // Told as above, and waited for at most `waitMs`; one that takes longer ends on its own.
  void Stop(DWORD waitMs = 500);
  // Changes after each look that ran a round.
  uint64_t Version() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  WorkerThread worker_;
};
