// The checker's Windows file layer: the rewrite is the plug-in's reminder store, so the tool keeps
// other writers out and replaces the file exactly as a save in the calendar does.
#include <windows.h>

#include <new>

#include "EventsFile.h"
#include "base/Owned.h"
#include "store/CodePage.h"
#include "store/FileAccess.h"
#include "store/ReminderStore.h"

namespace {

// Turns a Windows error code into its system text, trimmed of trailing line ends, spaces and
// periods so that callers can place it after "cannot read X: ". If the system has no text for the
// code, it falls back to "error " and the number, for example "error 5".
std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // text, and length counts the characters without a terminator. The buffer is released just below
  // even when the call failed, because LocalFree accepts null.
  std::string message = length > 0 ? std::string(text, length) : std::string();
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

bool ReadEventsFile(const std::string& path, std::string* bytes, std::string* error) {
  // A missing path gives INVALID_FILE_ATTRIBUTES and falls through to CreateFileW, which then
  // reports the system's own "not found" text. Only an existing folder is caught here, so it gets
  // a plain message instead of the access error that opening a folder would give.
  const DWORD attributes = GetFileAttributesW(WideOfUtf8(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = "it is a folder";
    return false;
  }
  // Shared for reading and writing: checking must never stand in the calendar's way.
  FileHandle file(CreateFileW(WideOfUtf8(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.Valid()) {
    *error = SystemMessage(GetLastError());
    return false;
  }
  // This refuses handles that are not disk files, such as consoles, pipes and devices, which could
  // block or never end.
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
    *error = "it is not a file";
    return false;
  }
  // The buffer is cleared before reading. After a failed read it may still hold the part that was
  // read, so callers must go by the return value.
  bytes->clear();
  try {
    // The 64 KiB chunk lives on the stack. Only growing the output string can throw bad_alloc, and
    // that is reported as a file too large to hold.
    char chunk[1 << 16];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr)) {
        *error = SystemMessage(GetLastError());
        return false;
      }
      // ReadFile reporting zero bytes with success is the end of the file. An empty file therefore
      // returns true with empty bytes.
      if (got == 0) return true;
      bytes->append(chunk, got);
    }
  } catch (const std::bad_alloc&) {
    *error = "the file is too large";
    return false;
  }
}

bool FileExists(const std::string& path) {
  // This is also true for folders and for files that cannot be opened. Callers use it after a
  // failed read to tell a missing file from an unreadable one.
  return GetFileAttributesW(WideOfUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* OpenForWriting(const std::string& path) {
  // The "wb" mode creates the file or truncates an existing one, and writes bytes without newline
  // translation.
  return _wfopen(WideOfUtf8(path).c_str(), L"wb");
}

void RemoveFile(const std::string& path) {
  // A failure to delete is ignored.
  DeleteFileW(WideOfUtf8(path).c_str());
}

bool RewriteEventsFile(const std::string& path,
                       const std::function<std::string(const ReminderLines&)>& change,
                       std::string* error) {
  ReminderStore store(path);
  // The callback receives the lines that the store itself reads and always answers Saved, so only
  // the store's own result decides success. Its refusals and failures come back as SaveResult
  // values, and SaveFailureReason turns them into text.
  const SaveResult result = store.Rewrite([&](const ReminderLines& lines, std::string* bytes) {
    *bytes = change(lines);
    return SaveResult::Saved;
  });
  if (result == SaveResult::Saved) return true;
  *error = SaveFailureReason(result);
  return false;
}

bool RewriteSettingsFile(const std::string& path,
                         const std::function<std::string(const std::string&)>& change,
                         std::string* error) {
  WinFiles files;
  // The whole-file rewrite is given the change function and the Windows file operations in files.
  const SaveResult result = RewriteWholeFile(files, path, change);
  if (result == SaveResult::Saved) return true;
  *error = SaveFailureReason(result);
  return false;
}

char PathSeparator() {
  return '\\';
}

std::string BesideEventsFile(const std::string& eventsPath, const std::string& name) {
  // The name is appended with no separator of its own, so it joins the folder part of eventsPath
  // exactly as FolderOfPath returns it.
  return FolderOfPath(eventsPath, PathSeparator()) + name;
}

std::string ExcerptMark() {
  // The output is the file's bytes, read in the ANSI code page; "…" there where it has one.
  const wchar_t ellipsis = 0x2026;
  char bytes[8];
  BOOL lost = FALSE;
  const bool utf8 = GetACP() == CP_UTF8;  // takes neither flags nor a default character
  // WC_NO_BEST_FIT_CHARS keeps a code page without the character from substituting a look-alike,
  // and instead sets lost. The 8-byte buffer is large enough for any one code page's encoding of a
  // single character.
  const int length = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, &ellipsis, 1,
                                         bytes, sizeof bytes, nullptr, utf8 ? nullptr : &lost);
  // The fallback is three ASCII periods, used when there is no conversion or when the character is
  // missing from the ANSI code page.
  if (length <= 0 || lost) return "...";
  return std::string(bytes, static_cast<size_t>(length));
}
