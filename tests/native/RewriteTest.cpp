// The rewrite procedure against a file system kept in memory, where every step can be made to fail
// and another program can write at any moment: what the file, its temporary file and its versions
// hold afterwards, under both gap policies.
#include "core/Rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Gap = RewriteFiles::Gap;

// A file's contents; names that share one are hard links of each other.
struct Node {
  std::string Bytes;
  uint64_t Written = 0;
  uint64_t Id = 0;
};

class FakeFiles final : public RewriteFiles {
 public:
  explicit FakeFiles(Gap gap) : gap_(gap) { Folders.insert("/d/"); }

  // --- The world: files by path, folders (ending in '/'), the clock.
  std::map<std::string, std::shared_ptr<Node>> Files;
  std::set<std::string> Folders;
  LocalTime Clock{2026, 12, 13, 9, 30, 0};

  // --- Faults, each for every call until changed.
  SaveResult HoldFails = SaveResult::Saved;
  SaveResult CreateTempFails = SaveResult::Saved;
  SaveResult CanReplaceFails = SaveResult::Saved;
  SaveResult ReplaceFails = SaveResult::Saved;
  size_t WriteAtMost = SIZE_MAX;  // bytes one write call takes
  size_t DiskRoom = SIZE_MAX;     // bytes the disk takes in all; then writes take none
  bool WriteErrors = false;
  bool FlushFails = false;
  bool CloseFails = false;
  bool FolderFails = false;
  // Another program, once: while the temporary file is written, or between Release and Replace.
  std::function<void()> WhileWriting, AtRelease;

  void Put(const std::string& path, const std::string& bytes) {
    Files[path] = std::make_shared<Node>(Node{bytes, ++tick_, ++ids_});
  }
  // Another program writes the file in place: all its names see the new bytes.
  void Overwrite(const std::string& path, const std::string& bytes) {
    Files.at(path)->Bytes = bytes;
    Files.at(path)->Written = ++tick_;
  }
  void Append(const std::string& path, const std::string& bytes) {
    Files.at(path)->Bytes += bytes;
    Files.at(path)->Written = ++tick_;
  }
  std::string At(const std::string& path) const {
    auto found = Files.find(path);
    return found == Files.end() ? "(none)" : found->second->Bytes;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& file : Files) names.push_back(file.first);
    return names;
  }
  bool Holding() const { return held_ != nullptr; }

  Gap GapPolicy() const override { return gap_; }
  char Separator() const override { return '/'; }

  SaveResult Hold(const std::string& path, bool* exists, std::string* target) override {
    EXPECT_FALSE(Holding()) << "held twice";
    EXPECT_FALSE(temp_) << "a temporary file left open";
    if (HoldFails != SaveResult::Saved) return HoldFails;
    *target = path;
    auto found = Files.find(path);
    *exists = found != Files.end();
    if (*exists) held_ = found->second;
    return SaveResult::Saved;
  }
  SaveResult ReadHeld(ReminderLines* lines, bool* changed, FileStamp* stamp) override {
    *stamp = {held_->Bytes.size(), held_->Written, held_->Id};
    *changed = lines->Bytes() != held_->Bytes;
    if (*changed) lines->Assign(held_->Bytes);
    return SaveResult::Saved;
  }
  void Release() override {
    held_ = nullptr;
    if (AtRelease && temp_ == nullptr && !tempPath_.empty()) {
      auto writer = std::move(AtRelease);
      AtRelease = nullptr;
      writer();
    }
  }
  SaveResult CreateTemp(const std::string& target, std::string* temp) override {
    if (CreateTempFails != SaveResult::Saved) return CreateTempFails;
    *temp = target + ".tmp";
    Put(*temp, "");
    temp_ = Files[*temp];
    tempPath_ = *temp;
    return SaveResult::Saved;
  }
  bool WriteTemp(const char* data, size_t size, size_t* written) override {
    if (WhileWriting) {
      auto writer = std::move(WhileWriting);
      WhileWriting = nullptr;
      writer();
    }
    *written = std::min({size, WriteAtMost, DiskRoom});
    if (WriteErrors) return false;
    DiskRoom -= DiskRoom == SIZE_MAX ? 0 : *written;
    temp_->Bytes.append(data, *written);
    return true;
  }
  bool FlushTemp(uint64_t size) override { return !FlushFails && temp_->Bytes.size() == size; }
  bool CloseTemp() override {
    temp_ = nullptr;
    return !CloseFails;
  }
  SaveResult CanReplace(const std::string&) override { return CanReplaceFails; }
  SaveResult Replace(const std::string& temp, const std::string& target, bool) override {
    EXPECT_FALSE(Holding()) << "replaced while held";
    tempPath_.clear();
    if (ReplaceFails != SaveResult::Saved) return ReplaceFails;
    Files[target] = Files.at(temp);
    Files.erase(temp);
    return SaveResult::Saved;
  }
  bool StampOf(const std::string& path, FileStamp* stamp) override {
    auto found = Files.find(path);
    if (found == Files.end()) return false;
    *stamp = {found->second->Bytes.size(), found->second->Written, found->second->Id};
    return true;
  }
  bool ReadAll(const std::string& path, std::string* bytes) override {
    auto found = Files.find(path);
    if (found == Files.end()) return false;
    *bytes = found->second->Bytes;
    return true;
  }
  bool MakeFolder(const std::string& path) override {
    if (FolderFails) return false;
    Folders.insert(path);
    return true;
  }
  bool Link(const std::string& existing, const std::string& name) override {
    if (Files.count(name) != 0 || Files.count(existing) == 0) return false;
    Files[name] = Files[existing];
    return true;
  }
  std::vector<FolderEntry> List(const std::string& folder) override {
    std::vector<FolderEntry> entries;
    for (const auto& file : Files) {
      if (file.first.compare(0, folder.size(), folder) == 0 &&
          file.first.find('/', folder.size()) == std::string::npos)
        entries.push_back({file.first.substr(folder.size()), file.second->Bytes.size(), true});
    }
    for (const std::string& inner : Folders) {
      if (inner.size() > folder.size() && inner.compare(0, folder.size(), folder) == 0 &&
          inner.find('/', folder.size()) == inner.size() - 1)
        entries.push_back(
            {inner.substr(folder.size(), inner.size() - folder.size() - 1), 0, false});
    }
    return entries;
  }
  bool WriteSmall(const std::string& path, const std::string& bytes, bool append) override {
    if (append && Files.count(path) != 0)
      Append(path, bytes);
    else
      Put(path, bytes);
    return true;
  }
  void Remove(const std::string& path) override { Files.erase(path); }
  bool Now(LocalTime* now) override {
    *now = Clock;
    return true;
  }

 private:
  Gap gap_;
  std::shared_ptr<Node> held_, temp_;
  std::string tempPath_;
  uint64_t tick_ = 0, ids_ = 0;
};

const std::string Events = "/d/events.txt";
const std::string History = "/d/history/";
const std::string Order = History + "order.txt";

std::string Version(int second, int within = 0) {
  return History + VersionName(2026, 12, 13, 9, 30, second, within);
}

// The change the tests make: a line added at the end.
SaveResult AddLine(const ReminderLines& lines, std::string* bytes) {
  *bytes = lines.Bytes() + "6.3.2027 new\r\n";
  return SaveResult::Saved;
}

struct Outcome {
  SaveResult Result;
  bool Replaced;
  std::string Written;
  ReminderLines Lines;
};

Outcome Rewrite(FakeFiles& files, const RewriteChange& change = AddLine) {
  Outcome run;
  RewriteJob job;
  job.Path = Events;
  job.Change = change;
  job.Lines = &run.Lines;
  run.Result = RewriteFile(files, job, &run.Written, &run.Replaced);
  EXPECT_FALSE(files.Holding()) << "the file is still held";
  EXPECT_EQ(files.Files.count(Events + ".tmp"), 0u) << "a temporary file is left";
  EXPECT_EQ(files.Files.count(Events + ".was"), 0u) << "a second name is left";
  return run;
}

constexpr Gap BothGaps[] = {Gap::WritersKeptOut, Gap::WritersPossible};

TEST(Rewrite, SavesKeepsTheOldFileAsAVersionAndNotesItInTheOrder) {
  for (Gap gap : BothGaps) {
    FakeFiles files(gap);
    files.Put(Events, "5.3.2027 a\r\n");
    const Outcome run = Rewrite(files);
    EXPECT_EQ(run.Result, SaveResult::Saved);
    EXPECT_TRUE(run.Replaced);
    EXPECT_EQ(files.At(Events), "5.3.2027 a\r\n6.3.2027 new\r\n");
    EXPECT_EQ(run.Written, files.At(Events));
    EXPECT_EQ(files.At(Version(0)), "5.3.2027 a\r\n");
    EXPECT_EQ(files.At(Order), VersionName(2026, 12, 13, 9, 30, 0, 0) + "\r\n");
    EXPECT_EQ(files.Names(), (std::vector<std::string>{Events, Version(0), Order}));
  }
}

TEST(Rewrite, ASettingsFileRewrittenTheSameWayKeepsNoVersion) {
  for (Gap gap : BothGaps) {
    FakeFiles files(gap);
    const std::string ini = "/d/orvendale.ini";
    files.Put(ini, "[calendar:A]\r\nurl=a\r\n");
    ReminderLines lines;
    RewriteJob job;
    job.Path = ini;
    job.Change = AddLine;
    job.Lines = &lines;
    job.KeepVersion = false;
    std::string written;
    bool replaced = false;
    EXPECT_EQ(RewriteFile(files, job, &written, &replaced), SaveResult::Saved);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(files.At(ini), "[calendar:A]\r\nurl=a\r\n6.3.2027 new\r\n");
    // Nothing under history, and no second name left.
    EXPECT_EQ(files.Names(), std::vector<std::string>{ini});
  }
}

TEST(Rewrite, AFirstSaveMakesTheFileWithoutAVersion) {
  for (Gap gap : BothGaps) {
    FakeFiles files(gap);
    const Outcome run = Rewrite(files);
    EXPECT_EQ(run.Result, SaveResult::Saved);
    EXPECT_EQ(files.Names(), std::vector<std::string>{Events});
    EXPECT_EQ(files.At(Events), "6.3.2027 new\r\n");
  }
}

TEST(Rewrite, ShortWritesAreWrittenOnUntilTheFileIsWhole) {
  for (size_t most : {size_t{1}, size_t{5}}) {
    FakeFiles files(Gap::WritersKeptOut);
    files.Put(Events, "5.3.2027 a\r\n");
    files.WriteAtMost = most;
    EXPECT_EQ(Rewrite(files).Result, SaveResult::Saved);
    EXPECT_EQ(files.At(Events), "5.3.2027 a\r\n6.3.2027 new\r\n");
  }
}

// Every failure leaves the file as it was, no temporary file, and no version of a save that did
// not happen; each is said as what it is.
TEST(Rewrite, AFailedStepLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::function<void(FakeFiles&)> fault;
    std::string bytes;  // the file before
    SaveResult result;
  };
  const std::string plain = "5.3.2027 a\r\n";
  const Case cases[] = {
      {"read-only", [](FakeFiles& f) { f.HoldFails = SaveResult::ReadOnly; }, plain,
       SaveResult::ReadOnly},
      {"held by another program", [](FakeFiles& f) { f.HoldFails = SaveResult::InUse; }, plain,
       SaveResult::InUse},
      {"a folder in its place", [](FakeFiles& f) { f.HoldFails = SaveResult::NotAFile; }, plain,
       SaveResult::NotAFile},
      {"lone CRs", [](FakeFiles&) {}, "5.3.2027 a\r6.3.2027 b\r\n", SaveResult::CannotRoundTrip},
      {"UTF-16", [](FakeFiles&) {},
       std::string("\xFF\xFE"
                   "5\0.\0"
                   "3\0",
                   8),
       SaveResult::CannotRoundTrip},
      {"no temporary file", [](FakeFiles& f) { f.CreateTempFails = SaveResult::FolderNotWritable; },
       plain, SaveResult::FolderNotWritable},
      {"full disk", [](FakeFiles& f) { f.DiskRoom = 7; }, plain, SaveResult::WriteFailed},
      {"full disk, in short writes",
       [](FakeFiles& f) {
         f.DiskRoom = 20;
         f.WriteAtMost = 3;
       },
       plain, SaveResult::WriteFailed},
      {"a write error", [](FakeFiles& f) { f.WriteErrors = true; }, plain, SaveResult::WriteFailed},
      {"a failing flush", [](FakeFiles& f) { f.FlushFails = true; }, plain,
       SaveResult::WriteFailed},
      {"a failing close", [](FakeFiles& f) { f.CloseFails = true; }, plain,
       SaveResult::WriteFailed},
      {"held without letting it go", [](FakeFiles& f) { f.CanReplaceFails = SaveResult::InUse; },
       plain, SaveResult::InUse},
      {"a refused rename", [](FakeFiles& f) { f.ReplaceFails = SaveResult::NotAllowed; }, plain,
       SaveResult::NotAllowed},
  };
  for (Gap gap : BothGaps) {
    for (const Case& c : cases) {
      FakeFiles files(gap);
      files.Put(Events, c.bytes);
      c.fault(files);
      const Outcome run = Rewrite(files);
      EXPECT_EQ(run.Result, c.result) << c.what;
      EXPECT_FALSE(run.Replaced) << c.what;
      EXPECT_EQ(files.At(Events), c.bytes) << c.what;
      // The order file may keep a name whose version went: pruning skips it.
      files.Files.erase(Order);
      EXPECT_EQ(files.Names(), std::vector<std::string>{Events}) << c.what;
      EXPECT_FALSE(SaveFailureReason(run.Result).empty()) << c.what;
    }
  }
}

TEST(Rewrite, AChangeThatDoesNotApplyWritesNothing) {
  FakeFiles files(Gap::WritersKeptOut);
  files.Put(Events, "5.3.2027 a\r\n");
  const Outcome run =
      Rewrite(files, [](const ReminderLines&, std::string*) { return SaveResult::NotInCodePage; });
  EXPECT_EQ(run.Result, SaveResult::NotInCodePage);
  EXPECT_EQ(files.Names(), std::vector<std::string>{Events});
}

// Lines another program appends in the moment the file is not held (or, where writers cannot be
// kept out, at any time while the new file is written) reach the new file after the change.
TEST(Rewrite, LinesAppendedInTheGapAreCarriedIntoTheNewFile) {
  struct Case {
    Gap gap;
    bool whileWriting;
    bool versionMade;
  };
  const Case cases[] = {
      {Gap::WritersKeptOut, false, true},
      {Gap::WritersPossible, false, true},
      {Gap::WritersPossible, true, true},
      // No history folder: the old file's second name is made for the purpose, and goes after.
      {Gap::WritersKeptOut, false, false},
  };
  for (const Case& c : cases) {
    FakeFiles files(c.gap);
    files.FolderFails = !c.versionMade;
    files.Put(Events, "5.3.2027 a\r\n");
    auto writer = [&] { files.Append(Events, "7.3.2027 late\r\n"); };
    (c.whileWriting ? files.WhileWriting : files.AtRelease) = writer;
    const Outcome run = Rewrite(files);
    EXPECT_EQ(run.Result, SaveResult::Saved);
    EXPECT_EQ(files.At(Events), "5.3.2027 a\r\n6.3.2027 new\r\n7.3.2027 late\r\n");
    EXPECT_EQ(run.Written, files.At(Events));
    if (c.versionMade) {
      // The version is the old file as the late writer left it: one version for one save.
      EXPECT_EQ(files.At(Version(0)), "5.3.2027 a\r\n7.3.2027 late\r\n");
      EXPECT_EQ(files.Names(), (std::vector<std::string>{Events, Version(0), Order}));
    } else {
      EXPECT_EQ(files.Names(), std::vector<std::string>{Events});
    }
  }
}

// A file rewritten otherwise in the gap: the change is done again on top of it; where it no longer
// applies, the other program's file is put back as it left it.
TEST(Rewrite, AFileRewrittenInTheGapGetsTheChangeAgainOrIsPutBack) {
  for (bool applies : {true, false}) {
    FakeFiles files(Gap::WritersKeptOut);
    files.Put(Events, "5.3.2027 a\r\n");
    files.AtRelease = [&] { files.Overwrite(Events, "9.9.2027 theirs\r\n"); };
    const Outcome run = Rewrite(files, [&](const ReminderLines& lines, std::string* bytes) {
      if (!applies && lines.Bytes() != "5.3.2027 a\r\n") return SaveResult::ChangedMeanwhile;
      return AddLine(lines, bytes);
    });
    EXPECT_TRUE(run.Replaced);
    EXPECT_EQ(run.Result, applies ? SaveResult::Saved : SaveResult::ChangedMeanwhile);
    EXPECT_EQ(files.At(Events),
              applies ? "9.9.2027 theirs\r\n6.3.2027 new\r\n" : "9.9.2027 theirs\r\n");
  }
}

// Where writers cannot be kept out, a file another program put in the path's place (or made where
// there was none) since the fresh read is never replaced: it would be lost.
TEST(Rewrite, AFilePutInItsPlaceMeanwhileStopsTheRewrite) {
  for (bool existed : {true, false}) {
    FakeFiles files(Gap::WritersPossible);
    if (existed) files.Put(Events, "5.3.2027 a\r\n");
    files.WhileWriting = [&] { files.Put(Events, "9.9.2027 theirs\r\n"); };
    const Outcome run = Rewrite(files);
    EXPECT_EQ(run.Result, SaveResult::ReplacedMeanwhile);
    EXPECT_EQ(files.At(Events), "9.9.2027 theirs\r\n");
    EXPECT_EQ(files.Names(), std::vector<std::string>{Events});
  }
}

TEST(Rewrite, VersionsInOneSecondAreNumberedAfterTheHighest) {
  FakeFiles files(Gap::WritersKeptOut);
  files.Put(Events, "5.3.2027 a\r\n");
  EXPECT_EQ(Rewrite(files).Result, SaveResult::Saved);
  EXPECT_EQ(Rewrite(files).Result, SaveResult::Saved);
  EXPECT_EQ(files.At(Version(0, 1)), "5.3.2027 a\r\n6.3.2027 new\r\n");
  // A gap below the highest is not filled: the numbers keep the order they were made in.
  files.Remove(Version(0, 1));
  files.Put(Version(0, 7), "by hand");
  EXPECT_EQ(Rewrite(files).Result, SaveResult::Saved);
  EXPECT_EQ(files.Files.count(Version(0, 8)), 1u);
  EXPECT_EQ(files.Files.count(Version(0, 1)), 0u);
  // All 99 numbers taken: no version, and the save still goes through.
  files.Put(Version(0, 99), "by hand");
  const std::string before = files.At(Events);
  EXPECT_EQ(Rewrite(files).Result, SaveResult::Saved);
  EXPECT_EQ(files.At(Events), before + "6.3.2027 new\r\n");
}

// Pruning keeps the 30 newest in the order they were made, whatever the clock said; it removes only
// files named as versions.
TEST(Rewrite, PruningFollowsTheOrderMadeWhenTheClockIsSetBack) {
  for (Gap gap : BothGaps) {
    FakeFiles files(gap);
    files.Put(Events, "");
    files.Put(History + "notes.txt", "mine");
    files.Folders.insert(History + "events-folder.txt/");
    for (int second = 10; second < 40; ++second) {
      files.Clock.Second = second;
      ASSERT_EQ(Rewrite(files).Result, SaveResult::Saved);
    }
    ASSERT_EQ(files.Files.count(Version(10)), 1u);
    files.Clock.Second = 1;  // set back
    ASSERT_EQ(Rewrite(files).Result, SaveResult::Saved);
    EXPECT_EQ(files.Files.count(Version(10)), 0u) << "the first made goes";
    EXPECT_EQ(files.Files.count(Version(11)), 1u);
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "6.3.2027 new\r\n";
    EXPECT_EQ(files.At(Version(1)), thirty) << "the version just made stays, the oldest by name";
    const std::string order = files.At(Order);
    const std::string newest = VersionName(2026, 12, 13, 9, 30, 1, 0) + "\r\n";
    const std::string oldest = VersionName(2026, 12, 13, 9, 30, 11, 0) + "\r\n";
    ASSERT_EQ(order.size(), 30 * newest.size());
    EXPECT_EQ(order.substr(order.size() - newest.size()), newest);
    EXPECT_EQ(order.substr(0, oldest.size()), oldest);
    EXPECT_EQ(files.At(History + "notes.txt"), "mine");
    EXPECT_EQ(files.Folders.count(History + "events-folder.txt/"), 1u);
  }
}

// The pruning works from the folder as the save listed it to number its version; a version another
// program kept meanwhile (named in the order file after it) is pruned in its turn all the same,
// never dropped from the order or removed before older ones.
TEST(Rewrite, AVersionKeptByAnotherProgramDuringTheSaveKeepsItsTurn) {
  for (Gap gap : BothGaps) {
    FakeFiles files(gap);
    files.Put(Events, "");
    for (int second = 10; second < 40; ++second) {
      files.Clock.Second = second;
      ASSERT_EQ(Rewrite(files).Result, SaveResult::Saved);
    }
    const std::string theirs = VersionName(2026, 12, 13, 9, 30, 50, 0);
    files.AtRelease = [&] {
      files.Put(History + theirs, "theirs");
      files.Append(Order, theirs + "\r\n");
    };
    files.Clock.Second = 40;
    ASSERT_EQ(Rewrite(files).Result, SaveResult::Saved);
    EXPECT_EQ(files.At(History + theirs), "theirs");
    EXPECT_EQ(files.Files.count(Version(10)), 0u) << "the two oldest go";
    EXPECT_EQ(files.Files.count(Version(11)), 0u);
    EXPECT_EQ(files.Files.count(Version(12)), 1u);
    const std::string order = files.At(Order);
    EXPECT_NE(order.find(theirs + "\r\n"), std::string::npos) << order;
    const std::string ours = VersionName(2026, 12, 13, 9, 30, 40, 0) + "\r\n";
    EXPECT_EQ(order.substr(order.size() - ours.size()), ours) << "the version just made is newest";
  }
}

TEST(Rewrite, FoldersEndAtTheLastSeparatorOfTheSystem) {
  EXPECT_EQ(FolderOfPath("/d/events.txt", '/'), "/d/");
  EXPECT_EQ(FolderOfPath("/d/a\\b.txt", '/'), "/d/");
  EXPECT_EQ(FolderOfPath("C:\\d/e\\events.txt", '\\'), "C:\\d/e\\");
  EXPECT_EQ(FolderOfPath("events.txt", '\\'), "");
}

}  // namespace
