#include "core/DayLines.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

// The days D of the repeats of the month that fall on `day`: D itself, and on the month's last day
// every D past it (a 31.*.* falls on 30 April).
std::vector<int> RepeatDays(int day, int month, int year) {
  std::vector<int> days;
  if (day < 1) return days;
  for (int d = day; d <= 31; ++d) {
    if (DayOfKeyIn(DateKeyParts{KeyKind::Monthly, d, 0, 0}, month, year) != day) break;
    days.push_back(d);
  }
  return days;
}

}  // namespace

std::vector<DayLine> DayLinesOn(const ReminderLines& lines, int day, int month, int year) {
  // The keys of each group; a line belongs to the first group whose keys hold its field.
  std::vector<std::string> groups[3];
  if (day >= 0 && day <= DaysInMonth(month, year)) groups[0].push_back(FormatDateKey(day, month, year));
  for (int d : RepeatDays(day, month, year)) {
    // 29.2.* is a yearly key (it falls on 28 February in other than leap years); 30.2.* is none.
    if (d <= DaysInMonth(month, 2000)) groups[1].push_back(FormatYearlyKey(d, month));
    groups[2].push_back(FormatMonthlyKey(d));
  }
  std::vector<DayLine> found[3];
  // Where each line (its key and text) is among the reminders found: a day of a long file may
  // have thousands, which a search of the list for each would make slow.
  std::unordered_map<std::string_view, size_t> place[3];
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines.MayNameMonth(i, month, year)) continue;
    const std::string_view line = lines[i];
    const std::string_view field = DateField(line);
    const std::string_view text = ReminderText(line);
    if (field.empty() || text.empty()) continue;
    for (auto& group : found) {
      const auto& keys = groups[&group - found];
      if (std::find(keys.begin(), keys.end(), field) == keys.end()) continue;
      // The line is its key, a space and its text: the same line is the same reminder.
      const auto [same, isNew] = place[&group - found].emplace(line, group.size());
      if (!isNew) {
        group[same->second].Lines.push_back(i);
      } else {
        group.push_back(DayLine{std::string(field), std::string(text), {i}});
      }
      break;
    }
  }
  std::vector<DayLine> all = std::move(found[0]);
  for (auto* group : {&found[1], &found[2]})
    all.insert(all.end(), std::make_move_iterator(group->begin()), std::make_move_iterator(group->end()));
  return all;
}

bool SameReminders(const std::vector<DayLine>& a, const std::vector<DayLine>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Key != b[i].Key || a[i].Text != b[i].Text) return false;
  }
  return true;
}

std::string BytesAfterBoxEdit(const ReminderLines& lines, const std::vector<DayLine>& day,
                              const std::vector<std::string>& filled,
                              const std::vector<std::string>& box,
                              const std::vector<std::string>& stored, std::string_view datedKey) {
  std::vector<bool> reminderTaken(day.size(), false), boxTaken(box.size(), false);
  // Box lines as filled keep their reminder.
  for (size_t b = 0; b < box.size(); ++b) {
    if (box[b].empty()) {
      boxTaken[b] = true;
      continue;
    }
    for (size_t r = 0; r < day.size() && r < filled.size(); ++r) {
      if (!reminderTaken[r] && filled[r] == box[b]) {
        reminderTaken[r] = boxTaken[b] = true;
        break;
      }
    }
  }
  // What becomes of the lines of the file that change, by their place: deleted (empty) or this
  // line. The others are copied as they are, in runs.
  std::map<size_t, std::string> changes;
  std::vector<std::string> appended;
  size_t r = 0;
  for (size_t b = 0; b < box.size(); ++b) {
    if (boxTaken[b]) continue;
    while (r < day.size() && reminderTaken[r]) ++r;
    if (r == day.size()) {
      appended.push_back(std::string(datedKey) + " " + stored[b]);
      continue;
    }
    reminderTaken[r] = true;
    const DayLine& changed = day[r];
    for (size_t k = 0; k < changed.Lines.size(); ++k) changes[changed.Lines[k]];
    const size_t first = changed.Lines[0];
    changes[first] = std::string(DateField(lines[first])) + " " + stored[b];
  }
  for (size_t i = 0; i < day.size(); ++i) {
    if (reminderTaken[i]) continue;
    for (size_t at : day[i].Lines) changes[at];
  }
  std::string bytes(lines.Bytes(), 0, lines.MarkSize());
  size_t extra = lines.size();  // a line ended by an LF alone gains a CR
  for (const auto& change : changes) extra += change.second.size() + 2;
  for (const std::string& line : appended) extra += line.size() + 2;
  bytes.reserve(lines.Bytes().size() + extra);
  size_t next = 0;
  for (const auto& [at, line] : changes) {
    lines.AppendLines(next, at, &bytes);
    next = at + 1;
    if (line.empty()) continue;
    bytes += OneLine(line);
    bytes += "\r\n";
  }
  lines.AppendLines(next, lines.size(), &bytes);
  for (const std::string& line : appended) {
    bytes += OneLine(line);
    bytes += "\r\n";
  }
  return bytes;
}

std::string BytesRekeying(const ReminderLines& lines, const DayLine& line, std::string_view toKey) {
  bool there = false;  // toKey holds the text already
  for (size_t i = 0; i < lines.size() && !there; ++i)
    there = DateField(lines[i]) == toKey && ReminderText(lines[i]) == line.Text;
  std::string bytes(lines.Bytes(), 0, lines.MarkSize());
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool moved = std::find(line.Lines.begin(), line.Lines.end(), i) != line.Lines.end();
    if (moved && (there || i != line.Lines[0])) continue;
    bytes += moved ? std::string(toKey) + " " + line.Text : std::string(lines[i]);
    bytes += "\r\n";
  }
  return bytes;
}

std::vector<std::string> BoxLines(std::string_view text) {
  std::vector<std::string> found;
  size_t begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    if (i > begin) found.emplace_back(text.substr(begin, i - begin));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  return found;
}

namespace {

// A year has 53 weeks when it begins on a Thursday, or is a leap year beginning on a Wednesday.
int IsoWeeksIn(int year) {
  const int first = Weekday(1, 1, year);
  return first == 4 || (first == 3 && IsLeapYear(year)) ? 53 : 52;
}

}  // namespace

int IsoWeek(int day, int month, int year) {
  const long long ordinal = DaysFromEpoch(day, month, year) - DaysFromEpoch(1, 1, year) + 1;
  const int week = static_cast<int>((ordinal - Weekday(day, month, year) + 10) / 7);
  if (week < 1) return IsoWeeksIn(year - 1);
  if (week > IsoWeeksIn(year)) return 1;
  return week;
}
