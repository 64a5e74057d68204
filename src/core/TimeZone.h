// Time zones of calendar files, free of Windows: day and second numbers, a zone's wall clock turned
// into UTC by the zone's offsets, the rules a file's own VTIMEZONE gives, and the names a TZID may
// carry (Windows zone names, IANA names, IANA names behind a vendor's prefix) with the table that
// maps the common IANA zones to the Windows ones. Asking the system about a zone by its name is
// the caller's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CalendarMath.h"
#include "core/ICalFormat.h"

// Seconds from 1 January 1970 00:00 of a date-time, its Utc flag aside; and back, Utc set as asked.
long long SecondsOfDateTime(const ICalDateTime& when);
ICalDateTime DateTimeOfSeconds(long long seconds, bool utc);

// The days (numbers from 1970) a timed event covers, its start and end as seconds of the person's
// clock: from the day its start falls on to the day of its last moment, so that an event ending
// at midnight ends the day before and one without length is on its start's day. Import and the
// calendars from elsewhere place events by this one rule.
struct TimedDays {
  long long First = 0, Last = 0;
};
TimedDays DaysOfTimedEvent(long long localStart, long long localEnd);

// The offset from UTC (seconds east) a zone has at a UTC instant (seconds from 1970); false when
// it cannot tell.
using ZoneOffsetAt = std::function<bool(long long utcSeconds, int* offset)>;

// The UTC instant of a wall-clock time in a zone, given the zone's offsets. A time the clocks
// skip (the hour lost when they go forward) is read with the offset before the change, so it
// lands as much after the change; a time they show twice (the hour they go back) is its first
// showing. Assumes at most one change within a day either side, as every real zone has.
bool WallClockToUtc(const ICalDateTime& wall, const ZoneOffsetAt& offsetAt, ICalDateTime* utc);

// One STANDARD or DAYLIGHT part of a VTIMEZONE: from each onset on, the zone is TZOFFSETTO
// ahead of UTC. Onsets are wall-clock times in the offset before them (TZOFFSETFROM): DTSTART,
// the yearly repeats of its rule, and its RDATEs.
struct ZoneObservance {
  ICalDateTime Start;
  int OffsetFrom = 0, OffsetTo = 0;  // seconds east of UTC
  bool Repeats = false;              // a yearly rule
  int Month = 0;                     // the rule's month
  int WeekdayOrdinal = 0;            // BYDAY's number: 2 the second, -1 the last; 0 none
  int WeekdayOfRule = 0;             // BYDAY's day, 1 = Monday … 7 = Sunday; 0 none
  std::vector<int> MonthDays;        // BYMONTHDAY; with a weekday, the days it falls on
  bool HasUntil = false;
  ICalDateTime Until;   // the last onset allowed (UTC when Until.Utc, else the wall clock)
  long long Count = 0;  // COUNT: this many onsets, DTSTART the first; 0 no limit
  std::vector<ICalDateTime> Extra;  // RDATE
};

struct ZoneRules {
  std::string Id;
  std::vector<ZoneObservance> Observances;
};

// The rules of the VTIMEZONE whose TZID is `tzid` among a file's components: Read; Missing when
// there is none of that TZID; Unreadable, with the reason, when it says what this reading does
// not follow (a rule that is not yearly on a fixed day or weekday of one month, an offset that
// cannot be read).
enum class ZoneReading { Read, Missing, Unreadable };
ZoneReading ReadZoneRules(const std::vector<ICalComponent>& components, std::string_view tzid,
                          ZoneRules* rules, std::string* why);

// The zone's offset at a UTC instant: that of the latest onset at or before it, or, before the
// first onset, the offset that first onset changes from.
bool ZoneRulesOffsetAt(const ZoneRules& rules, long long utcSeconds, int* offset);

// The UTC date-time of a wall-clock one in the zone a TZID names, as the system knows zones by
// name; false for a name it does not know.
using ZoneToUtc =
    std::function<bool(const std::string& tzid, const ICalDateTime& wall, ICalDateTime* utc)>;

// The zone a calendar file's TZID names, read once for every time given in it: by the file's
// VTIMEZONE of that name when this reading follows it, else by the system's zone of that name.
struct FileZone {
  std::string Tzid;
  ZoneReading Reading = ZoneReading::Missing;  // of the file's VTIMEZONE
  ZoneRules Rules;                             // when Read
  std::string Why;                             // when Unreadable: what is not followed
  bool HasRules() const { return Reading == ZoneReading::Read; }
};
FileZone ReadFileZone(const std::vector<ICalComponent>& components, const std::string& tzid);

// The UTC date-time of a wall-clock time of the zone: by the file's rules (through `offsetAt`
// when given: the same rules, looked up faster), else by `system`; false when neither knows it.
bool FileZoneToUtc(const FileZone& zone, const ZoneToUtc& system, const ICalDateTime& wall,
                   ICalDateTime* utc, const ZoneOffsetAt* offsetAt = nullptr);

// The names a TZID may stand for, best first: the TZID itself without a leading "/", then each
// tail after a "/" that could be an IANA name ("/example.org/2020_1/America/Denver" gives
// "America/Denver" among others).
std::vector<std::string> ZoneNameCandidates(std::string_view tzid);

// The Windows zone of a common IANA name ("America/Denver", "US/Mountain"), and the usual IANA
// name of a Windows zone ("Mountain Standard Time"); null when the table has no such name. Case
// is not significant.
const char* WindowsZoneOfIana(std::string_view iana);
const char* IanaZoneOfWindows(std::string_view windows);

// The table behind the two above, each Windows zone's usual IANA name first among its rows: kept
// by hand, and held against the published mapping by a test.
struct ZoneNames {
  const char* Iana;
  const char* Windows;
};
struct ZoneTableView {
  const ZoneNames* Rows;
  size_t Count;
};
ZoneTableView KnownZoneNames();
