/*
 * Reads the [calendar:NAME] sections of orvendale.ini into plain calendars and sync calendars,
 * each bad line turned into a problem with its line number, and writes calendar sections back
 * through WithSection and WithoutSection. Each calendar's state between fetches is a one-section
 * INI text that WriteCalendarState produces and ReadCalendarState reads back. A fetch round goes
 * NextFetchDue to decide when, ConditionalHeaders to build the request, then ApplyFetchAnswer to
 * turn the answer into the next state and say whether the body becomes the kept copy. The state is
 * then put into words for the person. The functions share no state: the caller keeps each result
 * and passes it back in.
 */
#include "core/Subscriptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/ICalFormat.h"
#include "core/TimeZone.h"

namespace {

constexpr long long MinuteSeconds = 60;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         UpperAscii(text.substr(0, prefix.size())) == UpperAscii(prefix);
}

// The value of one hex digit in either case, or -1 for any other character, which PercentDecoded
// takes as "not an escape".
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URL's %XX escapes resolved (a file: URL's path).
std::string PercentDecoded(std::string_view text) {
  std::string out;
  // An escape needs two hex digits after the '%': "My%20Cal.ics" gives "My Cal.ics", while a lone
  // '%' or "%zz" is copied as it stands.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A value kept on one line of the state file.
std::string OneLineValue(std::string_view text) {
  // A CR or LF in a value would start a new line that the reader takes as another key, so each
  // becomes a space before the value is written or kept.
  std::string out(text);
  std::replace(out.begin(), out.end(), '\r', ' ');
  std::replace(out.begin(), out.end(), '\n', ' ');
  return TrimBlanks(out);
}

long long NumberOr(const SettingsSection* section, std::string_view key, long long fallback) {
  const SettingsEntry* entry = section ? section->Find(key) : nullptr;
  // At most 18 digits, so strtoll cannot overflow a long long, whose largest value has 19. A
  // missing section or key, an empty value, or trailing text such as "12x" (end not at '\0') gives
  // the fallback.
  if (entry == nullptr || entry->Value.empty() || entry->Value.size() > 18) return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(entry->Value.c_str(), &end, 10);
  return *end == '\0' ? n : fallback;
}

std::string TextOr(const SettingsSection* section, std::string_view key) {
  const SettingsEntry* entry = section ? section->Find(key) : nullptr;
  return entry ? entry->Value : std::string();
}

// A feed's own refresh interval in minutes (REFRESH-INTERVAL, else X-PUBLISHED-TTL), 0 none.
int FeedRefreshMinutes(const std::vector<ICalComponent>& components) {
  // The outer loop is over the two names, so a REFRESH-INTERVAL in any VCALENDAR wins over an
  // X-PUBLISHED-TTL in an earlier one. A duration of 3600 seconds gives 60 minutes, and the cap of
  // 1000000 keeps the cast to int in range.
  for (const char* name : {"REFRESH-INTERVAL", "X-PUBLISHED-TTL"}) {
    for (const ICalComponent& component : components) {
      if (component.Name != "VCALENDAR") continue;
      const ICalProperty* property = component.Property(name);
      long long seconds = 0;
      if (property != nullptr && ParseICalDuration(TrimBlanks(property->Value), &seconds) &&
          seconds > 0)
        return static_cast<int>(std::min<long long>(seconds / MinuteSeconds, 1000000));
    }
  }
  return 0;
}

// "10:42" on the same local day as now, else "5.3.2027 10:42".
std::string LocalTimeText(long long utc, long long nowUtc, const ZoneOffsetAt& localZone) {
  int offset = 0, nowOffset = 0;
  // A zone that cannot answer leaves the offset at 0, so that time is shown as UTC.
  if (!localZone(utc, &offset)) offset = 0;
  if (!localZone(nowUtc, &nowOffset)) nowOffset = 0;
  const ICalDateTime at = DateTimeOfSeconds(utc + offset, false);
  const ICalDateTime now = DateTimeOfSeconds(nowUtc + nowOffset, false);
  char time[16];
  std::snprintf(time, sizeof time, "%d:%02d", at.Hour, at.Minute);
  // "Today" compares the local dates of `utc` and `now`, each with its own offset, so a change of
  // offset between them still compares local days.
  if (at.Year == now.Year && at.Month == now.Month && at.Day == now.Day) return time;
  return FormatDateKey(at.Day, at.Month, at.Year) + " " + time;
}

}  // namespace

// --- orvendale.ini

bool ValidCalendarName(std::string_view name, std::string* why) {
  // Emptiness is checked first, since the last check reads front() and back().
  if (name.empty()) {
    *why = "a calendar needs a name";
    return false;
  }
  if (name.size() > 64) {
    *why = "a calendar's name may be at most 64 bytes long";
    return false;
  }
  for (char c : name) {
    // Only bytes below 0x20 count as control characters, so the bytes of UTF-8 names (0x80 and
    // above, read as unsigned) pass.
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("\\/:*?\"<>|[]").find(c) != std::string_view::npos) {
      *why =
          "a calendar's name names its files: it may not hold \\ / : * ? \" < > | [ ] or "
          "control characters";
      return false;
    }
  }
  if (name.back() == '.' || name.back() == ' ' || name.front() == ' ') {
    *why = "a calendar's name may not begin with a space or end with a dot or a space";
    return false;
  }
  return true;
}

bool ReadCalendarAddress(std::string_view url, Subscription::Source* kind, std::string* address,
                         std::string* why) {
  const std::string text = TrimBlanks(url);
  if (text.empty()) {
    *why = "the address is empty";
    return false;
  }
  // Schemes are compared without regard to ASCII case. A string with "://" and any other scheme is
  // refused; one without it is taken as a path.
  if (StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://")) {
    *kind = Subscription::Source::Web;
    *address = text;
  } else if (StartsWithNoCase(text, "webcal://") || StartsWithNoCase(text, "webcals://")) {
    // The calendar scheme is plain https for every provider that hands it out.
    *kind = Subscription::Source::Web;
    *address = "https://" + text.substr(text.find("://") + 3);
  } else if (StartsWithNoCase(text, "file:")) {
    std::string path = text.substr(5);
    if (path.compare(0, 2, "//") == 0) {
      path = path.substr(2);
      // file:///C:/x or file:///home/x: an empty host; file://server/share: a UNC path.
      if (!path.empty() && path[0] == '/') {
        path = path.size() > 2 && path[2] == ':' ? path.substr(1) : path;
      } else if (StartsWithNoCase(path, "localhost/")) {
        path = path.substr(9);
        if (path.size() > 2 && path[2] == ':') path = path.substr(1);
      } else {
        path = "//" + path;
      }
    }
    *kind = Subscription::Source::File;
    *address = PercentDecoded(path);
  } else if (text.find("://") != std::string::npos) {
    *why = "\"" + text.substr(0, text.find("://")) +
           ":\" is not an address a calendar is read from (http, https, webcal or file)";
    return false;
  } else {
    *kind = Subscription::Source::File;
    *address = text;
  }
  // Every accepted form must leave a non-empty address on one line.
  if (address->empty() || address->find_first_of("\r\n") != std::string::npos) {
    *why = "the address is empty";
    return false;
  }
  return true;
}

namespace {

// A section with sync=: its address must be a web one, for a round speaks CalDAV.
void ReadSyncCalendar(const SettingsSection& section, const std::string& name,
                      Subscriptions* result) {
  SyncCalendar calendar;
  calendar.Name = name;
  calendar.Line = section.Line;
  for (const SettingsEntry& entry : section.Entries) {
    const std::string key = UpperAscii(entry.Key);
    if (key != "SYNC" && key != "USER" && key != "INTERVAL")
      result->Problems.push_back({entry.Line, entry.Key + "= on line " +
                                                  std::to_string(entry.Line) +
                                                  " is not a sync setting (sync=, user=, "
                                                  "interval=); it is skipped"});
  }
  // Never null here: ReadSubscriptions calls this only after finding sync= in the section.
  const SettingsEntry* sync = section.Find("sync");
  Subscription::Source kind;
  std::string why;
  // A file path or file: URL reads successfully but leaves `why` empty, so that case is reported
  // as not a web address.
  if (!ReadCalendarAddress(sync->Value, &kind, &calendar.Url, &why) ||
      kind != Subscription::Source::Web) {
    result->Problems.push_back({sync->Line, "sync=" + sync->Value + " on line " +
                                                std::to_string(sync->Line) + ": " +
                                                (why.empty() ? "not a web address" : why) +
                                                "; calendar " + name + " is left out"});
    return;
  }
  if (const SettingsEntry* user = section.Find("user")) calendar.User = user->Value;
  if (const SettingsEntry* interval = section.Find("interval"))
    calendar.IntervalMinutes = SettingNumber(*interval, MinSyncMinutes, MaxRefreshMinutes,
                                             DefaultSyncMinutes, result->Problems);
  result->Synced.push_back(std::move(calendar));
}

}  // namespace

// Problems from the file's own reading come first; then every section is looked at in file order,
// and the list is sorted by line at the end.
Subscriptions ReadSubscriptions(std::string_view settingsBytes) {
  const SettingsFile file = ReadSettings(settingsBytes);
  Subscriptions result;
  result.Problems = file.Problems;
  const std::string prefix = UpperAscii(CalendarSectionPrefix);
  for (const SettingsSection& section : file.Sections) {
    // Sections whose names lack the prefix (matched without regard to case) belong to other
    // settings and are passed over without a problem.
    if (!StartsWithNoCase(section.Name, prefix)) continue;
    const std::string line = " on line " + std::to_string(section.Line);
    Subscription calendar;
    calendar.Name = TrimBlanks(std::string_view(section.Name).substr(prefix.size()));
    calendar.Line = section.Line;
    std::string why;
    if (!ValidCalendarName(calendar.Name, &why)) {
      result.Problems.push_back(
          {section.Line, "[" + section.Name + "]" + line + ": " + why + "; it is left out"});
      continue;
    }
    // Names differing only in ASCII case are one calendar: the first section with that name is
    // kept and later ones are dropped without a problem.
    bool duplicate = false;
    for (const Subscription& earlier : result.Calendars)
      duplicate |= UpperAscii(earlier.Name) == UpperAscii(calendar.Name);
    if (duplicate) continue;  // the file's reading joins a repeated section into its first
    // sync= decides the kind before url= is looked at, so a section holding both is a sync
    // calendar and its url= is reported as not a sync setting.
    if (section.Find("sync") != nullptr) {
      ReadSyncCalendar(section, calendar.Name, &result);
      continue;
    }
    for (const SettingsEntry& entry : section.Entries) {
      const std::string key = UpperAscii(entry.Key);
      if (key != "URL" && key != "REFRESH") {
        result.Problems.push_back({entry.Line, entry.Key + "=" + " on line " +
                                                   std::to_string(entry.Line) +
                                                   " is not a calendar setting (url=, refresh=); "
                                                   "it is skipped"});
      }
    }
    const SettingsEntry* url = section.Find("url");
    if (url == nullptr) {
      result.Problems.push_back(
          {section.Line, "calendar " + calendar.Name + line + " has no url=; it is left out"});
      continue;
    }
    // Url keeps the text as written for showing and writing back; Address holds what
    // ReadCalendarAddress made of it.
    calendar.Url = url->Value;
    if (!ReadCalendarAddress(url->Value, &calendar.Kind, &calendar.Address, &why)) {
      result.Problems.push_back({url->Line, "url=" + url->Value + " on line " +
                                                std::to_string(url->Line) + ": " + why +
                                                "; calendar " + calendar.Name + " is left out"});
      continue;
    }
    if (const SettingsEntry* refresh = section.Find("refresh")) {
      calendar.RefreshMinutes = SettingNumber(*refresh, MinRefreshMinutes, MaxRefreshMinutes,
                                              DefaultRefreshMinutes, result.Problems);
      // True only when the value reads back as the number used: "30" gives 30 and counts, while a
      // value out of range or not a number yields the fallback, whose text differs from it, so the
      // feed's own interval may still apply.
      calendar.RefreshGiven = refresh->Value == std::to_string(calendar.RefreshMinutes);
    }
    result.Calendars.push_back(std::move(calendar));
  }
  // A stable sort keeps problems on the same line in the order they were added, the file's own
  // before the calendars'.
  std::stable_sort(
      result.Problems.begin(), result.Problems.end(),
      [](const SettingsProblem& a, const SettingsProblem& b) { return a.Line < b.Line; });
  return result;
}

std::string CalendarFilePath(std::string_view eventsFolder, std::string_view address) {
  // Absolute means a leading '/' or '\' (including "\\server") or a drive letter, such as "C:…".
  // Anything else is appended to `eventsFolder`, which must already end in a separator.
  const bool absolute = (!address.empty() && (address[0] == '/' || address[0] == '\\')) ||
                        (address.size() > 1 && address[1] == ':');
  return absolute ? std::string(address) : std::string(eventsFolder) + std::string(address);
}

std::string WithCalendar(std::string_view settingsBytes, std::string_view name,
                         std::string_view url, int refreshMinutes) {
  std::vector<std::pair<std::string, std::string>> entries = {{"url", std::string(url)}};
  // A refreshMinutes of 0 writes no refresh=, so the feed's interval or the default applies when
  // the file is read again.
  if (refreshMinutes != 0) entries.push_back({"refresh", std::to_string(refreshMinutes)});
  return WithSection(settingsBytes, std::string(CalendarSectionPrefix) + std::string(name),
                     entries);
}

std::string WithoutCalendar(std::string_view settingsBytes, std::string_view name) {
  return WithoutSection(settingsBytes, std::string(CalendarSectionPrefix) + std::string(name));
}

// --- Fetching

CalendarState ReadCalendarState(std::string_view bytes) {
  const SettingsFile file = ReadSettings(bytes);
  // With no [state] section `s` is null, and NumberOr and TextOr then give every field its
  // default, which is the state of a calendar never fetched.
  const SettingsSection* s = file.Find("state");
  CalendarState state;
  state.Attempted = NumberOr(s, "attempted", 0);
  state.Updated = NumberOr(s, "updated", 0);
  state.ETag = TextOr(s, "etag");
  state.LastModified = TextOr(s, "last-modified");
  state.Events = static_cast<int>(NumberOr(s, "events", 0));
  state.FeedRefreshMinutes = static_cast<int>(NumberOr(s, "feed-refresh", 0));
  state.Problem = TextOr(s, "problem");
  state.Reason = TextOr(s, "reason");
  state.ProblemSince = NumberOr(s, "problem-since", 0);
  state.Failures = static_cast<int>(NumberOr(s, "failures", 0));
  return state;
}

std::string WriteCalendarState(const CalendarState& state) {
  // Every key is written on each call, in a fixed order with CRLF endings, so a state round-trips
  // through ReadCalendarState.
  std::string out = "[state]\r\n";
  auto add = [&out](const char* key, const std::string& value) {
    out += std::string(key) + "=" + OneLineValue(value) + "\r\n";
  };
  add("attempted", std::to_string(state.Attempted));
  add("updated", std::to_string(state.Updated));
  add("etag", state.ETag);
  add("last-modified", state.LastModified);
  add("events", std::to_string(state.Events));
  add("feed-refresh", std::to_string(state.FeedRefreshMinutes));
  add("problem", state.Problem);
  add("reason", state.Reason);
  add("problem-since", std::to_string(state.ProblemSince));
  add("failures", std::to_string(state.Failures));
  return out;
}

int RefreshInterval(const Subscription& calendar, const CalendarState& state) {
  int minutes = calendar.RefreshMinutes;
  if (!calendar.RefreshGiven && state.FeedRefreshMinutes > 0) minutes = state.FeedRefreshMinutes;
  // The bounds apply to the person's value and the feed's alike: a feed asking for 1 minute gets
  // 5, and one asking for 2880 gets 1440.
  return std::clamp(minutes, MinRefreshMinutes, MaxRefreshMinutes);
}

long long NextFetchDue(const Subscription& calendar, const CalendarState& state) {
  // A time of 0 is already past for any clock, so a calendar never tried is due at once.
  if (state.Attempted == 0) return 0;
  long long minutes = RefreshInterval(calendar, state);
  if (state.Failures > 0) {
    // After 1, 2, 3, 4 failures in a row the wait is 5, 10, 20, 40 minutes, each capped by the
    // normal interval (60 by default). The shift is limited to 16 so 5 << 16 still fits easily.
    const int doublings = std::min(state.Failures - 1, 16);
    minutes = std::min<long long>(minutes, static_cast<long long>(MinRefreshMinutes) << doublings);
  }
  return state.Attempted + minutes * MinuteSeconds;
}

std::vector<std::pair<std::string, std::string>> ConditionalHeaders(const CalendarState& state) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!state.ETag.empty()) headers.push_back({"If-None-Match", state.ETag});
  if (!state.LastModified.empty()) headers.push_back({"If-Modified-Since", state.LastModified});
  return headers;
}

FetchOutcome ApplyFetchAnswer(const CalendarState& before, const FetchAnswer& answer,
                              long long nowUtc) {
  FetchOutcome outcome;
  CalendarState& state = outcome.State;
  // Starting from the old state keeps ETag, LastModified, Events and the feed interval through
  // failures and 304s. Attempted is set on every path, which NextFetchDue counts from.
  state = before;
  state.Attempted = nowUtc;
  auto fail = [&](std::string problem, std::string reason) {
    // ProblemSince marks the first failure of a run and is kept while failures go on, so "since"
    // names when trouble began.
    if (before.Problem.empty() || before.ProblemSince == 0) state.ProblemSince = nowUtc;
    state.Problem = std::move(problem);
    state.Reason = OneLineValue(reason);
    ++state.Failures;
    return outcome;
  };
  auto good = [&]() {
    state.Updated = nowUtc;
    state.Problem.clear();
    state.Reason.clear();
    state.ProblemSince = 0;
    state.Failures = 0;
    return outcome;
  };
  switch (answer.What) {
    case FetchAnswer::Kind::TimedOut:
      return fail("cannot reach host", answer.Reason.empty() ? "no answer in time" : answer.Reason);
    case FetchAnswer::Kind::Unreachable:
      return fail("cannot reach host", answer.Reason.empty() ? "no connection" : answer.Reason);
    case FetchAnswer::Kind::Answered:
      break;
  }
  // A 304 confirms the kept copy: NewCopy stays false and the validators and counts are unchanged.
  if (answer.Status == 304) return good();
  if (answer.Status == 401 || answer.Status == 403)
    return fail("refused", "server answered " + std::to_string(answer.Status) +
                               ": the address may be private and no longer valid");
  if (answer.Status == 404 || answer.Status == 410)
    return fail("not found", "server answered " + std::to_string(answer.Status));
  // Any other status, such as a redirect or 429, is a failure: 500 and above reads "server error",
  // the rest "unexpected answer".
  if (answer.Status != 200) {
    return fail(answer.Status >= 500 ? "server error" : "unexpected answer",
                "server answered " + std::to_string(answer.Status));
  }
  std::vector<ICalComponent> components;
  ICalError error;
  const bool parsed = ParseICalendar(answer.Body, &components, &error);
  const bool calendar =
      parsed && std::any_of(components.begin(), components.end(),
                            [](const ICalComponent& c) { return c.Name == "VCALENDAR"; });
  if (!calendar) {
    // A sign-in page or an error page in place of the calendar is the usual case: say that
    // rather than the parser's first complaint about it.
    std::string_view start = answer.Body;
    // A UTF-8 byte order mark and leading white space are passed over before looking for
    // "BEGIN:VCALENDAR", compared without regard to case.
    if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
    const size_t text = start.find_first_not_of(" \t\r\n");
    const bool begins =
        text != std::string_view::npos && UpperAscii(start.substr(text, 15)) == "BEGIN:VCALENDAR";
    std::string reason = "it does not begin with BEGIN:VCALENDAR";
    // Only a body that claims to be a calendar gets the parser's own words, with its line when
    // known. One that parsed but has no VCALENDAR component is said so plainly.
    if (begins) {
      reason = parsed ? "no VCALENDAR in it" : error.Message;
      if (!parsed && error.Line > 0) reason = "line " + std::to_string(error.Line) + ": " + reason;
    }
    return fail("not a calendar", reason);
  }
  outcome.NewCopy = true;
  // The answer's validators replace the old ones even when empty, so a server that stops sending
  // an ETag is no longer asked about the old one.
  state.ETag = OneLineValue(answer.ETag);
  state.LastModified = OneLineValue(answer.LastModified);
  state.Events =
      static_cast<int>(std::count_if(components.begin(), components.end(),
                                     [](const ICalComponent& c) { return c.Name == "VEVENT"; }));
  // The copy's own interval is stored here and used by RefreshInterval only when the person wrote
  // no refresh=.
  state.FeedRefreshMinutes = FeedRefreshMinutes(components);
  return good();
}

std::string CalendarStateWords(const CalendarState& state, long long nowUtc,
                               const ZoneOffsetAt& localZone) {
  // A problem overrides the "updated" wording, e.g. "cannot reach host since 9:00 (no connection);
  // showing the copy of 8:00". The last part appears only when some fetch has succeeded.
  if (!state.Problem.empty()) {
    std::string text = state.Problem;
    if (state.ProblemSince != 0)
      text += " since " + LocalTimeText(state.ProblemSince, nowUtc, localZone);
    if (!state.Reason.empty()) text += " (" + state.Reason + ")";
    if (state.Updated != 0)
      text += "; showing the copy of " + LocalTimeText(state.Updated, nowUtc, localZone);
    return text;
  }
  if (state.Updated == 0) return "not fetched yet";
  return "updated " + LocalTimeText(state.Updated, nowUtc, localZone);
}

std::string CalendarStateText(std::string_view name, const CalendarState& state, long long nowUtc,
                              const ZoneOffsetAt& localZone) {
  return std::string(name) + ": " + CalendarStateWords(state, nowUtc, localZone);
}

std::vector<std::string> StatesProblemsFirst(std::vector<CalendarStateLine> states) {
  // A stable partition keeps each group in the order given, so calendars stay in their own order
  // within the problem and the fine group.
  std::stable_partition(states.begin(), states.end(),
                        [](const CalendarStateLine& line) { return line.Problem; });
  std::vector<std::string> texts;
  texts.reserve(states.size());
  for (CalendarStateLine& line : states) texts.push_back(std::move(line.Text));
  return texts;
}
