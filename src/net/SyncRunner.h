// One round of two-way sync of events.txt with a calendar server, as the tool runs it and the
// plug-in's worker would: ask what changed (one request when nothing did), fetch what the round
// needs, plan it (the core's rules), rewrite events.txt through the no-loss rewrite, send the
// changes with their preconditions, and keep the state in calendars\NAME.sync.
#pragma once

#include <string>
#include <vector>

#include "core/ICalReminders.h"
#include "core/Subscriptions.h"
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
// calendars\). `user` and `password` are sent with every request unless both are empty.
SyncRoundResult RunSyncRound(Transport& net, const SyncCalendar& calendar,
                             const std::string& eventsPath, const std::string& user,
                             const std::string& password, const SyncText& text);

// Where the calendar's sync state is kept: calendars\NAME.sync beside events.txt.
std::string SyncStatePath(const std::string& eventsPath, const std::string& name);
