#include "net/SyncWorker.h"

#include "net/SyncSchedule.h"

namespace {

// How often the worker looks whether a round is due (events.txt changed, an interval passed).
const DWORD LookEveryMs = 1000;

}  // namespace

struct SyncWorker::Shared {
  SyncSchedule Schedule;
  std::unique_ptr<Transport> Net;
  std::atomic<uint64_t> Version{0};
  Shared(std::string folder, std::vector<SyncCalendar> calendars, std::unique_ptr<Transport> net)
      : Schedule(std::move(folder), std::move(calendars)), Net(std::move(net)) {}
};

SyncWorker::SyncWorker(std::string folder, std::vector<SyncCalendar> calendars,
                       std::unique_ptr<Transport> transport)
    : shared_(std::make_shared<Shared>(std::move(folder), std::move(calendars),
                                       std::move(transport))) {}

SyncWorker::~SyncWorker() {
  Stop();
}

bool SyncWorker::Start() {
  std::shared_ptr<Shared> shared = shared_;
  return worker_.Start([shared](HANDLE stop) {
    while (WaitForSingleObject(stop, 0) != WAIT_OBJECT_0) {
      // Each round catches what fails in it; this keeps the worker going whatever else does.
      try {
        if (shared->Schedule.RunDue(*shared->Net, stop)) ++shared->Version;
      } catch (...) {
      }
      WaitForSingleObject(stop, LookEveryMs);
    }
  });
}

void SyncWorker::Tell() {
  if (!worker_.Running()) return;
  worker_.Tell();
  shared_->Net->Cancel();
}

void SyncWorker::Stop(DWORD waitMs) {
  Tell();
  worker_.Stop(waitMs);
}

uint64_t SyncWorker::Version() const {
  return shared_->Version;
}
