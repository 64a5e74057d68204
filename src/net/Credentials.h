// The passwords of calendar servers in the Windows credential store, never in a file. A password
// belongs to an origin (scheme, host, port) and a user, as a browser keeps it: one generic
// credential each, "Orvendale: USER at https://host:443". Written by `orvendale-events login`,
// read by each round; a sync= that moved to another origin finds none and needs login again.
//
// Earlier versions kept one per calendar, "Orvendale calendar NAME", whatever server sync= named.
// Such a password is carried over to the origin of sync= only when the calendar's last round
// (its state beside events.txt) synced with that same origin, as that same user: it was sent
// there already. Otherwise it is never sent, and the round asks for login.
#pragma once

#include <string>

#include "base/Secret.h"
#include "core/Subscriptions.h"
#include "core/SyncEvents.h"

// The credential's name: "Orvendale: anna at https://cloud.example.org:443".
std::wstring CredentialName(const std::string& origin, const std::string& user);
// Keeps the password for the origin and user; false with the system's reason.
bool SaveServerPassword(const std::string& origin, const std::string& user,
                        const SecretText& password, std::string* error);
// The password kept for the origin and user; false when there is none.
bool LoadServerPassword(const std::string& origin, const std::string& user, SecretText* password);
// Forgets what an earlier version kept under the calendar's name (login replaces it).
void ForgetOldCalendarPassword(const std::string& calendar);

// What a round of a calendar sends: the user, the password for the origin of its sync=, or why
// none may be sent (the round then says it and sends nothing).
struct SyncLogin {
  std::string User;
  SecretText Password;
  std::string Problem;
  std::string Note;  // said once: a password of an earlier version carried over
};
// The login of the calendar, given the state its last round left. `carryOver`: an earlier
// version's password that may be carried over is kept under the origin at once (the round's
// callers); without it the store is only looked at (what `calendars` says).
void FindLogin(const SyncCalendar& calendar, const SyncState& last, bool carryOver,
               SyncLogin* login);
