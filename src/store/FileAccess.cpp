#include "store/FileAccess.h"

#include <algorithm>
#include <new>
#include <utility>

#include "store/CodePage.h"

namespace {

// Large pieces: one read call each, and an unchanged file compared in few steps.
constexpr size_t ReadChunkSize = 1 << 20;

SaveResult ResultOfError(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return SaveResult::InUse;
    case ERROR_FILENAME_EXCED_RANGE:
      return SaveResult::PathTooLong;
    default:
      return SaveResult::WriteFailed;
  }
}

// Why a rename over the file failed. Wine refuses one over a file that any handle holds, Windows
// over one held without delete sharing, and both over one they may not change: opening it for
// writing tells these apart.
SaveResult WhyNotReplaced(const std::string& target, DWORD error) {
  if (error != ERROR_ACCESS_DENIED) return ResultOfError(error);
  FileHandle probe(CreateFileW(WideOfUtf8(target).c_str(), GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  if (probe.Valid()) return SaveResult::InUse;
  const DWORD why = GetLastError();
  return why == ERROR_ACCESS_DENIED ? SaveResult::NotAllowed : ResultOfError(why);
}

DWORD AttributesOf(const std::string& path) {
  return GetFileAttributesW(WideOfUtf8(path).c_str());
}

}  // namespace

bool IsBusy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool WaitIfBusy(DWORD error, int* waitsLeft) {
  if (!IsBusy(error) || *waitsLeft <= 0) return false;
  --*waitsLeft;
  Sleep(BusyWaitMs);
  return true;
}

HANDLE OpenSharingAll(const std::string& path, DWORD* error) {
  HANDLE file = CreateFileW(WideOfUtf8(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) *error = GetLastError();
  return file;
}

HANDLE OpenDenyingWriters(const std::string& path, int* waitsLeft, DWORD* error) {
  for (;;) {
    // Delete sharing lets our own check before the replace open the file for deleting.
    HANDLE file =
        CreateFileW(WideOfUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    *error = GetLastError();
    if (!WaitIfBusy(*error, waitsLeft)) return INVALID_HANDLE_VALUE;
  }
}

bool IsGone(const std::string& path, DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  const DWORD attributes = GetFileAttributesW(WideOfUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD why = GetLastError();
    return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CanReplace(const std::string& path, int* waitsLeft, DWORD* error) {
  for (;;) {
    HANDLE file = CreateFileW(WideOfUtf8(path).c_str(), DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    *error = GetLastError();
    if (*error == ERROR_FILE_NOT_FOUND) return true;
    if (!WaitIfBusy(*error, waitsLeft)) return false;
  }
}

// The file's index on its volume, or false where the system cannot say it cheaply. Asking the
// volume as well (GetFileInformationByHandle) costs half a millisecond a call under Wine, twice a
// save; the index alone tells a file renamed over the path from the one read, since a rename never
// crosses volumes.
static bool FileIndexOf(HANDLE file, uint64_t* index) {
  struct IoStatus {
    ULONG_PTR Status;
    ULONG_PTR Information;
  };
  using QueryFunction = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
  static const auto query = reinterpret_cast<QueryFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile")));
  const int FileInternalInformation = 6;
  IoStatus status = {};
  LARGE_INTEGER found = {};
  if (query == nullptr || query(file, &status, &found, sizeof found, FileInternalInformation) < 0)
    return false;
  *index = static_cast<uint64_t>(found.QuadPart);
  return true;
}

bool StampOf(HANDLE file, FileStamp* stamp) {
  LARGE_INTEGER size = {};
  FILETIME written = {};
  uint64_t index = 0;
  if (GetFileSizeEx(file, &size) && GetFileTime(file, nullptr, nullptr, &written) &&
      FileIndexOf(file, &index)) {
    stamp->Size = static_cast<uint64_t>(size.QuadPart);
    stamp->Written = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    stamp->Identity = index;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  stamp->Size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp->Written = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                   info.ftLastWriteTime.dwLowDateTime;
  stamp->Identity = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

ReadResult ReadInto(HANDLE file, ReminderLines* lines, std::vector<char>* chunk, FlagScan* scan,
                    bool* changed) {
  try {
    if (chunk->empty()) chunk->resize(ReadChunkSize);
  } catch (const std::bad_alloc&) {
    return ReadResult::TooLarge;
  }
  // A file that fits in one piece, as nearly every reminder file does, is read without asking its
  // size first (a call less every second). A longer one has its size asked and room made for it
  // before anything changes: a file too large to hold leaves the lines as they were.
  DWORD got = 0;
  if (!ReadFile(file, chunk->data(), static_cast<DWORD>(chunk->size()), &got, nullptr))
    return ReadResult::CutShort;
  if (got == chunk->size()) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return ReadResult::CutShort;
    try {
      if (static_cast<unsigned long long>(size.QuadPart) >= lines->Bytes().max_size() / 2)
        return ReadResult::TooLarge;
      lines->Reserve(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      return ReadResult::TooLarge;
    }
  }
  lines->BeginRead();
  try {
    while (got != 0) {
      lines->Feed(chunk->data(), got);
      if (!ReadFile(file, chunk->data(), static_cast<DWORD>(chunk->size()), &got, nullptr)) {
        // Another program may hold a lock on part of it for a moment: half a file is not the file.
        lines->AbortRead();
        return ReadResult::CutShort;
      }
    }
  } catch (const std::bad_alloc&) {
    lines->AbortRead();
    return ReadResult::TooLarge;
  }
  *changed = lines->EndRead(scan);
  return ReadResult::Whole;
}

std::string FinalPathOf(HANDLE file, const std::string& opened) {
  // Looked up at run time: systems older than the function do not stop the plug-in from loading,
  // and have no such links to follow.
  using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  static const auto finalPath = reinterpret_cast<FinalPathFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
  if (finalPath == nullptr) return opened;
  wchar_t buffer[MAX_PATH * 2];
  const DWORD size = sizeof buffer / sizeof buffer[0];
  const DWORD length = finalPath(file, buffer, size, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= size) return opened;
  std::string path = Utf8OfWide(std::wstring_view(buffer, length));
  if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + path.substr(8);
  if (path.compare(0, 4, "\\\\?\\") == 0) return path.substr(4);
  return path;
}

SaveResult WinFiles::Hold(const std::string& path, bool* exists, std::string* target) {
  held_.reset();
  waitsLeft_ = BusyWaits;
  // Windows would refuse to replace these; Wine would replace a read-only file. Refuse on both.
  const DWORD attributes = AttributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return SaveResult::NotAFile;
    if (attributes & FILE_ATTRIBUTE_READONLY) return SaveResult::ReadOnly;
  }
  DWORD error = 0;
  held_.emplace(OpenDenyingWriters(path, &waitsLeft_, &error));
  *exists = held_->Valid();
  *target = path;
  if (!*exists) {
    held_.reset();
    if (error == ERROR_FILE_NOT_FOUND) return SaveResult::Saved;
    return error == ERROR_ACCESS_DENIED ? SaveResult::Unreadable : ResultOfError(error);
  }
  if (GetFileType(held_->Get()) != FILE_TYPE_DISK) return SaveResult::NotAFile;
  try {
    *target = FinalPathOf(held_->Get(), path);
  } catch (const std::bad_alloc&) {
    return SaveResult::TooLarge;
  }
  const DWORD targetAttributes = AttributesOf(*target);
  if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_READONLY))
    return SaveResult::ReadOnly;
  return SaveResult::Saved;
}

SaveResult WinFiles::ReadHeld(ReminderLines* lines, bool* changed, FileStamp* stamp) {
  if (!held_ || !::StampOf(held_->Get(), stamp)) return SaveResult::Unreadable;
  switch (ReadInto(held_->Get(), lines, chunk_, nullptr, changed)) {
    case ReadResult::Whole:
      return SaveResult::Saved;
    case ReadResult::CutShort:
      return SaveResult::Unreadable;
    case ReadResult::TooLarge:
      break;
  }
  return SaveResult::TooLarge;
}

SaveResult WinFiles::CreateTemp(const std::string& target, std::string* temp) {
  *temp = target + ".tmp";
  if (WideOfUtf8(*temp).size() >= MAX_PATH) return SaveResult::PathTooLong;
  const DWORD attributes = AttributesOf(*temp);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return SaveResult::FolderInTheWay;
  temp_.emplace(CreateFileW(WideOfUtf8(*temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (temp_->Valid()) return SaveResult::Saved;
  const DWORD error = GetLastError();
  temp_.reset();
  return error == ERROR_ACCESS_DENIED ? SaveResult::FolderNotWritable : ResultOfError(error);
}

bool WinFiles::WriteTemp(const char* data, size_t size, size_t* written) {
  DWORD wrote = 0;
  // A 32-bit count: what is beyond it is written by the next call.
  const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  const bool ok = temp_ && WriteFile(temp_->Get(), data, piece, &wrote, nullptr);
  *written = wrote;
  return ok;
}

bool WinFiles::FlushTemp(uint64_t size) {
  LARGE_INTEGER length;
  return temp_ && GetFileSizeEx(temp_->Get(), &length) &&
         static_cast<uint64_t>(length.QuadPart) == size && FlushFileBuffers(temp_->Get());
}

bool WinFiles::CloseTemp() {
  const bool closed = temp_ && temp_->Close();
  temp_.reset();
  return closed;
}

SaveResult WinFiles::CanReplace(const std::string& target) {
  DWORD error = 0;
  if (::CanReplace(target, &waitsLeft_, &error)) return SaveResult::Saved;
  return IsBusy(error) ? SaveResult::InUse : SaveResult::NotAllowed;
}

SaveResult WinFiles::Replace(const std::string& temp, const std::string& target, bool exists) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (exists ? MOVEFILE_REPLACE_EXISTING : 0);
  while (!MoveFileExW(WideOfUtf8(temp).c_str(), WideOfUtf8(target).c_str(), flags)) {
    const DWORD error = GetLastError();
    const SaveResult why = exists ? WhyNotReplaced(target, error) : ResultOfError(error);
    if (why != SaveResult::InUse || !WaitIfBusy(ERROR_SHARING_VIOLATION, &waitsLeft_)) return why;
  }
  return SaveResult::Saved;
}

bool WinFiles::StampOf(const std::string& path, FileStamp* stamp) {
  DWORD error = 0;
  FileHandle file(OpenSharingAll(path, &error));
  return file.Valid() && ::StampOf(file.Get(), stamp);
}

bool WinFiles::ReadAll(const std::string& path, std::string* bytes) {
  DWORD error = 0;
  FileHandle file(OpenSharingAll(path, &error));
  if (!file.Valid()) return false;
  ReminderLines read;
  std::vector<char> chunk;
  bool changed = false;
  if (ReadInto(file.Get(), &read, &chunk, nullptr, &changed) != ReadResult::Whole) return false;
  *bytes = read.Bytes();
  return true;
}

bool WinFiles::MakeFolder(const std::string& path) {
  if (!CreateDirectoryW(WideOfUtf8(path).c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS)
    return false;
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WinFiles::Link(const std::string& existing, const std::string& name) {
  return CreateHardLinkW(WideOfUtf8(name).c_str(), WideOfUtf8(existing).c_str(), nullptr) != 0;
}

std::vector<FolderEntry> WinFiles::List(const std::string& folder) {
  std::vector<FolderEntry> entries;
  for (FindHandle found(WideOfUtf8(folder + "*").c_str()); found;) {
    const WIN32_FIND_DATAW& entry = found.Found();
    entries.push_back({Utf8OfWide(entry.cFileName),
                       (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow,
                       !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)});
    if (!found.Next()) break;
  }
  return entries;
}

bool WinFiles::WriteSmall(const std::string& path, const std::string& bytes, bool append) {
  FileHandle file(CreateFileW(WideOfUtf8(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                              FILE_SHARE_READ, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file.Valid() &&
         WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void WinFiles::Remove(const std::string& path) {
  DeleteFileW(WideOfUtf8(path).c_str());
}

bool WinFiles::Now(LocalTime* now) {
  SYSTEMTIME time;
  GetLocalTime(&time);
  *now = {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
  return true;
}

bool LookAtFile(const std::string& path, FileStamp* stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WideOfUtf8(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  stamp->Size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  stamp->Written = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                   data.ftLastWriteTime.dwLowDateTime;
  return true;
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.Size == b.Size && a.Written == b.Written;
}
