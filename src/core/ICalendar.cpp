#include "core/ICalendar.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "core/TimeZone.h"

namespace {

// An event of more days than this gives no reminders: it would fill the file with copies.
constexpr long long LongestEvent = 366;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// --- Spans of days

long long FloorDiv(long long a, long long b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// --- Content lines

// One content line, unfolded: name, parameters, value.
bool ParseContentLine(std::string_view line, size_t number, ICalProperty* property,
                      ICalError* error) {
  auto broken = [&](const std::string& why) {
    error->Line = number;
    error->Message = "broken line: " + why;
    return false;
  };
  size_t i = 0;
  while (i < line.size() && IsNameChar(line[i])) ++i;
  if (i == 0) return broken("it does not begin with a property name");
  property->Name = UpperCase(line.substr(0, i));
  property->Parameters.clear();
  property->Line = number;
  while (i < line.size() && line[i] == ';') {
    const size_t nameBegin = ++i;
    while (i < line.size() && IsNameChar(line[i])) ++i;
    if (i == nameBegin || i >= line.size() || line[i] != '=')
      return broken("a parameter of " + property->Name + " has no name=value");
    ICalParameter parameter{UpperCase(line.substr(nameBegin, i - nameBegin)), std::string()};
    ++i;
    for (;;) {
      if (i < line.size() && line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos)
          return broken("a quoted value of parameter " + parameter.Name + " is not closed");
        parameter.Value.append(line.substr(i + 1, close - i - 1));
        i = close + 1;
      }
      // Unquoted text, or what some programs write after a quoted part: up to the next separator.
      while (i < line.size() && line[i] != ';' && line[i] != ':' && line[i] != ',') {
        parameter.Value += line[i];
        ++i;
      }
      if (i < line.size() && line[i] == ',') {
        parameter.Value += ',';
        ++i;
        continue;
      }
      break;
    }
    property->Parameters.push_back(std::move(parameter));
  }
  if (i >= line.size() || line[i] != ':')
    return broken("no ':' between " + property->Name + " and its value");
  property->Value.assign(line.substr(i + 1));
  return true;
}

std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return std::string();
  const size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// Takes one unfolded line: a component's begin or end, or a property of the open component.
class Builder {
 public:
  Builder(std::vector<ICalComponent>* components, ICalError* error)
      : components_(components), error_(error) {}

  bool Take(std::string_view line, size_t number) {
    ICalProperty property;
    if (!ParseContentLine(line, number, &property, error_)) return false;
    if (property.Name == "BEGIN") {
      const std::string name = UpperCase(Trimmed(property.Value));
      if (name.empty()) return Fail(number, "BEGIN without a component name");
      if (open_.empty() && name != "VCALENDAR") {
        return Fail(number, "not an iCalendar file: BEGIN:" + name +
                                " where BEGIN:VCALENDAR should come first");
      }
      ICalComponent component;
      component.Name = name;
      component.Parent = open_.empty() ? ICalComponent::None : open_.back();
      component.Line = number;
      components_->push_back(std::move(component));
      open_.push_back(components_->size() - 1);
      return true;
    }
    if (property.Name == "END") {
      const std::string name = UpperCase(Trimmed(property.Value));
      if (open_.empty()) return Fail(number, "END:" + name + " with no component open");
      const ICalComponent& top = (*components_)[open_.back()];
      if (name != top.Name) {
        return Fail(number, "END:" + name + " where END:" + top.Name + " (for the BEGIN on line " +
                                std::to_string(top.Line) + ") should be");
      }
      open_.pop_back();
      return true;
    }
    if (open_.empty()) {
      if (components_->empty())
        return Fail(number, "not an iCalendar file: it does not begin with BEGIN:VCALENDAR");
      return Fail(number, property.Name + " after the calendar's END:VCALENDAR");
    }
    (*components_)[open_.back()].Properties.push_back(std::move(property));
    return true;
  }

  bool Finish() {
    if (!open_.empty()) {
      const ICalComponent& top = (*components_)[open_.back()];
      return Fail(top.Line, "BEGIN:" + top.Name + " is never closed by END:" + top.Name);
    }
    if (components_->empty()) return Fail(0, "not an iCalendar file: no BEGIN:VCALENDAR");
    return true;
  }

 private:
  bool Fail(size_t line, std::string message) {
    error_->Line = line;
    error_->Message = std::move(message);
    return false;
  }

  std::vector<ICalComponent>* components_;
  ICalError* error_;
  std::vector<size_t> open_;
};

// --- Texts

// Well-formed UTF-8 without the control characters a content line may not hold: a malformed byte
// becomes U+FFFD, a control character (a tab excepted) a space.
std::string CleanText(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    char32_t c;
    if (!NextUtf8(text, &at, &c)) c = 0xFFFD;
    if ((c < 0x20 && c != '\t') || c == 0x7F) c = ' ';
    AppendUtf8(c, &clean);
  }
  return clean;
}

std::string Summary(const ICalComponent& component) {
  const ICalProperty* summary = component.Property("SUMMARY");
  return summary ? CleanText(OneLine(UnescapeText(summary->Value))) : std::string();
}

// --- Dates of an event

// A date property of an event, read under its VALUE parameter.
bool ReadDateProperty(const ICalProperty& property, ICalDateTime* when, ICalError* error) {
  const std::string* type = property.Parameter("VALUE");
  const std::string value = Trimmed(property.Value);
  bool good = ParseICalDateTime(value, when);
  if (good && type != nullptr) {
    const std::string upper = UpperCase(*type);
    if (upper == "DATE") good = !when->HasTime;
    if (upper == "DATE-TIME") good = when->HasTime;
  }
  if (good) return true;
  error->Line = property.Line;
  error->Message = "bad date in " + property.Name + ": \"" + value + "\"";
  return false;
}

// A DURATION value in seconds: [+|-]P then weeks, or days and a time part.
bool ParseDuration(std::string_view value, long long* seconds) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  if (i >= value.size() || Upper(value[i]) != 'P') return false;
  ++i;
  long long total = 0;
  bool inTime = false, any = false;
  while (i < value.size()) {
    if (Upper(value[i]) == 'T' && !inTime) {
      inTime = true;
      ++i;
      continue;
    }
    long long number = 0;
    size_t digits = 0;
    while (i < value.size() && IsDigit(value[i]) && digits < 9) {
      number = number * 10 + (value[i] - '0');
      ++i, ++digits;
    }
    if (digits == 0 || i >= value.size()) return false;
    const char unit = Upper(value[i++]);
    if (!inTime && unit == 'W') {
      total += number * 7 * 86400;
    } else if (!inTime && unit == 'D') {
      total += number * 86400;
    } else if (inTime && unit == 'H') {
      total += number * 3600;
    } else if (inTime && unit == 'M') {
      total += number * 60;
    } else if (inTime && unit == 'S') {
      total += number;
    } else {
      return false;
    }
    any = true;
  }
  if (!any) return false;
  *seconds = negative ? -total : total;
  return true;
}

std::string TwoDigits(int number) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

// How an event repeats, as far as the calendar's keys go.
struct Repeat {
  enum Kind { Once, Yearly, Monthly, Unsupported } What = Once;
  int MonthDay =
      0;  // Monthly: the day of the month from BYMONTHDAY, 31 for the last; 0: the start's
  std::string Reason;
};

Repeat ReadRule(std::string_view rule, const ICalDateTime& start) {
  Repeat repeat;
  std::map<std::string, std::string> parts;
  size_t at = 0;
  while (at <= rule.size()) {
    size_t end = rule.find(';', at);
    if (end == std::string_view::npos) end = rule.size();
    const std::string_view part = rule.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    const size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
      repeat.What = Repeat::Unsupported;
      repeat.Reason = "its repeat rule cannot be read (" + std::string(part) + ")";
      return repeat;
    }
    const std::string name = UpperCase(part.substr(0, equals));
    if (!parts.emplace(name, UpperCase(Trimmed(part.substr(equals + 1)))).second) {
      // Which of the two counts is each reader's guess: none is taken.
      repeat.What = Repeat::Unsupported;
      repeat.Reason = "its repeat rule names " + name + " twice";
      return repeat;
    }
  }
  repeat.What = Repeat::Unsupported;
  const auto freq = parts.find("FREQ");
  if (freq == parts.end()) {
    repeat.Reason = "its repeat rule has no FREQ";
    return repeat;
  }
  const bool yearly = freq->second == "YEARLY", monthly = freq->second == "MONTHLY";
  if (!yearly && !monthly) {
    repeat.Reason = "it repeats " + freq->second +
                    ": the calendar repeats only every year (D.M.*) or every month (D.*.*)";
    return repeat;
  }
  for (const auto& part : parts) {
    const std::string& name = part.first;
    const std::string& value = part.second;
    if (name == "FREQ" || name == "WKST") continue;
    if (name == "INTERVAL" && value == "1") continue;
    if (name == "INTERVAL") {
      repeat.Reason = "it repeats every " + value + (yearly ? " years" : " months") +
                      ": the calendar repeats only every year or every month";
      return repeat;
    }
    if (name == "COUNT" || name == "UNTIL") {
      repeat.Reason = "its repeats end (" + name + "=" + value +
                      "): the calendar's repeating reminders never end";
      return repeat;
    }
    if (yearly && name == "BYMONTH" && value == std::to_string(start.Month)) continue;
    if (yearly && name == "BYMONTHDAY" && value == std::to_string(start.Day)) continue;
    if (monthly && name == "BYMONTHDAY") {
      int day = 0;
      if (value == "-1") {
        day = 31;  // the calendar shows the 31st on every month's last day
      } else if (value.size() <= 2 && !value.empty() && IsDigit(value[0]) &&
                 (value.size() == 1 || IsDigit(value[1]))) {
        day = std::stoi(value);
      }
      if (day >= 1 && day <= 31) {
        repeat.MonthDay = day;
        continue;
      }
    }
    repeat.Reason = "it repeats by " + name + "=" + value + ", which the calendar has no key for";
    return repeat;
  }
  repeat.What = yearly ? Repeat::Yearly : Repeat::Monthly;
  repeat.Reason.clear();
  return repeat;
}

// How the times of a file's events become the person's own: a UTC time through the system's
// zone; a time with a TZID first to UTC, by the file's VTIMEZONE of that name or else the system's
// zone of that name; a floating time and a date as written.
class EventTimes {
 public:
  enum Result { Converted, AsWritten, Failed };

  EventTimes(const std::vector<ICalComponent>& components, const UtcToLocal& toLocal,
             const ZoneToUtc& zoneToUtc)
      : components_(components), toLocal_(toLocal), zoneToUtc_(zoneToUtc) {}

  // The local date and time of a date property's value. AsWritten, with *note saying why, for a
  // zone that is not known; Failed when the system cannot convert the instant.
  Result ToLocal(const ICalProperty& property, const ICalDateTime& when, ICalDateTime* local,
                 std::string* note) {
    *local = when;
    if (!when.HasTime) return Converted;
    if (when.Utc) return toLocal_(when, local) ? Converted : Failed;
    const std::string* tzid = property.Parameter("TZID");
    if (tzid == nullptr) return Converted;
    const FileZone& zone = ZoneOfFile(*tzid);
    ICalDateTime utc;
    bool known = false;
    if (zone.Readable) {
      const auto offsetAt = [&zone](long long seconds, int* offset) {
        return ZoneRulesOffsetAt(zone.Rules, seconds, offset);
      };
      known = WallClockToUtc(when, offsetAt, &utc);
    }
    if (!known && zoneToUtc_) known = zoneToUtc_(*tzid, when, &utc);
    if (!known) {
      *note = "its time zone \"" + CleanText(*tzid) + "\" is " +
              (zone.Described ? "described in a way not followed here (" + zone.Why + ")"
                              : "not described in the file") +
              " and not known to this system: its time is kept as written";
      return AsWritten;
    }
    return toLocal_(utc, local) ? Converted : Failed;
  }

 private:
  struct FileZone {
    bool Readable = false, Described = false;
    ZoneRules Rules;
    std::string Why;
  };

  // The file's VTIMEZONE of that TZID, read once.
  const FileZone& ZoneOfFile(const std::string& tzid) {
    auto found = zones_.find(tzid);
    if (found != zones_.end()) return found->second;
    FileZone zone;
    const ZoneReading reading = ReadZoneRules(components_, tzid, &zone.Rules, &zone.Why);
    zone.Readable = reading == ZoneReading::Read;
    zone.Described = reading != ZoneReading::Missing;
    return zones_.emplace(tzid, std::move(zone)).first->second;
  }

  const std::vector<ICalComponent>& components_;
  const UtcToLocal& toLocal_;
  const ZoneToUtc& zoneToUtc_;
  std::map<std::string, FileZone> zones_;
};

// What one VEVENT gives: reminders, or why none. False only for dates that cannot be read.
bool PlanEvent(const ICalComponent& event, EventTimes& times, ImportPlan* plan, ICalError* error) {
  const std::string summary = Summary(event);
  auto skip = [&](std::string reason) {
    plan->Skipped.push_back(SkippedEntry{summary, std::move(reason), event.Line});
    return true;
  };
  const ICalProperty* startProperty = event.Property("DTSTART");
  ICalDateTime start, end;
  if (startProperty != nullptr && !ReadDateProperty(*startProperty, &start, error)) return false;
  const ICalProperty* endProperty = event.Property("DTEND");
  if (endProperty != nullptr && !ReadDateProperty(*endProperty, &end, error)) return false;
  const ICalProperty* durationProperty = endProperty ? nullptr : event.Property("DURATION");
  long long duration = 0;
  if (durationProperty != nullptr && !ParseDuration(Trimmed(durationProperty->Value), &duration)) {
    error->Line = durationProperty->Line;
    error->Message = "bad duration: \"" + Trimmed(durationProperty->Value) + "\"";
    return false;
  }

  const ICalProperty* status = event.Property("STATUS");
  if (status != nullptr && UpperCase(Trimmed(status->Value)) == "CANCELLED")
    return skip("it is cancelled");
  if (startProperty == nullptr) return skip("it has no start date (DTSTART)");
  if (summary.empty())
    return skip("it has no summary: the calendar shows no reminder without text");

  Repeat repeat;
  size_t rules = 0;
  for (const ICalProperty& property : event.Properties) {
    if (property.Name == "RRULE") {
      ++rules;
      repeat = ReadRule(property.Value, start);
    }
  }
  if (rules > 1) return skip("it repeats by several rules: the calendar has no key for that");
  if (repeat.What == Repeat::Unsupported) return skip(repeat.Reason);
  if (event.Property("RDATE") != nullptr)
    return skip("it has extra dates (RDATE): the calendar has no key for that");
  if (repeat.What != Repeat::Once && event.Property("EXDATE") != nullptr)
    return skip("some of its repeats are left out (EXDATE): the calendar has no key for that");

  // Start and end on our own clock; floating times and dates as written.
  ICalDateTime first = start;
  std::string note;
  if (times.ToLocal(*startProperty, start, &first, &note) == EventTimes::Failed)
    return skip("its start time cannot be converted to the local time");
  long long days = 1;
  if (!start.HasTime) {
    if (endProperty != nullptr) {
      days = DaysFromEpoch(end.Day, end.Month, end.Year) -
             DaysFromEpoch(start.Day, start.Month, start.Year);
    } else if (durationProperty != nullptr) {
      days = (duration + 86399) / 86400;
    }
  } else {
    long long endSeconds = SecondsOfDateTime(first);
    if (endProperty != nullptr) {
      ICalDateTime last = end;
      if (times.ToLocal(*endProperty, end, &last, &note) == EventTimes::Failed)
        return skip("its end time cannot be converted to the local time");
      endSeconds = SecondsOfDateTime(last);
    } else if (durationProperty != nullptr) {
      endSeconds = SecondsOfDateTime(first) + duration;
    }
    // The end is exclusive: an event that ends at midnight ends on the day before.
    if (endSeconds > SecondsOfDateTime(first)) {
      const long long lastDay = FloorDiv(endSeconds - 1, 86400);
      days = lastDay - DaysFromEpoch(first.Day, first.Month, first.Year) + 1;
    }
  }
  if (days < 1) days = 1;
  if (days > LongestEvent) {
    return skip("it lasts " + std::to_string(days) +
                " days: more than a year of daily reminders is not imported");
  }

  std::string text = summary;
  if (start.HasTime) text = TwoDigits(first.Hour) + ":" + TwoDigits(first.Minute) + " " + text;
  const long long firstDay = DaysFromEpoch(first.Day, first.Month, first.Year);
  if (repeat.What == Repeat::Once) {
    const CalendarDate last = DateFromEpoch(firstDay + days - 1);
    if (!InCalendarYears(first.Year)) return skip(OutsideCalendarYears(first.Year));
    if (!InCalendarYears(last.Year)) return skip(OutsideCalendarYears(last.Year));
  }
  for (long long k = 0; k < days; ++k) {
    const CalendarDate date = DateFromEpoch(firstDay + k);
    std::string key;
    if (repeat.What == Repeat::Once) {
      key = FormatDateKey(date.Day, date.Month, date.Year);
    } else if (repeat.What == Repeat::Yearly) {
      key = FormatYearlyKey(date.Day, date.Month);
    } else {
      int day = date.Day;
      if (repeat.MonthDay > 0) day = static_cast<int>((repeat.MonthDay - 1 + k) % 31) + 1;
      key = FormatMonthlyKey(day);
    }
    plan->Reminders.push_back(ImportedReminder{key, k == 0 ? text : summary, event.Line});
  }
  if (!note.empty()) plan->Notes.push_back(SkippedEntry{summary, note, event.Line});
  return true;
}

// --- Writing

std::string DateValue(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

// --- Reading

const std::string* ICalProperty::Parameter(std::string_view name) const {
  for (const ICalParameter& parameter : Parameters) {
    if (parameter.Name == name) return &parameter.Value;
  }
  return nullptr;
}

const ICalProperty* ICalComponent::Property(std::string_view name) const {
  for (const ICalProperty& property : Properties) {
    if (property.Name == name) return &property;
  }
  return nullptr;
}

bool ParseICalendar(std::string_view bytes, std::vector<ICalComponent>* components,
                    ICalError* error) {
  components->clear();
  if (bytes.substr(0, Utf8Mark.size()) == Utf8Mark) bytes.remove_prefix(Utf8Mark.size());
  Builder builder(components, error);
  std::string logical;
  size_t logicalLine = 0;  // 0: none pending
  size_t number = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      if (logicalLine == 0) {
        error->Line = number;
        error->Message =
            "broken line: it begins with a space, as a continuation, but no line comes before it";
        return false;
      }
      logical.append(line.substr(1));
      continue;
    }
    if (logicalLine != 0 && !builder.Take(logical, logicalLine)) return false;
    logicalLine = 0;
    if (line.empty()) continue;
    logical.assign(line);
    logicalLine = number;
  }
  if (logicalLine != 0 && !builder.Take(logical, logicalLine)) return false;
  return builder.Finish();
}

std::string UnescapeText(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      const char next = value[i + 1];
      if (next == '\\' || next == ';' || next == ',') {
        text += next;
        ++i;
        continue;
      }
      if (next == 'n' || next == 'N') {
        text += '\n';
        ++i;
        continue;
      }
    }
    text += c;
  }
  return text;
}

std::string EscapeText(std::string_view text) {
  std::string value;
  value.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == ';' || c == ',') {
      value += '\\';
      value += c;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      value += "\\n";
    } else {
      value += c;
    }
  }
  return value;
}

bool ParseICalDateTime(std::string_view value, ICalDateTime* when) {
  if (value.size() != 8 && value.size() != 15 && value.size() != 16) return false;
  auto number = [&](size_t at, size_t digits, int* out) {
    int n = 0;
    for (size_t k = at; k < at + digits; ++k) {
      if (!IsDigit(value[k])) return false;
      n = n * 10 + (value[k] - '0');
    }
    *out = n;
    return true;
  };
  ICalDateTime read;
  if (!number(0, 4, &read.Year) || !number(4, 2, &read.Month) || !number(6, 2, &read.Day))
    return false;
  if (!IsRealDate(read.Day, read.Month, read.Year)) return false;
  if (value.size() > 8) {
    if (Upper(value[8]) != 'T') return false;
    if (!number(9, 2, &read.Hour) || !number(11, 2, &read.Minute) || !number(13, 2, &read.Second))
      return false;
    if (read.Hour > 23 || read.Minute > 59 || read.Second > 60) return false;
    if (value.size() == 16) {
      if (Upper(value[15]) != 'Z') return false;
      read.Utc = true;
    }
    read.HasTime = true;
  }
  *when = read;
  return true;
}

// --- What the calendar can show

bool PlanImport(std::string_view bytes, const UtcToLocal& toLocal, ImportPlan* plan,
                ICalError* error) {
  return PlanImport(bytes, toLocal, ZoneToUtc(), plan, error);
}

bool PlanImport(std::string_view bytes, const UtcToLocal& toLocal, const ZoneToUtc& zoneToUtc,
                ImportPlan* plan, ICalError* error) {
  *plan = ImportPlan();
  std::vector<ICalComponent> components;
  if (!ParseICalendar(bytes, &components, error)) return false;
  EventTimes times(components, toLocal, zoneToUtc);
  for (const ICalComponent& component : components) {
    if (component.Name == "VEVENT") {
      if (!PlanEvent(component, times, plan, error)) {
        *plan = ImportPlan();
        return false;
      }
    } else if (component.Name == "VTODO") {
      plan->Skipped.push_back(
          SkippedEntry{Summary(component), "it is a to-do, not an event", component.Line});
    } else if (component.Name == "VJOURNAL") {
      plan->Skipped.push_back(
          SkippedEntry{Summary(component), "it is a journal entry, not an event", component.Line});
    }
  }
  return true;
}

// --- Merging

namespace {

// The reminders merged into the lines as they are, in their encoding; a text whose letters the
// code page lacks is Lacking and left out.
MergeResult MergeInto(const ReminderLines& lines, bool utf8,
                      const std::vector<ImportedReminder>& reminders, const std::string& joiner,
                      const ToCodePage& toCodePage, const FromCodePage& fromCodePage) {
  MergeResult result;
  // The file's lines, then the ones added; a changed line is held as its new bytes.
  std::vector<std::string> changed(lines.size());
  std::vector<bool> isChanged(lines.size(), false);
  std::vector<std::string> added;
  std::map<std::string, size_t, std::less<>> first;  // key → line (added ones after the file's)
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view field = DateField(lines[i]);
    if (!field.empty()) first.emplace(std::string(field), i);
  }
  auto lineAt = [&](size_t i) -> std::string_view {
    if (i >= lines.size()) return added[i - lines.size()];
    return isChanged[i] ? std::string_view(changed[i]) : lines[i];
  };
  // Texts compare as an export carries them out: UTF-8, cleaned.
  auto exported = [&](std::string_view bytes) {
    return CleanText(utf8 ? std::string(bytes) : fromCodePage(bytes));
  };
  // There a code page's middle dot is U+00B7 whichever build joined with it, and a code page
  // without one has none to mistake.
  const std::string joinerOut = TextJoiner(FileEncoding::Utf8, std::string_view());
  for (const ImportedReminder& reminder : reminders) {
    const std::string text = OneLine(reminder.Text);
    if (text.empty()) continue;
    MergeResult::Entry entry{MergeResult::Entry::Added, reminder.Key, text, reminder.Line};
    const auto found = first.find(reminder.Key);
    if (found != first.end()) {
      const std::string_view line = lineAt(found->second);
      if (HoldsText(exported(line.substr(reminder.Key.size() + 1)), CleanText(text), joinerOut)) {
        entry.What = MergeResult::Entry::Present;
        result.Entries.push_back(std::move(entry));
        continue;
      }
    }
    bool lost = false;
    const std::string bytes = utf8 ? text : toCodePage(text, &lost);
    if (lost) {
      entry.What = MergeResult::Entry::Lacking;
    } else if (found == first.end()) {
      first.emplace(reminder.Key, lines.size() + added.size());
      added.push_back(reminder.Key + " " + bytes);
      result.Changed = true;
    } else {
      entry.What = MergeResult::Entry::Merged;
      const size_t i = found->second;
      std::string grown(lineAt(i));
      grown += joiner;
      grown += bytes;
      if (i < lines.size()) {
        changed[i] = std::move(grown);
        isChanged[i] = true;
      } else {
        added[i - lines.size()] = std::move(grown);
      }
      result.Changed = true;
    }
    result.Entries.push_back(std::move(entry));
  }
  if (!result.Changed) return result;
  size_t total = 0;
  for (size_t i = 0; i < lines.size() + added.size(); ++i) total += lineAt(i).size() + 2;
  const std::string& bytes = lines.Bytes();
  result.Bytes.reserve(total + bytes.size() - lines.EndOfLines());
  result.Bytes.assign(bytes, 0, lines.MarkSize());  // a UTF-8 mark stays
  for (size_t i = 0; i < lines.size() + added.size(); ++i) {
    result.Bytes += lineAt(i);
    result.Bytes += "\r\n";
  }
  result.Bytes.append(bytes, lines.EndOfLines(), std::string::npos);
  return result;
}

}  // namespace

MergeResult MergeReminders(const ReminderLines& lines,
                           const std::vector<ImportedReminder>& reminders,
                           const ToCodePage& toCodePage, const FromCodePage& fromCodePage,
                           std::string_view codePageDot, bool keepEncoding) {
  const FileEncoding encoding = DetectEncoding(lines.Bytes());
  const bool utf8 = IsUtf8(encoding);
  MergeResult result = MergeInto(lines, utf8, reminders, TextJoiner(encoding, codePageDot),
                                 toCodePage, fromCodePage);
  const bool lacking = std::any_of(
      result.Entries.begin(), result.Entries.end(),
      [](const MergeResult::Entry& e) { return e.What == MergeResult::Entry::Lacking; });
  if (utf8 || keepEncoding || !lacking) return result;
  // The whole file in UTF-8, so that what it held and what comes both keep every letter.
  ReminderLines converted;
  converted.Assign(CodePageFileAsUtf8(lines.Bytes(), fromCodePage));
  result = MergeInto(converted, true, reminders, TextJoiner(FileEncoding::Utf8WithMark, {}),
                     toCodePage, fromCodePage);
  if (!result.Changed) result.Bytes = converted.FileBytes();
  result.Changed = true;
  result.ToUtf8 = true;
  return result;
}

// --- Writing

ExportSelection SelectForExport(const ReminderLines& lines, FileEncoding encoding,
                                const FromCodePage& fromCodePage) {
  ExportSelection selection;
  const bool utf8 = IsUtf8(encoding);
  std::map<std::string, size_t, std::less<>> seen;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t number = i + 1;
    if (IsBlank(line)) continue;
    const std::string_view field = DateField(line);
    DateKeyParts parts;
    if (field.empty() || !ParseDateKey(field, &parts)) {
      selection.LeftOut.push_back(LeftOutLine{LeftOut::NoReminder, number, 0});
      continue;
    }
    const auto earlier = seen.find(field);
    if (earlier != seen.end()) {
      selection.LeftOut.push_back(LeftOutLine{LeftOut::Shadowed, number, earlier->second});
      continue;
    }
    seen.emplace(std::string(field), number);
    if (parts.Kind == KeyKind::Dated && parts.Day == 0) {
      selection.LeftOut.push_back(LeftOutLine{LeftOut::BlankCell, number, 0});
      continue;
    }
    if (parts.Kind == KeyKind::Dated && !IsRealDate(parts.Day, parts.Month, parts.Year)) {
      selection.LeftOut.push_back(LeftOutLine{LeftOut::NoSuchDate, number, 0});
      continue;
    }
    if (parts.Kind == KeyKind::Dated && !InCalendarYears(parts.Year)) {
      selection.LeftOut.push_back(LeftOutLine{LeftOut::OutsideYears, number, 0, parts.Year});
      continue;
    }
    const std::string_view text = ReminderText(line);
    if (text.empty()) {
      selection.LeftOut.push_back(LeftOutLine{LeftOut::NoReminder, number, 0});
      continue;
    }
    selection.Reminders.push_back(
        ExportedReminder{std::string(field), parts,
                         CleanText(utf8 ? std::string(text) : fromCodePage(text)), number});
  }
  return selection;
}

std::string ReminderUid(std::string_view key, std::string_view utf8Text) {
  // FNV-1a over "key text", the line as a UTF-8 file would hold it: the same reminder has the
  // same UID whichever encoding its file is in.
  uint64_t hash = 14695981039346656037ull;
  auto add = [&](std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  };
  add(key);
  add(" ");
  add(utf8Text);
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(text) + "@orvendale.invalid";
}

std::string FoldLine(std::string_view line) {
  std::string folded;
  folded.reserve(line.size() + line.size() / 70 * 3 + 2);
  size_t width = 0;  // octets on the physical line so far
  size_t at = 0;
  while (at < line.size()) {
    size_t next = at;
    char32_t c;
    NextUtf8(line, &next, &c);  // a malformed byte is one character of its own
    const size_t size = next - at;
    if (width + size > 75) {
      folded += "\r\n ";
      width = 1;
    }
    folded.append(line.substr(at, size));
    width += size;
    at = next;
  }
  folded += "\r\n";
  return folded;
}

std::string WriteICalendar(const std::vector<ExportedReminder>& reminders, std::string_view prodid,
                           const ICalDateTime& stamp) {
  std::string file;
  file += "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  file += FoldLine("PRODID:" + std::string(prodid));
  file += "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\n";
  const std::string stampValue = DateValue(stamp.Year, stamp.Month, stamp.Day) + "T" +
                                 TwoDigits(stamp.Hour) + TwoDigits(stamp.Minute) +
                                 TwoDigits(stamp.Second) + "Z";
  for (const ExportedReminder& reminder : reminders) {
    const DateKeyParts& key = reminder.Parts;
    CalendarDate date{key.Day, key.Month, key.Year};
    if (key.Kind == KeyKind::Yearly) date = CalendarDate{key.Day, key.Month, RepeatStartYear};
    if (key.Kind == KeyKind::Monthly) date = CalendarDate{key.Day, 1, RepeatStartYear};
    const CalendarDate next = DateFromEpoch(DaysFromEpoch(date.Day, date.Month, date.Year) + 1);
    file += "BEGIN:VEVENT\r\n";
    file += "UID:" + ReminderUid(reminder.Key, reminder.Text) + "\r\n";
    file += "DTSTAMP:" + stampValue + "\r\n";
    file += "DTSTART;VALUE=DATE:" + DateValue(date.Year, date.Month, date.Day) + "\r\n";
    if (next.Year <= LastCalendarYear)
      file += "DTEND;VALUE=DATE:" + DateValue(next.Year, next.Month, next.Day) + "\r\n";
    if (key.Kind == KeyKind::Yearly) file += "RRULE:FREQ=YEARLY\r\n";
    if (key.Kind == KeyKind::Monthly)
      file += "RRULE:FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(key.Day) + "\r\n";
    file += FoldLine("SUMMARY:" + EscapeText(reminder.Text));
    // A reminder marks a day; it does not make the person busy.
    file += "TRANSP:TRANSPARENT\r\n";
    file += "END:VEVENT\r\n";
  }
  file += "END:VCALENDAR\r\n";
  return file;
}
