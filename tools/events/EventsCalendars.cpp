// orvendale-events subscribe NAME URL [--refresh MINUTES] [events.txt]
// orvendale-events unsubscribe NAME [events.txt]
// orvendale-events calendars [events.txt]
// Calendars from elsewhere: the [calendar:NAME] sections of orvendale.ini beside events.txt,
// written through the same rewrite events.txt is saved with, and what is known of each. Reading
// the file, the rules and the expansion are the core's; the tool never uses the network (the
// calendar fetches in the background), but reads a calendar that is a file to count its events.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Commands.h"
#include "EventsFile.h"
#include "EventsSync.h"
#include "Locale.h"
#include "core/CalDav.h"
#include "core/Occurrences.h"
#include "core/Subscriptions.h"
#include "core/SyncEvents.h"

namespace {

constexpr int Done = 0;
constexpr int Partly = 1;
constexpr int Failed = 2;

bool IsOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-';
}

// The person's offsets from UTC, as the system's zone gives them.
bool LocalOffset(long long utc, int* offset) {
  ICalDateTime local;
  if (!UtcToLocalTime(DateTimeOfSeconds(utc, true), &local)) return false;
  *offset = static_cast<int>(SecondsOfDateTime(local) - utc);
  return true;
}

long long NowSeconds() {
  return SecondsOfDateTime(UtcNow());
}

// orvendale.ini's bytes, "" when there is none; false (said) when it is there but unreadable.
bool ReadSettingsBeside(const std::string& settingsPath, std::string* bytes) {
  std::string error;
  bytes->clear();
  if (ReadEventsFile(settingsPath, bytes, &error)) return true;
  if (!FileExists(settingsPath)) return true;
  std::fprintf(stderr, "orvendale-events: cannot read %s: %s\n", settingsPath.c_str(),
               error.c_str());
  return false;
}

const Subscription* FindCalendar(const Subscriptions& all, const std::string& name) {
  for (const Subscription& calendar : all.Calendars) {
    if (UpperAscii(calendar.Name) == UpperAscii(name)) return &calendar;
  }
  return nullptr;
}

std::string Plural(long long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

const char SubscribeUsage[] =
    "usage: orvendale-events subscribe NAME URL [--refresh MINUTES] [events.txt]\n"
    "  Shows a calendar kept elsewhere beside the reminders, read-only: its events mark their\n"
    "  days and join the month's band as \"NAME: summary\". URL is the calendar's address\n"
    "  (https://, http://, webcal://, which is read as https://) or a calendar file (a path or a\n"
    "  file: URL), re-read when it changes. The calendar fetches it in the background every 60\n"
    "  minutes, or as the calendar asks, or every MINUTES (5 to 1440). Written into orvendale.ini\n"
    "  beside the reminder file (events.txt in the current folder unless named); a calendar of\n"
    "  that name already there gets the new address.\n"
    "  Exit status: 0 written, 2 a bad name, address or interval, or orvendale.ini could not be\n"
    "  written.\n";

const char UnsubscribeUsage[] =
    "usage: orvendale-events unsubscribe NAME [events.txt]\n"
    "  Stops showing the calendar NAME: its section leaves orvendale.ini, all else there stays.\n"
    "  Exit status: 0 removed, 1 there was no such calendar, 2 orvendale.ini could not be "
    "written.\n";

const char CalendarsUsage[] =
    "usage: orvendale-events calendars [events.txt]\n"
    "  Lists the calendars of orvendale.ini beside the reminder file: each one's address, when it\n"
    "  was last fetched, its events, what of them cannot be shown (per kind) and its last error.\n"
    "  This tool does not use the network: a web calendar not yet fetched by the calendar says "
    "so;\n"
    "  a calendar file is read to count its events. Lines of orvendale.ini that are wrong are\n"
    "  named with their line numbers.\n"
    "  Exit status: 0 all well, 1 a line of orvendale.ini was skipped or a calendar has a "
    "problem,\n"
    "  2 orvendale.ini could not be read.\n";

int SubscribeCommand(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  int refresh = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(SubscribeUsage, stdout);
      return Done;
    }
    if (arg == "--refresh" && i + 1 < args.size()) {
      const std::string& value = args[++i];
      const bool digits = !value.empty() && value.size() <= 5 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      refresh = digits ? std::atoi(value.c_str()) : -1;
      if (refresh < MinRefreshMinutes || refresh > MaxRefreshMinutes) {
        std::fprintf(stderr, "orvendale-events: --refresh %s: minutes from %d to %d\n",
                     value.c_str(), MinRefreshMinutes, MaxRefreshMinutes);
        return Failed;
      }
      continue;
    }
    if (IsOption(arg)) {
      std::fprintf(stderr, "orvendale-events: unknown option %s\n%s", arg.c_str(), SubscribeUsage);
      return Failed;
    }
    plain.push_back(arg);
  }
  if (plain.size() < 2 || plain.size() > 3) {
    std::fputs(SubscribeUsage, stderr);
    return Failed;
  }
  const std::string& name = plain[0];
  const std::string& url = plain[1];
  const std::string settingsPath =
      BesideEventsFile(plain.size() > 2 ? plain[2] : "events.txt", SettingsFileName);
  std::string why, address;
  Subscription::Source kind;
  if (!ValidCalendarName(name, &why) || !ReadCalendarAddress(url, &kind, &address, &why)) {
    std::fprintf(stderr, "orvendale-events: nothing written: %s\n", why.c_str());
    return Failed;
  }
  std::string before;
  if (!ReadSettingsBeside(settingsPath, &before)) return Failed;
  const bool replacing = FindCalendar(ReadSubscriptions(before), name) != nullptr;
  std::string error;
  if (!RewriteSettingsFile(
          settingsPath,
          [&](const std::string& fresh) { return WithCalendar(fresh, name, url, refresh); },
          &error)) {
    std::fprintf(stderr, "orvendale-events: nothing written; %s not rewritten: %s\n",
                 settingsPath.c_str(), error.c_str());
    return Failed;
  }
  std::printf("%s %s: %s\n", replacing ? "changed" : "subscribed", name.c_str(), address.c_str());
  std::printf("  in %s; the calendar fetches it %s, every %d minutes%s\n", settingsPath.c_str(),
              kind == Subscription::Source::File ? "from the file" : "in the background",
              refresh != 0 ? refresh : DefaultRefreshMinutes,
              refresh != 0 ? "" : " unless it asks for another interval");
  return Done;
}

int UnsubscribeCommand(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(UnsubscribeUsage, stdout);
      return Done;
    }
    if (IsOption(arg)) {
      std::fprintf(stderr, "orvendale-events: unknown option %s\n%s", arg.c_str(),
                   UnsubscribeUsage);
      return Failed;
    }
    plain.push_back(arg);
  }
  if (plain.empty() || plain.size() > 2) {
    std::fputs(UnsubscribeUsage, stderr);
    return Failed;
  }
  const std::string& name = plain[0];
  const std::string settingsPath =
      BesideEventsFile(plain.size() > 1 ? plain[1] : "events.txt", SettingsFileName);
  std::string before;
  if (!ReadSettingsBeside(settingsPath, &before)) return Failed;
  if (ReadSettings(before).Find(CalendarSectionPrefix + name) == nullptr) {
    std::printf("no calendar %s in %s: nothing changed\n", name.c_str(), settingsPath.c_str());
    return Partly;
  }
  std::string error;
  if (!RewriteSettingsFile(
          settingsPath, [&](const std::string& fresh) { return WithoutCalendar(fresh, name); },
          &error)) {
    std::fprintf(stderr, "orvendale-events: nothing removed; %s not rewritten: %s\n",
                 settingsPath.c_str(), error.c_str());
    return Failed;
  }
  std::printf("unsubscribed %s\n", name.c_str());
  return Done;
}

int CalendarsCommand(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(CalendarsUsage, stdout);
      return Done;
    }
    if (IsOption(arg)) {
      std::fprintf(stderr, "orvendale-events: unknown option %s\n%s", arg.c_str(), CalendarsUsage);
      return Failed;
    }
    plain.push_back(arg);
  }
  if (plain.size() > 1) {
    std::fputs(CalendarsUsage, stderr);
    return Failed;
  }
  const std::string eventsPath = plain.empty() ? "events.txt" : plain[0];
  const std::string settingsPath = BesideEventsFile(eventsPath, SettingsFileName);
  std::string bytes;
  if (!ReadSettingsBeside(settingsPath, &bytes)) return Failed;
  const Subscriptions all = ReadSubscriptions(bytes);
  int status = Done;
  for (const SettingsProblem& problem : all.Problems) {
    std::printf("%s:%d: %s\n", settingsPath.c_str(), problem.Line, problem.What.c_str());
    status = Partly;
  }
  const long long now = NowSeconds();
  // The calendars kept in step: where, how often, and their last round.
  for (const SyncCalendar& calendar : all.Synced) {
    std::printf("%s  sync %s%s\n", calendar.Name.c_str(), calendar.Url.c_str(),
                calendar.User.empty() ? "" : (" as " + calendar.User).c_str());
    std::printf("  every %d minutes\n", calendar.IntervalMinutes);
    std::string stateBytes, error;
    const std::string statePath = BesideEventsFile(
        eventsPath, std::string(CalendarsFolderName) + PathSeparator() + calendar.Name + ".sync");
    const SyncState state =
        ReadSyncState(ReadEventsFile(statePath, &stateBytes, &error) ? stateBytes : "");
    // What stops the next round before it sends anything is said before the last round.
    std::string refused = SyncAddressRefusal(calendar.Url);
    if (refused.empty()) refused = LoginProblem(calendar, state);
    if (!refused.empty()) {
      std::printf("  not synced: %s\n", refused.c_str());
      status = Partly;
    }
    std::printf("  %s\n", SyncStateWords(state, now, LocalOffset).c_str());
    if (!state.Problem.empty()) status = Partly;
  }
  if (all.Calendars.empty()) {
    if (all.Synced.empty())
      std::printf("no calendars in %s (orvendale-events subscribe NAME URL adds one)\n",
                  settingsPath.c_str());
    return status;
  }
  for (const Subscription& calendar : all.Calendars) {
    std::printf("%s  %s\n", calendar.Name.c_str(), calendar.Address.c_str());
    const std::string base = BesideEventsFile(
        eventsPath, std::string(CalendarsFolderName) + PathSeparator() + calendar.Name);
    std::string stateBytes, copy, error;
    const bool hasState = ReadEventsFile(base + ".state", &stateBytes, &error);
    const CalendarState state = ReadCalendarState(hasState ? stateBytes : "");
    std::printf("  every %d minutes\n", RefreshInterval(calendar, state));
    bool hasCopy = ReadEventsFile(base + ".ics", &copy, &error);
    const bool file = calendar.Kind == Subscription::Source::File;
    if (!hasCopy && file) {
      // A calendar file is read here as the calendar reads it.
      hasCopy = ReadEventsFile(CalendarFilePath(BesideEventsFile(eventsPath, ""), calendar.Address),
                               &copy, &error);
      if (!hasCopy) {
        std::printf("  cannot read the file: %s\n", error.c_str());
        status = Partly;
      }
    }
    if (hasState) {
      std::printf("  %s\n", CalendarStateWords(state, now, LocalOffset).c_str());
      if (!state.Problem.empty()) status = Partly;
    } else if (!file) {
      std::printf(
          "  not fetched yet (the calendar fetches it while it runs; this tool does not "
          "use the network)\n");
    }
    if (!hasCopy) continue;
    ICalError problem;
    const CalendarEventsPtr events = ReadCalendarEvents(copy, ZoneTimeToUtc, &problem);
    if (!events) {
      std::printf("  its copy is not a calendar: line %zu: %s\n", problem.Line,
                  problem.Message.c_str());
      status = Partly;
      continue;
    }
    std::printf("  %s\n", Plural(CalendarEventCount(*events), "event", "events").c_str());
    for (const NotExpanded& left : CalendarLeftOut(*events)) {
      std::printf("  left out: %s (%s)\n", Plural(left.Count, "event", "events").c_str(),
                  left.Kind.c_str());
    }
  }
  return status;
}
