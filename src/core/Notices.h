// When the calendar speaks up: the time of day a reminder's text starts with, the [Notices]
// settings of orvendale.ini, the small state file that remembers what was shown, and the schedule,
// a pure function of today's reminders, the settings, that state, the last tick and now. The
// window that shows a notice lives in ui/; every decision of when lives here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CalendarMath.h"
#include "core/FaceGeometry.h"
#include "core/SettingsFile.h"

// The name of the state file, beside events.txt.
constexpr const char* NoticeStateFileName = "notices.state";
// How long "Snooze" puts a timed notice off, in minutes.
constexpr int SnoozeMinutes = 10;

// A time of day a reminder's text starts with: "9:30", "09:30", "9.30", "9:30am", "9:30 pm",
// "21:00", followed by a blank, a dash ("10:30-11:00") or the end. `Length` is how many bytes of
// the text the time (with its am/pm) takes.
struct ReminderTime {
  int Minute;  // of the day, 0 … 1439
  size_t Length;
};
// The time the text starts with, or none: "25:00", "9:60", "9:30," and "Meeting at 9:30" are not
// timed.
std::optional<ReminderTime> TimeOfReminder(std::string_view text);
// "9:30", "21:05": how a notice names a minute of the day.
std::string MinuteText(int minute);

struct NoticeSettings {
  bool Enabled = true;
  int Lead = 15;  // minutes before a timed reminder
  bool Sound = true;
};
// The [Notices] section of orvendale.ini; what is missing keeps its default, and a bad value or an
// unknown key is added to `problems` in words, its default used.
NoticeSettings NoticeSettingsOf(const SettingsFile& file, std::vector<SettingsProblem>& problems);

// What the state file remembers, for one day: whether the day's notice was clicked away, and the
// timed reminders already noticed (shown, missed, passed unnoticed, or snoozed).
struct NoticeState {
  struct Timed {
    std::string Text;  // the reminder's text as the file holds it
    int Minute;        // its time
    int SnoozedUntil;  // the minute it comes back, or -1 when it is done with
  };
  CalendarDate Day = {};
  bool DaySeen = false;
  std::vector<Timed> Noticed;
};
// The file's bytes, and back. A file that is torn, garbled or of another version reads as an empty
// state: the worst that does is one notice shown again.
std::string NoticeStateBytes(const NoticeState& state);
NoticeState ReadNoticeState(std::string_view bytes);

// A moment as a tick sees it: the local date and the minute of the day.
struct NoticeClock {
  CalendarDate Date;
  int Minute;
};

enum class TimedKind {
  Soon,     // its lead time has come, the time has not passed
  Missed,   // the calendar was not running when its lead time came (asleep, off, not started)
  Snoozed,  // back after a snooze
};
struct TimedNotice {
  std::string Text;
  int Minute;
  TimedKind Kind;
};
// The line a timed notice shows for it: the reminder as written, or for a missed one, that it was
// missed and when it was for.
std::string TimedNoticeLine(const TimedNotice& notice, size_t timeLength);

struct NoticePlan {
  bool DayNotice = false;          // show the day's notice (today's reminders)
  std::vector<TimedNotice> Timed;  // to show now
  NoticeState State;               // what the state file should hold now
  bool StateChanged = false;       // it differs from what was given: write it
};
// What to show at a tick. `today` holds the day's reminder texts; `lastTick` is the calendar's
// previous tick, none at its start. The day's notice comes at the first tick of a day (start, wake
// or midnight) unless it was clicked away that day. A timed reminder is noticed once from its lead
// time on; one whose time passed before the calendar ran at its lead time is noticed as missed;
// one written after its time, while the calendar ran, is not noticed at all.
NoticePlan PlanNotices(const std::vector<std::string>& today, const NoticeSettings& settings,
                       const NoticeState& state, const std::optional<NoticeClock>& lastTick,
                       const NoticeClock& now);

// The state once the day's notice was clicked away.
NoticeState DaySeen(NoticeState state, const NoticeClock& now);
// The state once a timed notice was snoozed: every one of `notices` comes back SnoozeMinutes
// later (at the day's last minute at the latest).
NoticeState Snoozed(NoticeState state, const std::vector<TimedNotice>& notices,
                    const NoticeClock& now);

// The lines a notice lists for `texts` (UTF-8): all of them up to `most`, else the first most - 1
// and "… +N" for the N left out, so that every line shown is read whole. A line longer than
// NoticeLineLimit bytes is cut at a character's start and ends in "…": a notice is read at a
// glance, and a huge line would cost its layout seconds.
constexpr size_t NoticeMostLines = 10;
constexpr size_t NoticeLineLimit = 300;
std::vector<std::string> NoticeLines(const std::vector<std::string>& texts,
                                     size_t most = NoticeMostLines);

// Where a notice of width × height goes, in screen pixels: beside the calendar (right, left, below,
// above, in that order of preference), inside the work area `area`, covering neither the calendar
// nor what must stay in sight (`keepClear`: the open input box, another notice). On the right or
// left it starts level with the calendar's top and moves down past what is in its way. Where no
// side has room, the first corner of the area that is clear, else the area's top-left corner.
PixelRect PlaceNotice(const PixelRect& calendar, const std::vector<PixelRect>& keepClear, int width,
                      int height, const PixelRect& area);
