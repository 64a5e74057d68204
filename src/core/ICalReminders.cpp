#include "core/ICalReminders.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/TimeZone.h"

namespace {

// An event of more days than this gives no reminders: it would fill the file with copies.
constexpr long long LongestEvent = 366;

// --- Dates of an event

// How an event repeats, as far as the calendar's keys go.
struct Repeat {
  enum Kind { Once, Yearly, Monthly, Unsupported } What = Once;
  int MonthDay =
      0;  // Monthly: the day of the month from BYMONTHDAY, 31 for the last; 0: the start's
  std::string Reason;
  std::string Kind;  // for Unsupported: what sort of repeat, to count them by
};

// "WEEKLY" as "weekly", for "weekly repeats".
std::string Lower(const std::string& word) {
  std::string lower = word;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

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
      repeat.Kind = "repeat rules that cannot be read";
      return repeat;
    }
    const std::string name = UpperAscii(part.substr(0, equals));
    if (!parts.emplace(name, UpperAscii(TrimBlanks(part.substr(equals + 1)))).second) {
      // Which of the two counts is each reader's guess: none is taken.
      repeat.What = Repeat::Unsupported;
      repeat.Reason = "its repeat rule names " + name + " twice";
      repeat.Kind = "repeat rules that cannot be read";
      return repeat;
    }
  }
  repeat.What = Repeat::Unsupported;
  const auto freq = parts.find("FREQ");
  if (freq == parts.end()) {
    repeat.Reason = "its repeat rule has no FREQ";
    repeat.Kind = "repeat rules that cannot be read";
    return repeat;
  }
  const bool yearly = freq->second == "YEARLY", monthly = freq->second == "MONTHLY";
  if (!yearly && !monthly) {
    repeat.Reason = "it repeats " + freq->second +
                    ": the calendar repeats only every year (D.M.*) or every month (D.*.*)";
    repeat.Kind = UpperAscii(freq->second) == freq->second && !freq->second.empty()
                      ? Lower(freq->second) + " repeats"
                      : "repeats";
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
      repeat.Kind = "repeats every few years or months";
      return repeat;
    }
    if (name == "COUNT" || name == "UNTIL") {
      repeat.Reason = "its repeats end (" + name + "=" + value +
                      "): the calendar's repeating reminders never end";
      repeat.Kind = "repeats that end (COUNT, UNTIL)";
      return repeat;
    }
    if (yearly && name == "BYMONTH" && value == std::to_string(start.Month)) continue;
    if (yearly && name == "BYMONTHDAY" && value == std::to_string(start.Day)) continue;
    if (monthly && name == "BYMONTHDAY") {
      int day = 0;
      if (value == "-1") {
        day = 31;  // the calendar shows the 31st on every month's last day
      } else if (!value.empty() && value.size() <= 2 &&
                 value.find_first_not_of("0123456789") == std::string::npos) {
        day = std::stoi(value);
      }
      if (day >= 1 && day <= 31) {
        repeat.MonthDay = day;
        continue;
      }
    }
    repeat.Reason = "it repeats by " + name + "=" + value + ", which the calendar has no key for";
    repeat.Kind = "repeats by " + name;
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
    if (!FileZoneToUtc(zone, zoneToUtc_, when, &utc)) {
      *note = "its time zone \"" + CleanText(*tzid) + "\" is " +
              (zone.Reading == ZoneReading::Unreadable
                   ? "described in a way not followed here (" + zone.Why + ")"
                   : "not described in the file") +
              " and not known to this system: its time is kept as written";
      return AsWritten;
    }
    return toLocal_(utc, local) ? Converted : Failed;
  }

 private:
  // The zone of that TZID, read once.
  const FileZone& ZoneOfFile(const std::string& tzid) {
    auto found = zones_.find(tzid);
    if (found != zones_.end()) return found->second;
    return zones_.emplace(tzid, ReadFileZone(components_, tzid)).first->second;
  }

  const std::vector<ICalComponent>& components_;
  const UtcToLocal& toLocal_;
  const ZoneToUtc& zoneToUtc_;
  std::map<std::string, FileZone> zones_;
};

// What one VEVENT gives: reminders, or why none. False only for dates that cannot be read.
// `moved`: some repeat of it is moved or cancelled by another VEVENT (RECURRENCE-ID).
bool PlanEvent(const ICalComponent& event, bool moved, EventTimes& times, ImportPlan* plan,
               ICalError* error) {
  const std::string summary = EventSummary(event);
  auto skipAs = [&](std::string kind, std::string reason) {
    plan->Skipped.push_back(SkippedEntry{summary, std::move(reason), event.Line, std::move(kind)});
    return true;
  };
  const ICalProperty* startProperty = event.Property("DTSTART");
  ICalDateTime start, end;
  if (startProperty != nullptr && !ReadICalDate(*startProperty, &start, error)) return false;
  const ICalProperty* endProperty = event.Property("DTEND");
  if (endProperty != nullptr && !ReadICalDate(*endProperty, &end, error)) return false;
  const ICalProperty* durationProperty = endProperty ? nullptr : event.Property("DURATION");
  long long duration = 0;
  if (durationProperty != nullptr &&
      !ParseICalDuration(TrimBlanks(durationProperty->Value), &duration)) {
    error->Line = durationProperty->Line;
    error->Message = "bad duration: \"" + TrimBlanks(durationProperty->Value) + "\"";
    return false;
  }

  if (IsCancelled(event)) return skipAs("cancelled events", "it is cancelled");
  if (startProperty == nullptr)
    return skipAs("events without a start", "it has no start date (DTSTART)");
  if (summary.empty())
    return skipAs("events without a summary",
                  "it has no summary: the calendar shows no reminder without text");

  Repeat repeat;
  size_t rules = 0;
  for (const ICalProperty& property : event.Properties) {
    if (property.Name == "RRULE") {
      ++rules;
      repeat = ReadRule(property.Value, start);
    }
  }
  if (rules > 1)
    return skipAs("repeats by several rules",
                  "it repeats by several rules: the calendar has no key for that");
  if (repeat.What == Repeat::Unsupported) return skipAs(repeat.Kind, repeat.Reason);
  if (event.Property("RDATE") != nullptr)
    return skipAs("repeats with extra dates (RDATE)",
                  "it has extra dates (RDATE): the calendar has no key for that");
  if (repeat.What == Repeat::Once && moved)
    return skipAs("events moved or cancelled (RECURRENCE-ID)",
                  "another entry of the file moves or cancels it (RECURRENCE-ID)");
  if (repeat.What != Repeat::Once && moved)
    return skipAs("repeats with moved or cancelled ones (RECURRENCE-ID)",
                  "some of its repeats are moved or cancelled (RECURRENCE-ID): the calendar has no "
                  "key for that");
  if (repeat.What != Repeat::Once && event.Property("EXDATE") != nullptr)
    return skipAs("repeats with exceptions (EXDATE)",
                  "some of its repeats are left out (EXDATE): the calendar has no key for that");

  // Start and end on our own clock; floating times and dates as written.
  ICalDateTime first = start;
  std::string note;
  if (times.ToLocal(*startProperty, start, &first, &note) == EventTimes::Failed)
    return skipAs("times that cannot be converted",
                  "its start time cannot be converted to the local time");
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
        return skipAs("times that cannot be converted",
                      "its end time cannot be converted to the local time");
      endSeconds = SecondsOfDateTime(last);
    } else if (durationProperty != nullptr) {
      endSeconds = SecondsOfDateTime(first) + duration;
    }
    const TimedDays covered = DaysOfTimedEvent(SecondsOfDateTime(first), endSeconds);
    days = covered.Last - covered.First + 1;
  }
  if (days < 1) days = 1;
  if (days > LongestEvent) {
    return skipAs("events longer than a year",
                  "it lasts " + std::to_string(days) +
                      " days: more than a year of daily reminders is not imported");
  }

  const std::string text = start.HasTime ? TimedText(summary, first.Hour, first.Minute) : summary;
  const long long firstDay = DaysFromEpoch(first.Day, first.Month, first.Year);
  if (repeat.What == Repeat::Once) {
    const CalendarDate last = DateFromEpoch(firstDay + days - 1);
    if (!InCalendarYears(first.Year))
      return skipAs("events outside the years shown", OutsideCalendarYears(first.Year));
    if (!InCalendarYears(last.Year))
      return skipAs("events outside the years shown", OutsideCalendarYears(last.Year));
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
  if (!note.empty())
    plan->Notes.push_back(SkippedEntry{summary, note, event.Line, "times kept as written"});
  return true;
}

}  // namespace

// --- What the calendar can show

std::string EventSummary(const ICalComponent& component) {
  const ICalProperty* summary = component.Property("SUMMARY");
  return summary ? CleanText(OneLine(UnescapeText(summary->Value))) : std::string();
}

bool IsCancelled(const ICalComponent& component) {
  const ICalProperty* status = component.Property("STATUS");
  return status != nullptr && UpperAscii(TrimBlanks(status->Value)) == "CANCELLED";
}

std::string TimedText(std::string_view summary, int hour, int minute) {
  char time[16];
  std::snprintf(time, sizeof time, "%d:%02d", hour, minute);
  return summary.empty() ? std::string(time) : std::string(time) + " " + std::string(summary);
}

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
  // A reminder an event, mostly: the list is not moved as it grows.
  plan->Reminders.reserve(components.size());
  // The events some of whose repeats another VEVENT moves or cancels (RECURRENCE-ID), by UID.
  std::set<std::string> moved;
  for (const ICalComponent& component : components) {
    const ICalProperty* uid = component.Property("UID");
    if (component.Name == "VEVENT" && uid != nullptr && component.Property("RECURRENCE-ID"))
      moved.insert(TrimBlanks(uid->Value));
  }
  // The events left out: a moved repeat of one is left out with it.
  std::set<std::string> leftOut;
  for (const ICalComponent& component : components) {
    const ICalProperty* uid = component.Property("UID");
    const std::string id = uid ? TrimBlanks(uid->Value) : std::string();
    if (component.Name == "VEVENT") {
      const bool isMove = component.Property("RECURRENCE-ID") != nullptr;
      if (isMove && leftOut.count(id) != 0) {
        plan->Skipped.push_back(SkippedEntry{EventSummary(component),
                                             "it moves a repeat of an event that is left out",
                                             component.Line, "moved repeats of events left out"});
        continue;
      }
      const size_t skippedBefore = plan->Skipped.size();
      if (!PlanEvent(component, !isMove && uid && moved.count(id) != 0, times, plan, error)) {
        *plan = ImportPlan();
        return false;
      }
      if (!isMove && uid != nullptr && plan->Skipped.size() > skippedBefore &&
          component.Property("RRULE") != nullptr)
        leftOut.insert(id);
    } else if (component.Name == "VTODO") {
      plan->Skipped.push_back(SkippedEntry{EventSummary(component), "it is a to-do, not an event",
                                           component.Line, "to-dos"});
    } else if (component.Name == "VJOURNAL") {
      plan->Skipped.push_back(SkippedEntry{EventSummary(component),
                                           "it is a journal entry, not an event", component.Line,
                                           "journal entries"});
    }
  }
  return true;
}

// --- Merging

namespace {

// The reminders added to the lines as they are, in their encoding, each as a line of its own; a
// text whose letters the code page lacks is Lacking and left out.
MergeResult MergeInto(const ReminderLines& lines, bool utf8,
                      const std::vector<ImportedReminder>& reminders, const ToCodePage& toCodePage,
                      const FromCodePage& fromCodePage) {
  MergeResult result;
  // Texts compare as an export carries them out: UTF-8, cleaned.
  auto exported = [&](std::string_view bytes) {
    return CleanText(utf8 ? std::string(bytes) : fromCodePage(bytes));
  };
  // The texts each key's lines hold, the file's and those added, as exported. The keys are views
  // of the lines and of the reminders, which outlive the merge.
  std::unordered_map<std::string_view, std::vector<std::string>> held(lines.size() +
                                                                      reminders.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view field = DateField(lines[i]);
    if (!field.empty()) held[field].push_back(exported(ReminderText(lines[i])));
  }
  // There a code page's middle dot is U+00B7 whichever build joined with it, and a code page
  // without one has none to mistake.
  const std::string joinerOut = TextJoiner(FileEncoding::Utf8, std::string_view());
  LineEdits added;  // the new lines
  result.Entries.reserve(reminders.size());
  for (const ImportedReminder& reminder : reminders) {
    std::string text = OneLine(reminder.Text);
    if (text.empty()) continue;
    std::vector<std::string>& texts = held[reminder.Key];
    // A line of the key holds it already: the same event imported again, or joined into one line
    // by an earlier version.
    std::string clean = CleanText(text);
    MergeResult::Entry entry{MergeResult::Entry::Added, reminder.Key, std::move(text),
                             reminder.Line};
    if (std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
          return t == clean || HoldsText(t, clean, joinerOut);
        })) {
      entry.What = MergeResult::Entry::Present;
      result.Entries.push_back(std::move(entry));
      continue;
    }
    bool lost = false;
    const std::string bytes = utf8 ? std::string() : toCodePage(entry.Text, &lost);
    if (lost) {
      entry.What = MergeResult::Entry::Lacking;
    } else {
      texts.push_back(std::move(clean));
      added.Added.push_back(reminder.Key + " " + (utf8 ? entry.Text : bytes));
      result.Changed = true;
    }
    result.Entries.push_back(std::move(entry));
  }
  if (!result.Changed) return result;
  // The file's lines as they are, then the new ones, before an end-of-file mark.
  result.Bytes = FileBytesOf(lines, added);
  return result;
}

}  // namespace

MergeResult MergeReminders(const ReminderLines& lines,
                           const std::vector<ImportedReminder>& reminders,
                           const ToCodePage& toCodePage, const FromCodePage& fromCodePage,
                           bool keepEncoding) {
  const FileEncoding encoding = DetectEncoding(lines.Bytes());
  const bool utf8 = IsUtf8(encoding);
  MergeResult result = MergeInto(lines, utf8, reminders, toCodePage, fromCodePage);
  const bool lacking = std::any_of(
      result.Entries.begin(), result.Entries.end(),
      [](const MergeResult::Entry& e) { return e.What == MergeResult::Entry::Lacking; });
  if (utf8 || keepEncoding || !lacking) return result;
  // The whole file in UTF-8, so that what it held and what comes both keep every letter.
  ReminderLines converted;
  converted.Assign(CodePageFileAsUtf8(lines.Bytes(), fromCodePage));
  result = MergeInto(converted, true, reminders, toCodePage, fromCodePage);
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
  std::vector<ExportedReminder>& chosen = selection.Reminders;
  chosen.reserve(lines.size());
  // Each reminder once, by its key and text as exported: an open table of the reminders chosen,
  // by their place, hashed and compared without a copy of either. At most half full.
  constexpr size_t Free = static_cast<size_t>(-1);
  size_t capacity = 16;
  while (capacity < lines.size() * 2) capacity *= 2;
  std::vector<size_t> table(capacity, Free), hashes;
  hashes.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t number = i + 1;
    if (IsBlankLine(line)) continue;
    const std::string_view field = DateField(line);
    DateKeyParts parts;
    if (field.empty() || !ParseDateKey(field, &parts)) {
      selection.LeftOut.push_back(LeftOutLine{LeftOut::NoReminder, number, 0});
      continue;
    }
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
    ExportedReminder reminder{std::string(field), parts,
                              utf8 ? CleanText(text) : CleanText(fromCodePage(text)), number};
    const size_t key = std::hash<std::string_view>()(reminder.Key);
    const size_t hash = key ^ (std::hash<std::string_view>()(reminder.Text) +
                               0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2));
    size_t slot = hash & (capacity - 1);
    for (; table[slot] != Free; slot = (slot + 1) & (capacity - 1)) {
      const size_t at = table[slot];
      if (hashes[at] == hash && chosen[at].Key == reminder.Key && chosen[at].Text == reminder.Text)
        break;
    }
    // The same reminder twice would be one event under one UID.
    if (table[slot] != Free) {
      selection.LeftOut.push_back(
          LeftOutLine{LeftOut::Duplicate, number, chosen[table[slot]].Line});
      continue;
    }
    table[slot] = chosen.size();
    hashes.push_back(hash);
    chosen.push_back(std::move(reminder));
  }
  return selection;
}

namespace {

// FNV-1a over "key text", the line as a UTF-8 file would hold it, as 16 hex digits and the
// domain, into `uid`: the same reminder has the same UID whichever encoding its file is in.
constexpr size_t UidSize = 48;
void FormatUid(std::string_view key, std::string_view utf8Text, char (&uid)[UidSize]) {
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
  constexpr std::string_view domain = "@orvendale.invalid";
  for (int k = 15; k >= 0; --k, hash >>= 4) uid[k] = "0123456789abcdef"[hash & 0xF];
  domain.copy(uid + 16, domain.size());
  uid[16 + domain.size()] = '\0';
}

}  // namespace

std::string ReminderUid(std::string_view key, std::string_view utf8Text) {
  char uid[UidSize];
  FormatUid(key, utf8Text, uid);
  return uid;
}

namespace {

// One reminder's VEVENT added to the end of `file`; `line` is room for a line before it is
// folded, kept from one event to the next.
void AppendReminderEvent(const ExportedReminder& reminder, std::string_view uid,
                         std::string_view stampValue, std::string* file, std::string* line) {
  const DateKeyParts& key = reminder.Parts;
  CalendarDate date{key.Day, key.Month, key.Year};
  if (key.Kind == KeyKind::Yearly) date = CalendarDate{key.Day, key.Month, RepeatStartYear};
  if (key.Kind == KeyKind::Monthly) date = CalendarDate{key.Day, 1, RepeatStartYear};
  const CalendarDate next = DateFromEpoch(DaysFromEpoch(date.Day, date.Month, date.Year) + 1);
  *file += "BEGIN:VEVENT\r\n";
  line->assign("UID:").append(uid);
  AppendFoldedLine(*line, file);
  file->append("DTSTAMP:").append(stampValue) += "\r\n";
  file->append("DTSTART;VALUE=DATE:").append(ICalDateValue(date.Year, date.Month, date.Day)) +=
      "\r\n";
  if (next.Year <= LastCalendarYear)
    file->append("DTEND;VALUE=DATE:").append(ICalDateValue(next.Year, next.Month, next.Day)) +=
        "\r\n";
  if (key.Kind == KeyKind::Yearly) *file += "RRULE:FREQ=YEARLY\r\n";
  if (key.Kind == KeyKind::Monthly)
    file->append("RRULE:FREQ=MONTHLY;BYMONTHDAY=").append(std::to_string(key.Day)) += "\r\n";
  line->assign("SUMMARY:");
  AppendEscapedText(reminder.Text, line);
  AppendFoldedLine(*line, file);
  // A reminder marks a day; it does not make the person busy.
  *file += "TRANSP:TRANSPARENT\r\n";
  *file += "END:VEVENT\r\n";
}

}  // namespace

std::string ReminderEvent(const ExportedReminder& reminder, std::string_view uid,
                          std::string_view stampValue) {
  std::string file, line;
  AppendReminderEvent(reminder, uid, stampValue, &file, &line);
  return file;
}

std::string WriteICalendar(const std::vector<ExportedReminder>& reminders, std::string_view prodid,
                           const ICalDateTime& stamp) {
  std::string file;
  // Room for every event at once (about 200 bytes and its text each): the file is not copied as
  // it grows.
  size_t room = 256;
  for (const ExportedReminder& reminder : reminders) room += 224 + reminder.Text.size() * 5 / 4;
  file.reserve(room);
  file += "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  file += FoldLine("PRODID:" + std::string(prodid));
  file += "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\n";
  const std::string stampValue = DtStampValue(stamp);
  std::string line;
  char uid[UidSize];
  for (const ExportedReminder& reminder : reminders) {
    FormatUid(reminder.Key, reminder.Text, uid);
    AppendReminderEvent(reminder, uid, stampValue, &file, &line);
  }
  file += "END:VCALENDAR\r\n";
  return file;
}

std::string DtStampValue(const ICalDateTime& stamp) {
  ICalDateTime utc = stamp;
  utc.Utc = true;  // DTSTAMP is always UTC
  return ICalDateTimeValue(utc);
}
