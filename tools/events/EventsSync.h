// The system's half of login and sync: the Windows build's keeps passwords in the credential store
// and runs the round over WinHTTP; the native build says plainly that it cannot.
#pragma once

#include <string>

#include "core/Subscriptions.h"
#include "core/SyncEvents.h"

// Asks for the password (or reads it from standard input) and keeps it for the origin of sync=
// and the user; the exit status.
int KeepPassword(const SyncCalendar& calendar, bool fromStdin);
// One round for the calendar, said on standard output; the exit status. `allowDeletions` lets a
// round remove more than half of the lines kept in step.
int SyncOneCalendar(const SyncCalendar& calendar, const std::string& eventsPath,
                    bool allowDeletions);
// Why the calendar's next round would send no password ("" when it would, or needs none): a
// sync= moved to a server the password was not given for.
std::string LoginProblem(const SyncCalendar& calendar, const SyncState& last);
