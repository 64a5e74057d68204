// The system's half of login and sync: the Windows build's keeps passwords in the credential store
// and runs the round over WinHTTP; the native build says plainly that it cannot.
#pragma once

#include <string>

#include "core/Subscriptions.h"

// Asks for the password (or reads it from standard input) and keeps it; the exit status.
int KeepPassword(const SyncCalendar& calendar, bool fromStdin);
// One round for the calendar, said on standard output; the exit status.
int SyncOneCalendar(const SyncCalendar& calendar, const std::string& eventsPath);
