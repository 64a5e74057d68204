// src/net/ fetches the calendars a person subscribed to, off the UI thread: the transport that asks
// a web server for a calendar (WinHTTP, or a fake in tests) and the fetcher that owns the worker
// thread and the last good copies under calendars\. It uses store/, core/ and base/; nothing of the
// face, the ui or the plug-in.
//
// The transport: conditional GETs, and a sync round's requests (a few in flight at once, each on a
// thread of its own), which another thread may cancel. Certificate errors are answers' failures,
// said in words and never ignored.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/Secret.h"
#include "core/Subscriptions.h"

using RequestHeaders = std::vector<std::pair<std::string, std::string>>;

// Any request of a calendar server (PROPFIND, REPORT, PUT, DELETE): the answer's status, body
// and ETag come back in a FetchAnswer whatever the status.
struct WebRequest {
  std::string Method;
  std::string Url;
  RequestHeaders Headers;
  std::string Body;
  // The Authorization header's value, lent by the round that owns (and wipes) it; null for none.
  const SecretText* Authorization = nullptr;
  // A redirect is followed by the transport itself (a feed's fetch), or answered as it came, its
  // Location in the answer (a sync round follows a same-origin one itself, and none elsewhere).
  bool FollowRedirects = true;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Asks for the calendar at the http(s) `url` with the headers given (the conditional ones);
  // blocks the calling (worker) thread until the answer, a timeout or a cancel.
  virtual FetchAnswer Get(const std::string& url, const RequestHeaders& headers) = 0;
  // Sends the request and waits as Get does; safe to call from several threads at once. A
  // transport for fetching alone need not: it answers that it cannot reach the server.
  virtual FetchAnswer Send(const WebRequest& request);
  // From any thread: every request under way (and every later one) ends at once with an error.
  virtual void Cancel() = 0;
};
