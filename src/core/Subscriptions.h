// Calendars from elsewhere, free of Windows and of any network: the [calendar:NAME] sections of
// orvendale.ini, and the rules of fetching one (when it is due, what a request asks, what an
// answer does to the last good copy and to the state the person is told). The fetch itself, the
// files under calendars\ and the showing are the plug-in's; the tools use the same rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Occurrences.h"
#include "core/SettingsFile.h"

// --- orvendale.ini

// A calendar's section is "[calendar:NAME]".
constexpr const char* CalendarSectionPrefix = "calendar:";
// The folder beside events.txt that holds each calendar's last good copy (NAME.ics) and its state
// (NAME.state).
constexpr const char* CalendarsFolderName = "calendars";

// Minutes between fetches: refresh= (or the feed's own interval) is kept within these. Five
// minutes spares the servers (providers block tighter polling); a day keeps a calendar from going
// stale however long its feed asks to be left alone.
constexpr int DefaultRefreshMinutes = 60;
constexpr int MinRefreshMinutes = 5;
constexpr int MaxRefreshMinutes = 1440;

struct Subscription {
  std::string Name;  // as in the section, a file name under calendars\ too
  std::string Url;   // as written
  enum class Source { Web, File } Kind = Source::Web;
  // Web: the http or https address fetched (webcal:// taken as https://). File: the path read,
  // a file: URL made a path; a relative path is beside events.txt.
  std::string Address;
  int RefreshMinutes = DefaultRefreshMinutes;
  bool RefreshGiven = false;  // refresh= was written: the person's choice beats the feed's
  int Line = 0;               // the section's line
};

// A calendar kept in step with a server: "[calendar:NAME]" with sync= (the CalDAV collection's
// address), user= and interval= (minutes between rounds).
constexpr int DefaultSyncMinutes = 5;
constexpr int MinSyncMinutes = 1;
struct SyncCalendar {
  std::string Name;
  std::string Url;   // http(s), as written (webcal:// taken as https://)
  std::string User;  // "" for a server that asks for no password
  int IntervalMinutes = DefaultSyncMinutes;
  int Line = 0;
};

struct Subscriptions {
  std::vector<Subscription> Calendars;    // in file order
  std::vector<SyncCalendar> Synced;       // the sections with sync=, in file order
  std::vector<SettingsProblem> Problems;  // the file's and the calendars' own, by line
};

// The calendars of orvendale.ini's bytes. Never fails: a bad line, a section without url=, an
// address that is neither a web address nor a file, a name no file can have, are named with their
// line number and skipped; a bad refresh= is named and the default used.
Subscriptions ReadSubscriptions(std::string_view settingsBytes);

// A name a calendar can have: it names its files under calendars\, so none of \ / : * ? " < > |
// or control characters, not empty, at most 64 bytes, not ending in a dot or a space. False with
// the reason in words.
bool ValidCalendarName(std::string_view name, std::string* why);

// A url= value read: an http(s) or webcal address, a file: URL or a path. False with the reason.
bool ReadCalendarAddress(std::string_view url, Subscription::Source* kind, std::string* address,
                         std::string* why);

// Where a file calendar is read: its path as written when absolute ("/…", "\\…", "C:…"), else
// in `eventsFolder` (the folder of events.txt, with its separator at the end).
std::string CalendarFilePath(std::string_view eventsFolder, std::string_view address);

// orvendale.ini's bytes with the calendar added or its section replaced (url=, and refresh= when
// given, i.e. not 0); and without it. Through WithSection/WithoutSection, so all else stays.
std::string WithCalendar(std::string_view settingsBytes, std::string_view name,
                         std::string_view url, int refreshMinutes);
std::string WithoutCalendar(std::string_view settingsBytes, std::string_view name);

// --- Fetching

// What is known of a calendar between fetches, kept in calendars\NAME.state. Times are UTC
// seconds from 1970; 0 is never.
struct CalendarState {
  long long Attempted = 0;         // the last fetch tried
  long long Updated = 0;           // the last fetch that confirmed or renewed the copy (200 or 304)
  std::string ETag, LastModified;  // the copy's, sent back to ask whether it changed
  int Events = 0;                  // VEVENTs in the copy
  int FeedRefreshMinutes = 0;      // the copy's REFRESH-INTERVAL or X-PUBLISHED-TTL; 0 none
  std::string Problem;             // "" when the last fetch went well: "cannot reach host", …
  std::string Reason;              // the details: "no answer within 30 seconds", "server error 500"
  long long ProblemSince = 0;      // the first fetch of the present run of failures
  int Failures = 0;                // failures in a row
};

CalendarState ReadCalendarState(std::string_view bytes);
std::string WriteCalendarState(const CalendarState& state);

// Minutes between fetches: refresh= when written, else the feed's own interval, else the default;
// always within the bounds above.
int RefreshInterval(const Subscription& calendar, const CalendarState& state);
// When the next fetch is due (UTC seconds): at once for a calendar never tried; a refresh
// interval after the last try; after a failure sooner, 5 minutes doubling with each failure in a
// row up to the interval, so that a calendar back online shows soon without hammering a server
// that is down.
long long NextFetchDue(const Subscription& calendar, const CalendarState& state);

// The request headers of a conditional fetch: If-None-Match for an ETag, If-Modified-Since for a
// Last-Modified, so that an unchanged calendar costs a 304 and no download.
std::vector<std::pair<std::string, std::string>> ConditionalHeaders(const CalendarState& state);

// What came back from one fetch (of a web address, or a read of a file calendar).
struct FetchAnswer {
  enum class Kind {
    Answered,     // the server answered: Status, Body, ETag, LastModified
    TimedOut,     // no answer in time
    Unreachable,  // no connection (name not found, refused, no network, the file not there)
  } What = Kind::Answered;
  int Status = 200;
  std::string Body;
  std::string ETag, LastModified;
  std::string Location;  // a redirect's Location header, as sent
  std::string Reason;    // Unreachable, TimedOut: the system's words
};

struct FetchOutcome {
  bool NewCopy = false;  // the answer's body is the new last good copy (write calendars\NAME.ics)
  CalendarState State;   // the state to keep
};

// What an answer does: 200 with a calendar that reads becomes the last good copy; 304 confirms
// the one kept; anything else (an error status, a timeout, no connection, a body that is not a
// calendar) keeps the last good copy and records the problem and since when.
FetchOutcome ApplyFetchAnswer(const CalendarState& before, const FetchAnswer& answer,
                              long long nowUtc);

// What the person is told of a calendar: "Holidays: updated 10:42", "Team: cannot reach host
// since 09:00 (no answer within 30 seconds)", "School: not fetched yet". Times are local
// (`localZone`), with the date when not today.
std::string CalendarStateText(std::string_view name, const CalendarState& state, long long nowUtc,
                              const ZoneOffsetAt& localZone);
// The same without the name: "updated 10:42".
std::string CalendarStateWords(const CalendarState& state, long long nowUtc,
                               const ZoneOffsetAt& localZone);

// One calendar's state in words, and whether it tells of a problem.
struct CalendarStateLine {
  std::string Text;
  bool Problem = false;
};
// The states in the order the month band says them: those with a problem first, since a band cut
// short would hide them behind the others, each group in the calendars' own order.
std::vector<std::string> StatesProblemsFirst(std::vector<CalendarStateLine> states);
