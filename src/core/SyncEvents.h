// Two-way sync's vocabulary, free of any network: a reminder line as a server's event and back,
// the edit of a server's event that keeps what a phone added to it, and the sync state kept beside
// events.txt (the collection's token; per item its UID, href, ETag and the line's hash). The
// round's rules are SyncRound's; the reminder lines' own vocabulary is ReminderFile's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/ICalReminders.h"
#include "core/Subscriptions.h"

// --- A reminder as an event

// What tells one reminder from another: its key and text (UTF-8, cleaned as an export carries
// it). Two lines of the same day and text are one reminder, and one event.
std::string LineHash(std::string_view key, std::string_view utf8Text);

// The calendar object a new reminder is sent as: one all-day VEVENT with the UID given.
std::string NewEventObject(const ExportedReminder& reminder, std::string_view uid,
                           const ICalDateTime& stamp);

// The server's calendar object with its first VEVENT now saying the reminder: its SUMMARY, DTSTART,
// DTEND (DURATION dropped) and RRULE replaced; every other property and component (a description,
// an alarm, a location set on a phone) kept as it was, byte for byte.
std::string EditedEventObject(std::string_view serverObject, const ExportedReminder& reminder);

// The line a server's calendar object says exactly: one VEVENT that is all-day or timed on one
// day, once, yearly or monthly (the import's rules; "9:30 text" for a timed one on its local day).
// False for anything else (weekly, with exceptions, several days, several VEVENTs, not a
// calendar): such an event is the server's alone and shown read-only. `uid` is the event's UID
// either way ("" when it has none or cannot be read).
bool LineOfEvent(std::string_view object, const UtcToLocal& toLocal, const ZoneToUtc& zoneToUtc,
                 ImportedReminder* line, std::string* uid);

// --- The sync state beside events.txt

struct SyncItem {
  std::string Uid;
  std::string Href;  // as the server names it
  std::string ETag;  // "" when the server gave none: the next listing's is then taken as a change
  std::string Hash;  // the line's (LineHash); "" for a read-only item
  bool ReadOnly = false;
  // The line's key and text (UTF-8) as last in step: a line changed here is found by them.
  std::string Key, Text;
};

struct SyncState {
  std::string Collection;  // the address synced with: another address starts afresh
  std::string Token;       // the collection's sync token; "" none yet
  bool NoTokens = false;   // the server keeps no sync token: a round lists its ETags at once
  std::vector<SyncItem> Items;
  // New items a round sent and never saw answered (it was cut off): the server may hold them or
  // not. The next round finds out from its listing, so that such an item is neither made twice
  // nor, once the person edits its line, kept beside the edit.
  std::vector<SyncItem> Sending;
  // What the person is told: the last round (UTC seconds, 0 never), what moved, the last problem.
  long long LastRound = 0;
  std::string Moved;
  std::string Problem;
  bool Torn = false;  // the file was there but not whole: read as empty
};

// The state file's bytes, and back. A file that is not whole (cut short by a crash, edited by
// hand) reads as an empty state marked Torn: the next round then merges both sides as a first
// round does (same day and text = same item), so nothing is doubled and nothing lost.
std::string WriteSyncState(const SyncState& state);
SyncState ReadSyncState(std::string_view bytes);

// What the person is told of a calendar kept in step, in the words of a subscribed one's state:
// "updated 10:42; 2 added here", "the server refused the user name or password since 09:00",
// "not synced yet".
std::string SyncStateWords(const SyncState& state, long long nowUtc, const ZoneOffsetAt& localZone);
