// A calendar from elsewhere (an .ics file) expanded into what falls on each day of a window of
// days: all-day and timed events, events over several days, repeats (RRULE, RDATE, EXDATE) and
// moved occurrences (RECURRENCE-ID). What cannot be expanded is counted per kind and named,
// never guessed.
//
// Reading a file (ReadCalendarEvents) is done once per copy of the calendar; expanding a window
// (ExpandEvents) is cheap enough to redo for every month shown: events wholly outside it cost a
// comparison, and a repeat jumps straight to the window instead of walking from its start.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/CalendarMath.h"
#include "core/ICalFormat.h"
#include "core/ICalReminders.h"
#include "core/TimeZone.h"

// One event on one day, as the band shows it: "Summary" for an all-day event, "9:30 Summary" for
// a timed one on the day it starts (the local time of its start), "Summary" on its further days.
struct DayItem {
  CalendarDate Date;
  std::string Text;
};

// Something left out, counted per kind: "repeats by BYSETPOS", "time zone \"Foo/Bar\" unknown".
// Each event left out counts once, under the first reason found.
struct NotExpanded {
  std::string Kind;
  int Count;
};

struct Expansion {
  std::vector<DayItem> Items;  // by date, then in file order
  std::vector<NotExpanded> Left;
  int Events = 0;    // VEVENTs read
  bool Read = true;  // false: the bytes are not a calendar (Error says why), nothing expanded
  ICalError Error;
};

// A calendar file read and made ready for expanding any window. Opaque: the events and their
// rules as read, the file's time zones.
struct CalendarEvents;
struct CalendarEventsDeleter {
  void operator()(CalendarEvents* events) const;
};
using CalendarEventsPtr = std::unique_ptr<CalendarEvents, CalendarEventsDeleter>;

// Reads a calendar file. A TZID is read through the file's VTIMEZONE of that name, else through
// `zoneToUtc` (the system's zones by name; may be empty), else the event is left out. Null, with
// the line and the reason, for bytes that are not a calendar. The result is never changed after:
// it may be read on one thread (a fetch's) and expanded on another, several windows at once;
// `zoneToUtc` is kept and called by ExpandEvents on its thread.
CalendarEventsPtr ReadCalendarEvents(std::string_view icsBytes, const ZoneToUtc& zoneToUtc,
                                     ICalError* error);

// The events' items on the days [first, last], `localZone` giving the person's offset from UTC
// at a moment (the Windows zone in the plug-in, fixed or tabled rules in tests). Left and Events
// are the file's as a whole.
Expansion ExpandEvents(const CalendarEvents& events, CalendarDate first, CalendarDate last,
                       const ZoneOffsetAt& localZone);

// Both in one: for a single use, such as the tools.
Expansion ExpandCalendar(std::string_view icsBytes, CalendarDate first, CalendarDate last,
                         const ZoneOffsetAt& localZone, const ZoneToUtc& zoneToUtc = ZoneToUtc());

// How many events a read calendar holds (VEVENTs read), and what of it is left out.
int CalendarEventCount(const CalendarEvents& events);
const std::vector<NotExpanded>& CalendarLeftOut(const CalendarEvents& events);

// The text an item shows: "9:30 Summary" for a timed start (H:MM, 24-hour), else the summary.
std::string DayItemText(std::string_view summary, bool timed, int hour, int minute);
