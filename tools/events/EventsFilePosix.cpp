// The checker's native file layer. The plug-in's reminder store is Win32; the rules it follows are
// the core's (which files are never rewritten, what a failure is called, how versions are named and
// pruned), and this layer carries them out with POSIX calls: the new content goes to a temporary
// file beside the file that holds the data (a symbolic link stays a link), is flushed and renamed
// over it in one step, after the old file is kept under history/ beside it; a failed step leaves
// the file as it was and removes the temporary file. POSIX cannot keep other writers out while the
// new file is written, so the file is read once more right before the rename, and a change since
// the fresh read stops the rewrite.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "EventsFile.h"
#include "core/SaveRules.h"

namespace {

// Closes the descriptor when it goes out of scope, unless it was closed before.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  bool Close() {
    if (fd_ < 0) return true;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

std::string Reason(int error) {
  return std::strerror(error);
}

bool ReadAll(int fd, std::string* bytes, std::string* error) {
  bytes->clear();
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = Reason(errno);
      return false;
    }
    if (got == 0) return true;
    bytes->append(chunk, static_cast<size_t>(got));
  }
}

bool ReadPath(const std::string& path, std::string* bytes, struct stat* info, std::string* error) {
  // Opened without waiting: a FIFO would otherwise wait for a writer forever.
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) {
    *error = Reason(errno);
    return false;
  }
  if (fstat(fd.Get(), info) != 0) {
    *error = Reason(errno);
    return false;
  }
  if (S_ISDIR(info->st_mode)) {
    *error = "it is a folder";
    return false;
  }
  if (!S_ISREG(info->st_mode)) {
    *error = "it is not a regular file";
    return false;
  }
  try {
    return ReadAll(fd.Get(), bytes, error);
  } catch (const std::bad_alloc&) {
    *error = "the file is too large";
    return false;
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string HistoryFolder(const std::string& target) {
  return FolderOf(target) + "/" + HistoryFolderName + "/";
}

// Keeps the file at `target` as it is now under history/ beside it: a second name for the same
// bytes, which the rename then leaves behind, noted as the newest in the order file. Returns the
// version's path, or "" when none could be made; that never stops the rewrite.
std::string KeepVersion(const std::string& target) {
  const std::string folder = HistoryFolder(target);
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return "";
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "";
  const std::time_t now = std::time(nullptr);
  std::tm local;
  if (localtime_r(&now, &local) == nullptr) return "";
  for (int within = 0; within <= 99; ++within) {
    const std::string name = VersionName(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                         local.tm_hour, local.tm_min, local.tm_sec, within);
    if (link(target.c_str(), (folder + name).c_str()) == 0) {
      Fd order(open((folder + VersionOrderName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                    0666));
      if (order.Valid()) WriteAll(order.Get(), name + "\r\n");
      return folder + name;
    }
    if (errno != EEXIST) return "";
  }
  return "";
}

void PruneVersions(const std::string& target, const std::string& newest) {
  const std::string folder = HistoryFolder(target);
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  std::vector<KeptVersion> versions;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    struct stat info;
    if (name.compare(0, 7, "events-") != 0 || name.size() < 11 ||
        name.compare(name.size() - 4, 4, ".txt") != 0 ||
        lstat((folder + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    versions.push_back({name, static_cast<uint64_t>(info.st_size)});
  }
  closedir(listing);
  std::string order, error;
  struct stat orderInfo;
  if (!ReadPath(folder + VersionOrderName, &order, &orderInfo, &error)) order.clear();
  const PrunePlan plan =
      PlanPrune(std::move(versions), order, newest.substr(newest.rfind('/') + 1));
  for (const std::string& name : plan.Remove) unlink((folder + name).c_str());
  if (plan.Order != order) {
    Fd file(
        open((folder + VersionOrderName).c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0666));
    if (file.Valid()) WriteAll(file.Get(), plan.Order);
  }
}

}  // namespace

bool ReadEventsFile(const std::string& path, std::string* bytes, std::string* error) {
  struct stat info;
  return ReadPath(path, bytes, &info, error);
}

bool FileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool RewriteEventsFile(const std::string& path,
                       const std::function<std::string(const ReminderLines&)>& change,
                       std::string* error) {
  char resolved[PATH_MAX];
  std::string target;
  std::string before;
  struct stat info;
  bool exists = true;
  if (realpath(path.c_str(), resolved) != nullptr) {
    target = resolved;
    if (!ReadPath(target, &before, &info, error)) return false;
    if (!S_ISREG(info.st_mode)) {
      *error = "it is not a file";
      return false;
    }
    // As on Windows: a read-only file is not replaced, whoever may rename over it.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      *error = SaveFailureReason(SaveResult::ReadOnly);
      return false;
    }
  } else {
    // No file yet: made in its folder as the calendar's first save makes it. A link whose target
    // is missing is not followed into a file of its own.
    if (errno != ENOENT || FileExists(path)) {
      *error = Reason(errno);
      return false;
    }
    const size_t slash = path.rfind('/');
    if (realpath(FolderOf(path).c_str(), resolved) == nullptr) {
      *error = Reason(errno);
      return false;
    }
    target =
        std::string(resolved) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    exists = false;
    const mode_t mask = umask(0);
    umask(mask);
    info = {};
    info.st_mode = 0666 & ~mask;
    info.st_uid = getuid();
    info.st_gid = getgid();
  }
  std::string bytes;
  try {
    ReminderLines lines;
    lines.Assign(before);
    const SaveResult refusal = RewriteRefusal(lines);
    if (refusal != SaveResult::Saved) {
      *error = SaveFailureReason(refusal);
      return false;
    }
    bytes = change(lines);
  } catch (const std::bad_alloc&) {
    *error = "the file is too large";
    return false;
  }

  std::string temp = target + ".XXXXXX";
  Fd file(mkstemp(&temp[0]));
  if (!file.Valid()) {
    *error = "no temporary file beside it: " + Reason(errno);
    return false;
  }
  // The new file is the old one's in all but its bytes: mode and, where allowed, owner.
  bool done = fchmod(file.Get(), info.st_mode & 07777) == 0;
  if (done && fchown(file.Get(), info.st_uid, info.st_gid) != 0 && errno != EPERM) done = false;
  done = done && WriteAll(file.Get(), bytes) && fsync(file.Get()) == 0;
  if (!done) *error = "the new file could not be written: " + Reason(errno);
  if (!file.Close() && done) {
    *error = "the new file could not be written: " + Reason(errno);
    done = false;
  }
  if (done && exists) {
    std::string now;
    struct stat nowInfo;
    if (!ReadPath(target, &now, &nowInfo, error)) {
      done = false;
    } else if (now != before) {
      *error = "another program changed the file meanwhile";
      done = false;
    }
  } else if (done && FileExists(target)) {
    *error = "another program made the file meanwhile";
    done = false;
  }
  const std::string version = done && exists ? KeepVersion(target) : std::string();
  if (done && rename(temp.c_str(), target.c_str()) != 0) {
    *error = "the new file could not be put in place: " + Reason(errno);
    done = false;
  }
  if (!done) {
    unlink(temp.c_str());
    if (!version.empty()) unlink(version.c_str());
    return false;
  }
  if (!version.empty()) PruneVersions(target, version);
  // The rename itself reaches the disk with the folder.
  Fd folder(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Valid()) fsync(folder.Get());
  return true;
}

std::string ExcerptMark() {
  return "\xE2\x80\xA6";  // "…" in UTF-8, as terminals here read their output
}

std::FILE* OpenForWriting(const std::string& path) {
  return std::fopen(path.c_str(), "wb");
}

void RemoveFile(const std::string& path) {
  std::remove(path.c_str());
}
