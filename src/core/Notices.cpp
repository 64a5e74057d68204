/*
 * Decides when and where the calendar shows a notice, using pure functions that take and return
 * plain values with no shared state. TimeOfReminder reads a leading time of day from a reminder's
 * text. NoticeSettingsOf reads the [Notices] section. NoticeStateBytes and ReadNoticeState turn a
 * NoticeState into a line-based text file and back. At each tick PlanNotices takes today's texts,
 * the settings, the stored state, the previous tick and now, and returns what to show and the
 * state to store. DaySeen and Snoozed give the state after a click, NoticeLines trims what a
 * notice lists, and PlaceNotice picks its rectangle on screen.
 */
#include "core/Notices.h"

#include <algorithm>

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// What may follow a time: the end, a blank, or a dash that starts the range's end.
bool EndsTime(std::string_view text, size_t at) {
  return at == text.size() || text[at] == ' ' || text[at] == '\t' || text[at] == '-';
}

// "am" or "pm" at `at`, ending where a time may end: 0 for am, 12 for pm, -1 for neither.
int MeridiemAt(std::string_view text, size_t at) {
  // Both letters must be present and followed by an end. For "9:30 amber", "am" is followed by
  // 'b', so the result is -1 and the text is not read as twelve-hour.
  if (at + 2 > text.size() || Lower(text[at + 1]) != 'm' || !EndsTime(text, at + 2)) return -1;
  const char c = Lower(text[at]);
  return c == 'a' ? 0 : c == 'p' ? 12 : -1;
}

bool Equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// A yes or no setting: the value, or `fallback` with a problem naming the line.
bool SettingFlag(const SettingsEntry& entry, bool fallback,
                 std::vector<SettingsProblem>& problems) {
  // Matching is case-insensitive through Equals, so "YES" and "Off" are accepted.
  for (const char* yes : {"yes", "on", "true", "1"})
    if (Equals(entry.Value, yes)) return true;
  for (const char* no : {"no", "off", "false", "0"})
    if (Equals(entry.Value, no)) return false;
  problems.push_back({entry.Line, entry.Key + "=" + entry.Value + " on line " +
                                      std::to_string(entry.Line) + " is neither yes nor no; " +
                                      (fallback ? "yes" : "no") + " is used"});
  return fallback;
}

// Returns the first entry with the same minute and text, or nullptr.
const NoticeState::Timed* Find(const NoticeState& state, std::string_view text, int minute) {
  for (const NoticeState::Timed& t : state.Noticed)
    if (t.Minute == minute && t.Text == text) return &t;
  return nullptr;
}

const char StateHeader[] = "orvendale notices 1\n";
const char StateEnd[] = "end\n";

// A whole decimal number of at most 9 digits, with an optional leading minus.
bool ReadNumber(std::string_view field, int* value) {
  bool negative = !field.empty() && field[0] == '-';
  if (negative) field.remove_prefix(1);
  if (field.empty() || field.size() > 9) return false;
  int n = 0;
  for (char c : field) {
    if (!IsDigit(c)) return false;
    n = n * 10 + (c - '0');
  }
  *value = negative ? -n : n;
  return true;
}

// The next field up to a blank, taken off the front of `rest`.
std::string_view NextField(std::string_view* rest) {
  // With no blank the whole of rest is the field and rest becomes empty. Only the fields asked for
  // are split off, so a reminder text after them may hold blanks.
  const size_t blank = rest->find(' ');
  const std::string_view field = rest->substr(0, blank);
  rest->remove_prefix(blank == std::string_view::npos ? rest->size() : blank + 1);
  return field;
}

}  // namespace

std::optional<ReminderTime> TimeOfReminder(std::string_view text) {
  size_t at = 0;
  int hour = 0;
  while (at < text.size() && at < 2 && IsDigit(text[at])) hour = hour * 10 + (text[at++] - '0');
  if (at == 0 || at == text.size() || (text[at] != ':' && text[at] != '.')) return std::nullopt;
  ++at;
  if (at + 2 > text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1])) return std::nullopt;
  const int minute = (text[at] - '0') * 10 + (text[at + 1] - '0');
  at += 2;
  if (minute > 59) return std::nullopt;
  // "9:30am" and "9:30 pm": a twelve-hour time. "9:30 and" is a 24-hour time and a word.
  const size_t meridiemAt = at < text.size() && text[at] == ' ' ? at + 1 : at;
  const int meridiem = MeridiemAt(text, meridiemAt);
  if (meridiem >= 0) {
    if (hour < 1 || hour > 12) return std::nullopt;
    return ReminderTime{(hour % 12 + meridiem) * 60 + minute, meridiemAt + 2};
  }
  // "9:30 and" gets here: its time is 570 with Length 4. "9:30," fails because ',' cannot end a
  // time.
  if (hour > 23 || !EndsTime(text, at)) return std::nullopt;
  return ReminderTime{hour * 60 + minute, at};
}

std::string MinuteText(int minute) {
  // 565 gives "9:25" and 5 gives "0:05". The hour is never padded.
  const int m = minute % 60;
  return std::to_string(minute / 60) + (m < 10 ? ":0" : ":") + std::to_string(m);
}

NoticeSettings NoticeSettingsOf(const SettingsFile& file, std::vector<SettingsProblem>& problems) {
  NoticeSettings settings;
  const SettingsSection* section = file.Find("Notices");
  // Without the section, every default stands and no problem is reported.
  if (section == nullptr) return settings;
  const NoticeSettings defaults;
  // A repeated key's last one counts: each key is read once, through Find.
  if (const SettingsEntry* e = section->Find("enabled"))
    settings.Enabled = SettingFlag(*e, defaults.Enabled, problems);
  if (const SettingsEntry* e = section->Find("lead"))
    settings.Lead = SettingNumber(*e, 0, 1440, defaults.Lead, problems);
  if (const SettingsEntry* e = section->Find("sound"))
    settings.Sound = SettingFlag(*e, defaults.Sound, problems);
  // Key names are compared case-insensitively, so "Lead" counts as a known key here.
  for (const SettingsEntry& e : section->Entries) {
    if (!Equals(e.Key, "enabled") && !Equals(e.Key, "lead") && !Equals(e.Key, "sound"))
      problems.push_back({e.Line, e.Key + "=" + e.Value + " on line " + std::to_string(e.Line) +
                                      " is not a setting of [Notices] (enabled, lead, sound); "
                                      "it is ignored"});
  }
  return settings;
}

std::string NoticeStateBytes(const NoticeState& state) {
  // The layout is the header line, one "day" line, an optional "seen" line, one "timed <minute>
  // <snoozedUntil> <text>" line per entry, then "end". ReadNoticeState accepts exactly this.
  std::string bytes = StateHeader;
  bytes += "day " + FormatDateKey(state.Day.Day, state.Day.Month, state.Day.Year) + "\n";
  if (state.DaySeen) bytes += "seen\n";
  for (const NoticeState::Timed& t : state.Noticed)
    bytes += "timed " + std::to_string(t.Minute) + " " + std::to_string(t.SnoozedUntil) + " " +
             t.Text + "\n";
  return bytes + StateEnd;
}

NoticeState ReadNoticeState(std::string_view bytes) {
  const std::string_view header = StateHeader, end = StateEnd;
  // The size check keeps the end marker from overlapping the header. A file missing either marker
  // reads as a default NoticeState.
  if (bytes.substr(0, header.size()) != header || bytes.size() < header.size() + end.size() ||
      bytes.substr(bytes.size() - end.size()) != end)
    return NoticeState();
  bytes = bytes.substr(header.size(), bytes.size() - header.size() - end.size());
  NoticeState state;
  bool hasDay = false;
  while (!bytes.empty()) {
    const size_t newline = bytes.find('\n');
    // A body whose last line has no newline, with "end" run onto it, spoils the whole file.
    if (newline == std::string_view::npos) return NoticeState();
    std::string_view rest = bytes.substr(0, newline);
    bytes.remove_prefix(newline + 1);
    const std::string_view word = NextField(&rest);
    DateKeyParts key = {};
    // Only the first "day" line is taken. A second one matches no branch and makes the whole file
    // read as empty.
    if (word == "day" && !hasDay && ParseDateKey(rest, &key) && key.Kind == KeyKind::Dated &&
        IsRealDate(key.Day, key.Month, key.Year)) {
      state.Day = {key.Day, key.Month, key.Year};
      hasDay = true;
      continue;
    }
    if (word == "seen" && rest.empty()) {
      state.DaySeen = true;
      continue;
    }
    NoticeState::Timed timed;
    // Minute must be 0 to 1439 and SnoozedUntil -1 to 1439. Everything after the second blank,
    // even nothing, is the text.
    if (word == "timed" && ReadNumber(NextField(&rest), &timed.Minute) &&
        ReadNumber(NextField(&rest), &timed.SnoozedUntil) && timed.Minute >= 0 &&
        timed.Minute < 1440 && timed.SnoozedUntil >= -1 && timed.SnoozedUntil < 1440) {
      timed.Text = std::string(rest);
      state.Noticed.push_back(std::move(timed));
      continue;
    }
    return NoticeState();
  }
  // A file with no valid day line reads as empty.
  return hasDay ? state : NoticeState();
}

std::string TimedNoticeLine(const TimedNotice& notice, size_t timeLength) {
  if (notice.Kind != TimedKind::Missed) return notice.Text;
  // std::min keeps a timeLength past the text from overrunning. With "9:30 Dentist" and timeLength
  // 4 the line is "Missed at 9:30 (the computer was off or asleep): Dentist".
  std::string_view rest =
      std::string_view(notice.Text).substr(std::min(timeLength, notice.Text.size()));
  while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
  return "Missed at " + MinuteText(notice.Minute) +
         " (the computer was off or asleep): " + std::string(rest);
}

NoticePlan PlanNotices(const std::vector<std::string>& today, const NoticeSettings& settings,
                       const NoticeState& state, const std::optional<NoticeClock>& lastTick,
                       const NoticeClock& now) {
  NoticePlan plan;
  // Another day's state says nothing about today.
  plan.State = state.Day == now.Date ? state : NoticeState{now.Date, false, {}};
  // When notices are off nothing is shown, but plan.State has already been reset to today if it
  // was another day's.
  if (!settings.Enabled) return plan;
  const bool firstTickToday = !lastTick || lastTick->Date != now.Date;
  // With no reminders today there is no day notice, even at the day's first tick.
  plan.DayNotice = firstTickToday && !plan.State.DaySeen && !today.empty();
  // The calendar ran at the minute `due` when its previous tick was today, at or after it.
  for (const std::string& text : today) {
    const std::optional<ReminderTime> time = TimeOfReminder(text);
    if (!time) continue;
    // The due minute is the lead before the time, but never before midnight. Time 570 with lead 15
    // gives 555; time 5 gives 0.
    const int due = std::max(0, time->Minute - settings.Lead);
    if (now.Minute < due) continue;
    // A snoozed entry whose minute has come is shown once as Snoozed, then marked done with -1 so
    // the next tick skips it.
    for (NoticeState::Timed& t : plan.State.Noticed) {
      if (t.Minute != time->Minute || t.Text != text || t.SnoozedUntil < 0 ||
          now.Minute < t.SnoozedUntil)
        continue;
      t.SnoozedUntil = -1;
      plan.Timed.push_back({text, time->Minute, TimedKind::Snoozed});
      plan.StateChanged = true;
    }
    // Any entry for this text and minute, whether shown, missed, passed or snoozed, blocks a new
    // notice.
    if (Find(plan.State, text, time->Minute) != nullptr) continue;
    // Example: due 555, time 570, now 600. A previous tick today at 599 makes ranAtDue true, so
    // nothing is shown and the entry is only recorded. With no previous tick the reminder is shown
    // as Missed.
    const bool ranAtDue = !firstTickToday && lastTick->Minute >= due;
    if (now.Minute <= time->Minute)
      plan.Timed.push_back({text, time->Minute, TimedKind::Soon});
    else if (!ranAtDue)
      plan.Timed.push_back({text, time->Minute, TimedKind::Missed});
    // Written after its time while the calendar ran: remembered as passed, so that a restart
    // does not call it missed.
    plan.State.Noticed.push_back({text, time->Minute, -1});
    plan.StateChanged = true;
  }
  return plan;
}

NoticeState DaySeen(NoticeState state, const NoticeClock& now) {
  // A state from another day is replaced before DaySeen is set.
  if (state.Day != now.Date) state = NoticeState{now.Date, false, {}};
  state.DaySeen = true;
  return state;
}

NoticeState Snoozed(NoticeState state, const std::vector<TimedNotice>& notices,
                    const NoticeClock& now) {
  if (state.Day != now.Date) state = NoticeState{now.Date, false, {}};
  // The snooze never runs past the day's last minute. At now 1435 the notice returns at 1439, not
  // 1445.
  const int until = std::min(now.Minute + SnoozeMinutes, 1439);
  for (const TimedNotice& n : notices) {
    bool found = false;
    for (NoticeState::Timed& t : state.Noticed) {
      if (t.Minute == n.Minute && t.Text == n.Text) {
        t.SnoozedUntil = until;
        found = true;
      }
    }
    // Every matching entry gets the new minute. A notice not yet in the state is added already
    // snoozed.
    if (!found) state.Noticed.push_back({n.Text, n.Minute, until});
  }
  return state;
}

std::vector<std::string> NoticeLines(const std::vector<std::string>& texts, size_t most) {
  // A most of 0 means no limit. With 12 texts and most 10, the first 9 are listed and then "… +3".
  const bool cut = texts.size() > most && most > 0;
  std::vector<std::string> lines;
  for (size_t i = 0; i < texts.size() && (!cut || i + 1 < most); ++i) {
    std::string line = texts[i];
    if (line.size() > NoticeLineLimit) {
      size_t end = NoticeLineLimit;
      while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
      line = line.substr(0, end) + "\xE2\x80\xA6";
    }
    lines.push_back(std::move(line));
  }
  if (cut) lines.push_back("\xE2\x80\xA6 +" + std::to_string(texts.size() - (most - 1)));
  return lines;
}

namespace {

bool Overlap(const PixelRect& a, const PixelRect& b) {
  // Rectangles are half-open, so boxes that only share an edge do not overlap.
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool Inside(const PixelRect& r, const PixelRect& area) {
  return r.Left >= area.Left && r.Top >= area.Top && r.Right <= area.Right &&
         r.Bottom <= area.Bottom;
}

// `start` … `start` + size moved into low … high along one axis, at low when it does not fit.
int Clamp(int start, int size, int low, int high) {
  // Example: start 900, size 200, low 0, high 1040 gives min(900, 840) = 840. A size larger than
  // high - low gives low.
  return std::max(low, std::min(start, high - size));
}

}  // namespace

PixelRect PlaceNotice(const PixelRect& calendar, const std::vector<PixelRect>& keepClear, int width,
                      int height, const PixelRect& area) {
  // What lies in the way of r, or nullptr.
  const auto inTheWay = [&](const PixelRect& r) -> const PixelRect* {
    // Empty or inverted rectangles in keepClear are ignored.
    for (const PixelRect& k : keepClear)
      if (k.Right > k.Left && k.Bottom > k.Top && Overlap(r, k)) return &k;
    return nullptr;
  };
  const int top = Clamp(calendar.Top, height, area.Top, area.Bottom);
  // The right side is tried first, with the box's left edge at the calendar's right. Then the left
  // side, with its right edge at the calendar's left.
  for (const int x : {calendar.Right, calendar.Left - width}) {
    PixelRect r = {x, top, x + width, top + height};
    while (Inside(r, area)) {
      const PixelRect* obstacle = inTheWay(r);
      if (obstacle == nullptr) return r;
      // The box moves to the obstacle's bottom. Overlap guarantees that bottom lies below r.Top,
      // so each step moves down and the loop ends once the box leaves the area.
      r = {x, obstacle->Bottom, x + width, obstacle->Bottom + height};
    }
  }
  // Below, then above, with the left edge level with the calendar's and clamped into the area.
  const int left = Clamp(calendar.Left, width, area.Left, area.Right);
  const PixelRect ends[] = {
      {left, calendar.Bottom, left + width, calendar.Bottom + height},
      {left, calendar.Top - height, left + width, calendar.Top},
  };
  for (const PixelRect& r : ends)
    if (Inside(r, area) && inTheWay(r) == nullptr) return r;
  // No side has room: anywhere in the area the box leaves free, trying the corners.
  const PixelRect corners[] = {
      {area.Right - width, area.Top, area.Right, area.Top + height},
      {area.Left, area.Top, area.Left + width, area.Top + height},
      {area.Right - width, area.Bottom - height, area.Right, area.Bottom},
      {area.Left, area.Bottom - height, area.Left + width, area.Bottom},
  };
  // The corners are tried in order: top-right, top-left, bottom-right, bottom-left.
  for (const PixelRect& r : corners)
    if (Inside(r, area) && inTheWay(r) == nullptr) return r;
  // This last resort is not checked against keepClear or the calendar.
  return {area.Left, area.Top, area.Left + width, area.Top + height};
}
