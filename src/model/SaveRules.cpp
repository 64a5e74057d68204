#include "model/SaveRules.h"

#include <algorithm>
#include <cstdio>

std::string SaveFailureReason(SaveResult result) {
  switch (result) {
    case SaveResult::Saved:
      return std::string();
    case SaveResult::ReadOnly:
      return "the file is read-only";
    case SaveResult::InUse:
      return "another program is using the file";
    case SaveResult::NotAFile:
      return "it is not a file the calendar can write";
    case SaveResult::PathTooLong:
      return "the path of the calendar's folder is too long";
    case SaveResult::CannotRoundTrip:
      return "the file is written in a form the calendar cannot write back unchanged (UTF-16, or "
             "lines ended by a CR alone); change it in a text editor";
    case SaveResult::TooLarge:
      return "the file is too large for the calendar to hold";
    case SaveResult::Unreadable:
      return "the file could not be read";
    case SaveResult::WriteFailed:
      return "the file could not be written (is the disk full?)";
  }
  return "the file could not be written";
}

SaveResult RewriteRefusal(const ReminderLines& lines) {
  return lines.Utf16() || lines.HasLoneCR() ? SaveResult::CannotRoundTrip : SaveResult::Saved;
}

std::string VersionName(int year, int month, int day, int hour, int minute, int second,
                        int within) {
  char name[64];
  std::snprintf(name, sizeof name, "events-%04d%02d%02d-%02d%02d%02d", year, month, day, hour,
                minute, second);
  std::string text = name;
  if (within > 0) {
    std::snprintf(name, sizeof name, "-%02d", within);
    text += name;
  }
  return text + ".txt";
}

int VersionNumberWithin(std::string_view name, std::string_view stamp) {
  if (name.size() < stamp.size() + 4 || name.substr(0, stamp.size()) != stamp ||
      name.substr(name.size() - 4) != ".txt") {
    return -1;
  }
  const std::string_view rest = name.substr(stamp.size(), name.size() - stamp.size() - 4);
  if (rest.empty()) return 0;
  if (rest.size() != 3 || rest[0] != '-' || rest[1] < '0' || rest[1] > '9' || rest[2] < '0' ||
      rest[2] > '9') {
    return -1;
  }
  return (rest[1] - '0') * 10 + (rest[2] - '0');
}

namespace {

// A version's name without ".txt", with a first version of its second written "-00", so that the
// names sort by age.
std::string VersionOrder(const std::string& name) {
  std::string base = name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
  return base.size() == std::string("events-YYYYMMDD-HHMMSS").size() ? base + "-00" : base;
}

}  // namespace

std::vector<std::string> VersionsToPrune(std::vector<KeptVersion> versions) {
  std::vector<std::string> prune;
  if (versions.size() <= KeptVersions) return prune;
  std::sort(versions.begin(), versions.end(), [](const KeptVersion& a, const KeptVersion& b) {
    return VersionOrder(a.Name) < VersionOrder(b.Name);
  });
  for (size_t i = 0; i + KeptVersions < versions.size(); ++i) prune.push_back(versions[i].Name);
  return prune;
}
