// A worker thread of the plug-in's: it holds a reference to the library its code is in, so that a
// worker still ending after its owner gave up waiting never runs in a freed library; it is told to
// end by an event its work waits on; and no exception leaves it (its work catches what it can
// say, this catches the rest), for one that did would end the host.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

class WorkerThread {
 public:
  // The work, given the event that is set when it must end.
  using Work = std::function<void(HANDLE stop)>;

  WorkerThread() = default;
  ~WorkerThread() { Stop(0); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // False when the system made no thread.
  bool Start(Work work);
  bool Running() const { return thread_ != nullptr; }
  // Tells the work to end, and returns at once.
  void Tell();
  // Tells it, and waits for it at most `waitMs`: a worker that takes longer ends on its own.
  void Stop(DWORD waitMs);

 private:
  struct Shared;
  static DWORD WINAPI Run(void* shared);
  std::shared_ptr<Shared> shared_;
  HANDLE thread_ = nullptr;
};
