// login and sync on Windows: the password in the credential store, the round over WinHTTP.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "EventsSync.h"
#include "Locale.h"
#include "net/Credentials.h"
#include "net/SyncRunner.h"
#include "net/WinHttpTransport.h"
#include "store/CodePage.h"

namespace {

// One line of the console typed without being shown, or of standard input as it comes.
bool ReadSecretLine(bool fromStdin, std::string* line) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const bool console = !fromStdin && GetConsoleMode(input, &mode);
  if (!console) {
    if (!std::getline(std::cin, *line)) return false;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
  }
  std::fprintf(stderr, "password: ");
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::wstring wide;
  wchar_t c = 0;
  DWORD got = 0;
  while (ReadConsoleW(input, &c, 1, &got, nullptr) && got == 1 && c != L'\n') {
    if (c != L'\r') wide += c;
  }
  SetConsoleMode(input, mode);
  std::fprintf(stderr, "\n");
  *line = Utf8OfWide(wide);
  return true;
}

}  // namespace

int KeepPassword(const SyncCalendar& calendar, bool fromStdin) {
  std::string password, error;
  if (!ReadSecretLine(fromStdin, &password)) {
    std::fprintf(stderr, "orvendale-events: no password given; nothing kept\n");
    return 2;
  }
  if (!SaveCalendarPassword(calendar.Name, calendar.User, password, &error)) {
    std::fprintf(stderr, "orvendale-events: the password of %s is not kept: %s\n",
                 calendar.Name.c_str(), error.c_str());
    return 2;
  }
  std::printf("%s: the password is kept in the Windows credential store\n", calendar.Name.c_str());
  return 0;
}

int SyncOneCalendar(const SyncCalendar& calendar, const std::string& eventsPath) {
  std::string user = calendar.User, password, keptUser;
  LoadCalendarPassword(calendar.Name, &keptUser, &password);
  if (user.empty()) user = keptUser;
  WinHttpTransport net;
  const SyncText text{&Utf8ToCodePage, &CodePageToUtf8};
  const SyncRoundResult round = RunSyncRound(net, calendar, eventsPath, user, password, text);
  if (round.What == SyncRoundResult::Outcome::Failed) {
    std::printf("%s: not synced: %s\n", calendar.Name.c_str(), round.Problem.c_str());
    return 2;
  }
  std::printf("%s: %s (%d %s)\n", calendar.Name.c_str(), round.Summary.c_str(), round.Requests,
              round.Requests == 1 ? "request" : "requests");
  for (const std::string& conflict : round.Conflicts)
    std::printf("  changed on both sides, both kept: %s\n", conflict.c_str());
  for (const std::string& waiting : round.Waiting) std::printf("  not yet: %s\n", waiting.c_str());
  if (round.ReadOnly > 0)
    std::printf("  %d of the server's events shown read-only (a line cannot say them)\n",
                round.ReadOnly);
  if (round.LeftOut > 0)
    std::printf(
        "  %d lines of events.txt left out (no reminder a server can hold; "
        "orvendale-events check says why)\n",
        round.LeftOut);
  return round.What == SyncRoundResult::Outcome::Done ? 0 : 1;
}
