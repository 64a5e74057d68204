// orvendale-events: the command line of the reminder file's tools.
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "EventsFile.h"
#include "Locale.h"

namespace {

void PrintUsage(std::FILE* to) {
  // Each usage text ends in a newline and the format adds another, so a blank line separates the
  // commands.
  std::fprintf(to, "%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n", CheckUsage, ExportUsage, ImportUsage,
               SubscribeUsage, UnsubscribeUsage, CalendarsUsage, LoginUsage, SyncUsage);
  std::fprintf(to,
               "orvendale-events --version: the version. The ANSI code page texts are read and "
               "written in: %s.\n",
               CodePageName().c_str());
}

}  // namespace

bool ReadGivenFile(const std::string& path, std::string* bytes) {
  std::string error;
  if (ReadEventsFile(path, bytes, &error)) return true;
  // On failure the read error is printed, so callers can simply return their failure status.
  std::fprintf(stderr, "orvendale-events: cannot read %s: %s\n", path.c_str(), error.c_str());
  return false;
}

int main(int argc, char** argv) {
  const std::vector<std::string> all = CommandArguments(argc, argv);
  // With no arguments the command is empty, matches nothing, and ends in the usage on standard
  // error with status 2.
  const std::string command = !all.empty() ? all[0] : "";
  // The command word is dropped, so each command sees only its own arguments.
  const std::vector<std::string> args(all.begin() + (all.empty() ? 0 : 1), all.end());
  if (command == "check") return CheckCommand(args);
  if (command == "export") return ExportCommand(args);
  if (command == "import") return ImportCommand(args);
  if (command == "subscribe") return SubscribeCommand(args);
  if (command == "unsubscribe") return UnsubscribeCommand(args);
  if (command == "calendars") return CalendarsCommand(args);
  if (command == "login") return LoginCommand(args);
  if (command == "sync") return SyncCommand(args);
  if (command == "--version") {
    std::printf("orvendale-events %s\n", ORV_VERSION);
    return 0;
  }
  if (command == "--help" || command == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  PrintUsage(stderr);
  // 2 is the same failure status that the commands use.
  return 2;
}
