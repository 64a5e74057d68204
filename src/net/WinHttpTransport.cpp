#include "net/WinHttpTransport.h"

#include <algorithm>
#include <string>

#include "store/CodePage.h"

namespace {

// Resolving, connecting, sending, and waiting for each part of the answer, in milliseconds: a
// server that says nothing for this long is taken as unreachable, and is asked again when due.
const int ResolveTimeout = 10000, ConnectTimeout = 10000, SendTimeout = 15000,
          ReceiveTimeout = 30000;

// An internet handle, closed with its owner.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET Get() const { return handle_; }

 private:
  HINTERNET handle_;
};

std::string Reason(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
      return "no answer in time";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "host name not found";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "the server took no connection";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "connection broken";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return "stopped";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return "secure connection refused";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return "secure connection refused: the server's certificate has expired or is not valid yet";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return "secure connection refused: the server's certificate is for another host name";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "secure connection refused: the server's certificate is not signed by an authority "
             "this computer trusts";
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
      return "secure connection refused: whether the server's certificate was revoked cannot be "
             "checked";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return "secure connection refused: the server's certificate was revoked";
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return "secure connection refused: the server's certificate is not valid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
      return "not a web address";
    default:
      return "network error " + std::to_string(error);
  }
}

// What a secure connection's failure said of the certificate (WINHTTP_CALLBACK_STATUS_FLAG_*),
// in words; "" when it said nothing more.
std::string CertificateWords(DWORD flags) {
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA)
    return Reason(ERROR_WINHTTP_SECURE_INVALID_CA);
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID)
    return Reason(ERROR_WINHTTP_SECURE_CERT_CN_INVALID);
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID)
    return Reason(ERROR_WINHTTP_SECURE_CERT_DATE_INVALID);
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED)
    return Reason(ERROR_WINHTTP_SECURE_CERT_REVOKED);
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED)
    return Reason(ERROR_WINHTTP_SECURE_CERT_REV_FAILED);
  if (flags &
      (WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT | WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE))
    return Reason(ERROR_WINHTTP_SECURE_INVALID_CERT);
  return "";
}

// Told of a secure connection's failure, on the thread that sends: the details are kept in the
// DWORD the request's context points at.
void CALLBACK SecureFailure(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD size) {
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context != 0 && info != nullptr &&
      size >= sizeof(DWORD))
    *reinterpret_cast<DWORD*>(context) = *static_cast<DWORD*>(info);
}

// No answer, and why: a timeout, or no connection at all.
FetchAnswer Failed(DWORD error, DWORD certificate = 0) {
  FetchAnswer answer;
  // Some WinHTTPs pass a socket's own timeout on as it is.
  const bool late = error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT;
  answer.What = late ? FetchAnswer::Kind::TimedOut : FetchAnswer::Kind::Unreachable;
  answer.Status = 0;
  answer.Reason = Reason(error);
  const std::string details = CertificateWords(certificate);
  if (error == ERROR_WINHTTP_SECURE_FAILURE && !details.empty()) answer.Reason = details;
  return answer;
}

// A redirect is answered as it came: both the policy and the feature say so, as WinHTTPs differ
// in which they honour.
bool KeepRedirects(HINTERNET request) {
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  const bool byPolicy =
      WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy) != FALSE;
  DWORD feature = WINHTTP_DISABLE_REDIRECTS;
  const bool byFeature =
      WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature) != FALSE;
  return byPolicy || byFeature;
}

// One header of the answer, or "" when it has none.
std::string Header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::string();
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, &value[0], &size,
                           WINHTTP_NO_HEADER_INDEX))
    return std::string();
  value.resize(size / sizeof(wchar_t));
  return Utf8OfWide(value);
}

}  // namespace

FetchAnswer Transport::Send(const WebRequest&) {
  FetchAnswer answer;
  answer.What = FetchAnswer::Kind::Unreachable;
  answer.Status = 0;
  answer.Reason = "this transport only fetches";
  return answer;
}

WinHttpTransport::WinHttpTransport() {
  // The system's proxy, as the person set it (where the system knows this access type), else the
  // one configured for WinHTTP.
  session_ = WinHttpOpen(L"Orvendale", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                         WINHTTP_NO_PROXY_BYPASS, 0);
  if (session_ == nullptr)
    session_ = WinHttpOpen(L"Orvendale", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
  if (session_ != nullptr)
    WinHttpSetTimeouts(session_, ResolveTimeout, ConnectTimeout, SendTimeout, ReceiveTimeout);
}

WinHttpTransport::~WinHttpTransport() {
  if (session_ != nullptr) WinHttpCloseHandle(session_);
}

bool WinHttpTransport::Track(HINTERNET request) {
  std::lock_guard<std::mutex> hold(lock_);
  if (cancelled_) return false;
  current_.push_back(request);
  return true;
}

void WinHttpTransport::Untrack(HINTERNET request) {
  bool mine = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = std::find(current_.begin(), current_.end(), request);
    if (it != current_.end()) {
      current_.erase(it);
      mine = true;
    }
  }
  if (mine) WinHttpCloseHandle(request);
}

void WinHttpTransport::Cancel() {
  std::vector<HINTERNET> requests;
  {
    std::lock_guard<std::mutex> hold(lock_);
    cancelled_ = true;
    requests.swap(current_);
  }
  // Closing a request ends the call that waits on it with "cancelled".
  for (HINTERNET request : requests) WinHttpCloseHandle(request);
}

FetchAnswer WinHttpTransport::Get(const std::string& address, const RequestHeaders& asked) {
  WebRequest request{"GET", address, {{"Accept", "text/calendar, */*"}}, std::string()};
  request.Headers.insert(request.Headers.end(), asked.begin(), asked.end());
  FetchAnswer answer = Send(request);
  // Only a calendar sent whole is one: an error page is no copy to keep.
  if (answer.What == FetchAnswer::Kind::Answered && answer.Status != 200) {
    answer.Body.clear();
    answer.ETag.clear();
    answer.LastModified.clear();
  }
  return answer;
}

FetchAnswer WinHttpTransport::Send(const WebRequest& asked) {
  if (session_ == nullptr) return Failed(GetLastError());
  const std::wstring url = WideOfUtf8(asked.Url);
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return Failed(GetLastError());
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo != nullptr ? parts.lpszExtraInfo : L"",
                                         parts.dwExtraInfoLength);
  InternetHandle connection(WinHttpConnect(session_, host.c_str(), parts.nPort, 0));
  if (connection.Get() == nullptr) return Failed(GetLastError());
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  HINTERNET request = WinHttpOpenRequest(connection.Get(), WideOfUtf8(asked.Method).c_str(),
                                         path.empty() ? L"/" : path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (request == nullptr) return Failed(GetLastError());
  if (!Track(request)) {
    WinHttpCloseHandle(request);
    return Failed(ERROR_WINHTTP_OPERATION_CANCELLED);
  }
  // The wait for the answer's start is an option of its own (90 s unless set): it gets the
  // session's receive timeout, so that a silent server holds the worker no longer than a slow one.
  DWORD receive = 0, size = sizeof receive;
  if (WinHttpQueryOption(session_, WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive, &size))
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receive, sizeof receive);
  if (!asked.FollowRedirects && !KeepRedirects(request)) {
    // A redirect followed blindly could carry the password to another server: not sent at all.
    Untrack(request);
    FetchAnswer refused = Failed(0);
    refused.Reason = "redirects cannot be turned off here";
    return refused;
  }
  DWORD certificate = 0;
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&certificate);
  WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
  WinHttpSetStatusCallback(request, &SecureFailure, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
  std::wstring headers;
  for (const auto& [name, value] : asked.Headers)
    headers += WideOfUtf8(name) + L": " + WideOfUtf8(value) + L"\r\n";
  if (asked.Authorization != nullptr && !asked.Authorization->Empty()) {
    // The header is ASCII (base64): widened in place, in a buffer made large enough at once, and
    // wiped once sent.
    const std::string& value = asked.Authorization->Get();
    headers.reserve(headers.size() + 17 + value.size());
    headers += L"Authorization: ";
    for (char c : value) headers += static_cast<wchar_t>(static_cast<unsigned char>(c));
    headers += L"\r\n";
  }
  FetchAnswer answer;
  void* data = asked.Body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(asked.Body.data());
  const DWORD dataSize = static_cast<DWORD>(asked.Body.size());
  bool ok =
      WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                         static_cast<DWORD>(headers.size()), data, dataSize, dataSize, 0) &&
      WinHttpReceiveResponse(request, nullptr);
  WipeWide(&headers);
  if (ok) {
    DWORD status = 0;
    size = sizeof status;
    ok = WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    answer.Status = static_cast<int>(status);
  }
  if (ok) {
    answer.ETag = Header(request, WINHTTP_QUERY_ETAG);
    answer.LastModified = Header(request, WINHTTP_QUERY_LAST_MODIFIED);
    answer.Location = Header(request, WINHTTP_QUERY_LOCATION);
    char buffer[16384];
    DWORD read = 0;
    while ((ok = WinHttpReadData(request, buffer, sizeof buffer, &read)) && read > 0) {
      if (answer.Body.size() + read > CalendarSizeCap) {
        Untrack(request);
        answer = FetchAnswer();
        answer.What = FetchAnswer::Kind::Unreachable;
        answer.Status = 0;
        answer.Reason =
            "the calendar is larger than " + std::to_string(CalendarSizeCap >> 20) + " MB";
        return answer;
      }
      answer.Body.append(buffer, read);
    }
  }
  // A cut-off answer is no answer: its half is never taken for the calendar.
  const DWORD error = ok ? 0 : GetLastError();
  Untrack(request);
  return ok ? answer : Failed(error, certificate);
}
