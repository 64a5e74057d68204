// Two-way sync's core: the multistatus reader, a line as an event and back, the state file, and the
// round's rules driven against a small in-memory server that keeps ETags and preconditions as a
// real one does.
#include "core/SyncRound.h"
#include "core/Xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// --- The multistatus reader

TEST(SyncDav, ReadsResponsesWhateverPrefixTheServerGivesItsNamespaces) {
  const std::vector<std::string> bodies = {
      // A prefix for DAV: and another for CalDAV, as most servers send them.
      "<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\" "
      "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n<D:response><D:href>/cal/a%20b.ics</D:href>"
      "<D:propstat><D:prop><D:getetag>\"e1\"</D:getetag><C:calendar-data>BEGIN:VCALENDAR&#13;\n"
      "SUMMARY:Tom &amp; Jerry &lt;3\nEND:VCALENDAR</C:calendar-data></D:prop>"
      "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n"
      "<D:response><D:href>/cal/gone.ics</D:href><D:status>HTTP/1.1 404 Not Found</D:status>"
      "</D:response><D:sync-token>http://x/sync/7</D:sync-token></D:multistatus>",
      // Lower-case prefixes, a CDATA section, and the token before the responses.
      "<d:multistatus xmlns:d=\"DAV:\" xmlns:cal=\"urn:ietf:params:xml:ns:caldav\">"
      "<d:sync-token>http://x/sync/7</d:sync-token><d:response><d:href>\n  /cal/a%20b.ics\n"
      "</d:href><d:propstat><d:prop><d:getetag>\"e1\"</d:getetag><cal:calendar-data>"
      "<![CDATA[BEGIN:VCALENDAR\r\nSUMMARY:Tom & Jerry <3\nEND:VCALENDAR]]></cal:calendar-data>"
      "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response><d:response>"
      "<d:href>/cal/gone.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
      "</d:multistatus>",
      // A default namespace and no prefixes at all.
      "<multistatus xmlns=\"DAV:\"><response><href>/cal/a%20b.ics</href><propstat><prop>"
      "<getetag>&quot;e1&quot;</getetag><calendar-data xmlns=\"urn:ietf:params:xml:ns:caldav\">"
      "BEGIN:VCALENDAR\r\nSUMMARY:Tom &amp; Jerry &#x3C;3\nEND:VCALENDAR</calendar-data></prop>"
      "<status>HTTP/1.1 200 OK</status></propstat></response><response><href>/cal/gone.ics"
      "</href><status>HTTP/1.1 404 Not Found</status></response>"
      "<sync-token>http://x/sync/7</sync-token></multistatus>",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 40));
    DavMultistatus answer;
    ASSERT_TRUE(ReadMultistatus(body, &answer));
    ASSERT_EQ(answer.Responses.size(), 2u);
    EXPECT_EQ(answer.Responses[0].Href, "/cal/a%20b.ics");
    EXPECT_EQ(answer.Responses[0].ETag, "\"e1\"");
    EXPECT_EQ(answer.Responses[0].Status, 0) << "its properties' status is no response's";
    ASSERT_TRUE(answer.Responses[0].HasCalendarData);
    EXPECT_NE(answer.Responses[0].CalendarData.find("SUMMARY:Tom & Jerry <3"), std::string::npos);
    EXPECT_EQ(answer.Responses[1].Href, "/cal/gone.ics");
    EXPECT_EQ(answer.Responses[1].Status, 404);
    EXPECT_FALSE(answer.Responses[1].HasCalendarData);
    EXPECT_EQ(answer.SyncToken, "http://x/sync/7");
  }
}

TEST(SyncDav, RefusesWhatIsNoMultistatus) {
  for (const char* body : {"", "<html><body>Login</body></html>",
                           "<D:multistatus xmlns:D=\"DAV:\">"
                           "<D:response><D:href>/a</D:response></D:multistatus>",
                           "<D:multistatus xmlns:D=\"DAV:\"><D:response>"}) {
    DavMultistatus answer;
    EXPECT_FALSE(ReadMultistatus(body, &answer)) << body;
  }
}

TEST(SyncDav, CollectionsAreToldApartAndTheRequestBodiesEscapeWhatTheyCarry) {
  DavMultistatus answer;
  ASSERT_TRUE(ReadMultistatus(
      "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/u/cal/</D:href><D:propstat><D:prop>"
      "<D:resourcetype><D:collection/><C:calendar xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/>"
      "</D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
      "</D:multistatus>",
      &answer));
  ASSERT_EQ(answer.Responses.size(), 1u);
  EXPECT_TRUE(answer.Responses[0].IsCollection);
  EXPECT_NE(SyncCollectionBody("t&1").find("<D:sync-token>t&amp;1</D:sync-token>"),
            std::string::npos);
  EXPECT_NE(MultigetBody({"/a.ics", "/b.ics"}).find("<D:href>/a.ics</D:href><D:href>/b.ics"),
            std::string::npos);
  // RFC 7617's own example, and the padding of each length.
  const std::pair<std::pair<const char*, const char*>, const char*> basics[] = {
      {{"Aladdin", "open sesame"}, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {{"a", ""}, "Basic YTo="},
      {{"ab", ""}, "Basic YWI6"},
      {{"a", "\xC3\xA9"}, "Basic YTrDqQ=="},
  };
  for (const auto& [in, out] : basics) {
    std::string header = "left over from before";
    BasicAuthorization(in.first, in.second, &header);
    EXPECT_EQ(header, out);
  }
}

// --- The XML reader under the multistatus reader

TEST(SyncXml, ReadsWellFormedDocumentsWithTheirNamespaces) {
  XmlElement root;
  std::string why;
  ASSERT_TRUE(
      ReadXml("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\r\n<!-- hi -->"
              "<a:x xmlns:a=\"urn:a\" xmlns=\"urn:d\" k='v &amp; w'><y>1 &lt; 2&#x41;&#66;"
              "<![CDATA[<z>&amp;]]>\r\nnext\rline</y><a:y xmlns:a='urn:other'/><?pi x?>"
              "<z xmlns=''/></a:x>\n<!-- bye -->\n",
              &root, &why))
      << why;
  EXPECT_TRUE(root.Is("urn:a", "x"));
  ASSERT_EQ(root.Children.size(), 3u);
  EXPECT_TRUE(root.Children[0].Is("urn:d", "y")) << "the default namespace";
  EXPECT_EQ(root.Children[0].Text, "1 < 2AB<z>&amp;\nnext\nline")
      << "line ends read as XML reads them";
  EXPECT_TRUE(root.Children[1].Is("urn:other", "y")) << "a prefix bound again inside";
  EXPECT_TRUE(root.Children[2].Is("", "z")) << "the default namespace undone";
  ASSERT_TRUE(ReadXml("<r>&#13;&#x10FFFF;</r>", &root, &why)) << why;
  EXPECT_EQ(root.Text, "\r\xF4\x8F\xBF\xBF");
}

TEST(SyncXml, RefusesWhatIsNotWellFormedAndWhatNoServerAnswerNeeds) {
  std::string nested;
  for (int i = 0; i < 70; ++i) nested += "<a>";
  for (int i = 0; i < 70; ++i) nested += "</a>";
  const std::pair<std::string, const char*> cases[] = {
      {std::string("<r>a\0b</r>", 10), "no character XML allows"},
      {"<r>&#0;</r>", "character XML does not allow"},
      {"<r>&#x0;</r>", "character XML does not allow"},
      {"<r>&#1;</r>", "character XML does not allow"},
      {"<r>&#xD800;</r>", "character XML does not allow"},
      {"<r>&#xFFFE;</r>", "character XML does not allow"},
      {"<r>&#x110000;</r>", "character XML does not allow"},
      {"<r>&#99999999999999999999;</r>", "character XML does not allow"},
      {"<r>&#;</r>", "empty character reference"},
      {"<r>&#x4g;</r>", "no number"},
      {"<r>\x01</r>", "no character XML allows"},
      {"<r>\xC0\x80</r>", "no character XML allows"},
      {"<r>\xED\xA0\x80</r>", "no character XML allows"},
      {"<r>\xE2\x82</r>", "no character XML allows"},
      {"<r>&nbsp;</r>", "entity"},
      {"<r>&amp</r>", "unfinished reference"},
      {"<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", "document type"},
      {"<p:r/>", "prefix bound to no namespace"},
      {"<r xmlns:p=''/>", "namespace declaration"},
      {"<r><a></b></r>", "closes no open element"},
      {"<r/><r/>", "more than one element"},
      {"<r/>text", "text outside"},
      {"text<r/>", "text outside"},
      {"<r><a>", "ends inside"},
      {"", "no element"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><r/>", "encoding other than UTF-8"},
      {"<r a='1' a='2'/>", "given twice"},
      {"<r a='<'/>", "'<' in an attribute"},
      {"<r a=1/>", "unquoted"},
      {"<r>]]></r>", "\"]]>\""},
      {"<r><!-- a -- b --></r>", "comment"},
      {"<r><?xml version='1.0'?></r>", "not at the start"},
      {nested, "nested too deep"},
      {"<a:b:c xmlns:a='x'/>", "misplaced colon"},
  };
  for (const auto& [body, reason] : cases) {
    XmlElement root;
    std::string why;
    EXPECT_FALSE(ReadXml(body, &root, &why)) << body;
    EXPECT_NE(why.find(reason), std::string::npos) << body << " -> " << why;
    EXPECT_EQ(why.compare(0, 5, "line "), 0) << why;
  }
}

// Multistatus bytes as servers write them: each property by its namespace, each propstat's status
// for its own properties, the response's own status for the response.
TEST(SyncDav, EachPropstatsStatusHoldsForItsOwnPropertiesAndTheResponsesForItself) {
  struct Case {
    const char* what;
    std::string response;  // inside a DAV: multistatus whose prefix is D
    int status;
    const char* etag;
    bool data;
  } cases[] = {
      {"a 404 propstat before the 200 one",
       "<D:response><D:href>/c/a.ics</D:href><D:propstat><D:prop><C:calendar-data/></D:prop>"
       "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat><D:propstat><D:prop>"
       "<D:getetag>\"e\"</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
       "</D:response>",
       0, "\"e\"", false},
      {"the etag under a 404 propstat is not there",
       "<D:response><D:href>/c/a.ics</D:href><D:propstat><D:prop><D:getetag>\"x\"</D:getetag>"
       "</D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>",
       0, "", false},
      {"a status padded with a line break and indentation",
       "<D:response><D:href>/c/a.ics</D:href><D:status>\n      HTTP/1.1 404 Not Found\n    "
       "</D:status></D:response>",
       404, "", false},
      {"a getetag of another namespace is none",
       "<D:response><D:href>/c/a.ics</D:href><D:propstat><D:prop><X:getetag xmlns:X='urn:x'>"
       "\"x\"</X:getetag><C:calendar-data>BEGIN:VCALENDAR&#13;\nEND:VCALENDAR</C:calendar-data>"
       "</D:prop><D:status>HTTP/1.0 200</D:status></D:propstat></D:response>",
       0, "", true},
      {"calendar-data of DAV: is none",
       "<D:response><D:href>/c/a.ics</D:href><D:propstat><D:prop><D:getetag>\"e\"</D:getetag>"
       "<D:calendar-data>x</D:calendar-data></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
       "</D:propstat></D:response>",
       0, "\"e\"", false},
      {"a default namespace inside a response",
       "<response xmlns='DAV:'><href>/c/a.ics</href><propstat><prop><getetag>&quot;e&quot;"
       "</getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response>",
       0, "\"e\"", false},
  };
  for (const Case& c : cases) {
    DavMultistatus answer;
    std::string why;
    ASSERT_TRUE(
        ReadMultistatus("<D:multistatus xmlns:D='DAV:' "
                        "xmlns:C='urn:ietf:params:xml:ns:caldav'>" +
                            c.response + "</D:multistatus>",
                        &answer, &why))
        << c.what << ": " << why;
    ASSERT_EQ(answer.Responses.size(), 1u) << c.what;
    EXPECT_EQ(answer.Responses[0].Status, c.status) << c.what;
    EXPECT_EQ(answer.Responses[0].ETag, c.etag) << c.what;
    EXPECT_EQ(answer.Responses[0].HasCalendarData, c.data) << c.what;
  }
  // One status for several hrefs: each is a response of its own.
  DavMultistatus answer;
  ASSERT_TRUE(
      ReadMultistatus("<multistatus xmlns='DAV:'><response><href>/c/a.ics</href>"
                      "<href>/c/b.ics</href><status>HTTP/1.1 404 Not Found</status>"
                      "</response></multistatus>",
                      &answer));
  ASSERT_EQ(answer.Responses.size(), 2u);
  EXPECT_EQ(answer.Responses[1].Href, "/c/b.ics");
  EXPECT_EQ(answer.Responses[1].Status, 404);
  for (const char* broken :
       {"<multistatus xmlns='DAV:'><response><href>/c/a</href><status>404</status></response>"
        "</multistatus>",
        "<multistatus xmlns='DAV:'><response><href>/c/a</href><status>HTTP/1.1 4O4 x</status>"
        "</response></multistatus>",
        "<multistatus xmlns='DAV:'><response><href>/c/a</href></response></multistatus>",
        "<multistatus xmlns='DAV:'><response><status>HTTP/1.1 200 OK</status></response>"
        "</multistatus>",
        "<multistatus xmlns='DAV:'><response><href>/c/a</href><propstat><prop/></propstat>"
        "</response></multistatus>",
        "<multistatus xmlns='urn:not-dav'/>"}) {
    std::string why;
    EXPECT_FALSE(ReadMultistatus(broken, &answer, &why)) << broken;
    EXPECT_FALSE(why.empty());
  }
}

// --- Addresses: what a password belongs to, and where an href or a redirect leads

TEST(SyncAddress, APasswordTravelsInClearOnlyToThisComputer) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://cloud.example.org/dav/cal/", ""},
      {"https://cloud.example.org:8443/dav/cal/", ""},
      {"http://127.0.0.1:5232/anna/cal/", ""},
      {"http://127.0.0.2/anna/cal/", ""},
      {"http://localhost/cal/", ""},
      {"http://[::1]:80/cal/", ""},
      {"http://192.168.1.10/cal/", "https://"},
      {"http://cloud.example.org/cal/", "https://"},
      {"http://127.0.0.1.example.org/cal/", "https://"},
      {"http://2130706433/cal/", "https://"},
      {"https://anna:secret@cloud.example.org/cal/", "user= names the user"},
      {"https://cloud.example.org\\@evil/cal/", "user or password"},
      {"https://cloud.example.org\\evil/cal/", "cannot be read"},
      {"https://cloud.example.org:99999/cal/", "port"},
      {"ftp://cloud.example.org/cal/", "not an http"},
      {"https://cloud.example.org/ca l/", "path"},
  };
  for (const auto& [url, refusal] : cases) {
    const std::string said = SyncAddressRefusal(url);
    if (*refusal == '\0')
      EXPECT_EQ(said, "") << url;
    else
      EXPECT_NE(said.find(refusal), std::string::npos) << url << " -> " << said;
  }
  WebAddress a, b;
  std::string why;
  ASSERT_TRUE(ReadWebAddress("HTTPS://Cloud.Example.org/dav/", &a, &why));
  ASSERT_TRUE(ReadWebAddress("https://cloud.example.org:443/other/", &b, &why));
  EXPECT_EQ(a.Origin(), "https://cloud.example.org:443");
  EXPECT_EQ(a.Origin(), b.Origin()) << "the default port is the port";
}

TEST(SyncAddress, AnHrefIsAnItemOnlyInsideItsCollection) {
  WebAddress collection;
  std::string why;
  ASSERT_TRUE(ReadWebAddress("http://127.0.0.1:5232/anna/my%20cal/", &collection, &why));
  const struct {
    const char* href;
    DavPlace place;
    const char* url;
  } cases[] = {
      {"/anna/my%20cal/a.ics", DavPlace::Item, "http://127.0.0.1:5232/anna/my%20cal/a.ics"},
      {"/anna/my cal/a.ics", DavPlace::Outside, ""},
      {"/anna/my%20cal/a%40b.ics", DavPlace::Item, "http://127.0.0.1:5232/anna/my%20cal/a%40b.ics"},
      {"a.ics", DavPlace::Item, "http://127.0.0.1:5232/anna/my%20cal/a.ics"},
      {"http://127.0.0.1:5232/anna/my%20cal/a.ics", DavPlace::Item,
       "http://127.0.0.1:5232/anna/my%20cal/a.ics"},
      {"HTTP://127.0.0.1:5232/anna/my%20cal/a.ics", DavPlace::Item,
       "http://127.0.0.1:5232/anna/my%20cal/a.ics"},
      {"http://127.0.0.2:5232/anna/my%20cal/a.ics", DavPlace::Outside, ""},
      {"http://127.0.0.1:5233/anna/my%20cal/a.ics", DavPlace::Outside, ""},
      {"https://127.0.0.1:5232/anna/my%20cal/a.ics", DavPlace::Outside, ""},
      {"//127.0.0.2/anna/my%20cal/a.ics", DavPlace::Outside, ""},
      {"/anna/work/a.ics", DavPlace::Outside, ""},
      {"/anna/my%20cal/../work/a.ics", DavPlace::Outside, ""},
      {"/anna/my%20cal/%2e%2e/work/a.ics", DavPlace::Outside, ""},
      {"../work/a.ics", DavPlace::Outside, ""},
      {"/anna/my%20cal/a.ics?x", DavPlace::Outside, ""},
      {"/anna/my%20cal/a%00.ics", DavPlace::Outside, ""},
      {"/anna/my%20cal/", DavPlace::Collection, ""},
      {"/anna/my%20cal", DavPlace::Collection, ""},
      {"/anna/my%20cal/inner/", DavPlace::Collection, ""},
  };
  for (const auto& c : cases) {
    std::string url, key;
    EXPECT_EQ(PlaceOfHref(collection, c.href, &url, &key), c.place) << c.href;
    if (c.place == DavPlace::Item) EXPECT_EQ(url, c.url) << c.href;
  }
  std::string url, key1, key2;
  PlaceOfHref(collection, "/anna/my%20cal/a%40b.ics", &url, &key1);
  PlaceOfHref(collection, "/anna/my%20cal/a@b.ics", &url, &key2);
  EXPECT_EQ(key1, key2) << "two spellings of one item";

  const std::pair<const char*, const char*> locations[] = {
      {"/moved/cal/", "http://127.0.0.1:5232/moved/cal/"},
      {"next/", "http://127.0.0.1:5232/anna/cal/next/"},
      {"http://127.0.0.2:5232/x/", "http://127.0.0.2:5232/x/"},
      {"//evil.example/x/", "http://evil.example:80/x/"},
      {"https://host/a/../b/", ""},
      {"", ""},
  };
  for (const auto& [location, expected] : locations) {
    std::string to;
    const bool followed = ResolveLocation("http://127.0.0.1:5232/anna/cal/", location, &to);
    EXPECT_EQ(followed, *expected != '\0') << location;
    if (followed) EXPECT_EQ(to, expected) << location;
  }
}

// --- A line as an event, and back

bool Utc(const ICalDateTime& utc, ICalDateTime* local) {
  *local = utc;  // the person lives on UTC
  local->Utc = false;
  return true;
}
bool NoZones(const std::string&, const ICalDateTime&, ICalDateTime*) {
  return false;
}

ExportedReminder Reminder(const std::string& key, const std::string& text) {
  ExportedReminder r;
  r.Key = key;
  EXPECT_TRUE(ParseDateKey(key, &r.Parts)) << key;
  r.Text = text;
  return r;
}

std::string Event(const std::string& properties, const std::string& uid = "u1") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTAMP:20260101T000000Z\r\n" + properties + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST(SyncEvents, EachKindOfLineTravelsAndComesBackAsItWas) {
  for (const char* key : {"24.12.2026", "29.2.*", "31.*.*", "1.1.9999"}) {
    const std::string object = NewEventObject(Reminder(key, "Anna's day; bring cake, 9:30"), "u-1",
                                              ICalDateTime{2026, 12, 13, true, 9, 0, 0, true});
    EXPECT_EQ(object.find("METHOD"), std::string::npos) << "a stored object names no method";
    ImportedReminder line;
    std::string uid;
    ASSERT_TRUE(LineOfEvent(object, Utc, NoZones, &line, &uid)) << object;
    EXPECT_EQ(line.Key, key);
    EXPECT_EQ(line.Text, "Anna's day; bring cake, 9:30");
    EXPECT_EQ(uid, "u-1");
  }
}

TEST(SyncEvents, OnlyWhatALineSaysExactlyComesInAsALine) {
  struct Case {
    const char* what;
    std::string object;
    const char* line;  // "" for an event shown read-only
  } cases[] = {
      {"all-day", Event("DTSTART;VALUE=DATE:20270305\r\nSUMMARY:Dentist\r\n"), "5.3.2027 Dentist"},
      {"timed, UTC, on its local day",
       Event("DTSTART:20270305T093000Z\r\nDTEND:20270305T100000Z\r\n"
             "SUMMARY:Standup\r\n"),
       "5.3.2027 9:30 Standup"},
      {"yearly", Event("DTSTART;VALUE=DATE:20000704\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Fourth\r\n"),
       "4.7.* Fourth"},
      {"monthly", Event("DTSTART;VALUE=DATE:20000115\r\nRRULE:FREQ=MONTHLY\r\nSUMMARY:Rent\r\n"),
       "15.*.* Rent"},
      {"weekly", Event("DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Gym\r\n"), ""},
      {"several days",
       Event("DTSTART;VALUE=DATE:20270301\r\nDTEND;VALUE=DATE:20270304\r\n"
             "SUMMARY:Trip\r\n"),
       ""},
      {"yearly with an exception",
       Event("DTSTART;VALUE=DATE:20000704\r\nRRULE:FREQ=YEARLY\r\nEXDATE;VALUE=DATE:20270704\r\n"
             "SUMMARY:Fourth\r\n"),
       ""},
      {"a moved occurrence beside its series",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:r\r\nDTSTART;VALUE=DATE:20000115\r\n"
       "RRULE:FREQ=MONTHLY\r\nSUMMARY:Rent\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:r\r\n"
       "RECURRENCE-ID;VALUE=DATE:20270115\r\nDTSTART;VALUE=DATE:20270116\r\nSUMMARY:Rent\r\n"
       "END:VEVENT\r\nEND:VCALENDAR\r\n",
       ""},
      {"not a calendar", "<html>login</html>", ""},
  };
  for (const Case& c : cases) {
    ImportedReminder line;
    std::string uid;
    const bool fits = LineOfEvent(c.object, Utc, NoZones, &line, &uid);
    EXPECT_EQ(fits, *c.line != '\0') << c.what;
    if (fits) EXPECT_EQ(line.Key + " " + line.Text, c.line) << c.what;
  }
}

TEST(SyncEvents, AnEditKeepsWhatThePhoneAddedAndChangesOnlyDayAndText) {
  const std::string phone =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:p1\r\n"
      "DTSTAMP:20260101T000000Z\r\nDTSTART:20270305T093000Z\r\nDURATION:PT1H\r\n"
      "SUMMARY:A long summary that a phone folded over two lines because it is long\r\n"
      " er than seventy-five octets\r\nDESCRIPTION:Bring the x-rays\r\nLOCATION:Main St 5\r\n"
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nSUMMARY:alarm text stays\r\nTRIGGER:-PT15M\r\n"
      "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const std::string longText(120, 'x');
  const std::string folded = EditedEventObject(phone, Reminder("6.3.2027", longText));
  ImportedReminder longLine;
  std::string longUid;
  ASSERT_TRUE(LineOfEvent(folded, Utc, NoZones, &longLine, &longUid));
  EXPECT_EQ(longLine.Text, longText) << "a text longer than a content line is folded, not cut";
  const std::string edited = EditedEventObject(phone, Reminder("6.3.2027", "Dentist, moved"));
  for (const char* kept :
       {"UID:p1\r\n", "DESCRIPTION:Bring the x-rays\r\n", "LOCATION:Main St 5\r\n",
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nSUMMARY:alarm text stays\r\n"
        "TRIGGER:-PT15M\r\nEND:VALARM\r\n",
        "PRODID:-//phone//EN\r\n"})
    EXPECT_NE(edited.find(kept), std::string::npos) << kept;
  for (const char* gone : {"DURATION", "T093000Z", "folded", " er than"})
    EXPECT_EQ(edited.find(gone), std::string::npos) << gone;
  ImportedReminder line;
  std::string uid;
  ASSERT_TRUE(LineOfEvent(edited, Utc, NoZones, &line, &uid)) << edited;
  EXPECT_EQ(line.Key + " " + line.Text, "6.3.2027 Dentist, moved");
  EXPECT_EQ(uid, "p1");
}

// --- The state file

TEST(SyncState, ReadsBackWhatWasWrittenAndATornFileAsEmpty) {
  SyncState state;
  state.Collection = "http://127.0.0.1:5232/anna/cal/";
  state.Token = "http://radicale.org/ns/sync/ab\tc%";
  state.LastRound = 1797152400;
  state.NoTokens = true;
  state.Moved = "1 added here";
  state.Problem = "wrong password\nfor anna";
  state.Items = {SyncItem{"u1", "/anna/cal/u1.ics", "\"e1\"", "abc", false, "1.2.2027", "x\ty"},
                 SyncItem{"u2", "/anna/cal/u2.ics", "", "", true, "", ""}};
  state.Sending = {SyncItem{"u3", "/anna/cal/u3.ics", "", "def", false, "3.3.2027", "z"}};
  const std::string bytes = WriteSyncState(state);
  const SyncState back = ReadSyncState(bytes);
  EXPECT_FALSE(back.Torn);
  EXPECT_EQ(WriteSyncState(back), bytes);
  EXPECT_EQ(back.Token, state.Token);
  EXPECT_TRUE(back.NoTokens);
  EXPECT_EQ(back.Problem, state.Problem);
  ASSERT_EQ(back.Items.size(), 2u);
  EXPECT_EQ(back.Items[0].Text, "x\ty");
  EXPECT_TRUE(back.Items[1].ReadOnly);
  ASSERT_EQ(back.Sending.size(), 1u);
  EXPECT_EQ(back.Sending[0].Href, "/anna/cal/u3.ics");
  EXPECT_EQ(back.Sending[0].Hash, "def");
  // Cut anywhere short of its end, or added to, the file is not trusted.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    const SyncState torn = ReadSyncState(bytes.substr(0, cut));
    ASSERT_TRUE(torn.Torn) << cut;
    EXPECT_TRUE(torn.Items.empty());
    EXPECT_TRUE(torn.Sending.empty());
    EXPECT_TRUE(torn.Token.empty());
  }
  EXPECT_TRUE(ReadSyncState(bytes + "item\tu3\t/x\t\t\t\t\n").Torn);
  EXPECT_FALSE(ReadSyncState("").Torn);
}

TEST(SyncState, IsSaidInTheWordsOfASubscribedCalendar) {
  const ZoneOffsetAt utc = [](long long, int* offset) {
    *offset = 0;
    return true;
  };
  SyncState state;
  EXPECT_EQ(SyncStateWords(state, 1797152400, utc), "not synced yet");
  state.LastRound = 1797152400 - 3600;  // 13 December 2026, 08:00 UTC
  state.Moved = "1 added here";
  EXPECT_EQ(SyncStateWords(state, 1797152400, utc), "updated 8:00; 1 added here");
  state.Problem = "the server refused the user name or password";
  EXPECT_EQ(SyncStateWords(state, 1797152400, utc),
            "the server refused the user name or password since 8:00");
}

// --- The round, against a server in memory

struct FakeServer {
  std::map<std::string, std::pair<std::string, std::string>> Items;  // href -> ETag, object
  int Next = 1;
  bool GivesETags = true;
  bool RefusesWrites = false;  // 412 on every write
  bool LosesAnswers = false;   // does every write, but its answer never arrives
  int Requests = 0;

  std::string Put(const std::string& href, const std::string& object) {
    const std::string etag = "\"" + std::to_string(Next++) + "\"";
    Items[href] = {etag, object};
    return etag;
  }
  ServerChanges List() {
    ++Requests;
    ServerChanges changes;
    changes.Full = true;
    for (const auto& [href, item] : Items) {
      DavResponse r;
      r.Href = href;
      r.ETag = item.first;
      r.Status = 200;
      changes.Items.push_back(r);
    }
    return changes;
  }
  std::vector<DavResponse> Get(const std::vector<std::string>& hrefs) {
    if (hrefs.empty()) return {};
    ++Requests;
    std::vector<DavResponse> out;
    for (const std::string& href : hrefs) {
      const auto it = Items.find(href);
      DavResponse r;
      r.Href = href;
      r.Status = it == Items.end() ? 404 : 200;
      if (it != Items.end()) {
        r.ETag = it->second.first;
        r.CalendarData = it->second.second;
        r.HasCalendarData = true;
      }
      out.push_back(r);
    }
    return out;
  }
  RequestAnswer Send(const SyncRequest& request) {
    ++Requests;
    const auto it = Items.find(request.Href);
    const bool exists = it != Items.end();
    if (RefusesWrites) return RequestAnswer{412, ""};
    if (request.What == SyncRequest::Create && exists) return RequestAnswer{412, ""};
    if (request.What != SyncRequest::Create && (!exists || it->second.first != request.ETag))
      return RequestAnswer{exists ? 412 : 404, ""};
    if (request.What == SyncRequest::Delete) {
      Items.erase(it);
      return RequestAnswer{204, ""};
    }
    const std::string etag = Put(request.Href, request.Body);
    if (LosesAnswers) return RequestAnswer{};
    return RequestAnswer{exists ? 204 : 201, GivesETags ? etag : ""};
  }
};

std::string ToCodePageAscii(std::string_view utf8, bool* lost) {
  for (unsigned char c : utf8)
    if (c >= 0x80) *lost = true;
  return std::string(utf8);
}
std::string FromCodePageAscii(std::string_view bytes) {
  return std::string(bytes);
}

const char Collection[] = "http://127.0.0.1:5232/anna/cal/";

struct Desktop {
  explicit Desktop(std::string file) : File(std::move(file)) {}
  std::string File;
  SyncState State;
  RoundPlan Last;
  int Second = 0;

  // A round's first half: list (or take the listing given), fetch what is needed, plan, write
  // the file.
  void Plan(FakeServer& server, const ServerChanges* given = nullptr) {
    ReminderLines lines;
    lines.Assign(File);
    const ServerChanges changes = given != nullptr ? *given : server.List();
    const std::vector<DavResponse> fetched =
        server.Get(HrefsToFetch(lines, State, changes, FromCodePageAscii, Collection));
    SyncContext context{Utc,
                        NoZones,
                        ToCodePageAscii,
                        FromCodePageAscii,
                        ICalDateTime{2026, 12, 13, true, 9, 0, Second++ % 60, true},
                        Collection};
    Last = PlanRound(lines, State, changes, fetched, context);
    if (Last.FileChanged) File = Last.Bytes;
  }

  // One round: list, fetch what is needed, plan, write the file, send, settle.
  void Sync(FakeServer& server) {
    Plan(server);
    std::vector<RequestAnswer> answers;
    for (const SyncRequest& request : Last.Requests) answers.push_back(server.Send(request));
    State = SettleRound(Last, answers);
  }

  // A round cut off after `reached` of its requests reached the server, none answered: what is
  // left is the file as rewritten and the state kept while sending, as read back from its file.
  void CutOff(FakeServer& server, size_t reached) {
    Plan(server);
    State = ReadSyncState(WriteSyncState(StateWhileSending(Last)));
    for (size_t i = 0; i < reached && i < Last.Requests.size(); ++i) server.Send(Last.Requests[i]);
  }
};

std::string PhoneEvent(const std::string& uid, const std::string& date, const std::string& text,
                       const std::string& extra = "") {
  return Event("DTSTART;VALUE=DATE:" + date + "\r\nSUMMARY:" + text + "\r\n" + extra, uid);
}

// The lines of the file, sorted, and the server's events as lines, sorted: two views of one set.
std::vector<std::string> Lines(const std::string& file) {
  ReminderLines lines;
  lines.Assign(file);
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) out.emplace_back(lines[i]);
  std::sort(out.begin(), out.end());
  return out;
}
std::vector<std::string> ServerLines(const FakeServer& server) {
  std::vector<std::string> out;
  for (const auto& [href, item] : server.Items) {
    ImportedReminder line;
    std::string uid;
    if (LineOfEvent(item.second, Utc, NoZones, &line, &uid))
      out.push_back(line.Key + " " + line.Text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SyncRound, FirstRoundMergesBothSidesWithoutADuplicateAndTheNextSendsNothing) {
  FakeServer server;
  server.Put("/anna/cal/p1.ics", PhoneEvent("p1", "20270305", "Dentist"));
  server.Put("/anna/cal/p2.ics", PhoneEvent("p2", "20270101", "New year"));
  server.Put("/anna/cal/w.ics", Event("DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=WEEKLY\r\n"
                                      "SUMMARY:Gym\r\n",
                                      "w"));
  Desktop desk{"5.3.2027 Dentist\r\n24.12.* Christmas\r\n5.3.2027 Dentist\r\n"};
  desk.Sync(server);
  EXPECT_EQ(Lines(desk.File), (std::vector<std::string>{"1.1.2027 New year", "24.12.* Christmas",
                                                        "5.3.2027 Dentist", "5.3.2027 Dentist"}))
      << "the file's own repeated line stays; the server's new one is added once";
  EXPECT_EQ(ServerLines(server), (std::vector<std::string>{"1.1.2027 New year", "24.12.* Christmas",
                                                           "5.3.2027 Dentist"}));
  EXPECT_EQ(desk.Last.Created, 1);
  EXPECT_EQ(desk.Last.Added, 1);
  EXPECT_EQ(desk.Last.ReadOnly, 1);
  EXPECT_EQ(server.Items.size(), 4u) << "the weekly event is still there, untouched";
  for (const SyncRequest& r : desk.Last.Requests) EXPECT_EQ(r.What, SyncRequest::Create);

  const std::string file = desk.File;
  const auto items = server.Items;
  server.Requests = 0;
  desk.Sync(server);
  EXPECT_FALSE(desk.Last.FileChanged);
  EXPECT_TRUE(desk.Last.Requests.empty());
  EXPECT_EQ(server.Requests, 1) << "a round with no change asks once";
  EXPECT_EQ(desk.File, file);
  EXPECT_EQ(server.Items, items);
  EXPECT_EQ(RoundSummary(desk.Last), "nothing changed");
}

TEST(SyncRound, EditsDeletesAndNewItemsOfEachSideArriveOnTheOther) {
  FakeServer server;
  server.Put("/anna/cal/p1.ics", PhoneEvent("p1", "20270305", "Dentist",
                                            "BEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                                            "TRIGGER:-PT1H\r\nEND:VALARM\r\n"));
  Desktop desk{"1.4.2027 Taxes\r\n2.4.2027 Call mum\r\n"};
  desk.Sync(server);
  ASSERT_EQ(ServerLines(server).size(), 3u);

  struct Step {
    const char* what;
    std::function<void(Desktop&, FakeServer&)> change;
    std::vector<std::string> expected;
  } steps[] = {
      {"an edit here (same day)",
       [](Desktop& d, FakeServer&) {
         d.File = "1.4.2027 Taxes done\r\n2.4.2027 Call mum\r\n5.3.2027 Dentist\r\n";
       },
       {"1.4.2027 Taxes done", "2.4.2027 Call mum", "5.3.2027 Dentist"}},
      {"an edit here (moved to another day) of the phone's event",
       [](Desktop& d, FakeServer&) {
         d.File = "1.4.2027 Taxes done\r\n2.4.2027 Call mum\r\n6.3.2027 Dentist\r\n";
       },
       {"1.4.2027 Taxes done", "2.4.2027 Call mum", "6.3.2027 Dentist"}},
      {"a delete and a new line here",
       [](Desktop& d, FakeServer&) {
         d.File = "1.4.2027 Taxes done\r\n6.3.2027 Dentist\r\n7.*.* Bins\r\n";
       },
       {"1.4.2027 Taxes done", "6.3.2027 Dentist", "7.*.* Bins"}},
      {"an edit, a delete and a new event on the server",
       [](Desktop&, FakeServer& s) {
         for (auto it = s.Items.begin(); it != s.Items.end();) {
           const std::string& object = it->second.second;
           if (object.find("Bins") != std::string::npos) {
             it = s.Items.erase(it);
             continue;
           }
           if (object.find("Taxes") != std::string::npos) {
             std::string edited = object;
             edited.replace(edited.find("Taxes done"), 10, "Taxes filed");
             s.Put(it->first, edited);
           }
           ++it;
         }
         s.Put("/anna/cal/p9.ics", PhoneEvent("p9", "20270909", "Concert"));
       },
       {"1.4.2027 Taxes filed", "6.3.2027 Dentist", "9.9.2027 Concert"}},
  };
  for (const Step& step : steps) {
    step.change(desk, server);
    desk.Sync(server);
    EXPECT_EQ(Lines(desk.File), step.expected) << step.what;
    EXPECT_EQ(ServerLines(server), step.expected) << step.what;
    EXPECT_TRUE(desk.Last.Conflicts.empty()) << step.what;
    server.Requests = 0;
    desk.Sync(server);
    EXPECT_EQ(server.Requests, 1) << step.what << ": settled";
  }
  EXPECT_EQ(server.Items.size(), 3u) << "no event doubled";
  // The phone's event was edited, not replaced: its alarm is still there.
  EXPECT_NE(server.Items.at("/anna/cal/p1.ics").second.find("TRIGGER:-PT1H"), std::string::npos);
}

// Each side changes the same item; what both end with.
TEST(SyncRound, ChangesOnBothSidesKeepEveryText) {
  struct Case {
    const char* what;
    std::string localFile;                          // after the local change
    std::function<void(FakeServer&)> serverChange;  // to p1
    std::vector<std::string> expected;
    size_t conflicts;
  } cases[] = {
      {"both edited: both kept, said once",
       "5.3.2027 Dentist 10:00\r\n",
       [](FakeServer& s) {
         s.Put("/anna/cal/p1.ics", PhoneEvent("p1", "20270305", "Dentist 11:00"));
       },
       {"5.3.2027 Dentist 10:00", "5.3.2027 Dentist 11:00"},
       1},
      {"both made the same edit",
       "5.3.2027 Dentist 10:00\r\n",
       [](FakeServer& s) {
         s.Put("/anna/cal/p1.ics", PhoneEvent("p1", "20270305", "Dentist 10:00"));
       },
       {"5.3.2027 Dentist 10:00"},
       0},
      {"deleted here, changed there: the change wins",
       "",
       [](FakeServer& s) { s.Put("/anna/cal/p1.ics", PhoneEvent("p1", "20270305", "Dentist!")); },
       {"5.3.2027 Dentist!"},
       0},
      {"changed here, deleted there: the change wins",
       "5.3.2027 Dentist!\r\n",
       [](FakeServer& s) { s.Items.erase("/anna/cal/p1.ics"); },
       {"5.3.2027 Dentist!"},
       0},
      {"deleted on both sides",
       "",
       [](FakeServer& s) { s.Items.erase("/anna/cal/p1.ics"); },
       {},
       0},
  };
  for (const Case& c : cases) {
    FakeServer server;
    server.Put("/anna/cal/p1.ics", PhoneEvent("p1", "20270305", "Dentist"));
    Desktop desk{""};
    desk.Sync(server);
    ASSERT_EQ(desk.File, "5.3.2027 Dentist\r\n");
    desk.File = c.localFile;
    c.serverChange(server);
    desk.Sync(server);
    EXPECT_EQ(desk.Last.Conflicts.size(), c.conflicts) << c.what;
    EXPECT_EQ(Lines(desk.File), c.expected) << c.what;
    EXPECT_EQ(ServerLines(server), c.expected) << c.what;
    desk.Sync(server);
    EXPECT_TRUE(desk.Last.Conflicts.empty()) << c.what << ": said once";
    EXPECT_TRUE(desk.Last.Requests.empty()) << c.what;
    EXPECT_FALSE(desk.Last.FileChanged) << c.what;
  }
}

TEST(SyncRound, A412IsMergedAgainNeverOverwritten) {
  FakeServer server;
  server.Put("/anna/cal/p1.ics", PhoneEvent("p1", "20270305", "Dentist"));
  Desktop desk{""};
  desk.Sync(server);
  desk.File = "5.3.2027 Dentist here\r\n1.1.2028 New\r\n";
  server.RefusesWrites = true;
  desk.Sync(server);
  EXPECT_EQ(desk.File, "5.3.2027 Dentist here\r\n1.1.2028 New\r\n") << "nothing lost here";
  EXPECT_EQ(ServerLines(server), std::vector<std::string>{"5.3.2027 Dentist"}) << "nor there";
  // Meanwhile the phone changed it too; once writes go through, both texts are kept.
  server.RefusesWrites = false;
  server.Put("/anna/cal/p1.ics", PhoneEvent("p1", "20270305", "Dentist phone"));
  desk.Sync(server);
  const std::vector<std::string> both = {"1.1.2028 New", "5.3.2027 Dentist here",
                                         "5.3.2027 Dentist phone"};
  EXPECT_EQ(Lines(desk.File), both);
  EXPECT_EQ(ServerLines(server), both);
  EXPECT_EQ(desk.Last.Conflicts.size(), 1u);
}

TEST(SyncRound, AServerWithoutETagsAndATornStateStillDoubleNothing) {
  FakeServer server;
  server.GivesETags = false;
  Desktop desk{"1.1.2027 A\r\n2.2.2027 B\r\n"};
  desk.Sync(server);
  desk.Sync(server);  // learns the ETags from the listing, by content
  EXPECT_TRUE(desk.Last.Requests.empty());
  EXPECT_FALSE(desk.Last.FileChanged);
  desk.State = ReadSyncState(WriteSyncState(desk.State).substr(0, 40));
  ASSERT_TRUE(desk.State.Torn);
  desk.Sync(server);
  EXPECT_TRUE(desk.Last.Requests.empty()) << "same day and text: the same item";
  EXPECT_EQ(Lines(desk.File), (std::vector<std::string>{"1.1.2027 A", "2.2.2027 B"}));
  EXPECT_EQ(server.Items.size(), 2u);
}

// A round cut off while its new items were on their way, or whose answers were lost after the
// server took them: the next round makes none of them twice, and an edit made meanwhile to a line
// whose event arrived is an edit of that event.
TEST(SyncRound, NewItemsWithoutAnAnswerAreNeitherDoubledNorLost) {
  const std::string start = "1.1.2027 A\r\n2.2.2027 B\r\n3.3.2027 C\r\n";
  const size_t answersLost = 99;  // a whole round, every answer lost
  struct Case {
    const char* what;
    size_t reached;         // of the cut-off round's three creates, or answersLost
    const char* meanwhile;  // the file before the next round ("" as it was)
    std::vector<std::string> expected;
  } cases[] = {
      {"none arrived", 0, "", {"1.1.2027 A", "2.2.2027 B", "3.3.2027 C"}},
      {"some arrived", 2, "", {"1.1.2027 A", "2.2.2027 B", "3.3.2027 C"}},
      {"all arrived", 3, "", {"1.1.2027 A", "2.2.2027 B", "3.3.2027 C"}},
      {"an arrived one edited",
       3,
       "1.1.2027 A edited\r\n2.2.2027 B\r\n3.3.2027 C\r\n",
       {"1.1.2027 A edited", "2.2.2027 B", "3.3.2027 C"}},
      {"an arrived one deleted", 3, "2.2.2027 B\r\n3.3.2027 C\r\n", {"2.2.2027 B", "3.3.2027 C"}},
      {"one that never arrived edited",
       1,
       "1.1.2027 A\r\n2.2.2027 B\r\n3.3.2027 C moved\r\n",
       {"1.1.2027 A", "2.2.2027 B", "3.3.2027 C moved"}},
      {"answers lost, one edited and one deleted",
       answersLost,
       "1.1.2027 A edited\r\n3.3.2027 C\r\n",
       {"1.1.2027 A edited", "3.3.2027 C"}},
  };
  for (const Case& c : cases) {
    FakeServer server;
    Desktop desk{start};
    if (c.reached == answersLost) {
      server.LosesAnswers = true;
      desk.Sync(server);
      server.LosesAnswers = false;
      desk.State = ReadSyncState(WriteSyncState(desk.State));
      ASSERT_EQ(server.Items.size(), 3u) << c.what;
    } else {
      desk.CutOff(server, c.reached);
      ASSERT_EQ(desk.Last.Requests.size(), 3u) << c.what;
      ASSERT_EQ(server.Items.size(), c.reached) << c.what;
    }
    if (*c.meanwhile != '\0') desk.File = c.meanwhile;
    desk.Sync(server);
    EXPECT_EQ(Lines(desk.File), c.expected) << c.what;
    EXPECT_EQ(ServerLines(server), c.expected) << c.what << ": nothing doubled, nothing lost";
    EXPECT_TRUE(desk.Last.Conflicts.empty()) << c.what;
    EXPECT_TRUE(desk.State.Sending.empty()) << c.what;
    server.Requests = 0;
    desk.Sync(server);
    EXPECT_EQ(server.Requests, 1) << c.what << ": settled";
  }
}

TEST(SyncRound, TheFileKeepsItsBytesAndEncodingWhereNothingChanged) {
  FakeServer server;
  server.Put("/anna/cal/p1.ics", PhoneEvent("p1", "20270305", "Caf\xC3\xA9"));
  // A code page file without the letter: it becomes UTF-8 whole, its other lines as they were.
  Desktop desk{
      "; my notes\n1.1.2027 A\n\x1A"
      "tail"};
  desk.Sync(server);
  EXPECT_EQ(desk.File,
            "\xEF\xBB\xBF; my notes\r\n1.1.2027 A\r\n5.3.2027 Caf\xC3\xA9\r\n\x1A"
            "tail");
  EXPECT_EQ(desk.Last.LeftOut, 1) << "the note is no reminder";
}

// A multistatus as a server writes it, of the entries given ("<D:response>…</D:response>" each).
std::string Multistatus(const std::vector<std::string>& responses, const std::string& token = "") {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\" "
      "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n";
  for (const std::string& r : responses) out += "  " + r + "\n";
  if (!token.empty()) out += "  <D:sync-token>" + token + "</D:sync-token>\n";
  return out + "</D:multistatus>\n";
}
std::string Listed(const std::string& href, const std::string& etag, bool propstat404First) {
  return "<D:response><D:href>" + href + "</D:href>" +
         (propstat404First ? "<D:propstat><D:prop><D:displayname/></D:prop><D:status>HTTP/1.1 "
                             "404 Not Found</D:status></D:propstat>"
                           : "") +
         "<D:propstat><D:prop><D:getetag>" + etag +
         "</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}
std::string Gone(const std::string& href) {
  return "<D:response><D:href>" + href +
         "</D:href><D:status>\n      HTTP/1.1 404 Not Found\n    </D:status></D:response>";
}

// A server's answer removes a line only when it says exactly that the item is gone.
TEST(SyncRound, OnlyA404OrAbsenceFromACompleteListingRemovesALine) {
  struct Case {
    const char* what;
    bool full;
    // The answer, from the server's items (href -> ETag) as they are.
    std::function<std::string(const FakeServer&)> answer;
    int removed;
    bool incomplete;
    size_t outside;
  } cases[] = {
      {"a full listing without one item", true,
       [](const FakeServer& s) {
         std::vector<std::string> r;
         for (const auto& [href, item] : s.Items)
           if (href != "/anna/cal/p1.ics") r.push_back(Listed(href, item.first, false));
         return Multistatus(r, "t2");
       },
       1, false, 0},
      {"each item's first propstat a 404 of another property", true,
       [](const FakeServer& s) {
         std::vector<std::string> r;
         for (const auto& [href, item] : s.Items) r.push_back(Listed(href, item.first, true));
         return Multistatus(r, "t2");
       },
       0, false, 0},
      {"a full listing cut short with a 507", true,
       [](const FakeServer& s) {
         std::vector<std::string> r{
             Listed("/anna/cal/p2.ics", s.Items.at("/anna/cal/p2.ics").first, false),
             "<D:response><D:href>/anna/cal/</D:href><D:status>HTTP/1.1 "
             "507 Insufficient Storage</D:status></D:response>"};
         return Multistatus(r, "t2");
       },
       0, true, 0},
      {"a full listing with an error for one item", true,
       [](const FakeServer& s) {
         std::vector<std::string> r{
             Listed("/anna/cal/p2.ics", s.Items.at("/anna/cal/p2.ics").first, false),
             "<D:response><D:href>/anna/cal/p1.ics</D:href><D:status>HTTP/1.1 403 Forbidden"
             "</D:status></D:response>"};
         return Multistatus(r, "t2");
       },
       0, true, 0},
      {"a sync report's padded 404", false,
       [](const FakeServer&) { return Multistatus({Gone("/anna/cal/p1.ics")}, "t2"); }, 1, false,
       0},
      {"a sync report's 404 beside a 507", false,
       [](const FakeServer&) {
         return Multistatus({Gone("/anna/cal/p1.ics"),
                             "<D:response><D:href>/anna/cal/</D:href><D:status>HTTP/1.1 507 "
                             "Insufficient Storage</D:status></D:response>"},
                            "t2");
       },
       0, true, 0},
      {"a 404 for the same path on another origin", false,
       [](const FakeServer&) {
         return Multistatus({Gone("http://127.0.0.2:5232/anna/cal/p1.ics")}, "t2");
       },
       0, true, 1},
      {"a 404 for the same path at an absolute href of this origin", false,
       [](const FakeServer&) {
         return Multistatus({Gone("http://127.0.0.1:5232/anna/cal/p1.ics")}, "t2");
       },
       1, false, 0},
  };
  for (const Case& c : cases) {
    FakeServer server;
    server.Put("/anna/cal/p1.ics", PhoneEvent("p1", "20270305", "Dentist"));
    server.Put("/anna/cal/p2.ics", PhoneEvent("p2", "20270306", "Taxes"));
    Desktop desk{""};
    desk.Sync(server);
    ASSERT_EQ(Lines(desk.File).size(), 2u) << c.what;
    const FakeServer before = server;
    server.Items.erase("/anna/cal/p1.ics");  // where the answer says so, the server did
    DavMultistatus answer;
    std::string why;
    ASSERT_TRUE(ReadMultistatus(c.answer(before), &answer, &why)) << c.what << ": " << why;
    const ServerChanges changes = ListingOf(answer, Collection, c.full);
    EXPECT_EQ(changes.Incomplete, c.incomplete) << c.what;
    EXPECT_EQ(changes.Outside.size(), c.outside) << c.what;
    desk.Plan(server, &changes);
    EXPECT_EQ(desk.Last.Removed, c.removed) << c.what;
    EXPECT_EQ(Lines(desk.File).size(), 2u - c.removed) << c.what;
    EXPECT_TRUE(desk.Last.Requests.empty()) << c.what << ": nothing sent";
    if (c.incomplete)
      EXPECT_EQ(desk.Last.State.Token, c.full ? "" : desk.State.Token)
          << c.what << ": an incomplete listing's token is not kept";
  }
}

TEST(SyncRound, AnItemOutsideTheCollectionIsNeverFetchedChangedOrDeleted) {
  FakeServer server;
  Desktop desk{"1.1.2027 Mine\r\n"};
  desk.Sync(server);
  // A state an earlier version kept: one item at an href on another origin.
  desk.State.Items.push_back(SyncItem{"x", "http://127.0.0.2:5232/anna/cal/x.ics", "\"9\"",
                                      LineHash("2.2.2027", "Theirs"), false, "2.2.2027", "Theirs"});
  desk.File = "1.1.2027 Mine\r\n";  // the person deleted its line
  // The server names a new item on another origin too.
  DavMultistatus answer;
  ASSERT_TRUE(ReadMultistatus(
      Multistatus({Listed("http://127.0.0.2:5232/anna/cal/y.ics", "\"1\"", false)}), &answer));
  const ServerChanges changes = ListingOf(answer, Collection, false);
  EXPECT_EQ(changes.Outside, std::vector<std::string>{"http://127.0.0.2:5232/anna/cal/y.ics"});
  ReminderLines lines;
  lines.Assign(desk.File);
  for (const std::string& href :
       HrefsToFetch(lines, desk.State, changes, FromCodePageAscii, Collection))
    EXPECT_EQ(href.find("127.0.0.2"), std::string::npos) << href;
  desk.Plan(server, &changes);
  EXPECT_TRUE(desk.Last.Requests.empty()) << "no DELETE for it";
  EXPECT_EQ(desk.Last.Outside.size(), 1u);
  EXPECT_EQ(desk.Last.State.Items.size(), 2u) << "kept as it was";
}

TEST(SyncRound, ARoundThatWouldRemoveMostOfTheLinesWaitsForThePerson) {
  struct Case {
    int synced, removed, deletedHere;
    bool held;
  } cases[] = {
      {8, 8, 0, true},  {9, 5, 0, true},  {10, 5, 0, false},
      {4, 4, 0, false}, {8, 4, 4, false}, {20, 0, 20, false},
  };
  for (const Case& c : cases) {
    SyncState before;
    for (int i = 0; i < c.synced; ++i)
      before.Items.push_back(
          SyncItem{"u", "/anna/cal/u.ics", "\"1\"", "h", false, "1.1.2027", "x"});
    before.Items.push_back(SyncItem{"r", "/anna/cal/r.ics", "\"1\"", "", true, "", ""});
    RoundPlan plan;
    plan.Removed = c.removed;
    plan.Deleted = c.deletedHere;  // the person's own deletions are theirs
    EXPECT_EQ(DeletionsHeldBack(plan, before), c.held)
        << c.removed << " of " << c.synced << ", " << c.deletedHere << " deleted here";
  }
}

TEST(SyncRound, TheTokenAfterTheRoundsWritesIsKeptOnlyWhenTheyAreAllThatChanged) {
  RoundPlan plan;
  SyncRequest put, del;
  put.What = SyncRequest::Create;
  put.Href = "/anna/cal/new.ics";
  del.What = SyncRequest::Delete;
  del.Href = "/anna/cal/old.ics";
  plan.Requests = {put, del};
  const std::vector<RequestAnswer> answered = {{201, "\"n1\""}, {204, ""}};
  struct Case {
    const char* what;
    std::vector<std::string> report;
    std::vector<RequestAnswer> answers;
    bool own;
  } cases[] = {
      {"our new item with the ETag we were given, and our deletion",
       {Listed("/anna/cal/new.ics", "\"n1\"", false), Gone("/anna/cal/old.ics")},
       answered,
       true},
      {"nothing at all", {}, answered, true},
      {"our new item changed since",
       {Listed("/anna/cal/new.ics", "\"n2\"", false)},
       answered,
       false},
      {"someone else's item", {Listed("/anna/cal/phone.ics", "\"p\"", false)}, answered, false},
      {"our deleted item there again",
       {Listed("/anna/cal/old.ics", "\"o\"", false)},
       answered,
       false},
      {"an answer without an ETag",
       {Listed("/anna/cal/new.ics", "\"n1\"", false)},
       {{201, ""}, {204, ""}},
       false},
      {"a write that got no answer",
       {Listed("/anna/cal/new.ics", "\"n1\"", false)},
       {{0, ""}, {204, ""}},
       false},
      {"a report cut short",
       {Listed("/anna/cal/new.ics", "\"n1\"", false),
        "<D:response><D:href>/anna/cal/</D:href><D:status>HTTP/1.1 507 x</D:status>"
        "</D:response>"},
       answered,
       false},
  };
  for (const Case& c : cases) {
    DavMultistatus answer;
    ASSERT_TRUE(ReadMultistatus(Multistatus(c.report, "t9"), &answer)) << c.what;
    EXPECT_EQ(OnlyOwnChanges(plan, c.answers, ListingOf(answer, Collection, false), Collection),
              c.own)
        << c.what;
  }
}

}  // namespace
