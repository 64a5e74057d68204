#include "core/CalDav.h"

#include <cstdlib>

namespace {

// The name after any prefix: "D:href" -> "href".
std::string_view LocalName(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The text without the white space around it, as an element's content may be indented.
std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::string();
  return std::string(text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1));
}

void AppendUtf8(std::string* out, unsigned long code) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x110000) {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Character data with its entities and character references resolved.
void AppendText(std::string* out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out->append(text.substr(i));
      return;
    }
    out->append(text.substr(i, amp - i));
    const size_t semi = text.find(';', amp);
    if (semi == std::string_view::npos) {
      out->append(text.substr(amp));
      return;
    }
    const std::string_view name = text.substr(amp + 1, semi - amp - 1);
    if (name == "amp")
      *out += '&';
    else if (name == "lt")
      *out += '<';
    else if (name == "gt")
      *out += '>';
    else if (name == "quot")
      *out += '"';
    else if (name == "apos")
      *out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits(name.substr(hex ? 2 : 1));
      AppendUtf8(out, std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
    } else {
      out->append(text.substr(amp, semi - amp + 1));  // unknown: kept as written
    }
    i = semi + 1;
  }
}

struct Element {
  std::string Name;  // local name
  std::string Text;  // its character data, when it is one of those read
};

}  // namespace

int DavStatusOfLine(std::string_view line) {
  // "HTTP/1.1 200 OK"
  const size_t space = line.find(' ');
  if (space == std::string_view::npos || space + 4 > line.size()) return 0;
  int status = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

bool ReadMultistatus(std::string_view body, DavMultistatus* answer) {
  *answer = DavMultistatus();
  std::vector<Element> open;  // the elements the reader is inside, outermost first
  bool sawMultistatus = false;
  DavResponse response;
  int propstatStatus = 0;
  size_t i = 0;
  auto inside = [&](std::string_view name) {
    for (const Element& e : open)
      if (e.Name == name) return true;
    return false;
  };
  while (i < body.size()) {
    const size_t lt = body.find('<', i);
    const std::string_view text =
        body.substr(i, (lt == std::string_view::npos ? body.size() : lt) - i);
    if (!open.empty()) AppendText(&open.back().Text, text);
    if (lt == std::string_view::npos) break;
    if (body.compare(lt, 9, "<![CDATA[") == 0) {
      const size_t end = body.find("]]>", lt + 9);
      if (end == std::string_view::npos) return false;
      if (!open.empty()) open.back().Text.append(body.substr(lt + 9, end - lt - 9));
      i = end + 3;
      continue;
    }
    if (body.compare(lt, 4, "<!--") == 0) {
      const size_t end = body.find("-->", lt + 4);
      if (end == std::string_view::npos) return false;
      i = end + 3;
      continue;
    }
    const size_t gt = body.find('>', lt);
    if (gt == std::string_view::npos) return false;
    std::string_view tag = body.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
    if (tag[0] == '/') {
      const std::string_view name = LocalName(tag.substr(1, tag.find_first_of(" \t\r\n") - 1));
      if (open.empty() || open.back().Name != name) return false;
      Element done = std::move(open.back());
      open.pop_back();
      // What a closed element means depends on where it stood.
      if (done.Name == "response") {
        if (response.Status == 0) response.Status = propstatStatus;
        answer->Responses.push_back(std::move(response));
        response = DavResponse();
        propstatStatus = 0;
      } else if (done.Name == "href" && !open.empty() && open.back().Name == "response") {
        response.Href = Trimmed(done.Text);
      } else if (done.Name == "status" && !open.empty()) {
        if (open.back().Name == "response")
          response.Status = DavStatusOfLine(done.Text);
        else if (open.back().Name == "propstat" && propstatStatus == 0)
          propstatStatus = DavStatusOfLine(done.Text);
      } else if (done.Name == "getetag" && inside("response")) {
        response.ETag = Trimmed(done.Text);
      } else if (done.Name == "calendar-data" && inside("response")) {
        response.CalendarData = done.Text;
        response.HasCalendarData = true;
      } else if (done.Name == "collection" && inside("resourcetype")) {
        response.IsCollection = true;
      } else if (done.Name == "sync-token") {
        answer->SyncToken = Trimmed(done.Text);
      } else if (done.Name == "getctag") {
        answer->CTag = Trimmed(done.Text);
      }
      continue;
    }
    const bool empty = tag.back() == '/';
    if (empty) tag.remove_suffix(1);
    const std::string_view name = LocalName(tag.substr(0, tag.find_first_of(" \t\r\n")));
    if (name.empty()) return false;
    if (open.empty() && name != "multistatus") return false;
    if (name == "multistatus") sawMultistatus = true;
    if (empty) {
      if (name == "collection" && inside("resourcetype")) response.IsCollection = true;
      continue;
    }
    open.push_back(Element{std::string(name), std::string()});
  }
  if (!sawMultistatus || !open.empty()) return false;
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

std::string DavAddress(std::string_view collectionUrl, std::string_view href) {
  if (href.find("://") != std::string_view::npos) return std::string(href);
  const size_t scheme = collectionUrl.find("://");
  const size_t pathStart =
      scheme == std::string_view::npos ? 0 : collectionUrl.find('/', scheme + 3);
  const std::string_view origin =
      pathStart == std::string_view::npos ? collectionUrl : collectionUrl.substr(0, pathStart);
  if (!href.empty() && href[0] == '/') return std::string(origin) + std::string(href);
  std::string base(collectionUrl);
  if (base.empty() || base.back() != '/') base += '/';
  return base + std::string(href);
}

std::string DavPath(std::string_view address) {
  const size_t scheme = address.find("://");
  if (scheme != std::string_view::npos) {
    const size_t slash = address.find('/', scheme + 3);
    address = slash == std::string_view::npos ? std::string_view("/") : address.substr(slash);
  }
  std::string path;
  for (size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    auto hex = [](char h) {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    if (c == '%' && i + 2 < address.size() && hex(address[i + 1]) >= 0 &&
        hex(address[i + 2]) >= 0) {
      path += static_cast<char>(hex(address[i + 1]) * 16 + hex(address[i + 2]));
      i += 2;
    } else {
      path += c;
    }
  }
  return path;
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string plain = std::string(user) + ":" + std::string(password);
  std::string out = "Basic ";
  for (size_t i = 0; i < plain.size(); i += 3) {
    const size_t n = plain.size() - i < 3 ? plain.size() - i : 3;
    unsigned long group = 0;
    for (size_t k = 0; k < 3; ++k)
      group = (group << 8) | (k < n ? static_cast<unsigned char>(plain[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}
