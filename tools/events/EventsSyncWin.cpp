// login and sync on Windows: the password in the credential store, the round over WinHTTP.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "EventsSync.h"
#include "Locale.h"
#include "base/Secret.h"
#include "core/CalDav.h"
#include "net/Credentials.h"
#include "net/SyncRunner.h"
#include "net/WinHttpTransport.h"
#include "store/CodePage.h"

namespace {

// One line of the console typed without being shown, or of standard input as it comes; every
// buffer that held it wiped.
bool ReadSecretLine(bool fromStdin, SecretText* secret) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const bool console = !fromStdin && GetConsoleMode(input, &mode);
  if (!console) {
    std::string line;
    line.reserve(4096);
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    secret->Assign(line.data(), line.size());
    if (!line.empty()) SecureZeroMemory(&line[0], line.size());
    return read;
  }
  std::fprintf(stderr, "password: ");
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::wstring wide;
  wide.reserve(4096);
  wchar_t c = 0;
  DWORD got = 0;
  while (ReadConsoleW(input, &c, 1, &got, nullptr) && got == 1 && c != L'\n') {
    if (c != L'\r') wide += c;
  }
  c = 0;
  SetConsoleMode(input, mode);
  std::fprintf(stderr, "\n");
  std::string utf8 = Utf8OfWide(wide);
  secret->Assign(utf8.data(), utf8.size());
  if (!utf8.empty()) SecureZeroMemory(&utf8[0], utf8.size());
  WipeWide(&wide);
  return true;
}

}  // namespace

int KeepPassword(const SyncCalendar& calendar, bool fromStdin) {
  const std::string refusal = SyncAddressRefusal(calendar.Url);
  if (!refusal.empty()) {
    std::fprintf(stderr, "orvendale-events: nothing kept: %s\n", refusal.c_str());
    return 2;
  }
  WebAddress address;
  std::string error;
  ReadWebAddress(calendar.Url, &address, &error);
  SecretText password;
  if (!ReadSecretLine(fromStdin, &password)) {
    std::fprintf(stderr, "orvendale-events: no password given; nothing kept\n");
    return 2;
  }
  if (!SaveServerPassword(address.Origin(), calendar.User, password, &error)) {
    std::fprintf(stderr, "orvendale-events: the password of %s is not kept: %s\n",
                 calendar.Name.c_str(), error.c_str());
    return 2;
  }
  // What an earlier version kept under the calendar's name is replaced by this.
  ForgetOldCalendarPassword(calendar.Name);
  std::printf("%s: the password is kept in the Windows credential store for %s%s%s\n",
              calendar.Name.c_str(), calendar.User.empty() ? "" : calendar.User.c_str(),
              calendar.User.empty() ? "" : " at ", address.Origin().c_str());
  return 0;
}

int SyncOneCalendar(const SyncCalendar& calendar, const std::string& eventsPath,
                    bool allowDeletions) {
  SyncLogin login;
  FindRoundLogin(calendar, eventsPath, &login);
  WinHttpTransport net;
  const SyncText text{&Utf8ToCodePage, &CodePageToUtf8};
  const SyncRoundResult round =
      RunSyncRound(net, calendar, eventsPath, login, text, allowDeletions);
  for (const std::string& note : round.Notes)
    std::printf("%s: %s\n", calendar.Name.c_str(), note.c_str());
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

std::string LoginProblem(const SyncCalendar& calendar, const SyncState& last) {
  SyncLogin login;
  FindLogin(calendar, last, false, &login);
  return login.Problem;
}
