// The checker's native file layer: reading events.txt, and the file system that the core's rewrite
// (core/Rewrite.h) drives with POSIX calls, so that the checker rewrites exactly as the calendar
// does. POSIX cannot keep other writers out while the new file is written: what they write into
// the file meanwhile is carried into the new one, and a file they put in its place stops the
// rewrite (the core's WritersPossible policy).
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
#include "core/Rewrite.h"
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
  // Closes what it held and takes the new descriptor.
  void Reset(int fd) {
    Close();
    fd_ = fd;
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

FileStamp StampOfInfo(const struct stat& info) {
  FileStamp stamp;
  stamp.Size = static_cast<uint64_t>(info.st_size);
  stamp.Written = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                  static_cast<uint64_t>(info.st_mtim.tv_nsec);
  stamp.Identity = (static_cast<uint64_t>(info.st_dev) << 40) ^ static_cast<uint64_t>(info.st_ino);
  return stamp;
}

// Why the file could not be opened or found for the fresh read.
SaveResult WhyNotRead(int error) {
  switch (error) {
    case ENAMETOOLONG:
      return SaveResult::PathTooLong;
    case ENOMEM:
      return SaveResult::TooLarge;
    default:
      return SaveResult::Unreadable;
  }
}

// Why a new file could not be made or put in place.
SaveResult WhyNotWritten(int error, SaveResult notAllowed) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return notAllowed;
    case EBUSY:
    case ETXTBSY:
      return SaveResult::InUse;
    case ENAMETOOLONG:
      return SaveResult::PathTooLong;
    case EISDIR:
      return SaveResult::NotAFile;
    default:
      return SaveResult::WriteFailed;
  }
}

class PosixFiles final : public RewriteFiles {
 public:
  Gap GapPolicy() const override { return Gap::WritersPossible; }
  char Separator() const override { return '/'; }

  SaveResult Hold(const std::string& path, bool* exists, std::string* target) override {
    held_.Close();
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) {
      *target = resolved;
      // Opened without waiting: a FIFO would otherwise wait for a writer forever.
      held_.Reset(open(resolved, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
      if (!held_.Valid()) return WhyNotRead(errno);
      if (fstat(held_.Get(), &info_) != 0) return WhyNotRead(errno);
      if (!S_ISREG(info_.st_mode)) return SaveResult::NotAFile;
      // As on Windows: a read-only file is not replaced, whoever may rename over it.
      if ((info_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return SaveResult::ReadOnly;
      *exists = true;
      return SaveResult::Saved;
    }
    // No file yet: made in its folder as the calendar's first save makes it. A link whose target
    // is missing is not followed into a file of its own.
    const int error = errno;
    if (error != ENOENT) return WhyNotRead(error);
    if (FileExists(path)) return SaveResult::NotAFile;
    if (realpath(FolderOf(path).c_str(), resolved) == nullptr) return WhyNotRead(errno);
    const size_t slash = path.rfind('/');
    *target =
        std::string(resolved) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    *exists = false;
    const mode_t mask = umask(0);
    umask(mask);
    info_ = {};
    info_.st_mode = 0666 & ~mask;
    info_.st_uid = getuid();
    info_.st_gid = getgid();
    return SaveResult::Saved;
  }

  SaveResult ReadHeld(ReminderLines* lines, bool* changed, FileStamp* stamp) override {
    struct stat info;
    if (!held_.Valid() || fstat(held_.Get(), &info) != 0) return SaveResult::Unreadable;
    *stamp = StampOfInfo(info);
    try {
      lines->Reserve(static_cast<size_t>(info.st_size));
      if (chunk_.empty()) chunk_.resize(1 << 16);
    } catch (const std::bad_alloc&) {
      return SaveResult::TooLarge;
    }
    lines->BeginRead();
    try {
      for (;;) {
        const ssize_t got = read(held_.Get(), chunk_.data(), chunk_.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          lines->AbortRead();
          return SaveResult::Unreadable;
        }
        if (got == 0) break;
        lines->Feed(chunk_.data(), static_cast<size_t>(got));
      }
    } catch (const std::bad_alloc&) {
      lines->AbortRead();
      return SaveResult::TooLarge;
    }
    *changed = lines->EndRead(nullptr);
    return SaveResult::Saved;
  }

  void Release() override { held_.Close(); }

  SaveResult CreateTemp(const std::string& target, std::string* temp) override {
    *temp = target + ".XXXXXX";
    temp_.Reset(mkstemp(&(*temp)[0]));
    if (!temp_.Valid()) return WhyNotWritten(errno, SaveResult::FolderNotWritable);
    // The new file is the old one's in all but its bytes: mode and, where allowed, owner.
    if (fchmod(temp_.Get(), info_.st_mode & 07777) != 0 ||
        (fchown(temp_.Get(), info_.st_uid, info_.st_gid) != 0 && errno != EPERM)) {
      temp_.Close();
      unlink(temp->c_str());
      return SaveResult::WriteFailed;
    }
    return SaveResult::Saved;
  }

  bool WriteTemp(const char* data, size_t size, size_t* written) override {
    for (;;) {
      const ssize_t wrote = write(temp_.Get(), data, size);
      if (wrote < 0 && errno == EINTR) continue;
      *written = wrote > 0 ? static_cast<size_t>(wrote) : 0;
      return wrote >= 0;
    }
  }

  bool FlushTemp(uint64_t size) override {
    struct stat info;
    return fstat(temp_.Get(), &info) == 0 && static_cast<uint64_t>(info.st_size) == size &&
           fsync(temp_.Get()) == 0;
  }

  bool CloseTemp() override { return temp_.Close(); }

  // A rename replaces the file whoever holds it open; what may not be replaced shows in the rename.
  SaveResult CanReplace(const std::string&) override { return SaveResult::Saved; }

  SaveResult Replace(const std::string& temp, const std::string& target, bool) override {
    if (rename(temp.c_str(), target.c_str()) != 0)
      return WhyNotWritten(errno, SaveResult::NotAllowed);
    // The rename itself reaches the disk with the folder.
    Fd folder(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) fsync(folder.Get());
    return SaveResult::Saved;
  }

  bool StampOf(const std::string& path, FileStamp* stamp) override {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    *stamp = StampOfInfo(info);
    return true;
  }

  bool ReadAll(const std::string& path, std::string* bytes) override {
    std::string error;
    struct stat info;
    return ReadPath(path, bytes, &info, &error);
  }

  bool MakeFolder(const std::string& path) override {
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  bool Link(const std::string& existing, const std::string& name) override {
    return link(existing.c_str(), name.c_str()) == 0;
  }

  std::vector<FolderEntry> List(const std::string& folder) override {
    std::vector<FolderEntry> entries;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return entries;
    while (const dirent* entry = readdir(listing)) {
      FolderEntry found;
      found.Name = entry->d_name;
      if (found.Name == "." || found.Name == "..") continue;
      struct stat info;
      if (lstat((folder + found.Name).c_str(), &info) == 0) {
        found.Size = static_cast<uint64_t>(info.st_size);
        found.IsFile = S_ISREG(info.st_mode);
      }
      entries.push_back(std::move(found));
    }
    closedir(listing);
    return entries;
  }

  bool WriteSmall(const std::string& path, const std::string& bytes, bool append) override {
    Fd file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666));
    return file.Valid() && WriteAll(file.Get(), bytes) && file.Close();
  }

  void Remove(const std::string& path) override { unlink(path.c_str()); }

  bool Now(LocalTime* now) override {
    const std::time_t clock = std::time(nullptr);
    std::tm local;
    if (localtime_r(&clock, &local) == nullptr) return false;
    *now = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
    return true;
  }

 private:
  Fd held_;
  Fd temp_;
  struct stat info_ = {};  // the held file's, or what a first file is made with
  std::vector<char> chunk_;
};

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
  PosixFiles files;
  ReminderLines lines;
  RewriteJob job;
  job.Path = path;
  job.Lines = &lines;
  job.Change = [&](const ReminderLines& fresh, std::string* bytes) {
    *bytes = change(fresh);
    return SaveResult::Saved;
  };
  std::string written;
  bool replaced = false;
  const SaveResult result = RewriteFile(files, job, &written, &replaced);
  if (result == SaveResult::Saved) return true;
  *error = SaveFailureReason(result);
  return false;
}

bool RewriteSettingsFile(const std::string& path,
                         const std::function<std::string(const std::string&)>& change,
                         std::string* error) {
  PosixFiles files;
  const SaveResult result = RewriteWholeFile(files, path, change);
  if (result == SaveResult::Saved) return true;
  *error = SaveFailureReason(result);
  return false;
}

char PathSeparator() {
  return '/';
}

std::string BesideEventsFile(const std::string& eventsPath, const std::string& name) {
  return FolderOfPath(eventsPath, PathSeparator()) + name;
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
