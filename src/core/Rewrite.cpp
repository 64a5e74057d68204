// events.txt is the only copy of the user's reminders, so a rewrite must never lose a line that is
// in the file:
// - It reads the file afresh right before changing it, holding it (where the system can) so that
//   another program's write until the new content is on disk fails instead of being overwritten.
// - The new content goes to a temporary file beside the file that holds the data, is written whole
//   and flushed, and then replaces it with one rename. Some systems refuse a rename over a file
//   that any handle holds, so the file is let go just before the rename; a program that writes in
//   that moment writes into the old file, which stays reachable as the history version (or a second
//   name made for the purpose). After the rename that name is looked at, and whatever was written
//   into it meanwhile is carried into the new file by doing the change again on top of it.
// - A failure at any step leaves the file as it was, removes the temporary file and the version
//   made for it, and is said to the caller; a file that a rewrite would damage is never rewritten.
// - Before it is replaced, the file is kept under history beside it; a version that cannot be made
//   never stops the save. The versions beyond what is kept are pruned after the save.
#include "core/Rewrite.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// The temporary file is written in pieces of this size: a system that counts in 32 bits counts
// each exactly.
constexpr size_t WritePiece = 1 << 20;

std::string NameOf(const std::string& path, char separator) {
  const std::string folder = FolderOfPath(path, separator);
  return path.substr(folder.size());
}

std::string HistoryFolder(const std::string& target, char separator) {
  return FolderOfPath(target, separator) + HistoryFolderName + separator;
}

// Keeps the file at `target` as it is now under a version name, named by the local time, and notes
// it as the newest in the order file. Several versions in one second get -01, -02, … after the
// stamp, each after the highest there, so that a number is never given twice while its elder
// stands. Returns the version's path, or "" when none could be made; `listed` is what the history
// folder held before it, which the pruning after the save needs too.
std::string KeepVersion(RewriteFiles& files, const std::string& target,
                        std::vector<FolderEntry>* listed) {
  const std::string folder = HistoryFolder(target, files.Separator());
  LocalTime now;
  if (!files.MakeFolder(folder) || !files.Now(&now)) return "";
  const std::string plain =
      VersionName(now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second, 0);
  const std::string stamp = plain.substr(0, plain.size() - 4);
  int next = 0;
  *listed = files.List(folder);
  for (const FolderEntry& entry : *listed)
    next = std::max(next, VersionNumberWithin(entry.Name, stamp) + 1);
  if (next > 99) return "";
  const std::string name =
      VersionName(now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second, next);
  if (!files.Link(target, folder + name)) return "";
  files.WriteSmall(folder + VersionOrderName, name + "\r\n", true);
  return folder + name;
}

// Whether the order file names a version that is not among these.
bool NamesOthers(std::string_view order, const std::vector<KeptVersion>& versions) {
  for (std::string_view name : OrderedNames(order)) {
    if (std::none_of(versions.begin(), versions.end(),
                     [&](const KeptVersion& version) { return version.Name == name; }))
      return true;
  }
  return false;
}

// Removes the versions beside `target` that are no longer kept; `newest` is the one just made, of
// `size` bytes, and `listed` what the folder held before it, so that a save lists it once. Another
// program that kept a version meanwhile named it in the order file: the folder is then listed
// again, so that its version is neither removed out of turn nor left unnamed.
void PruneVersions(RewriteFiles& files, const std::string& target, const std::string& newest,
                   uint64_t size, std::vector<FolderEntry> listed) {
  const char separator = files.Separator();
  const std::string folder = HistoryFolder(target, separator);
  std::vector<KeptVersion> versions;
  const auto collect = [&](std::vector<FolderEntry>& entries) {
    versions.clear();
    for (FolderEntry& entry : entries) {
      if (entry.IsFile && IsVersionName(entry.Name))
        versions.push_back({std::move(entry.Name), entry.Size});
    }
  };
  collect(listed);
  versions.push_back({NameOf(newest, separator), size});
  std::string order;
  if (!files.ReadAll(folder + VersionOrderName, &order)) order.clear();
  if (NamesOthers(order, versions)) {
    std::vector<FolderEntry> now = files.List(folder);
    collect(now);
  }
  const PrunePlan plan = PlanPrune(std::move(versions), order, NameOf(newest, separator));
  for (const std::string& name : plan.Remove) files.Remove(folder + name);
  if (plan.Order != order) files.WriteSmall(folder + VersionOrderName, plan.Order, false);
}

// What one replace left behind.
struct Replaced {
  std::string Target;               // the file that holds the data (a link's target)
  std::string Written;              // the bytes now in it
  std::string Watch;                // a second name for the file it replaced, or ""
  bool WatchIsVersion = false;      // that name is a history version, kept; else it goes
  FileStamp ReadStamp;              // the replaced file as it was read
  std::vector<FolderEntry> Listed;  // the history folder before the version was made
};

bool WriteWhole(RewriteFiles& files, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    size_t written = 0;
    const size_t piece = std::min(bytes.size() - done, WritePiece);
    // A write that makes no headway is a full disk, whatever the system said.
    if (!files.WriteTemp(bytes.data() + done, piece, &written) || written == 0 || written > piece)
      return false;
    done += written;
  }
  return files.FlushTemp(bytes.size());
}

// Releases the held file however the replace ends.
struct HeldFile {
  RewriteFiles& Files;
  ~HeldFile() { Files.Release(); }
};

// One read-change-replace of the file. `expected`, when given, is what the file must still hold.
SaveResult ReplaceOnce(RewriteFiles& files, const RewriteJob& job, const RewriteChange& change,
                       bool keepVersion, const std::string* expected, Replaced* done) {
  HeldFile held{files};
  ReminderLines& lines = *job.Lines;
  bool exists = false;
  std::string target;
  const SaveResult hold = files.Hold(job.Path, &exists, &target);
  if (hold != SaveResult::Saved) return hold;
  std::string bytes;
  try {
    if (exists) {
      bool changed = false;
      const SaveResult read = files.ReadHeld(&lines, &changed, &done->ReadStamp);
      if (read != SaveResult::Saved) return read;
      if (changed && job.LinesChanged) job.LinesChanged();
    } else if (!lines.empty()) {
      lines.Assign(std::string_view());
      if (job.LinesChanged) job.LinesChanged();
    }
    if (expected != nullptr && lines.Bytes() != *expected) return SaveResult::ChangedMeanwhile;
    const SaveResult refusal = RewriteRefusal(lines);
    if (refusal != SaveResult::Saved) return refusal;
    const SaveResult applies = change(lines, &bytes);
    if (applies != SaveResult::Saved) return applies;
  } catch (const std::bad_alloc&) {
    return SaveResult::TooLarge;
  }

  std::string temp;
  const SaveResult created = files.CreateTemp(target, &temp);
  if (created != SaveResult::Saved) return created;
  const bool written = WriteWhole(files, bytes);
  const bool closed = files.CloseTemp();
  SaveResult result = written && closed ? SaveResult::Saved : SaveResult::WriteFailed;
  // Where others could write all along, the file must still be the one read: a file another
  // program put in its place would be lost to the replace, and no second name would show it.
  if (result == SaveResult::Saved && files.GapPolicy() == RewriteFiles::Gap::WritersPossible) {
    FileStamp now;
    const bool there = files.StampOf(target, &now);
    if (there != exists || (exists && now.Identity != done->ReadStamp.Identity))
      result = SaveResult::ReplacedMeanwhile;
  }
  // A file another program holds without letting it go cannot be replaced: say so before a version
  // of it is made, which could then not be removed either.
  if (result == SaveResult::Saved && exists) result = files.CanReplace(target);
  // The file as it was read, kept before it is replaced.
  std::string watch;
  bool watchIsVersion = false;
  std::vector<FolderEntry> listed;
  if (result == SaveResult::Saved && exists) {
    if (keepVersion) watch = KeepVersion(files, target, &listed);
    watchIsVersion = !watch.empty();
    if (watch.empty() && files.Link(target, target + ".was")) watch = target + ".was";
  }
  files.Release();
  if (result == SaveResult::Saved) result = files.Replace(temp, target, exists);
  if (result != SaveResult::Saved) {
    files.Remove(temp);
    // The file did not change, and the name made for it goes again. The order file may keep the
    // version's name: a name without a version is skipped when pruning.
    if (!watch.empty()) files.Remove(watch);
    return result;
  }
  done->Target = target;
  done->Written = std::move(bytes);
  done->Watch = watch;
  done->WatchIsVersion = watchIsVersion;
  done->Listed = std::move(listed);
  return SaveResult::Saved;
}

// The bytes of the file named `path` when it was written to since it had the stamp; false when it
// was not (or cannot be read, which leaves nothing to carry over).
bool WrittenSince(RewriteFiles& files, const std::string& path, const FileStamp& stamp,
                  std::string* bytes) {
  FileStamp now;
  if (!files.StampOf(path, &now) || (now.Size == stamp.Size && now.Written == stamp.Written))
    return false;
  return files.ReadAll(path, bytes);
}

}  // namespace

std::string FolderOfPath(const std::string& path, char separator) {
  const size_t last = separator == '\\' ? path.find_last_of("\\/") : path.rfind('/');
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

SaveResult RewriteFile(RewriteFiles& files, const RewriteJob& job, std::string* written,
                       bool* replaced) {
  *replaced = false;
  Replaced first;
  SaveResult result = ReplaceOnce(files, job, job.Change, job.KeepVersion, nullptr, &first);
  if (result != SaveResult::Saved) return result;
  std::string now = std::move(first.Written);
  // A program that opened the file just before the replace may have written into the old file;
  // that is then read from its second name and carried into the new file. Bounded, as every round
  // needs another such writer.
  std::string lastWatch = first.Watch;
  FileStamp lastStamp = first.ReadStamp;
  bool carried = true;  // everything written into a replaced file has reached the new one
  for (int round = 0; round < 3 && !lastWatch.empty(); ++round) {
    std::string gap;
    try {
      if (!WrittenSince(files, lastWatch, lastStamp, &gap)) break;
    } catch (const std::bad_alloc&) {
      gap.clear();
      carried = false;
      break;
    }
    carried = false;
    RewriteChange carry;
    std::string added, redone;
    const std::string& read = job.Lines->Bytes();  // what the last pass read, before its change
    SaveResult applies = SaveResult::Saved;
    const std::string* expected = nullptr;
    if (gap.size() >= read.size() && gap.compare(0, read.size(), read) == 0) {
      // Lines appended, as logging and syncing programs write: they go to the end of the file as
      // it is now, whatever else reached it meanwhile.
      added = gap.substr(read.size());
      carry = [&](const ReminderLines& fresh, std::string* bytes) {
        *bytes = fresh.Bytes();
        if (!bytes->empty() && bytes->back() != '\n') *bytes += "\r\n";
        *bytes += added;
        return SaveResult::Saved;
      };
    } else {
      // Written otherwise: the change is done again on top of what that program left, as long as
      // the new file is still ours alone; where the change no longer applies, the other program's
      // file is put back as it left it.
      ReminderLines gapLines;
      gapLines.Assign(gap);
      applies = RewriteRefusal(gapLines);
      if (applies == SaveResult::Saved) applies = job.Change(gapLines, &redone);
      if (applies != SaveResult::Saved) redone = gap;
      expected = &now;
      carry = [&](const ReminderLines&, std::string* bytes) {
        *bytes = redone;
        return SaveResult::Saved;
      };
    }
    Replaced again;
    if (ReplaceOnce(files, job, carry, false, expected, &again) != SaveResult::Saved) break;
    carried = true;
    if (lastWatch != first.Watch) files.Remove(lastWatch);
    now = std::move(again.Written);
    if (applies != SaveResult::Saved) result = SaveResult::ChangedMeanwhile;
    lastWatch = again.Watch;
    lastStamp = again.ReadStamp;
  }
  // A second name that is no version goes, unless it holds writes that could not be carried over.
  if (lastWatch != first.Watch && carried) files.Remove(lastWatch);
  if (first.WatchIsVersion) {
    PruneVersions(files, first.Target, first.Watch, first.ReadStamp.Size, std::move(first.Listed));
  } else if (!first.Watch.empty() && (carried || lastWatch != first.Watch)) {
    files.Remove(first.Watch);
  }
  *written = std::move(now);
  *replaced = true;
  return result;
}

SaveResult RewriteWholeFile(RewriteFiles& files, const std::string& path,
                            const std::function<std::string(const std::string&)>& change) {
  ReminderLines lines;
  RewriteJob job;
  job.Path = path;
  job.Lines = &lines;
  job.KeepVersion = false;
  job.Change = [&](const ReminderLines& fresh, std::string* bytes) {
    *bytes = change(fresh.Bytes());
    return SaveResult::Saved;
  };
  std::string written;
  bool replaced = false;
  return RewriteFile(files, job, &written, &replaced);
}
