#include "model/History.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/Owned.h"
#include "model/FileAccess.h"
#include "model/SaveRules.h"

std::string KeepVersion(const std::string& target) {
  const std::string folder = FolderOf(target) + HistoryFolderName;
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return "";
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string plain =
      VersionName(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, 0);
  const std::string stamp = plain.substr(0, plain.size() - 4);
  // Several saves in one second get -01, -02, … after the stamp, each after the highest there.
  int next = 0;
  for (FindHandle found((folder + "\\" + stamp + "*.txt").c_str()); found;) {
    const int number = VersionNumberWithin(found.Found().cFileName, stamp);
    next = std::max(next, number + 1);
    if (!found.Next()) break;
  }
  if (next > 99) return "";
  const std::string version =
      folder + "\\" +
      VersionName(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, next);
  return CreateHardLinkA(version.c_str(), target.c_str(), nullptr) ? version : std::string();
}

void PruneVersions(const std::string& target) {
  const std::string folder = FolderOf(target) + HistoryFolderName + "\\";
  std::vector<KeptVersion> versions;
  for (FindHandle found((folder + VersionPattern).c_str()); found;) {
    const WIN32_FIND_DATAA& entry = found.Found();
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      versions.push_back({entry.cFileName,
                          (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
    }
    if (!found.Next()) break;
  }
  for (const std::string& name : VersionsToPrune(std::move(versions)))
    DeleteFileA((folder + name).c_str());
}
