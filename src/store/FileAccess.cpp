#include "store/FileAccess.h"

#include <algorithm>
#include <new>

#include "store/CodePage.h"

namespace {

// Large pieces: one read call each, and an unchanged file compared in few steps.
constexpr size_t ReadChunkSize = 1 << 20;
// WriteFile counts in 32 bits; pieces of this size keep every count exact.
constexpr size_t WritePieceSize = 1 << 20;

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

bool StampOf(HANDLE file, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  stamp->Size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp->Written = info.ftLastWriteTime;
  return true;
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.Size == b.Size && CompareFileTime(&a.Written, &b.Written) == 0;
}

ReadResult ReadInto(HANDLE file, ReminderLines* lines, std::vector<char>* chunk, FlagScan* scan,
                    bool* changed) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return ReadResult::CutShort;
  try {
    if (static_cast<unsigned long long>(size.QuadPart) >= lines->Bytes().max_size() / 2) {
      return ReadResult::TooLarge;
    }
    // Both allocations come before anything changes: a file too large to hold leaves the lines as
    // they were.
    if (chunk->empty()) chunk->resize(ReadChunkSize);
    lines->Reserve(static_cast<size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    return ReadResult::TooLarge;
  }
  lines->BeginRead();
  try {
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file, chunk->data(), static_cast<DWORD>(chunk->size()), &got, nullptr)) {
        // Another program may hold a lock on part of it for a moment: half a file is not the file.
        lines->AbortRead();
        return ReadResult::CutShort;
      }
      if (got == 0) break;
      lines->Feed(chunk->data(), got);
    }
  } catch (const std::bad_alloc&) {
    lines->AbortRead();
    return ReadResult::TooLarge;
  }
  *changed = lines->EndRead(scan);
  return ReadResult::Whole;
}

bool WriteWhole(HANDLE file, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const DWORD piece = static_cast<DWORD>(std::min(bytes.size() - done, WritePieceSize));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written != piece) {
      return false;
    }
    done += piece;
  }
  LARGE_INTEGER size;
  return GetFileSizeEx(file, &size) &&
         static_cast<unsigned long long>(size.QuadPart) == bytes.size();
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

std::string FolderOf(const std::string& path) {
  return path.substr(0, path.find_last_of("\\/") + 1);
}
