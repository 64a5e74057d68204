#include "core/SaveRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint64_t MB = 1 << 20;  // a MiB

std::string Name(int day, int within = 0) {
  return VersionName(2026, 12, day, 9, 30, 0, within);
}

// "a\r\nb\r\n" from {"a", "b"}.
std::string OrderOf(const std::vector<std::string>& names) {
  std::string order;
  for (const std::string& name : names) order += name + "\r\n";
  return order;
}

TEST(History, VersionNamesCarryTheTimeAndTheirNumberWithinASecond) {
  EXPECT_EQ(VersionName(2026, 12, 11, 9, 30, 12, 0), "events-20261211-093012.txt");
  EXPECT_EQ(VersionName(2026, 12, 11, 9, 30, 12, 2), "events-20261211-093012-02.txt");
  const std::string stamp = "events-20261211-093012";
  EXPECT_EQ(VersionNumberWithin("events-20261211-093012.txt", stamp), 0);
  EXPECT_EQ(VersionNumberWithin("events-20261211-093012-17.txt", stamp), 17);
  EXPECT_EQ(VersionNumberWithin("events-20261211-093013.txt", stamp), -1);
  EXPECT_EQ(VersionNumberWithin("events-20261211-093012-1.txt", stamp), -1);
  EXPECT_EQ(VersionNumberWithin("events-20261211-093012-ab.txt", stamp), -1);
}

TEST(History, PrunesTheOldestBeyondThirty) {
  std::vector<KeptVersion> versions;
  std::vector<std::string> names;
  for (int i = 1; i <= 31; ++i) {
    names.push_back(Name(1 + (i - 1) / 10, (i - 1) % 10));
    versions.push_back({names.back(), 100});
  }
  const PrunePlan plan = PlanPrune(versions, OrderOf(names), names.back());
  EXPECT_EQ(plan.Remove, std::vector<std::string>{names[0]});
  EXPECT_EQ(plan.Order, OrderOf(std::vector<std::string>(names.begin() + 1, names.end())));

  // Thirty or fewer: nothing goes, and the order file stays as it is.
  versions.pop_back();
  names.pop_back();
  const PrunePlan none = PlanPrune(versions, OrderOf(names), names.back());
  EXPECT_TRUE(none.Remove.empty());
  EXPECT_EQ(none.Order, OrderOf(names));
}

// The clock was a year ahead for 30 saves, then set right: the versions made since have earlier
// names, but they are the newest, and the order file says so.
TEST(History, AClockSetBackPrunesByTheOrderVersionsWereMade) {
  std::vector<KeptVersion> versions;
  std::vector<std::string> order;
  for (int i = 0; i < 30; ++i) {
    order.push_back(VersionName(2027, 12, 1 + i, 9, 0, 0, 0));
    versions.push_back({order.back(), 100});
  }
  std::vector<std::string> madeSince;
  for (int i = 0; i < 3; ++i) {
    madeSince.push_back(Name(11 + i));
    versions.push_back({madeSince.back(), 100});
  }
  order.insert(order.end(), madeSince.begin(), madeSince.end());
  const PrunePlan plan = PlanPrune(versions, OrderOf(order), madeSince.back());
  EXPECT_EQ(plan.Remove, (std::vector<std::string>{order[0], order[1], order[2]}));

  // Even with no order file at all, the version just made is never the one to go.
  const PrunePlan unordered = PlanPrune(versions, "", madeSince.back());
  ASSERT_EQ(unordered.Remove.size(), 3u);
  for (const std::string& name : unordered.Remove) EXPECT_NE(name, madeSince.back());
}

TEST(History, VersionsTheOrderFileDoesNotNameAreOlderAndGoByName) {
  const std::vector<KeptVersion> versions = {
      {Name(5), 1}, {Name(3, 1), 1}, {Name(3), 1}, {Name(9), 1}, {Name(1), 1}};
  // Only the newest two were made since the order file began; a name it holds that is no longer
  // there is dropped from it.
  const PrunePlan plan = PlanPrune(versions, OrderOf({Name(2), Name(1), "\r\n", Name(9)}), Name(9));
  EXPECT_TRUE(plan.Remove.empty());
  EXPECT_EQ(plan.Order, OrderOf({Name(3), Name(3, 1), Name(5), Name(1), Name(9)}));
}

TEST(History, TheSizeBoundKeepsTheThreeNewestWhateverTheirSize) {
  struct Case {
    const char* what;
    std::vector<uint64_t> sizes;  // oldest first
    size_t removed;
  } cases[] = {
      {"small versions: the count alone", {1 * MB, 1 * MB, 1 * MB, 1 * MB}, 0},
      {"60 MB each: three fit, a fourth would not",
       {60 * MB, 60 * MB, 60 * MB, 60 * MB, 60 * MB},
       2},
      {"100 MB each: the three newest all the same", {100 * MB, 100 * MB, 100 * MB, 100 * MB}, 1},
      {"one huge old version, small new ones", {500 * MB, 1 * MB, 1 * MB, 1 * MB, 1 * MB}, 1},
      {"exactly 200 MiB fits", {50 * MB, 50 * MB, 50 * MB, 50 * MB}, 0},
      {"once one does not fit, older small ones go too",
       {1 * MB, 150 * MB, 30 * MB, 30 * MB, 30 * MB},
       2},
  };
  for (const Case& c : cases) {
    std::vector<KeptVersion> versions;
    std::vector<std::string> names;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      names.push_back(Name(1 + static_cast<int>(i)));
      versions.push_back({names.back(), c.sizes[i]});
    }
    const PrunePlan plan = PlanPrune(versions, OrderOf(names), names.back());
    EXPECT_EQ(plan.Remove, std::vector<std::string>(names.begin(), names.begin() + c.removed))
        << c.what;
  }
}

}  // namespace
