#include "core/CalDav.h"

#include "core/Xml.h"

namespace {

std::string_view TrimmedView(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::string_view();
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

int HexValue(char h) {
  if (h >= '0' && h <= '9') return h - '0';
  if (h >= 'a' && h <= 'f') return h - 'a' + 10;
  if (h >= 'A' && h <= 'F') return h - 'A' + 10;
  return -1;
}

// A path with its percent escapes resolved; false for a broken escape or one that makes a
// control character.
bool Unescaped(std::string_view path, std::string* out) {
  out->clear();
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      if (i + 2 >= path.size()) return false;
      const int high = HexValue(path[i + 1]), low = HexValue(path[i + 2]);
      if (high < 0 || low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    *out += c;
  }
  return true;
}

// A path as written in an href or an address: '/' first, and none of the characters that could
// make two readers see two places (blanks, controls, backslashes, a fragment or a query).
bool PlainPath(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  for (char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '\\' || c == '#' || c == '?') return false;
  }
  return true;
}

// No "." or ".." segment, written or escaped: a server would resolve it somewhere else.
bool WithoutDotSegments(std::string_view decoded) {
  size_t start = 0;
  while (start <= decoded.size()) {
    size_t end = decoded.find('/', start);
    if (end == std::string_view::npos) end = decoded.size();
    const std::string_view segment = decoded.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The status of a status element; false when it says none.
bool StatusOf(const XmlElement& element, int* status) {
  *status = DavStatusOfLine(element.Text);
  return *status != 0;
}

bool Is2xx(int status) {
  return status >= 200 && status < 300;
}

}  // namespace

int DavStatusOfLine(std::string_view line) {
  // "HTTP/1.1 200 OK", the reason phrase optional.
  line = TrimmedView(line);
  if (line.compare(0, 5, "HTTP/") != 0) return 0;
  size_t i = 5;
  const size_t major = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == major || i >= line.size() || line[i] != '.') return 0;
  const size_t minor = ++i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == minor || i >= line.size() || line[i] != ' ') return 0;
  ++i;
  if (i + 3 > line.size()) return 0;
  int status = 0;
  for (size_t k = i; k < i + 3; ++k) {
    if (line[k] < '0' || line[k] > '9') return 0;
    status = status * 10 + (line[k] - '0');
  }
  if (i + 3 < line.size() && line[i + 3] != ' ') return 0;
  return status >= 100 ? status : 0;
}

bool ReadMultistatus(std::string_view body, DavMultistatus* answer, std::string* why) {
  *answer = DavMultistatus();
  std::string reason;
  auto refuse = [&](std::string text) {
    if (why != nullptr) *why = std::move(text);
    *answer = DavMultistatus();
    return false;
  };
  XmlElement root;
  if (!ReadXml(body, &root, &reason)) return refuse("not XML (" + reason + ")");
  if (!root.Is(DavNamespace, "multistatus")) return refuse("no DAV: multistatus");
  for (const XmlElement& part : root.Children) {
    if (part.Is(DavNamespace, "sync-token")) {
      answer->SyncToken = std::string(TrimmedView(part.Text));
      continue;
    }
    if (!part.Is(DavNamespace, "response")) continue;
    std::vector<std::string> hrefs;
    const XmlElement* status = nullptr;
    std::vector<const XmlElement*> propstats;
    for (const XmlElement& child : part.Children) {
      if (child.Is(DavNamespace, "href"))
        hrefs.emplace_back(TrimmedView(child.Text));
      else if (child.Is(DavNamespace, "status"))
        status = &child;
      else if (child.Is(DavNamespace, "propstat"))
        propstats.push_back(&child);
    }
    if (hrefs.empty() || hrefs[0].empty()) return refuse("a response without an href");
    // Either a status for its hrefs, or the propstats of its one href.
    if ((status == nullptr) == propstats.empty() || (status == nullptr && hrefs.size() > 1))
      return refuse("a response that is neither a status nor properties: " + hrefs[0]);
    DavResponse response;
    if (status != nullptr && !StatusOf(*status, &response.Status))
      return refuse("a status that is no HTTP status: " + std::string(TrimmedView(status->Text)));
    for (const XmlElement* propstat : propstats) {
      const XmlElement* its = propstat->Child(DavNamespace, "status");
      int code = 0;
      if (its == nullptr || !StatusOf(*its, &code))
        return refuse("a propstat without an HTTP status: " + hrefs[0]);
      const XmlElement* prop = propstat->Child(DavNamespace, "prop");
      if (!Is2xx(code) || prop == nullptr) continue;
      for (const XmlElement& property : prop->Children) {
        if (property.Is(DavNamespace, "getetag")) {
          response.ETag = std::string(TrimmedView(property.Text));
        } else if (property.Is(CalDavNamespace, "calendar-data")) {
          response.CalendarData = property.Text;
          response.HasCalendarData = true;
        } else if (property.Is(DavNamespace, "resourcetype")) {
          response.IsCollection = property.Child(DavNamespace, "collection") != nullptr;
        }
      }
    }
    for (std::string& href : hrefs) {
      if (href.empty()) return refuse("a response with an empty href");
      response.Href = std::move(href);
      answer->Responses.push_back(response);
    }
  }
  return true;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

std::string SyncCollectionBody(std::string_view token) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" +
         XmlEscape(token) +
         "</D:sync-token><D:sync-level>1</D:sync-level><D:prop><D:getetag/></D:prop>"
         "</D:sync-collection>\r\n";
}

std::string MultigetBody(const std::vector<std::string>& hrefs) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<C:calendar-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
      "<D:prop><D:getetag/><C:calendar-data/></D:prop>";
  for (const std::string& href : hrefs) body += "<D:href>" + XmlEscape(href) + "</D:href>";
  return body + "</C:calendar-multiget>\r\n";
}

std::string EtagListingBody() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getetag/></D:prop>"
         "</D:propfind>\r\n";
}

std::string WebAddress::Origin() const {
  return Scheme + "://" + Host + ":" + std::to_string(Port);
}

bool ReadWebAddress(std::string_view url, WebAddress* address, std::string* why) {
  *address = WebAddress();
  const size_t colon = url.find("://");
  const std::string scheme = LowerAscii(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  if (scheme != "http" && scheme != "https") {
    *why = "not an http:// or https:// address";
    return false;
  }
  address->Scheme = scheme;
  const size_t hostStart = colon + 3;
  const size_t pathStart = url.find('/', hostStart);
  const std::string_view authority = url.substr(
      hostStart, (pathStart == std::string_view::npos ? url.size() : pathStart) - hostStart);
  if (authority.find('@') != std::string_view::npos) {
    *why =
        "a user or password written into the address (user= names the user; "
        "orvendale-events login keeps the password)";
    return false;
  }
  std::string_view host = authority, port;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      *why = "an IPv6 address without its closing bracket";
      return false;
    }
    host = authority.substr(0, close + 1);
    const std::string_view inside = host.substr(1, host.size() - 2);
    if (inside.empty() ||
        inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
      *why = "a host that is no IPv6 address: " + std::string(host);
      return false;
    }
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') {
        *why = "a host that cannot be read: " + std::string(authority);
        return false;
      }
      port = rest.substr(1);
    } else {
      port = std::string_view();
    }
  } else {
    const size_t portColon = authority.find(':');
    if (portColon != std::string_view::npos) {
      host = authority.substr(0, portColon);
      port = authority.substr(portColon + 1);
    }
    if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                            std::string_view::npos) {
      *why = "a host name that cannot be read: " + std::string(authority);
      return false;
    }
  }
  address->Host = LowerAscii(host);
  if (authority.find(':') != std::string_view::npos &&
      (authority[0] != '[' || !port.empty() || authority.back() != ']')) {
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535) {
      *why = "a port that is no number from 1 to 65535: " + std::string(authority);
      return false;
    }
    address->Port = std::stoi(std::string(port));
  } else {
    address->Port = scheme == "https" ? 443 : 80;
  }
  address->Path = pathStart == std::string_view::npos ? "/" : std::string(url.substr(pathStart));
  std::string decoded;
  if (!PlainPath(address->Path) || !Unescaped(address->Path, &decoded)) {
    *why = "a path that cannot be read: " + address->Path;
    return false;
  }
  return true;
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal numbers.
  int parts = 0;
  size_t i = 0;
  while (i <= host.size()) {
    size_t end = host.find('.', i);
    if (end == std::string_view::npos) end = host.size();
    const std::string_view part = host.substr(i, end - i);
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    const int value = std::stoi(std::string(part));
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    i = end + 1;
  }
  return parts == 4;
}

std::string SyncAddressRefusal(std::string_view url) {
  WebAddress address;
  std::string why;
  if (!ReadWebAddress(url, &address, &why)) return "sync=" + std::string(url) + ": " + why;
  if (address.Scheme == "http" && !IsLoopbackHost(address.Host))
    return "sync=" + std::string(url) +
           " would send the password across the network in clear: use the server's https:// "
           "address (plain http:// only to this computer, 127.0.0.1 or localhost)";
  return "";
}

DavPlace PlaceOfHref(const WebAddress& collection, std::string_view href, std::string* url,
                     std::string* key) {
  std::string path;
  if (href.find("://") != std::string_view::npos) {
    WebAddress address;
    std::string why;
    if (!ReadWebAddress(href, &address, &why) || address.Origin() != collection.Origin())
      return DavPlace::Outside;
    path = address.Path;
  } else if (href.compare(0, 2, "//") == 0) {
    return DavPlace::Outside;  // another host, on the same scheme
  } else if (!href.empty() && href[0] == '/') {
    path = std::string(href);
  } else {
    path = collection.Path;
    if (path.empty() || path.back() != '/') path += '/';
    path += std::string(href);
  }
  std::string decoded, base;
  if (!PlainPath(path) || !Unescaped(path, &decoded) || !WithoutDotSegments(decoded) ||
      !Unescaped(collection.Path, &base))
    return DavPlace::Outside;
  if (base.empty() || base.back() != '/') base += '/';
  if (decoded.size() < base.size() || decoded.compare(0, base.size(), base) != 0) {
    // The collection named without its closing slash is the collection.
    return decoded + "/" == base ? DavPlace::Collection : DavPlace::Outside;
  }
  if (decoded.size() == base.size() || decoded.back() == '/') return DavPlace::Collection;
  *url = collection.Scheme + "://" + collection.Host + ":" + std::to_string(collection.Port) + path;
  *key = std::move(decoded);
  return DavPlace::Item;
}

bool ResolveLocation(std::string_view requestUrl, std::string_view location, std::string* url) {
  WebAddress request, target;
  std::string why;
  location = TrimmedView(location);
  if (location.empty() || !ReadWebAddress(requestUrl, &request, &why)) return false;
  std::string absolute;
  if (location.find("://") != std::string_view::npos) {
    absolute = std::string(location);
  } else if (location.compare(0, 2, "//") == 0) {
    absolute = request.Scheme + ":" + std::string(location);
  } else if (location[0] == '/') {
    absolute = request.Origin() + std::string(location);
  } else {
    const std::string& path = request.Path;
    absolute = request.Origin() + path.substr(0, path.rfind('/') + 1) + std::string(location);
  }
  if (!ReadWebAddress(absolute, &target, &why)) return false;
  std::string decoded;
  if (!Unescaped(target.Path, &decoded) || !WithoutDotSegments(decoded)) return false;
  *url = target.Origin() + target.Path;
  return true;
}

void BasicAuthorization(std::string_view user, std::string_view password, std::string* out) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // "user:password" read in place, never put together in a string of its own.
  const size_t size = user.size() + 1 + password.size();
  auto at = [&](size_t i) -> unsigned char {
    if (i < user.size()) return static_cast<unsigned char>(user[i]);
    if (i == user.size()) return ':';
    return static_cast<unsigned char>(password[i - user.size() - 1]);
  };
  out->clear();
  out->reserve(6 + (size + 2) / 3 * 4);
  *out += "Basic ";
  for (size_t i = 0; i < size; i += 3) {
    const size_t n = size - i < 3 ? size - i : 3;
    unsigned long group = 0;
    for (size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? at(i + k) : 0u);
    for (size_t k = 0; k < 4; ++k) *out += k <= n ? digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    group = 0;
  }
}
