/*
 * Turns reminder lines into calendar objects and back, and stores the sync state as text.
 * EditedEventObject builds its new properties from ReminderEvent and splices them into the
 * server's first VEVENT, line by line over PhysicalLines. LineOfEvent accepts an object only when
 * both ParseICalendar and PlanImport yield exactly one clean reminder. The state file has a header
 * line, tab-separated records whose values pass through Escaped, and a closing "end" line with the
 * item count. ReadSyncState rebuilds the records with Fields and Unescaped, and returns a Torn
 * state on any deviation.
 */
#include "core/SyncEvents.h"

#include <cstdlib>

namespace {

// The physical lines of a calendar object, each without its line end.
std::vector<std::string_view> PhysicalLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Accepts both LF and CRLF line ends. A text ending in '\n' gives no empty last line, because
    // the loop stops once start reaches the size.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A content line's name in upper case: what stands before its first ';' or ':'.
std::string PropertyName(std::string_view line) {
  // With no ';' or ':', find_first_of gives npos and the whole line is the name. For example,
  // "DTSTART;VALUE=DATE:20240101" gives "DTSTART".
  return UpperAscii(line.substr(0, line.find_first_of(";:")));
}

bool Replaced(const std::string& name) {
  return name == "SUMMARY" || name == "DTSTART" || name == "DTEND" || name == "DURATION" ||
         name == "RRULE";
}

// Values on one line of the state file: no tab and no line end in them.
std::string Escaped(std::string_view value) {
  std::string out;
  for (char c : value) {
    // '%' is escaped first so that a literal "%09" in a value reads back as itself: it is written
    // as "%2509".
    if (c == '%')
      out += "%25";
    else if (c == '\t')
      out += "%09";
    else if (c == '\n')
      out += "%0A";
    else if (c == '\r')
      out += "%0D";
    else
      out += c;
  }
  return out;
}

std::string Unescaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // Decodes only when two characters follow the '%'. A '%' near the end is copied as it stands.
    if (value[i] == '%' && i + 2 < value.size()) {
      const std::string_view code = value.substr(i + 1, 2);
      if (code == "25")
        out += '%';
      else if (code == "09")
        out += '\t';
      else if (code == "0A")
        out += '\n';
      else if (code == "0D")
        out += '\r';
      else {
        // An unknown code keeps its '%', and the two characters after it are read as plain text,
        // so "%41" stays "%41".
        out += value[i];
        continue;
      }
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    // A line without a tab, even an empty one, still gives one field, so f[0] always exists for
    // ReadSyncState.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? line.npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

constexpr const char* StateHeader = "orvendale sync state 1";

}  // namespace

std::string LineHash(std::string_view key, std::string_view utf8Text) {
  // The export's UID is already a stable hash of exactly this.
  const std::string uid = ReminderUid(key, utf8Text);
  // Without an '@', the whole UID is the hash.
  return uid.substr(0, uid.find('@'));
}

std::string NewEventObject(const ExportedReminder& reminder, std::string_view uid,
                           const ICalDateTime& stamp) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvendale//sync//EN\r\n" +
         ReminderEvent(reminder, uid, DtStampValue(stamp)) + "END:VCALENDAR\r\n";
}

std::string EditedEventObject(std::string_view serverObject, const ExportedReminder& reminder) {
  // The new properties as a new event says them: one rule of how a reminder is an event.
  std::string fresh;
  // The UID and stamp are placeholders, because only the properties Replaced names are taken from
  // this event.
  const std::string event = ReminderEvent(reminder, "-", "-");
  bool keeping = false;
  for (std::string_view line : PhysicalLines(event)) {
    // A long SUMMARY is folded: its continuation lines go with it.
    const bool continued = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    // A folded continuation line inherits the keep decision of the line it continues.
    if (!continued) keeping = Replaced(PropertyName(line));
    if (keeping) fresh += std::string(line) + "\r\n";
  }
  std::string out;
  std::vector<std::string> open;
  // done limits the edit to the first VEVENT. dropping drops the continuation lines of a replaced
  // property along with it.
  bool done = false, dropping = false;
  for (std::string_view line : PhysicalLines(serverObject)) {
    const bool continued = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (continued) {
      if (!dropping) out += std::string(line) + "\r\n";
      continue;
    }
    dropping = false;
    const std::string name = PropertyName(line);
    // The component stack must be exactly two deep with a VEVENT on top. Properties of a nested
    // VALARM sit three deep and are kept. This is computed before the line's own BEGIN or END is
    // handled, so END:VEVENT still counts as inside and the fresh properties land just before it.
    const bool inEvent = !done && open.size() == 2 && open[1] == "VEVENT";
    if (name == "BEGIN") {
      open.push_back(UpperAscii(TrimBlanks(line.substr(6))));
    } else if (name == "END") {
      if (inEvent) {
        out += fresh;
        done = true;
      }
      if (!open.empty()) open.pop_back();
    } else if (inEvent && Replaced(name)) {
      dropping = true;
      continue;
    }
    out += std::string(line) + "\r\n";
  }
  return out;
}

bool LineOfEvent(std::string_view object, const UtcToLocal& toLocal, const ZoneToUtc& zoneToUtc,
                 ImportedReminder* line, std::string* uid) {
  // Cleared first, so an early false return, such as a parse failure, reports "".
  uid->clear();
  std::vector<ICalComponent> components;
  ICalError error;
  if (!ParseICalendar(object, &components, &error)) return false;
  int events = 0;
  for (const ICalComponent& component : components) {
    if (component.Name != "VEVENT") continue;
    ++events;
    // The first VEVENT's UID is taken even when the event count then rejects the object, so the
    // caller still learns it.
    if (const ICalProperty* property = component.Property("UID"))
      if (uid->empty()) *uid = TrimBlanks(property->Value);
  }
  // A moved or cancelled occurrence is a second VEVENT of the same UID: not a line's.
  if (events != 1) return false;
  ImportPlan plan;
  if (!PlanImport(object, toLocal, zoneToUtc, &plan, &error)) return false;
  // Anything skipped or noted by the import means the line would not say the event exactly, so the
  // event stays read-only.
  if (plan.Reminders.size() != 1 || !plan.Skipped.empty() || !plan.Notes.empty()) return false;
  *line = plan.Reminders[0];
  return true;
}

std::string WriteSyncState(const SyncState& state) {
  std::string out = std::string(StateHeader) + "\n";
  out += "collection\t" + Escaped(state.Collection) + "\n";
  out += "token\t" + Escaped(state.Token) + "\n";
  if (state.NoTokens) out += "no tokens\n";
  out += "round\t" + std::to_string(state.LastRound) + "\t" + Escaped(state.Moved) + "\t" +
         Escaped(state.Problem) + "\n";
  auto put = [&](const char* kind, const SyncItem& item) {
    out += std::string(kind) + "\t" + Escaped(item.Uid) + "\t" + Escaped(item.Href) + "\t" +
           Escaped(item.ETag) + "\t" + Escaped(item.Hash) + "\t" + Escaped(item.Key) + "\t" +
           Escaped(item.Text) + "\n";
  };
  // Read-only items are written as "shown", which ReadSyncState turns back into ReadOnly.
  for (const SyncItem& item : state.Items) put(item.ReadOnly ? "shown" : "item", item);
  for (const SyncItem& item : state.Sending) put("sending", item);
  // The last line says the file is whole.
  return out + "end\t" + std::to_string(state.Items.size() + state.Sending.size()) + "\n";
}

SyncState ReadSyncState(std::string_view bytes) {
  SyncState state, torn;
  torn.Torn = true;
  // A missing or empty file is a fresh state, not a torn one.
  if (bytes.empty()) return state;
  size_t start = 0;
  bool header = false, ended = false;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    // A last line without '\n' means the write was cut short.
    if (end == std::string_view::npos) return torn;  // cut short inside a line
    const std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    // Any line after "end" makes the file torn.
    if (ended) return torn;
    if (!header) {
      if (line != StateHeader) return torn;
      header = true;
      continue;
    }
    if (line == "no tokens") {
      state.NoTokens = true;
      continue;
    }
    const std::vector<std::string_view> f = Fields(line);
    // Each record kind must have its exact field count; any other line makes the file torn.
    if (f[0] == "collection" && f.size() == 2) {
      state.Collection = Unescaped(f[1]);
    } else if (f[0] == "token" && f.size() == 2) {
      state.Token = Unescaped(f[1]);
    } else if (f[0] == "round" && f.size() == 4) {
      // A non-numeric value reads as 0, which SyncStateWords reports as "not synced yet".
      state.LastRound = std::atoll(std::string(f[1]).c_str());
      state.Moved = Unescaped(f[2]);
      state.Problem = Unescaped(f[3]);
    } else if ((f[0] == "item" || f[0] == "shown" || f[0] == "sending") && f.size() == 7) {
      (f[0] == "sending" ? state.Sending : state.Items)
          .push_back(SyncItem{Unescaped(f[1]), Unescaped(f[2]), Unescaped(f[3]), Unescaped(f[4]),
                              f[0] == "shown", Unescaped(f[5]), Unescaped(f[6])});
    } else if (f[0] == "end" && f.size() == 2 &&
               f[1] == std::to_string(state.Items.size() + state.Sending.size())) {
      ended = true;
    } else {
      return torn;
    }
  }
  // Without a matching "end" line, even an otherwise well-formed file is torn.
  return ended ? state : torn;
}

std::string SyncStateWords(const SyncState& state, long long nowUtc,
                           const ZoneOffsetAt& localZone) {
  if (state.LastRound == 0) return "not synced yet";
  CalendarState words;
  words.Attempted = state.LastRound;
  // While a problem stands, only the problem is reported; Moved is not appended.
  if (!state.Problem.empty()) {
    words.Problem = state.Problem;
    words.ProblemSince = state.LastRound;
    return CalendarStateWords(words, nowUtc, localZone);
  }
  words.Updated = state.LastRound;
  std::string text = CalendarStateWords(words, nowUtc, localZone);
  if (!state.Moved.empty()) text += "; " + state.Moved;
  return text;
}
