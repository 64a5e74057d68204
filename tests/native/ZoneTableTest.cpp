// The hand-kept table of IANA and Windows zone names held against the Unicode CLDR's published
// mapping (windowsZones.xml) and its list of which IANA names are one zone (bcp47/timezone.xml),
// both from Debian's unicode-cldr-core. A row that maps a name to another Windows zone than the
// CLDR does, a name the CLDR does not know, or a Windows zone the table lacks fails here.
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/TimeZone.h"

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The value of attribute `name` in one element's text; "" when it has none.
std::string Attribute(const std::string& element, const std::string& name) {
  const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
  std::smatch match;
  return std::regex_search(element, match, pattern) ? match[1].str() : std::string();
}

std::vector<std::string> Elements(const std::string& xml, const std::string& tag) {
  std::vector<std::string> found;
  const std::regex pattern("<" + tag + "\\s[^>]*>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern);
       it != std::sregex_iterator(); ++it)
    found.push_back(it->str());
  return found;
}

// Names the table holds that this CLDR does not list, each with the CLDR name it stands for: a zone
// renamed after the CLDR was published, and a legacy name calendar files still carry.
const std::map<std::string, std::string> NewerNames = {
    {"Europe/Kyiv", "Europe/Kiev"},
    {"CET", "Europe/Berlin"},
};

struct Cldr {
  std::map<std::string, int> ZoneOf;             // IANA name -> one number per zone (its aliases)
  std::map<int, std::string> WindowsOf;          // zone -> its Windows zone
  std::map<std::string, std::string> UsualIana;  // Windows zone -> its IANA name for the world
  bool Read = false;
};

const Cldr& LoadCldr() {
  static const Cldr cldr = [] {
    Cldr c;
    const std::string dir = ORV_CLDR_DIR;
    const std::string aliases = ReadWhole(dir + "/bcp47/timezone.xml");
    const std::string windows = ReadWhole(dir + "/supplemental/windowsZones.xml");
    if (aliases.empty() || windows.empty()) return c;
    int next = 0;
    for (const std::string& type : Elements(aliases, "type")) {
      const std::vector<std::string> names = Words(Attribute(type, "alias"));
      for (const std::string& name : names) c.ZoneOf.emplace(name, next);
      ++next;
    }
    auto zoneOf = [&](const std::string& name) {
      const auto it = c.ZoneOf.find(name);
      if (it != c.ZoneOf.end()) return it->second;
      c.ZoneOf.emplace(name, next);
      return next++;
    };
    for (const std::string& map : Elements(windows, "mapZone")) {
      const std::string other = Attribute(map, "other");
      const std::vector<std::string> names = Words(Attribute(map, "type"));
      for (const std::string& name : names) c.WindowsOf[zoneOf(name)] = other;
      if (Attribute(map, "territory") == "001" && !names.empty()) c.UsualIana[other] = names[0];
    }
    c.Read = !c.UsualIana.empty();
    return c;
  }();
  return cldr;
}

TEST(ZoneTable, EveryRowMapsItsNameAsTheCldrDoes) {
  const Cldr& cldr = LoadCldr();
  ASSERT_TRUE(cldr.Read) << "no CLDR under " << ORV_CLDR_DIR
                         << " (scripts/bootstrap installs unicode-cldr-core)";
  const ZoneTableView table = KnownZoneNames();
  ASSERT_GT(table.Count, 0u);
  for (size_t i = 0; i < table.Count; ++i) {
    const ZoneNames& row = table.Rows[i];
    const auto newer = NewerNames.find(row.Iana);
    const auto zone = cldr.ZoneOf.find(newer != NewerNames.end() ? newer->second : row.Iana);
    if (zone == cldr.ZoneOf.end()) {
      ADD_FAILURE() << row.Iana << " is no IANA zone the CLDR knows";
      continue;
    }
    const auto windows = cldr.WindowsOf.find(zone->second);
    if (windows == cldr.WindowsOf.end()) {
      ADD_FAILURE() << row.Iana << " has no Windows zone in the CLDR; the table says "
                    << row.Windows;
      continue;
    }
    EXPECT_EQ(windows->second, row.Windows) << row.Iana;
  }
}

TEST(ZoneTable, EveryWindowsZoneIsThereWithTheCldrsUsualName) {
  const Cldr& cldr = LoadCldr();
  ASSERT_TRUE(cldr.Read) << "no CLDR under " << ORV_CLDR_DIR;
  for (const auto& [windows, iana] : cldr.UsualIana) {
    const char* ours = IanaZoneOfWindows(windows);
    if (ours == nullptr) {
      ADD_FAILURE() << "the table lacks " << windows << " (" << iana << ")";
      continue;
    }
    // The table's first row of a Windows zone may name the zone by any of its aliases.
    EXPECT_EQ(cldr.ZoneOf.at(iana), cldr.ZoneOf.count(ours) ? cldr.ZoneOf.at(ours) : -1)
        << windows << ": the table says " << ours << ", the CLDR " << iana;
    ASSERT_NE(WindowsZoneOfIana(iana), nullptr) << iana;
    EXPECT_STREQ(WindowsZoneOfIana(iana), windows.c_str()) << iana;
  }
}

}  // namespace
