// One round of two-way sync of events.txt with a calendar server, as the tool runs it and the
// plug-in's worker would: ask what changed (one request when nothing did), fetch what the round
// needs, plan it (the core's rules), rewrite events.txt through the no-loss rewrite, send the
// changes with their preconditions, and keep the state in calendars\NAME.sync.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/ICalReminders.h"
#include "core/Subscriptions.h"
#include "net/Credentials.h"
#include "net/Transport.h"

struct SyncRoundResult {
  enum class Outcome {
    Done,    // in step
    Partly,  // a conflict kept both texts, or something was left out or must wait for the next
             // round
    Failed,  // the round could not run: nothing changed on either side
  } What = Outcome::Done;
  std::string Summary;                 // what moved, in words
  std::vector<std::string> Conflicts;  // each once, in words
  std::vector<std::string> Waiting;    // changes that did not go through, and why
  std::vector<std::string> Notes;      // said once: a password carried over
  std::string Problem;                 // why the round failed, in words
  int Requests = 0;                    // requests sent to the server
  bool FileWritten = false;
  int ReadOnly = 0;  // the server's events shown read-only
  int LeftOut = 0;   // lines of the file that are no reminder a server can hold
};

// The text conversions of the file's code page (the caller's system's).
struct SyncText {
  ToCodePage ToCodePageText;
  FromCodePage FromCodePageText;
};

// The round for the calendar and the events.txt at `eventsPath` (its state beside it, under
// calendars\). The login's user and password go with every request unless both are empty, and
// only ever to the origin of sync=: an address that would send them in clear, a login with a
// problem, are refused before anything is sent; a redirect is followed once and only on that
// origin; an href elsewhere is left alone. A round that would remove more than half of the
// lines kept in step changes nothing unless `allowDeletions`. No exception leaves the round's
// helper threads; one that leaves the round itself is its caller's to catch.
SyncRoundResult RunSyncRound(Transport& net, const SyncCalendar& calendar,
                             const std::string& eventsPath, const SyncLogin& login,
                             const SyncText& text, bool allowDeletions = false);

// The login for the calendar's round: the state its last round left beside events.txt, and the
// credential store (an earlier version's password carried over where that is safe).
void FindRoundLogin(const SyncCalendar& calendar, const std::string& eventsPath, SyncLogin* login);

// Says in the calendar's state that its round failed with `failure` (not enough memory, say), so
// that `calendars` and the month band tell it. Never throws.
void RecordRoundFailure(const std::string& eventsPath, const std::string& name,
                        const std::exception& failure);

// Where the calendar's sync state is kept: calendars\NAME.sync beside events.txt.
std::string SyncStatePath(const std::string& eventsPath, const std::string& name);
