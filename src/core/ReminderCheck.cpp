#include "core/ReminderCheck.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "core/TextEncoding.h"

namespace {

// More digits than this in one part of a date is no date any clock reaches.
constexpr size_t MaxPartDigits = 9;

// "day.month.year" at the start of a line: three runs of digits joined by dots.
struct DateParts {
  size_t Length = 0;  // bytes it takes; 0 when the line does not start so
  unsigned long long Day = 0, Month = 0, Year = 0;
  bool LeadingZero = false;  // some part written with a 0 before its first digit
  bool Huge = false;         // some part too long to be a number of a date
};

DateParts ParseDate(std::string_view s) {
  DateParts date;
  unsigned long long* parts[3] = {&date.Day, &date.Month, &date.Year};
  size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (at >= s.size() || s[at] != '.') return DateParts();
      ++at;
    }
    const size_t begin = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    const size_t digits = at - begin;
    if (digits == 0) return DateParts();
    if (digits > 1 && s[begin] == '0') date.LeadingZero = true;
    if (digits > MaxPartDigits) date.Huge = true;
    for (size_t k = begin; k < at && !date.Huge; ++k)
      *parts[part] = *parts[part] * 10 + (s[k] - '0');
  }
  date.Length = at;
  return date;
}

// Why no calendar day has this date, or "" when one has (day 0 included: the blank cells' key).
std::string WhyNoSuchDate(const DateParts& date) {
  if (date.Huge) return "no such date";
  if (date.Month < 1 || date.Month > 12) return "there is no month " + std::to_string(date.Month);
  if (date.Year > static_cast<unsigned long long>(LastCalendarYear) ||
      !InCalendarYears(static_cast<long long>(date.Year))) {
    return OutsideCalendarYears(static_cast<long long>(date.Year));
  }
  const int month = static_cast<int>(date.Month), year = static_cast<int>(date.Year);
  const int days = DaysInMonth(month, year);
  if (date.Day > static_cast<unsigned long long>(days)) {
    std::string why = std::string(EnglishMonthName(month)) + " " + std::to_string(year) + " has " +
                      std::to_string(days) + " days";
    if (month == 2 && days == 28) why += " (" + std::to_string(year) + " is not a leap year)";
    return why;
  }
  return std::string();
}

std::string KeyOf(const DateParts& date) {
  return FormatDateKey(static_cast<int>(date.Day), static_cast<int>(date.Month),
                       static_cast<int>(date.Year));
}

bool IsDigitOrDot(char c) {
  return c == '.' || (c >= '0' && c <= '9');
}

constexpr char NeverShown[] = ": the calendar never shows this line";

// The line's first field holds a star and nothing but digits, dots and stars: meant as a repeating
// key.
bool LooksRepeating(std::string_view line) {
  const std::string_view field = line.substr(0, line.find(' '));
  return field.find('*') != std::string_view::npos &&
         field.find_first_not_of("0123456789.*") == std::string_view::npos;
}

// Why a field with a star is no key the calendar knows.
std::string WhyNoRepeat(std::string_view field) {
  const size_t first = field.find('.');
  const size_t second = first == std::string_view::npos ? first : field.find('.', first + 1);
  if (second == std::string_view::npos || field.find('.', second + 1) != std::string_view::npos)
    return "a key is day.month.year; a star stands for the year (24.11.*) or the month and year "
           "(24.*.*)";
  const std::string_view day = field.substr(0, first);
  const std::string_view month = field.substr(first + 1, second - first - 1);
  const std::string_view year = field.substr(second + 1);
  const bool starredMonth = month == "*";
  if (year != "*" || day.find('*') != std::string_view::npos ||
      (!starredMonth && month.find('*') != std::string_view::npos) || day.empty() ||
      month.empty()) {
    return "a star stands for the year (24.11.*) or the month and year (24.*.*), nothing else";
  }
  if ((day.size() > 1 && day[0] == '0') || (month.size() > 1 && month[0] == '0'))
    return "leading zero in the key: the calendar looks for it without one";
  if (day.size() > MaxPartDigits || month.size() > MaxPartDigits) return "no such day";
  const long long d = std::atoll(std::string(day).c_str());
  if (starredMonth) return "no month has a day " + std::to_string(d);
  const long long m = std::atoll(std::string(month).c_str());
  if (m < 1 || m > 12) return "there is no month " + std::to_string(m);
  return std::string(EnglishMonthName(static_cast<int>(m))) + " has no day " + std::to_string(d) +
         " in any year";
}

// A day's key and text, when the line is one the calendar can find once leading zeros are gone.
struct DayLine {
  DateParts Date;
  std::string Key;
  std::string_view Text;
};

bool AsDayLine(std::string_view line, DayLine* day) {
  day->Date = ParseDate(line);
  const size_t length = day->Date.Length;
  if (length == 0 || length >= line.size() || line[length] != ' ') return false;
  if (!WhyNoSuchDate(day->Date).empty()) return false;
  day->Key = KeyOf(day->Date);
  day->Text = line.substr(length + 1);
  return true;
}

class Checker {
 public:
  explicit Checker(CheckReport* report) : report_(report) {}

  void Line(std::string_view line, size_t number) {
    if (IsBlankLine(line)) return;  // an empty line is no reminder and hides none
    const std::string_view s = line;
    if (LooksRepeating(s)) {
      Repeating(line, number);
      return;
    }
    const DateParts date = ParseDate(s);
    if (date.Length == 0) {
      const size_t first = s.find_first_not_of(" \t");
      if (first > 0 && ParseDate(s.substr(first)).Length > 0) {
        Add(CheckKind::SpaceBefore, number, line,
            std::string("blank before the date") + NeverShown);
      } else {
        Add(CheckKind::NotAReminder, number, line,
            std::string("not a reminder line (it does not begin with day.month.year)") +
                NeverShown);
      }
      return;
    }
    if (date.Length == s.size()) {
      Add(CheckKind::NoSpace, number, line,
          std::string("only a date, without a space and text after it") + NeverShown);
      return;
    }
    if (s[date.Length] != ' ') {
      if (IsDigitOrDot(s[date.Length])) {
        Add(CheckKind::NotAReminder, number, line,
            std::string("not a reminder line (its date is not day.month.year)") + NeverShown);
      } else {
        Add(CheckKind::NoSpace, number, line, std::string("no space after the date") + NeverShown);
      }
      return;
    }
    const std::string why = WhyNoSuchDate(date);
    if (!why.empty()) {
      Add(CheckKind::NoSuchDate, number, line, "no such date (" + why + ")" + NeverShown);
      return;
    }
    const std::string key = KeyOf(date);
    const std::string_view text = s.substr(date.Length + 1);
    if (date.LeadingZero) {
      CheckFinding& finding = Add(
          CheckKind::LeadingZero, number, line,
          "leading zero in the date: the calendar looks for " + key + " and never finds this line");
      finding.Mendable = true;
      // Mended, it is a line of that key: a duplicate of an earlier one, or one a later line may
      // repeat.
      if (!Duplicate(key, text, number, line) && text.empty()) NoText(number, line);
      return;
    }
    if (Duplicate(key, text, number, line)) return;
    if (date.Day == 0 && blankCellNoted_.insert(key).second) {
      CheckFinding& note = Add(CheckKind::BlankCellKey, number, line,
                               "day 0 is the key of the month's blank cells, which the calendar "
                               "writes for a text stored on a blank cell: in that month every "
                               "blank cell carries a marker, and no day does");
      note.Note = true;
    }
    if (text.empty()) NoText(number, line);
  }

  // A line whose key repeats (D.M.* every year, D.*.* every month): shown beside the dated lines
  // of the days it falls on; only an exact duplicate of an earlier line is one too many.
  void Repeating(std::string_view line, size_t number) {
    const std::string_view field = line.substr(0, line.find(' '));
    DateKeyParts key;
    if (!ParseDateKey(field, &key) || key.Kind == KeyKind::Dated) {
      Add(CheckKind::BadRepeat, number, line,
          "not a repeating key (" + WhyNoRepeat(field) + ")" + NeverShown);
      return;
    }
    if (field.size() == line.size()) {
      Add(CheckKind::NoSpace, number, line,
          std::string("only a key, without a space and text after it") + NeverShown);
      return;
    }
    const std::string_view text = line.substr(field.size() + 1);
    if (Duplicate(std::string(field), text, number, line)) return;
    if (text.empty()) NoText(number, line);
  }

  // The line repeats an earlier one, key and text: the calendar shows that reminder once.
  bool Duplicate(const std::string& key, std::string_view text, size_t number,
                 std::string_view line) {
    const auto earlier = lines_.emplace(key + ' ' + std::string(text), number);
    if (earlier.second) return false;
    CheckFinding& finding =
        Add(CheckKind::Duplicate, number, line,
            "line " + std::to_string(earlier.first->second) +
                " already holds the same reminder (the same date and text): it is one reminder, "
                "shown once");
    finding.Mendable = true;
    return true;
  }

  void NoText(size_t number, std::string_view line) {
    Add(CheckKind::NoText, number, line,
        "no text after the date: this line is no reminder and marks no day");
  }

  CheckFinding& Add(CheckKind kind, size_t line, std::string_view text, std::string reason) {
    report_->Findings.push_back(
        CheckFinding{kind, line, std::string(text), std::move(reason), false, false});
    return report_->Findings.back();
  }

 private:
  CheckReport* report_;
  std::map<std::string, size_t> lines_;   // "key text" of the lines so far, and the first (1-based)
  std::set<std::string> blankCellNoted_;  // day 0 keys already explained
};

// The lines after an end-of-file mark, which the calendar never reads: read them by the same rules
// (mark by mark, when there are more), numbering on from the mark's line.
void CheckAfterEndMark(const ReminderLines& lines, Checker* checker, CheckReport* report) {
  const std::string& bytes = lines.Bytes();
  size_t mark = lines.EndOfLines();
  size_t number = lines.size() + 1;  // the mark's line
  const size_t markLine = number;
  std::vector<std::pair<size_t, std::string>> after;
  while (mark < bytes.size()) {
    ReminderLines rest;
    rest.Assign(std::string_view(bytes).substr(mark + 1));
    for (size_t i = 0; i < rest.size(); ++i) after.emplace_back(number + i, std::string(rest[i]));
    // The next mark begins a line of its own, unless nothing stood between the two.
    if (rest.size() > 0) number += rest.size();
    mark += 1 + rest.EndOfLines();
  }
  report->Lines = std::max(lines.size(), after.empty() ? 0 : after.back().first);
  size_t unread = 0;
  for (const auto& line : after) unread += IsBlankLine(line.second) ? 0 : 1;
  if (unread == 0) return;  // a mark at the very end hides nothing
  // The mark's line as a text editor shows it, mark and all.
  const std::string markText =
      "\x1A" +
      (!after.empty() && after.front().first == markLine ? after.front().second : std::string());
  checker->Add(CheckKind::EndMark, markLine, markText,
               "an end-of-file mark (byte 0x1A) begins this line: the calendar reads nothing from "
               "here on");
  for (const auto& line : after) {
    if (line.first == markLine || IsBlankLine(line.second)) continue;
    checker->Add(CheckKind::AfterEndMark, line.first, line.second,
                 "after the end-of-file mark on line " + std::to_string(markLine) + NeverShown);
  }
}

}  // namespace

size_t CheckReport::Problems() const {
  size_t problems = 0;
  for (const CheckFinding& finding : Findings) problems += finding.Note ? 0 : 1;
  return problems;
}

namespace {

// A file whose letters are partly UTF-8 and partly not is read in the code page as a whole; a file
// that begins with the UTF-8 mark is read as UTF-8 as a whole. Either way some lines look wrong:
// say which.
void CheckEncoding(const ReminderLines& lines, Checker* checker, CheckReport* report) {
  if (report->Encoding == FileEncoding::Utf8) return;  // valid throughout
  std::vector<size_t> utf8, other;  // lines with letters beyond ASCII, by how they are written
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (std::none_of(line.begin(), line.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      continue;
    }
    (IsValidUtf8(line) ? utf8 : other).push_back(i);
  }
  if (report->Encoding == FileEncoding::Utf8WithMark) {
    for (size_t i : other) {
      checker->Add(CheckKind::NotUtf8, i + 1, lines[i],
                   "not UTF-8, though the file begins with the UTF-8 mark: the calendar shows its "
                   "letters beyond ASCII as \"?\" and will not save this day from its box");
    }
    return;
  }
  if (utf8.empty() || other.empty()) return;  // one encoding throughout
  const std::string example = std::to_string(utf8.front() + 1);
  for (size_t i : other) {
    checker->Add(CheckKind::MixedEncoding, i + 1, lines[i],
                 "not UTF-8, while line " + example +
                     " and others are: a file in two encodings is read in the ANSI code page, so "
                     "the UTF-8 lines show garbled letters; save the file again as UTF-8");
  }
}

}  // namespace

CheckReport CheckReminders(const ReminderLines& lines) {
  CheckReport report;
  report.Lines = lines.size();
  report.Encoding = DetectEncoding(lines.Bytes());
  Checker checker(&report);
  if (lines.Utf16()) {
    // Read as bytes, every other character is a zero: what the lines hold says nothing.
    checker.Add(CheckKind::Utf16, 0, std::string_view(),
                "the file is UTF-16 (it begins with a byte-order mark): the calendar reads bytes, "
                "finds no reminder in it and will not save into it; save it as ANSI");
    return report;
  }
  bool merged = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines.HadLoneCR(i)) {
      merged = true;
      checker.Add(CheckKind::LoneCR, i + 1, lines[i],
                  "a CR without an LF inside: what it separated is read as this one line, and the "
                  "calendar will not save into this file");
    }
    checker.Line(lines[i], i + 1);
  }
  if (lines.HasLoneCR() && !merged) {
    checker.Add(CheckKind::LoneCR, 0, std::string_view(),
                "CRs without an LF between lines: the calendar will not save into this file");
  }
  CheckAfterEndMark(lines, &checker, &report);
  CheckEncoding(lines, &checker, &report);
  // In line order, the file's own findings (line 0) first.
  std::stable_sort(report.Findings.begin(), report.Findings.end(),
                   [](const CheckFinding& a, const CheckFinding& b) { return a.Line < b.Line; });
  return report;
}

MendResult MendReminders(const ReminderLines& lines) {
  MendResult result;
  // The calendar refuses to rewrite these: what it read is not what the file says.
  if (lines.Utf16() || lines.HasLoneCR()) {
    result.Refused = true;
    return result;
  }
  // "key text" of each line kept so far (its key as the calendar finds it), and its line (1-based).
  std::map<std::string, size_t> kept;
  LineEdits edits;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string number = "line " + std::to_string(i + 1);
    std::string line(lines[i]);
    std::string key;
    DayLine day;
    if (LooksRepeating(lines[i])) {
      DateKeyParts parts;
      const std::string_view field = DateField(lines[i]);
      if (!field.empty() && ParseDateKey(field, &parts) && parts.Kind != KeyKind::Dated)
        key = std::string(field);
    } else if (AsDayLine(lines[i], &day)) {
      key = day.Key;
      line = day.Key + ' ' + std::string(day.Text);
    }
    if (!key.empty()) {
      const auto earlier = kept.emplace(line, i + 1);
      if (!earlier.second) {
        result.Changes.push_back(number + ": \"" + std::string(lines[i]) + "\" repeats line " +
                                 std::to_string(earlier.first->second) + " and is removed");
        edits.Changed[i];
        continue;
      }
    }
    if (line != lines[i]) {
      result.Changes.push_back(number + ": \"" + std::string(lines[i]) + "\" is now \"" + line +
                               "\"");
      edits.Changed[i] = line;
    }
  }
  if (result.Changes.empty()) return result;
  result.Bytes = FileBytesOf(lines, edits);
  return result;
}

std::string LineExcerpt(std::string_view line, size_t characters) {
  if (!IsValidUtf8(line)) return std::string(line.substr(0, characters));
  size_t at = 0;
  char32_t c;
  for (size_t n = 0; n < characters && at < line.size(); ++n) NextUtf8(line, &at, &c);
  return std::string(line.substr(0, at));
}
