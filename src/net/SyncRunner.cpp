#include "net/SyncRunner.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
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

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 307 || status == 308;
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
  if (!answer.Reason.empty()) return answer.Reason;  // a redirect not followed, said why
  return "the server answered " + std::to_string(answer.Status);
}

// Each request of a round: sent to the origin of sync= only, with the password where there is
// one; a redirect on that origin followed once, one elsewhere never.
class RoundExchange {
 public:
  RoundExchange(Transport& net, const WebAddress& collection, const SecretText* authorization)
      : net_(net), origin_(collection.Origin()), authorization_(authorization) {}

  FetchAnswer Send(const char* method, const std::string& url, RequestHeaders headers,
                   const std::string& body) {
    WebRequest request{method, url, std::move(headers), body};
    request.Authorization = authorization_;
    request.FollowRedirects = false;
    FetchAnswer answer = Once(request);
    if (answer.What != FetchAnswer::Kind::Answered || !IsRedirect(answer.Status)) return answer;
    std::string to;
    WebAddress target;
    std::string why;
    if (!ResolveLocation(url, answer.Location, &to) || !ReadWebAddress(to, &target, &why)) {
      answer.Reason = "the server answered " + std::to_string(answer.Status) +
                      " without an address that can be followed";
      return answer;
    }
    const bool permanent = answer.Status == 301 || answer.Status == 308;
    if (target.Origin() != origin_) {
      answer.Reason = "the server sends the request on to " + target.Origin() +
                      ", another server: not followed, so that the password stays with " + origin_ +
                      (permanent ? " (if the calendar moved there, change sync=)" : "");
      return answer;
    }
    request.Url = to;
    FetchAnswer again = Once(request);
    if (again.What == FetchAnswer::Kind::Answered && IsRedirect(again.Status)) {
      again.Reason = "the server sends the request on again: not followed further";
      return again;
    }
    if (permanent) {
      std::lock_guard<std::mutex> hold(lock_);
      if (moved_.empty() && url == collectionUrl_) moved_ = to;
    }
    if (url == collectionUrl_) {
      std::lock_guard<std::mutex> hold(lock_);
      followedCollection_ = to;
    }
    return again;
  }

  // Where the collection was answered from: its address, or where a redirect on its origin led.
  void SetCollection(const std::string& url) { collectionUrl_ = url; }
  std::string FollowedCollection() {
    std::lock_guard<std::mutex> hold(lock_);
    return followedCollection_;
  }
  // Where a permanent redirect of the collection led; "" none.
  std::string Moved() {
    std::lock_guard<std::mutex> hold(lock_);
    return moved_;
  }
  int Requests() const { return requests_; }

 private:
  FetchAnswer Once(const WebRequest& request) {
    ++requests_;
    return net_.Send(request);
  }

  Transport& net_;
  const std::string origin_;
  const SecretText* authorization_;
  std::string collectionUrl_;
  std::atomic<int> requests_{0};
  std::mutex lock_;  // guards the two below: the round's changes are sent a few at once
  std::string followedCollection_, moved_;
};

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string SyncStatePath(const std::string& eventsPath, const std::string& name) {
  return FolderOfPath(eventsPath, '\\') + CalendarsFolderName + "\\" + name + ".sync";
}

void RecordRoundFailure(const std::string& eventsPath, const std::string& name,
                        const std::exception& failure) {
  try {
    WinFiles files;
    std::string bytes;
    const std::string path = SyncStatePath(eventsPath, name);
    SyncState state;
    if (files.ReadAll(path, &bytes)) state = ReadSyncState(bytes);
    state.LastRound = UtcSecondsNow();
    state.Problem = dynamic_cast<const std::bad_alloc*>(&failure) != nullptr
                        ? "the round stopped: not enough memory"
                        : std::string("the round stopped: ") + failure.what();
    WriteState(path, state);
  } catch (...) {
    // Without memory for even this, the next round says it.
  }
}

void FindRoundLogin(const SyncCalendar& calendar, const std::string& eventsPath, SyncLogin* login) {
  WinFiles files;
  std::string bytes;
  SyncState last;
  if (files.ReadAll(SyncStatePath(eventsPath, calendar.Name), &bytes)) last = ReadSyncState(bytes);
  FindLogin(calendar, last, true, login);
}

SyncRoundResult RunSyncRound(Transport& net, const SyncCalendar& calendar,
                             const std::string& eventsPath, const SyncLogin& login,
                             const SyncText& text, bool allowDeletions) {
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
  auto fail = [&](const std::string& problem) {
    result.What = SyncRoundResult::Outcome::Failed;
    result.Problem = problem;
    state.LastRound = now;
    state.Problem = problem;
    WriteState(statePath, state);
    return result;
  };
  // Nothing is sent where the password would travel in clear, or to a server it was not given
  // for. The state keeps the collection it was in step with, so that this is said until login.
  const std::string refusal = SyncAddressRefusal(calendar.Url);
  if (!refusal.empty()) return fail(refusal);
  if (!login.Problem.empty()) return fail(login.Problem);
  if (!login.Note.empty()) result.Notes.push_back(login.Note);
  WebAddress collection;
  std::string why;
  ReadWebAddress(calendar.Url, &collection, &why);
  if (state.Collection != calendar.Url) {
    // Another collection: its items are met afresh, merged by day and text.
    state.Items.clear();
    state.Sending.clear();
    state.Token.clear();
    state.NoTokens = false;
    state.Collection = calendar.Url;
  }
  const bool sendsUser = !login.User.empty() || !login.Password.Empty();
  const bool gavePassword = !login.Password.Empty();
  SecretText authorization;
  if (sendsUser) BasicAuthorization(login.User, login.Password.Get(), authorization.Buffer());
  RoundExchange exchange(net, collection, sendsUser ? &authorization : nullptr);
  exchange.SetCollection(calendar.Url);
  // The collection's address this round: where a redirect on its origin led.
  std::string at = calendar.Url;
  auto send = [&](const char* method, const char* depth, const std::string& body) {
    RequestHeaders headers;
    if (depth != nullptr) headers.emplace_back("Depth", depth);
    headers.emplace_back("Content-Type", "application/xml; charset=utf-8");
    FetchAnswer answer = exchange.Send(method, calendar.Url, std::move(headers), body);
    const std::string followed = exchange.FollowedCollection();
    if (!followed.empty()) at = followed;
    return answer;
  };
  // Some servers refuse a wrong password without reading the request's body and close the
  // connection, which the client then sees as broken: a request without a body tells the two apart.
  auto failed = [&](const FetchAnswer& a) {
    if (a.What == FetchAnswer::Kind::Unreachable && sendsUser) {
      const FetchAnswer probe = exchange.Send("PROPFIND", calendar.Url, {{"Depth", "0"}}, "");
      if (probe.What == FetchAnswer::Kind::Answered && probe.Status == 401)
        return Trouble(probe, 207, calendar, gavePassword);
    }
    return Trouble(a, 207, calendar, gavePassword);
  };
  auto finish = [&]() {
    result.Requests = exchange.Requests();
    return result;
  };

  // 1. What changed on the server: since the token, else every item with its ETag.
  ServerChanges changes;
  bool listed = false;
  DavMultistatus answer;
  std::string unreadable;
  if (!state.Token.empty()) {
    const FetchAnswer a = send("REPORT", "0", SyncCollectionBody(state.Token));
    if (a.What != FetchAnswer::Kind::Answered || a.Status == 401 || IsRedirect(a.Status)) {
      fail(failed(a));
      return finish();
    }
    // A token the server no longer knows (403, 409) asks for the full listing below.
    if (a.Status == 207) {
      if (!ReadMultistatus(a.Body, &answer, &unreadable)) {
        fail("the server's listing cannot be read: " + unreadable);
        return finish();
      }
      changes = ListingOf(answer, at, false);
      listed = true;
    }
  }
  if (!listed) {
    FetchAnswer a;
    if (!state.NoTokens) {
      a = send("REPORT", "0", SyncCollectionBody(""));
      if (a.What != FetchAnswer::Kind::Answered || a.Status == 401 || IsRedirect(a.Status)) {
        fail(failed(a));
        return finish();
      }
      if (a.Status == 207) {
        if (!ReadMultistatus(a.Body, &answer, &unreadable)) {
          fail("the server's listing cannot be read: " + unreadable);
          return finish();
        }
        listed = true;
      }
    }
    if (!listed) {
      // A server that keeps no sync token: its ETags, listed.
      a = send("PROPFIND", "1", EtagListingBody());
      const std::string trouble = Trouble(a, 207, calendar, gavePassword);
      if (!trouble.empty()) {
        fail(trouble);
        return finish();
      }
      if (!ReadMultistatus(a.Body, &answer, &unreadable)) {
        fail("the server's listing cannot be read: " + unreadable);
        return finish();
      }
      answer.SyncToken.clear();
      // Remembered, so that a quiet round asks once.
      state.NoTokens = true;
    }
    changes = ListingOf(answer, at, true);
  }
  const std::string moved = exchange.Moved();

  // 2. The file as it is now.
  std::string bytes;
  const bool exists = files.ReadAll(eventsPath, &bytes);
  if (!exists && GetFileAttributesW(WideOfUtf8(eventsPath).c_str()) != INVALID_FILE_ATTRIBUTES) {
    fail("events.txt cannot be read");
    return finish();
  }
  ReminderLines lines;
  lines.Assign(bytes);
  const SaveResult refused = RewriteRefusal(lines);
  if (refused != SaveResult::Saved) {
    fail("events.txt is not rewritten: " + SaveFailureReason(refused));
    return finish();
  }

  // 3. The items the round needs whole.
  std::vector<DavResponse> fetched;
  const std::vector<std::string> hrefs =
      HrefsToFetch(lines, state, changes, text.FromCodePageText, at);
  for (size_t i = 0; i < hrefs.size(); i += HrefsPerMultiget) {
    const std::vector<std::string> some(
        hrefs.begin() + i, hrefs.begin() + std::min(hrefs.size(), i + HrefsPerMultiget));
    const FetchAnswer a = send("REPORT", "1", MultigetBody(some));
    const std::string trouble = Trouble(a, 207, calendar, gavePassword);
    if (!trouble.empty()) {
      fail(trouble);
      return finish();
    }
    DavMultistatus got;
    if (!ReadMultistatus(a.Body, &got, &unreadable)) {
      fail("the server's events cannot be read: " + unreadable);
      return finish();
    }
    for (DavResponse& r : got.Responses) fetched.push_back(std::move(r));
  }

  // 4. The plan, and the file rewritten first: a change made to it meanwhile stops the round
  // before anything is sent, so that it is never overwritten.
  const SyncContext context{&SystemUtcToLocal,     &SystemZoneTimeToUtc, text.ToCodePageText,
                            text.FromCodePageText, UtcDateTime(now),     at};
  const RoundPlan plan = PlanRound(lines, state, changes, fetched, context);
  // What the round leaves alone is said every time.
  std::vector<std::string> leftAlone;
  if (!moved.empty())
    leftAlone.push_back("the server says the calendar moved for good to " + moved +
                        ": change sync= in orvendale.ini to it");
  if (changes.Incomplete)
    leftAlone.push_back(changes.IncompleteWhy +
                        ": nothing is deleted from it; the next round asks again");
  std::vector<std::string> outside = changes.Outside;
  outside.insert(outside.end(), plan.Outside.begin(), plan.Outside.end());
  if (!outside.empty())
    leftAlone.push_back(Plural(outside.size(), "item", "items") +
                        " named outside the collection left alone (" + outside.front() + ")");
  if (DeletionsHeldBack(plan, state) && !allowDeletions) {
    int synced = 0;
    for (const SyncItem& item : state.Items)
      if (!item.ReadOnly) ++synced;
    result.What = SyncRoundResult::Outcome::Partly;
    result.Summary = "nothing changed";
    result.Waiting = leftAlone;
    result.Waiting.push_back("the server's answer would remove " + std::to_string(plan.Removed) +
                             " of the " + std::to_string(synced) +
                             " lines kept in step with it: nothing removed; "
                             "orvendale-events sync " +
                             calendar.Name + " --allow-deletions lets it");
    state.LastRound = now;
    state.Problem = result.Waiting.back();
    WriteState(statePath, state);
    return finish();
  }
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
      return finish();
    }
    if (saved != SaveResult::Saved) {
      fail("events.txt not rewritten: " + SaveFailureReason(saved));
      return finish();
    }
    result.FileWritten = true;
  }

  // Before a new item leaves, the state says it is on its way: were the round cut off, the next
  // one learns from the server's listing which arrived, rather than making them again.
  if (plan.Created > 0) {
    SyncState sending = StateWhileSending(plan);
    sending.Collection = calendar.Url;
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
  WebAddress target;
  ReadWebAddress(at, &target, &why);
  auto sendOne = [&](size_t i) {
    const SyncRequest& request = plan.Requests[i];
    RequestHeaders extra;
    if (request.What == SyncRequest::Create) {
      extra.emplace_back("If-None-Match", "*");
    } else if (request.ETag.empty()) {
      // Without the item's ETag a change could overwrite another client's: never sent blind.
      notSent[i] = "the server gave no ETag for it; not changed there";
      return;
    } else {
      extra.emplace_back("If-Match", request.ETag);
    }
    std::string url, key;
    if (PlaceOfHref(target, request.Href, &url, &key) != DavPlace::Item) {
      notSent[i] = "outside the collection: not sent";
      return;
    }
    if (request.What != SyncRequest::Delete)
      extra.emplace_back("Content-Type", "text/calendar; charset=utf-8");
    const FetchAnswer a = exchange.Send(request.What == SyncRequest::Delete ? "DELETE" : "PUT", url,
                                        std::move(extra), request.Body);
    ++sent;
    RequestAnswer& got = answers[i];
    if (a.What == FetchAnswer::Kind::Answered) {
      got.Status = a.Status;
      got.ETag = a.ETag;
    }
    const bool ok = (got.Status >= 200 && got.Status < 300) ||
                    (request.What == SyncRequest::Delete && got.Status == 404);
    if (!ok)
      notSent[i] = got.Status == 412 ? "changed on the server meanwhile: merged in the next round"
                                     : Trouble(a, 0, calendar, gavePassword);
  };
  // No exception leaves a helper thread (it would end the host): a request that failed so is
  // one that did not go through, said, and the others go on.
  auto sendTheRest = [&] {
    for (size_t i = next++; i < plan.Requests.size(); i = next++) {
      try {
        sendOne(i);
      } catch (const std::bad_alloc&) {
        answers[i] = RequestAnswer();
        notSent[i] = "not sent: not enough memory";
      } catch (const std::exception& e) {
        answers[i] = RequestAnswer();
        notSent[i] = std::string("not sent: ") + e.what();
      } catch (...) {
        answers[i] = RequestAnswer();
        notSent[i] = "not sent: an unknown failure";
      }
    }
  };
  {
    std::vector<std::thread> helpers;
    const size_t threads = std::min(RequestsInFlight, plan.Requests.size());
    for (size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(sendTheRest);
      } catch (...) {
        break;  // fewer at once: this thread sends the rest itself
      }
    }
    sendTheRest();
    for (std::thread& helper : helpers) helper.join();
  }
  for (size_t i = 0; i < plan.Requests.size(); ++i)
    if (!notSent[i].empty()) result.Waiting.push_back(plan.Requests[i].Line + ": " + notSent[i]);
  SyncState after = SettleRound(plan, answers);
  after.Collection = calendar.Url;
  if (sent > 0) {
    // The token kept is never one from before the round's own writes: the server is asked again,
    // and its token kept only when all it lists since is those writes.
    std::string token;
    if (!after.Token.empty() && after.Token == changes.Token) {
      const FetchAnswer a = send("REPORT", "0", SyncCollectionBody(changes.Token));
      DavMultistatus report;
      if (a.What == FetchAnswer::Kind::Answered && a.Status == 207 &&
          ReadMultistatus(a.Body, &report)) {
        const ServerChanges since = ListingOf(report, at, false);
        if (OnlyOwnChanges(plan, answers, since, at)) token = since.Token;
      }
    }
    after.Token = token;
  }
  result.Waiting.insert(result.Waiting.begin(), leftAlone.begin(), leftAlone.end());
  after.LastRound = now;
  result.Summary = RoundSummary(plan);
  after.Moved = result.Summary;
  after.Problem = result.Waiting.empty() ? "" : result.Waiting.front();
  WriteState(statePath, after);

  result.Conflicts = plan.Conflicts;
  result.ReadOnly = plan.ReadOnly;
  result.LeftOut = plan.LeftOut;
  if (!result.Conflicts.empty() || !result.Waiting.empty() || result.LeftOut > 0)
    result.What = SyncRoundResult::Outcome::Partly;
  return finish();
}
