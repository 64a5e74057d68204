// orvendale-events login NAME [--password-stdin]
// orvendale-events sync [NAME]
// Two-way sync of the events.txt of the current folder with the calendar servers orvendale.ini
// names ([calendar:NAME] with sync=). Which calendars and what is said are here; the round itself
// (network, credential store) is the Windows build's (EventsSyncWin.cpp).
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "EventsFile.h"
#include "EventsSync.h"
#include "core/SettingsFile.h"
#include "core/Subscriptions.h"

namespace {

// Sync and login have only two statuses of their own. A 1 can come only from the per-calendar
// round.
constexpr int Done = 0;
constexpr int Failed = 2;

// The sync calendars of orvendale.ini beside events.txt; false (said) when it cannot be read.
bool ReadSynced(const std::string& eventsPath, std::vector<SyncCalendar>* calendars) {
  // orvendale.ini is looked for in the same folder as the reminder file.
  const std::string settingsPath = BesideEventsFile(eventsPath, SettingsFileName);
  std::string bytes, error;
  if (!ReadEventsFile(settingsPath, &bytes, &error)) {
    // A missing settings file is not an error: it parses as empty and names no calendars. Only a
    // file that exists but cannot be read fails.
    if (FileExists(settingsPath)) {
      std::fprintf(stderr, "orvendale-events: cannot read %s: %s\n", settingsPath.c_str(),
                   error.c_str());
      return false;
    }
    bytes.clear();
  }
  const Subscriptions all = ReadSubscriptions(bytes);
  // Problems in the settings are printed with their line numbers but do not stop the command; the
  // calendars that did parse are still used.
  for (const SettingsProblem& problem : all.Problems)
    std::fprintf(stderr, "%s:%d: %s\n", settingsPath.c_str(), problem.Line, problem.What.c_str());
  *calendars = all.Synced;
  return true;
}

const SyncCalendar* Named(const std::vector<SyncCalendar>& calendars, const std::string& name) {
  for (const SyncCalendar& calendar : calendars)
    if (UpperAscii(calendar.Name) == UpperAscii(name)) return &calendar;
  return nullptr;
}

}  // namespace

const char LoginUsage[] =
    "usage: orvendale-events login NAME [--password-stdin]\n"
    "  Keeps the password of calendar NAME (a [calendar:NAME] section of orvendale.ini with\n"
    "  sync= and user=) in the Windows credential store, never in a file, for the server sync=\n"
    "  names (its scheme, host and port) and the user: it is never sent anywhere else, and a\n"
    "  sync= moved to another server needs login again. Asks for it without showing it;\n"
    "  --password-stdin reads it from the first line of standard input, for scripts. A server\n"
    "  that asks for no password needs no login.\n"
    "  Exit status: 0 kept, 2 not kept (or sync= is an http:// address of another computer,\n"
    "  where the password would travel in clear: use https://).\n";

const char SyncUsage[] =
    "usage: orvendale-events sync [NAME] [--allow-deletions]\n"
    "  Runs one round of two-way sync of events.txt in the current folder with the calendar\n"
    "  server of each [calendar:NAME] section of orvendale.ini that has sync=URL (a CalDAV\n"
    "  calendar collection), or of NAME alone, and says what moved. Each reminder line travels\n"
    "  as an all-day event (D.M.* yearly, D.*.* monthly); a server's event a line says exactly\n"
    "  (one day, all-day or timed, once, yearly or monthly) comes in as a line; the server's\n"
    "  other events are shown read-only and never changed. A change made on both sides keeps\n"
    "  both texts (two lines, two events) and is said; a change beats a deletion. events.txt is\n"
    "  rewritten the way the calendar saves it, the old one kept under history.\n"
    "  A line is removed here only when the server says exactly that its event is gone (a 404\n"
    "  in its report of changes, or left out of a complete listing); a listing cut short removes\n"
    "  nothing. A round that would remove more than half of the lines kept in step (and at\n"
    "  least 5) changes nothing and says so; --allow-deletions lets that one round remove them.\n"
    "  The password goes only to the server sync= names: never over plain http:// except to\n"
    "  this computer, never along a redirect to another server, never for an item the server\n"
    "  names on another one (left alone, and said).\n"
    "  Exit status: 0 in step, 1 a conflict kept both texts, or something was left out, left\n"
    "  alone or waits for the next round (or for --allow-deletions), 2 a round could not run\n"
    "  (nothing changed: no server, a wrong password, sync= refused or moved to a server that\n"
    "  needs login again).\n";

int LoginCommand(const std::vector<std::string>& args) {
  std::string name;
  bool fromStdin = false;
  // Only one calendar name is accepted, and any second name gets the usage and status 2.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(LoginUsage, stdout);
      return Done;
    }
    if (arg == "--password-stdin") {
      fromStdin = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "orvendale-events: unknown option %s\n%s", arg.c_str(), LoginUsage);
      return Failed;
    } else if (name.empty()) {
      name = arg;
    } else {
      std::fputs(LoginUsage, stderr);
      return Failed;
    }
  }
  if (name.empty()) {
    std::fputs(LoginUsage, stderr);
    return Failed;
  }
  std::vector<SyncCalendar> calendars;
  // Login always reads the orvendale.ini beside events.txt in the current folder, the same one
  // that sync uses.
  if (!ReadSynced("events.txt", &calendars)) return Failed;
  const SyncCalendar* calendar = Named(calendars, name);
  if (calendar == nullptr) {
    std::fprintf(stderr,
                 "orvendale-events: orvendale.ini has no calendar %s with sync=; add\n"
                 "  [calendar:%s]\n  sync=https://your.server/path/to/calendar/\n  user=you\n",
                 name.c_str(), name.c_str());
    return Failed;
  }
  // The exit status is whatever KeepPassword returns.
  return KeepPassword(*calendar, fromStdin);
}

int SyncCommand(const std::vector<std::string>& args) {
  std::string name;
  bool allowDeletions = false;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(SyncUsage, stdout);
      return Done;
    }
    if (arg == "--allow-deletions") {
      allowDeletions = true;
      continue;
    }
    // This condition also rejects a second name, so one round covers either one named calendar or
    // all of them.
    if ((arg.size() > 1 && arg[0] == '-') || !name.empty()) {
      std::fputs(SyncUsage, stderr);
      return Failed;
    }
    name = arg;
  }
  std::vector<SyncCalendar> calendars;
  if (!ReadSynced("events.txt", &calendars)) return Failed;
  if (!name.empty()) {
    const SyncCalendar* calendar = Named(calendars, name);
    if (calendar == nullptr) {
      std::fprintf(stderr, "orvendale-events: orvendale.ini has no calendar %s with sync=\n",
                   name.c_str());
      return Failed;
    }
    // A given name narrows the list to that calendar alone, and an unknown name is an error
    // instead of an empty round.
    calendars = {*calendar};
  }
  if (calendars.empty()) {
    std::fprintf(stderr,
                 "orvendale-events: no calendar in orvendale.ini has sync= (a [calendar:NAME] "
                 "section with sync=URL and user=)\n");
    return Failed;
  }
  int status = Done;
  // Every calendar gets its round even after another one fails, and the worst status wins, so 2
  // beats 1 and 1 beats 0.
  for (const SyncCalendar& calendar : calendars) {
    const int one = SyncOneCalendar(calendar, "events.txt", allowDeletions);
    if (one > status) status = one;
  }
  return status;
}
