#include "net/SyncRunner.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include <windows.h>

#include "base/Owned.h"
#include "core/CalendarMath.h"
#include "core/SyncRound.h"
#include "store/CodePage.h"
#include "store/FileAccess.h"
#include "store/ReminderStore.h"
#include "store/SystemZone.h"

namespace {

// A calendar-multiget names at most this many items: servers cap a request's size.
const size_t HrefsPerMultiget = 500;

// The changes a round sends at once. Each request waits for a whole exchange with the server (on a
// connection kept alive, WinHTTP's body leaves only once the server acknowledged the headers, which
// a server may delay by tens of milliseconds), so a first round of thousands of new items takes
// several times less with a few in flight. Every change of a round names an item of its own with
// its own precondition, so their order changes nothing; and a few connections to one server are
// what any web client opens.
const size_t RequestsInFlight = 4;

ICalDateTime UtcDateTime(long long seconds) {
  const long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int rest = static_cast<int>(seconds - days * 86400);
  const CalendarDate date = DateFromEpoch(static_cast<int>(days));
  return ICalDateTime{date.Year,   date.Month,     date.Day,  true,
                      rest / 3600, rest / 60 % 60, rest % 60, true};
}

// The state written whole beside events.txt: a reader finds the old one or the new one.
bool WriteState(const std::string& path, const SyncState& state) {
  WinFiles files;
  ReminderLines lines;
  RewriteJob job;
  job.Path = path;
  job.Lines = &lines;
  job.KeepVersion = false;  // the versions under history are events.txt's
  const std::string bytes = WriteSyncState(state);
  job.Change = [&](const ReminderLines&, std::string* out) {
    *out = bytes;
    return SaveResult::Saved;
  };
  std::string written;
  bool replaced = false;
  return RewriteFile(files, job, &written, &replaced) == SaveResult::Saved;
}

// Why an answer is no answer to go on with, in words; "" when it is one (the status expected).
std::string Trouble(const FetchAnswer& answer, int expected, const SyncCalendar& calendar,
                    bool gavePassword) {
  if (answer.What != FetchAnswer::Kind::Answered)
    return "cannot reach the server (" + answer.Reason + ")";
  if (answer.Status == expected) return "";
  if (answer.Status == 401)
    return gavePassword ? "the server refused the user name or password"
                        : "the server asks for a password: orvendale-events login " + calendar.Name;
  if (answer.Status == 404) return "no calendar at " + calendar.Url;
  return "the server answered " + std::to_string(answer.Status);
}

}  // namespace

std::string SyncStatePath(const std::string& eventsPath, const std::string& name) {
  return FolderOfPath(eventsPath, '\\') + CalendarsFolderName + "\\" + name + ".sync";
}

SyncRoundResult RunSyncRound(Transport& net, const SyncCalendar& calendar,
                             const std::string& eventsPath, const std::string& user,
                             const std::string& password, const SyncText& text) {
  SyncRoundResult result;
  // One round at a time on a calendar folder (the calendar's worker and the tool may both start
  // one): two at once could each create the same new line's event.
  wchar_t full[MAX_PATH * 4];
  const std::wstring wide = WideOfUtf8(eventsPath);
  const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
  NamedClaim alone;
  if (!alone.Take(NamedClaim::ForFile(
          L"Orvendale-sync", length > 0 && length < MAX_PATH * 4 ? std::wstring(full) : wide))) {
    result.What = SyncRoundResult::Outcome::Partly;
    result.Summary = "nothing changed";
    result.Waiting.push_back("another round of this folder is running: the next one follows");
    return result;
  }
  const long long now = UtcSecondsNow();
  WinFiles files;
  files.MakeFolder(FolderOfPath(eventsPath, '\\') + CalendarsFolderName);
  const std::string statePath = SyncStatePath(eventsPath, calendar.Name);
  std::string stateBytes;
  SyncState state;
  if (files.ReadAll(statePath, &stateBytes)) state = ReadSyncState(stateBytes);
  if (state.Collection != calendar.Url) {
    // Another collection: its items are met afresh, merged by day and text.
    state.Items.clear();
    state.Sending.clear();
    state.Token.clear();
    state.NoTokens = false;
    state.Collection = calendar.Url;
  }
  const bool sendsUser = !user.empty() || !password.empty();
  const bool gavePassword = !password.empty();
  auto compose = [&](const char* method, const std::string& url, const char* depth,
                     const char* type, const std::string& body, RequestHeaders extra) {
    WebRequest request{method, url, std::move(extra), body};
    if (depth != nullptr) request.Headers.emplace_back("Depth", depth);
    if (type != nullptr) request.Headers.emplace_back("Content-Type", type);
    if (sendsUser)
      request.Headers.emplace_back("Authorization", BasicAuthorization(user, password));
    return request;
  };
  auto send = [&](const char* method, const std::string& url, const char* depth, const char* type,
                  const std::string& body, RequestHeaders extra) {
    ++result.Requests;
    return net.Send(compose(method, url, depth, type, body, std::move(extra)));
  };
  const char* xml = "application/xml; charset=utf-8";
  // Some servers refuse a wrong password without reading the request's body and close the
  // connection, which the client then sees as broken: a request without a body tells the two apart.
  auto failed = [&](const FetchAnswer& a) {
    if (a.What == FetchAnswer::Kind::Unreachable && sendsUser) {
      const FetchAnswer probe = send("PROPFIND", calendar.Url, "0", nullptr, "", {});
      if (probe.What == FetchAnswer::Kind::Answered && probe.Status == 401)
        return Trouble(probe, 207, calendar, gavePassword);
    }
    return Trouble(a, 207, calendar, gavePassword);
  };
  auto fail = [&](const std::string& problem) {
    result.What = SyncRoundResult::Outcome::Failed;
    result.Problem = problem;
    state.LastRound = now;
    state.Problem = problem;
    WriteState(statePath, state);
    return result;
  };

  // 1. What changed on the server: since the token, else every item with its ETag.
  ServerChanges changes;
  bool listed = false;
  DavMultistatus answer;
  if (!state.Token.empty()) {
    const FetchAnswer a =
        send("REPORT", calendar.Url, "0", xml, SyncCollectionBody(state.Token), {});
    if (a.What != FetchAnswer::Kind::Answered || a.Status == 401) return fail(failed(a));
    // A token the server no longer knows (403, 409) asks for the full listing below.
    if (a.Status == 207 && ReadMultistatus(a.Body, &answer)) {
      changes.Full = false;
      listed = true;
    }
  }
  if (!listed) {
    FetchAnswer a;
    if (!state.NoTokens) {
      a = send("REPORT", calendar.Url, "0", xml, SyncCollectionBody(""), {});
      if (a.What != FetchAnswer::Kind::Answered || a.Status == 401) return fail(failed(a));
      listed = a.Status == 207 && ReadMultistatus(a.Body, &answer);
    }
    if (!listed) {
      // A server that keeps no sync token: its ETags, listed.
      a = send("PROPFIND", calendar.Url, "1", xml, EtagListingBody(), {});
      const std::string trouble = Trouble(a, 207, calendar, gavePassword);
      if (!trouble.empty()) return fail(trouble);
      if (!ReadMultistatus(a.Body, &answer)) return fail("the server's listing cannot be read");
      answer.SyncToken.clear();
      // Remembered, so that a quiet round asks once.
      state.NoTokens = true;
      listed = true;
    }
    changes.Full = true;
  }
  changes.Items = std::move(answer.Responses);
  changes.Token = answer.SyncToken;

  // 2. The file as it is now.
  std::string bytes;
  const bool exists = files.ReadAll(eventsPath, &bytes);
  if (!exists && GetFileAttributesW(WideOfUtf8(eventsPath).c_str()) != INVALID_FILE_ATTRIBUTES)
    return fail("events.txt cannot be read");
  ReminderLines lines;
  lines.Assign(bytes);
  const SaveResult refusal = RewriteRefusal(lines);
  if (refusal != SaveResult::Saved)
    return fail("events.txt is not rewritten: " + SaveFailureReason(refusal));

  // 3. The items the round needs whole.
  std::vector<DavResponse> fetched;
  const std::vector<std::string> hrefs = HrefsToFetch(lines, state, changes, text.FromCodePageText);
  for (size_t at = 0; at < hrefs.size(); at += HrefsPerMultiget) {
    const std::vector<std::string> some(
        hrefs.begin() + at, hrefs.begin() + std::min(hrefs.size(), at + HrefsPerMultiget));
    const FetchAnswer a = send("REPORT", calendar.Url, "1", xml, MultigetBody(some), {});
    const std::string trouble = Trouble(a, 207, calendar, gavePassword);
    if (!trouble.empty()) return fail(trouble);
    DavMultistatus got;
    if (!ReadMultistatus(a.Body, &got)) return fail("the server's events cannot be read");
    for (DavResponse& r : got.Responses) fetched.push_back(std::move(r));
  }

  // 4. The plan, and the file rewritten first: a change made to it meanwhile stops the round
  // before anything is sent, so that it is never overwritten.
  const SyncContext context{&SystemUtcToLocal,     &SystemZoneTimeToUtc, text.ToCodePageText,
                            text.FromCodePageText, UtcDateTime(now),     calendar.Url};
  const RoundPlan plan = PlanRound(lines, state, changes, fetched, context);
  if (plan.FileChanged) {
    ReminderStore store(eventsPath);
    const SaveResult saved = store.Rewrite([&](const ReminderLines& fresh, std::string* out) {
      if (fresh.Bytes() != bytes) return SaveResult::ChangedMeanwhile;
      *out = plan.Bytes;
      return SaveResult::Saved;
    });
    if (saved == SaveResult::ChangedMeanwhile) {
      result.What = SyncRoundResult::Outcome::Partly;
      result.Waiting.push_back("events.txt changed during the round: the next round takes it in");
      result.Summary = "nothing changed";
      state.LastRound = now;
      state.Problem.clear();
      WriteState(statePath, state);
      return result;
    }
    if (saved != SaveResult::Saved)
      return fail("events.txt not rewritten: " + SaveFailureReason(saved));
    result.FileWritten = true;
  }

  // Before a new item leaves, the state says it is on its way: were the round cut off, the next
  // one learns from the server's listing which arrived, rather than making them again.
  if (plan.Created > 0) {
    SyncState sending = StateWhileSending(plan);
    sending.LastRound = state.LastRound;
    sending.Moved = state.Moved;
    sending.Problem = state.Problem;
    WriteState(statePath, sending);
  }

  // 5. The changes to the server, each with its precondition, a few at once.
  std::vector<RequestAnswer> answers(plan.Requests.size());
  std::vector<std::string> notSent(plan.Requests.size());  // why a change did not go through
  std::atomic<size_t> next{0};
  std::atomic<int> sent{0};
  auto sendTheRest = [&] {
    for (size_t i = next++; i < plan.Requests.size(); i = next++) {
      const SyncRequest& request = plan.Requests[i];
      RequestHeaders extra;
      if (request.What == SyncRequest::Create) {
        extra.emplace_back("If-None-Match", "*");
      } else if (request.ETag.empty()) {
        // Without the item's ETag a change could overwrite another client's: never sent blind.
        notSent[i] = "the server gave no ETag for it; not changed there";
        continue;
      } else {
        extra.emplace_back("If-Match", request.ETag);
      }
      const char* method = request.What == SyncRequest::Delete ? "DELETE" : "PUT";
      const FetchAnswer a = net.Send(
          compose(method, DavAddress(calendar.Url, request.Href), nullptr,
                  request.What == SyncRequest::Delete ? nullptr : "text/calendar; charset=utf-8",
                  request.Body, std::move(extra)));
      ++sent;
      RequestAnswer& got = answers[i];
      if (a.What == FetchAnswer::Kind::Answered) {
        got.Status = a.Status;
        got.ETag = a.ETag;
      }
      const bool ok = (got.Status >= 200 && got.Status < 300) ||
                      (request.What == SyncRequest::Delete && got.Status == 404);
      if (!ok)
        notSent[i] = got.Status == 412
                         ? "changed on the server meanwhile: merged in the next round"
                     : a.What != FetchAnswer::Kind::Answered
                         ? "cannot reach the server (" + a.Reason + ")"
                         : "the server answered " + std::to_string(got.Status);
    }
  };
  {
    std::vector<std::thread> helpers;
    const size_t threads = std::min(RequestsInFlight, plan.Requests.size());
    for (size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(sendTheRest);
      } catch (const std::system_error&) {
        break;  // fewer at once: this thread sends the rest itself
      }
    }
    sendTheRest();
    for (std::thread& helper : helpers) helper.join();
  }
  result.Requests += sent;
  for (size_t i = 0; i < plan.Requests.size(); ++i)
    if (!notSent[i].empty()) result.Waiting.push_back(plan.Requests[i].Line + ": " + notSent[i]);
  SyncState after = SettleRound(plan, answers);
  after.LastRound = now;
  result.Summary = RoundSummary(plan);
  after.Moved = result.Summary;
  after.Problem = result.Waiting.empty() ? "" : result.Waiting.front();
  if (!result.Waiting.empty()) after.Token = state.Token;  // asked again next round
  WriteState(statePath, after);

  result.Conflicts = plan.Conflicts;
  result.ReadOnly = plan.ReadOnly;
  result.LeftOut = plan.LeftOut;
  if (!result.Conflicts.empty() || !result.Waiting.empty() || result.LeftOut > 0)
    result.What = SyncRoundResult::Outcome::Partly;
  return result;
}
