#include "store/History.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/Owned.h"
#include "store/CodePage.h"
#include "store/FileAccess.h"
#include "core/SaveRules.h"

namespace {

std::string HistoryFolder(const std::string& target) {
  return FolderOf(target) + HistoryFolderName + "\\";
}

std::string NameOf(const std::string& path) {
  return path.substr(path.find_last_of("\\/") + 1);
}

// The order file as it stands, or "" when there is none.
std::string ReadOrder(const std::string& folder) {
  FileHandle file(CreateFileW(WideOfUtf8(folder + VersionOrderName).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  std::string bytes;
  if (!file.Valid()) return bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
    bytes.append(chunk, got);
  return bytes;
}

void WriteOrder(const std::string& folder, const std::string& bytes, bool append) {
  FileHandle file(CreateFileW(WideOfUtf8(folder + VersionOrderName).c_str(),
                              append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file.Valid()) return;
  DWORD written = 0;
  WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

std::string KeepVersion(const std::string& target) {
  const std::string folder = HistoryFolder(target);
  if (!CreateDirectoryW(WideOfUtf8(folder).c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS)
    return "";
  const DWORD attributes = GetFileAttributesW(WideOfUtf8(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string plain =
      VersionName(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, 0);
  const std::string stamp = plain.substr(0, plain.size() - 4);
  // Several saves in one second get -01, -02, … after the stamp, each after the highest there.
  int next = 0;
  for (FindHandle found(WideOfUtf8(folder + stamp + "*.txt").c_str()); found;) {
    const int number = VersionNumberWithin(Utf8OfWide(found.Found().cFileName), stamp);
    next = std::max(next, number + 1);
    if (!found.Next()) break;
  }
  if (next > 99) return "";
  const std::string name =
      VersionName(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, next);
  if (!CreateHardLinkW(WideOfUtf8(folder + name).c_str(), WideOfUtf8(target).c_str(), nullptr))
    return "";
  WriteOrder(folder, name + "\r\n", true);
  return folder + name;
}

void ForgetVersion(const std::string& version) {
  // The order file may keep its name: a name without a version is skipped when pruning.
  DeleteFileW(WideOfUtf8(version).c_str());
}

void PruneVersions(const std::string& target, const std::string& newest) {
  const std::string folder = HistoryFolder(target);
  std::vector<KeptVersion> versions;
  for (FindHandle found(WideOfUtf8(folder + VersionPattern).c_str()); found;) {
    const WIN32_FIND_DATAW& entry = found.Found();
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      versions.push_back({Utf8OfWide(entry.cFileName),
                          (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
    }
    if (!found.Next()) break;
  }
  const std::string order = ReadOrder(folder);
  const PrunePlan plan = PlanPrune(std::move(versions), order, NameOf(newest));
  for (const std::string& name : plan.Remove) DeleteFileW(WideOfUtf8(folder + name).c_str());
  if (plan.Order != order) WriteOrder(folder, plan.Order, false);
}
