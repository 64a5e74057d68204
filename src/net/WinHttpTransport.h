// The transport on WinHTTP: the system's proxy settings, timeouts that keep a dead server from
// holding the worker for long, and a cap on the size of a calendar.
#pragma once

#include <windows.h>

#include <winhttp.h>

#include <mutex>
#include <vector>

#include "net/Transport.h"

// A calendar larger than this is refused, not held: a wrong address can lead to anything.
constexpr size_t CalendarSizeCap = 32u << 20;

class WinHttpTransport final : public Transport {
 public:
  WinHttpTransport();
  ~WinHttpTransport() override;
  WinHttpTransport(const WinHttpTransport&) = delete;
  WinHttpTransport& operator=(const WinHttpTransport&) = delete;

  FetchAnswer Get(const std::string& url, const RequestHeaders& headers) override;
  FetchAnswer Send(const WebRequest& request) override;
  void Cancel() override;

 private:
  // A request under way joins those Cancel closes; false when cancelled already.
  bool Track(HINTERNET request);
  // The request is closed here unless Cancel closed it.
  void Untrack(HINTERNET request);

  HINTERNET session_ = nullptr;
  std::mutex lock_;  // guards the two below; never held across a network call
  // Every request under way: a sync round has a few in flight at once, each on a thread of its own.
  std::vector<HINTERNET> current_;
  bool cancelled_ = false;
};
