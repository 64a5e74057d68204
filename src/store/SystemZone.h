// The system's time zones: the person's own, and those it knows by name, as calendar files name
// them in a TZID. Shared by the plug-in and orvendale-events.
#pragma once

#include <string>

#include "core/ICalFormat.h"

// The local date and time of a UTC one, by the system's time zone.
bool SystemUtcToLocal(const ICalDateTime& utc, ICalDateTime* local);
// The person's offset from UTC, in seconds east, at a UTC instant (a ZoneOffsetAt).
bool SystemOffsetAt(long long utcSeconds, int* offset);
// The UTC time of a wall-clock one in the zone a TZID names, by the zones the system knows: a
// Windows zone name ("W. Europe Standard Time"), an IANA name ("Europe/Berlin", "US/Mountain"),
// also behind a "/" or a vendor's prefix. False for a name it does not know.
bool SystemZoneTimeToUtc(const std::string& tzid, const ICalDateTime& wall, ICalDateTime* utc);
// The time now, in UTC seconds from 1970.
long long UtcSecondsNow();
