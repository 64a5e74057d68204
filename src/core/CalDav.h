// The words a calendar server and we exchange, free of any network: the request bodies of a
// CalDAV round (PROPFIND, REPORT sync-collection, REPORT calendar-multiget) and a small reader of
// the multistatus answers servers send back. The transport that carries them is src/net's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One <response> of a multistatus answer.
struct DavResponse {
  std::string Href;          // as sent, percent escapes and all
  int Status = 0;            // the response's own status, else its first propstat's; 0 none
  std::string ETag;          // getetag, quotes kept (it is sent back as it came)
  std::string CalendarData;  // calendar-data, entities resolved
  bool HasCalendarData = false;
  bool IsCollection = false;  // resourcetype holds a collection
};

struct DavMultistatus {
  std::vector<DavResponse> Responses;
  std::string SyncToken;  // the multistatus' sync-token, or a PROPFIND's
  std::string CTag;       // getctag, where a PROPFIND asked for it
};

// Reads a multistatus body. Elements are known by their local name whatever prefix a server gives
// its namespaces ("D:href", "d:href", "href" in a default namespace); entities, character
// references and CDATA sections are resolved. False for a body that is not XML of a multistatus.
bool ReadMultistatus(std::string_view body, DavMultistatus* answer);

// The status number of a "HTTP/1.1 404 Not Found" line, or 0.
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

// The address of an href a server sent, on the collection's scheme, host and port ("/a/b.ics"),
// or relative to the collection ("b.ics").
std::string DavAddress(std::string_view collectionUrl, std::string_view href);
// The path part of an address ("/a/b/" of "http://host:1/a/b/"), percent escapes resolved, which
// compares two hrefs however each is spelled.
std::string DavPath(std::string_view address);

// The Authorization header's value for a user and password ("Basic " and their base64).
std::string BasicAuthorization(std::string_view user, std::string_view password);
