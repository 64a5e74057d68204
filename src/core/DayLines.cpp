#include "core/DayLines.h"

#include <algorithm>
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
  if (day >= 0 && day <= DaysInMonth(month, year))
    groups[0].push_back(FormatDateKey(day, month, year));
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
    all.insert(all.end(), std::make_move_iterator(group->begin()),
               std::make_move_iterator(group->end()));
  return all;
}

bool SameReminders(const std::vector<DayLine>& a, const std::vector<DayLine>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Key != b[i].Key || a[i].Text != b[i].Text) return false;
  }
  return true;
}

namespace {

// A text as its letters: UTF-8 characters, and each byte that is not UTF-8 a letter of its own.
std::u32string Letters(std::string_view text) {
  std::u32string letters;
  for (size_t at = 0; at < text.size();) {
    const unsigned char first = static_cast<unsigned char>(text[at]);
    char32_t letter = 0;
    if (!NextUtf8(text, &at, &letter)) letter = 0x110000 + first;
    letters.push_back(letter);
  }
  return letters;
}

// How many letters the two have in common, in order (the longest common subsequence).
size_t CommonLetters(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> row(b.size() + 1, 0);
  for (char32_t letter : a) {
    size_t diagonal = 0;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = letter == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A filled line and a box line that may be one line: equal texts score 2, texts with at least half
// of their letters in common that share (0.5 … 1).
struct Candidate {
  size_t Filled, Box;
  double Score;
};

std::vector<Candidate> Candidates(const std::vector<std::string>& filled,
                                  const std::vector<std::string>& box) {
  std::vector<Candidate> found;
  if (filled.empty() || box.empty()) return found;
  std::vector<std::u32string> boxLetters;
  for (const std::string& line : box) boxLetters.push_back(Letters(line));
  for (size_t f = 0; f < filled.size(); ++f) {
    const std::u32string letters = Letters(filled[f]);
    for (size_t b = 0; b < box.size(); ++b) {
      if (filled[f] == box[b]) {
        found.push_back({f, b, 2.0});
        continue;
      }
      const size_t total = letters.size() + boxLetters[b].size();
      // Half in common needs the shorter to be a quarter of both at least.
      if (total == 0 || 4 * std::min(letters.size(), boxLetters[b].size()) < total) continue;
      const size_t common = CommonLetters(letters, boxLetters[b]);
      if (4 * common >= total) found.push_back({f, b, 2.0 * common / total});
    }
  }
  return found;
}

}  // namespace

std::vector<size_t> MatchBoxLines(const std::vector<std::string>& filled,
                                  const std::vector<std::string>& box) {
  std::vector<size_t> became(filled.size(), NoBoxLine);
  std::vector<Candidate> candidates = Candidates(filled, box);
  std::vector<bool> boxTaken(box.size(), false);
  auto take = [&](const Candidate& c) {
    if (became[c.Filled] != NoBoxLine || boxTaken[c.Box]) return;
    became[c.Filled] = c.Box;
    boxTaken[c.Box] = true;
  };
  // First the pairs that keep their order and score most together, as a line diff aligns the
  // lines: the heaviest chain of candidates rising in both. A tree over the box lines holds the
  // best chain ending before each one, so that a day of many lines costs no more than its pairs.
  // The candidates come sorted by filled line, then box line.
  const size_t count = candidates.size();
  std::vector<double> value(count);
  std::vector<size_t> before(count, NoBoxLine);
  std::vector<std::pair<double, size_t>> tree(box.size() + 1, {0.0, NoBoxLine});
  auto best = [&](size_t boxLine) {  // the best chain ending on a box line before `boxLine`
    std::pair<double, size_t> found = {0.0, NoBoxLine};
    for (size_t i = boxLine; i > 0; i -= i & (~i + 1))
      if (tree[i].first > found.first) found = tree[i];
    return found;
  };
  for (size_t row = 0; row < count;) {
    size_t next = row;
    while (next < count && candidates[next].Filled == candidates[row].Filled) ++next;
    for (size_t k = row; k < next; ++k) {
      const auto [chain, last] = best(candidates[k].Box);
      value[k] = chain + candidates[k].Score;
      before[k] = last;
    }
    for (size_t k = row; k < next; ++k) {
      for (size_t i = candidates[k].Box + 1; i <= box.size(); i += i & (~i + 1))
        if (value[k] > tree[i].first) tree[i] = {value[k], k};
    }
    row = next;
  }
  size_t end = NoBoxLine;
  for (size_t k = 0; k < count; ++k)
    if (end == NoBoxLine || value[k] > value[end]) end = k;
  for (size_t k = end; k != NoBoxLine; k = before[k]) take(candidates[k]);
  // Then what moved: the best pairs left, equal texts before changed ones.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.Score > b.Score; });
  for (const Candidate& c : candidates) take(c);
  return became;
}

std::string BytesAfterBoxEdit(const ReminderLines& lines, const std::vector<DayLine>& day,
                              const std::vector<std::string>& filled,
                              const std::vector<std::string>& box,
                              const std::vector<std::string>& stored, std::string_view datedKey) {
  // Empty box lines are none.
  std::vector<std::string> typed;
  std::vector<size_t> typedAt;
  for (size_t b = 0; b < box.size(); ++b) {
    if (box[b].empty()) continue;
    typed.push_back(box[b]);
    typedAt.push_back(b);
  }
  std::vector<std::string> shown(filled.begin(),
                                 filled.begin() + std::min(filled.size(), day.size()));
  shown.resize(day.size());
  const std::vector<size_t> became = MatchBoxLines(shown, typed);
  LineEdits edits;
  std::vector<bool> placed(typed.size(), false);
  std::vector<size_t> freed;  // the places of deleted reminders of the dated key
  for (size_t r = 0; r < day.size(); ++r) {
    const std::vector<size_t>& at = day[r].Lines;
    if (became[r] == NoBoxLine) {
      for (size_t line : at) edits.Changed[line];
      if (day[r].Key == datedKey) freed.push_back(at[0]);
      continue;
    }
    placed[became[r]] = true;
    if (typed[became[r]] == shown[r]) continue;  // as it was: its lines stay
    edits.Changed[at[0]] = day[r].Key + " " + stored[typedAt[became[r]]];
    for (size_t k = 1; k < at.size(); ++k) edits.Changed[at[k]];
  }
  std::sort(freed.begin(), freed.end());
  size_t nextFreed = 0;
  for (size_t t = 0; t < typed.size(); ++t) {
    if (placed[t]) continue;
    const std::string line = std::string(datedKey) + " " + stored[typedAt[t]];
    if (nextFreed < freed.size())
      edits.Changed[freed[nextFreed++]] = line;
    else
      edits.Added.push_back(line);
  }
  return FileBytesOf(lines, edits);
}

std::string BytesRekeying(const ReminderLines& lines, const DayLine& line, std::string_view toKey) {
  bool there = false;  // toKey holds the text already
  for (size_t i = 0; i < lines.size() && !there; ++i)
    there = DateField(lines[i]) == toKey && ReminderText(lines[i]) == line.Text;
  // The first line takes the key in its place, unless the key has the text; its duplicates go.
  LineEdits edits;
  for (size_t k = 0; k < line.Lines.size(); ++k)
    edits.Changed[line.Lines[k]] = k == 0 && !there ? std::string(toKey) + " " + line.Text : "";
  return FileBytesOf(lines, edits);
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
