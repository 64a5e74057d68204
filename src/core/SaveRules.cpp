/*
 * Carries out the rules declared in SaveRules.h as plain functions on names, bytes and sizes,
 * touching no file: failure wording, the refusal check, version naming and parsing, and pruning.
 * PlanPrune ties them together. It reads the order file through OrderedNames and ranks each
 * version by that order and by the name just made, ordering unlisted ones by NameOrder. It returns
 * the names to remove and the order file's new bytes, and the caller applies both.
 */
#include "core/SaveRules.h"

#include <algorithm>
#include <cstdio>
#include <utility>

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
    case SaveResult::NotAllowed:
      return "the system does not allow the file to be replaced (its permissions, or it is marked "
             "unchangeable)";
    case SaveResult::FolderInTheWay:
      return "a folder of the same name with \".tmp\" added stands where the calendar writes the "
             "new file first; remove or rename that folder";
    case SaveResult::ChangedMeanwhile:
      return "another program changed this day's reminder meanwhile; the calendar shows it now";
    case SaveResult::FolderNotWritable:
      return "the calendar's folder does not let a new file be made in it (it is read-only, or "
             "not yours to write); make it writable, or keep events.txt in a folder that is";
    case SaveResult::NotInCodePage:
      return "the text holds letters that this system's code page, in which the file is written, "
             "does not have; write the text differently, or save the file as UTF-8 (with its "
             "mark) in a text editor, which keeps every letter";
    case SaveResult::WouldBeUtf8:
      return "with this text the file would read as UTF-8 to other programs, which would then "
             "show its other letters wrongly; write the text differently, or save the file as "
             "UTF-8 in a text editor";
    case SaveResult::ReplacedMeanwhile:
      return "another program put a new file in its place meanwhile; try again";
  }
  // Reached only for a value outside the named ones, since every named one returns above.
  return "the file could not be written";
}

SaveResult RewriteRefusal(const ReminderLines& lines) {
  return lines.Utf16() || lines.HasLoneCR() ? SaveResult::CannotRoundTrip : SaveResult::Saved;
}

std::string VersionName(int year, int month, int day, int hour, int minute, int second,
                        int within) {
  // 64 bytes hold the 22-character stamp with room to spare; fields are padded with leading zeros
  // to their width but never cut.
  char name[64];
  std::snprintf(name, sizeof name, "events-%04d%02d%02d-%02d%02d%02d", year, month, day, hour,
                minute, second);
  std::string text = name;
  // The first version within a second keeps the plain name; a later one adds its number, so within
  // 7 gives "-07" before ".txt".
  if (within > 0) {
    std::snprintf(name, sizeof name, "-%02d", within);
    text += name;
  }
  return text + ".txt";
}

bool IsVersionName(std::string_view name) {
  constexpr std::string_view head = "events-", tail = ".txt";
  // Only the prefix and suffix are checked, so any name from "events-.txt" on matches; this
  // decides which files pruning may touch.
  return name.size() >= head.size() + tail.size() && name.substr(0, head.size()) == head &&
         name.substr(name.size() - tail.size()) == tail;
}

int VersionNumberWithin(std::string_view name, std::string_view stamp) {
  if (name.size() < stamp.size() + 4 || name.substr(0, stamp.size()) != stamp ||
      name.substr(name.size() - 4) != ".txt") {
    return -1;
  }
  // The part between the stamp and ".txt" is empty for the plain name or "-NN" otherwise: "-07"
  // gives 0*10+7 = 7, while "-7" or "-100" gives -1.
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
std::string NameOrder(const std::string& name) {
  std::string base = name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
  // The stamp is 22 characters, and a plain name gains "-00" so that it sorts before its own
  // "-01". With ".txt" kept, '-' sorts before '.', and "-01.txt" would come first.
  return base.size() == std::string("events-YYYYMMDD-HHMMSS").size() ? base + "-00" : base;
}

}  // namespace

std::vector<std::string_view> OrderedNames(std::string_view order) {
  std::vector<std::string_view> names;
  for (size_t at = 0; at < order.size();) {
    size_t end = order.find('\n', at);
    if (end == std::string_view::npos) end = order.size();
    std::string_view name = order.substr(at, end - at);
    // Accepts an order file with CRLF line ends, as PlanPrune writes it, or with LF alone; the
    // views point into `order`, which must outlive them.
    if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (!name.empty()) names.push_back(name);
    at = end + 1;
  }
  return names;
}

PrunePlan PlanPrune(std::vector<KeptVersion> versions, std::string_view order,
                    std::string_view newest) {
  // Where each name stands in the order file; later lines win for a name written twice.
  const std::vector<std::string_view> listed = OrderedNames(order);
  // The version just made ranks highest. Listed ones rank by their last line in the order file,
  // and unlisted ones rank lowest, ordered among themselves by the name comparison below.
  auto rank = [&](const KeptVersion& version) -> std::pair<int, size_t> {
    if (version.Name == newest) return {2, 0};
    for (size_t i = listed.size(); i-- > 0;)
      if (listed[i] == version.Name) return {1, i};
    return {0, 0};
  };
  std::stable_sort(versions.begin(), versions.end(),
                   [&](const KeptVersion& a, const KeptVersion& b) {
                     const auto ra = rank(a), rb = rank(b);
                     if (ra != rb) return ra < rb;
                     return NameOrder(a.Name) < NameOrder(b.Name);
                   });
  // Keep the newest while they fit; once one does not, every older one goes too.
  size_t kept = 0;
  uint64_t bytes = 0;
  while (kept < versions.size() && kept < KeptVersions) {
    const KeptVersion& next = versions[versions.size() - 1 - kept];
    // The newest three stay whatever their size; after them a version stays only while the total
    // fits 200 MiB. With 10 MiB versions, twenty fit exactly and the twenty-first would make 210
    // MiB, so twenty are kept.
    if (kept >= AlwaysKeptVersions && bytes + next.Size > KeptVersionBytes) break;
    bytes += next.Size;
    ++kept;
  }
  PrunePlan plan;
  const size_t removed = versions.size() - kept;
  // `versions` is now oldest first, so the first `removed` go and the rest, still oldest first,
  // become the order file with CRLF endings.
  for (size_t i = 0; i < removed; ++i) plan.Remove.push_back(versions[i].Name);
  for (size_t i = removed; i < versions.size(); ++i) plan.Order += versions[i].Name + "\r\n";
  return plan;
}
