// The transport on WinHTTP: the system's proxy settings, timeouts that keep a dead server from
// holding the worker for long, and a cap on the size of a calendar.
#pragma once

#include <windows.h>

#include <winhttp.h>

#include <mutex>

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
  // The request under way becomes the one Cancel closes; false when cancelled already.
  bool Track(HINTERNET request);
  // The request under way is closed here unless Cancel closed it.
  void Untrack();

  HINTERNET session_ = nullptr;
  std::mutex lock_;  // guards the two below; never held across a network call
  HINTERNET current_ = nullptr;
  bool cancelled_ = false;
};
