// The calendars from elsewhere of one calendar window: named in orvendale.ini beside events.txt,
// kept up to date by the fetcher's worker, and expanded for the month shown, read-only. Without
// calendars in orvendale.ini (or without the file) nothing is started and nothing is shown.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "face/Face.h"
#include "net/Fetcher.h"

class OtherCalendars {
 public:
  OtherCalendars() = default;
  OtherCalendars(const OtherCalendars&) = delete;
  OtherCalendars& operator=(const OtherCalendars&) = delete;

  // Reads orvendale.ini in `folder` (events.txt's, with its backslash); with calendars in it,
  // starts the worker, which shows the last good copies first.
  void Start(const std::string& folder);
  // Ends the worker, cancelling a fetch under way, within a second.
  void Stop();

  // What the face shows for the month: expanded again only when the month or a calendar's copy
  // changed since the last call; the states in words again when a state changed. Null without
  // calendars.
  const OtherDays* For(int month, int year);

 private:
  void Expand(int month, int year);

  std::unique_ptr<Fetcher> fetcher_;
  // The calendars kept in step (sync=): their last round is said with the states.
  std::string folder_;
  std::vector<std::string> synced_;
  uint64_t seen_ = 0;       // the fetcher's version last taken
  bool taken_ = false;      // anything taken yet
  DWORD saidAt_ = 0;        // when the states were last put in words (GetTickCount)
  std::vector<FetchedCalendar> calendars_;
  // The copies the items were expanded from, to tell when one changed.
  std::vector<const CalendarEvents*> expandedFrom_;
  OtherDays days_;
};
