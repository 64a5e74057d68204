// The native build has no credential store and no network: it says so.
#include <cstdio>

#include "EventsSync.h"

namespace {

int Unavailable() {
  std::fprintf(stderr,
               "orvendale-events: sync needs the Windows build of orvendale-events (the password "
               "lives in the Windows credential store); nothing was done\n");
  return 2;
}

}  // namespace

int KeepPassword(const SyncCalendar&, bool) {
  return Unavailable();
}

int SyncOneCalendar(const SyncCalendar&, const std::string&, bool) {
  return Unavailable();
}

std::string LoginProblem(const SyncCalendar&, const SyncState&) {
  return "";  // no credential store here: sync itself says what this build cannot do
}
