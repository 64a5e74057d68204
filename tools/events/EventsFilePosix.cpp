// The checker's native file layer. The plug-in's reminder store is Win32, so the same rules are
// kept here with POSIX calls: the new content goes to a temporary file beside the file that holds
// the data (a symbolic link stays a link), is flushed and renamed over it in one step; a failed
// step leaves the file as it was and removes the temporary file. POSIX cannot keep other writers
// out while the new file is written, so the file is read once more right before the rename, and a
// change since the fresh read stops the rewrite.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "EventsFile.h"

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
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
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

}  // namespace

bool ReadEventsFile(const std::string& path, std::string* bytes, std::string* error) {
  struct stat info;
  return ReadPath(path, bytes, &info, error);
}

bool RewriteEventsFile(const std::string& path,
                       const std::function<std::string(const ReminderLines&)>& change,
                       std::string* error) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) {
    *error = Reason(errno);
    return false;
  }
  const std::string target = resolved;
  std::string before;
  struct stat info;
  if (!ReadPath(target, &before, &info, error)) return false;
  if (!S_ISREG(info.st_mode)) {
    *error = "it is not a file";
    return false;
  }
  // As on Windows: a read-only file is not replaced, whoever may rename over it.
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    *error = "the file is read-only";
    return false;
  }
  std::string bytes;
  try {
    ReminderLines lines;
    lines.Assign(before);
    if (lines.Utf16() || lines.HasLoneCR()) {
      *error = "the file is UTF-16 or has CRs without an LF";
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
  if (done) {
    std::string now;
    struct stat nowInfo;
    if (!ReadPath(target, &now, &nowInfo, error)) {
      done = false;
    } else if (now != before) {
      *error = "another program changed the file meanwhile";
      done = false;
    }
  }
  if (done && rename(temp.c_str(), target.c_str()) != 0) {
    *error = "the new file could not be put in place: " + Reason(errno);
    done = false;
  }
  if (!done) {
    unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  Fd folder(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Valid()) fsync(folder.Get());
  return true;
}

std::string MergeSeparator() {
  // The calendar reads the file in a Windows ANSI code page that this side cannot know; a middle
  // dot is a different letter in some of them, a hyphen is the same in all.
  return " - ";
}
