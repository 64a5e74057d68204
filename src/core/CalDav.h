// The words a calendar server and we exchange, free of any network: the request bodies of a
// CalDAV round (PROPFIND, REPORT sync-collection, REPORT calendar-multiget), the multistatus
// answers servers send back (read by core/Xml's reader), and the addresses: which origin a
// password belongs to, and where an href or a redirect leads. The transport is src/net's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The namespaces of what a calendar server answers.
constexpr const char* DavNamespace = "DAV:";
constexpr const char* CalDavNamespace = "urn:ietf:params:xml:ns:caldav";

// One <response> of a multistatus answer (one per href, where a response names several).
struct DavResponse {
  std::string Href;  // as sent, percent escapes and all
  // The response's own status (in a sync report, 404 says the item is gone); 0 when it has none,
  // its properties then each coming with the status of their own propstat.
  int Status = 0;
  // The properties of a propstat whose status is 2xx; a property any other propstat names (a
  // 404: not found) is not there at all.
  std::string ETag;          // getetag, quotes kept (it is sent back as it came)
  std::string CalendarData;  // calendar-data, references resolved
  bool HasCalendarData = false;
  bool IsCollection = false;  // resourcetype holds a collection
};

struct DavMultistatus {
  std::vector<DavResponse> Responses;
  std::string SyncToken;  // the multistatus' sync-token
};

// Reads a multistatus body with a real XML reader (core/Xml.h): elements are known by their
// namespace (DAV:, CalDAV), whatever prefix a server gives it or none; each propstat's status
// holds for its own properties only. False with the reason for a body that is not well-formed
// XML, not a DAV: multistatus, or has a response without an href or with a status that is no
// HTTP status line.
bool ReadMultistatus(std::string_view body, DavMultistatus* answer, std::string* why = nullptr);

// The status number of a "HTTP/1.1 404 Not Found" line (blanks around it allowed), or 0.
int DavStatusOfLine(std::string_view line);

// --- Request bodies

// REPORT sync-collection (Depth: 0): what changed since `token`; an empty token asks for every
// item with its ETag.
std::string SyncCollectionBody(std::string_view token);
// REPORT calendar-multiget (Depth: 1): the ETag and calendar data of the items named.
std::string MultigetBody(const std::vector<std::string>& hrefs);
// PROPFIND (Depth: 1) of the collection: each item's ETag, for a server that keeps no sync token.
std::string EtagListingBody();

// Text escaped for an XML element's content.
std::string XmlEscape(std::string_view text);

// --- Addresses

// An absolute http(s) address, read strictly: a host of letters, digits, dots and hyphens (or an
// IPv6 address in brackets), a port, a path; no user or password in it, no blank, no backslash.
// What is read so is what WinHTTP reads: the origin checked is the one connected to.
struct WebAddress {
  std::string Scheme;  // "http" or "https"
  std::string Host;    // lower case
  int Port = 0;        // as given, else the scheme's
  std::string Path;    // from its first '/', escapes as written; "/" when none
  // "https://cloud.example.org:443": what a password belongs to, with the user.
  std::string Origin() const;
};
bool ReadWebAddress(std::string_view url, WebAddress* address, std::string* why);

// A loopback host: 127.x.x.x, [::1] or localhost.
bool IsLoopbackHost(std::string_view host);

// Why a calendar server at `url` is not asked at all ("" when it may be): an address that is no
// http(s) address as read above, or plain http:// to anything but a loopback address (the
// password would cross the network in clear).
std::string SyncAddressRefusal(std::string_view url);

// Where an href a server sent leads, against the collection it answered for.
enum class DavPlace {
  Item,        // an item of the collection
  Collection,  // the collection itself, or a collection inside it: no item
  Outside,     // another origin, outside the collection's path, or not an href to follow
};
// `url`: the address a request for it goes to (the collection's origin, the href's path with its
// escapes as the server wrote them); `key`: its path with escapes resolved, which tells two
// spellings of one item apart. Both only for an Item.
DavPlace PlaceOfHref(const WebAddress& collection, std::string_view href, std::string* url,
                     std::string* key);

// A redirect's Location against the address of the request it answered: the absolute address it
// names, or false when it names nothing to follow.
bool ResolveLocation(std::string_view requestUrl, std::string_view location, std::string* url);

// The Authorization header's value for a user and password ("Basic " and their base64), built in
// `out` without any other copy of the password.
void BasicAuthorization(std::string_view user, std::string_view password, std::string* out);
