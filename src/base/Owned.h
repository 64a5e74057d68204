// The base: small owning wrappers for the Win32 resources the plug-in, the checker and the reference
// host acquire. Each one releases what it holds exactly once, when it goes out of scope or is reset,
// and none can be copied. It uses nothing but Windows and the standard library; the wrappers of the
// host's own interfaces are in host/HostOwned.h.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>


// A kernel file handle (CreateFile); INVALID_HANDLE_VALUE when it holds none.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // False when closing failed: for a file just written, its last bytes may not have reached it.
  bool Close() {
    if (!Valid()) return true;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// A name that processes hold for as long as this lives (a named mutex object, never waited on),
// so that a second holder learns it is not alone. Every holder keeps the name taken until the
// last one lets go.
class NamedClaim {
 public:
  NamedClaim() = default;
  ~NamedClaim() { Release(); }
  NamedClaim(const NamedClaim&) = delete;
  NamedClaim& operator=(const NamedClaim&) = delete;
  // False when someone held the name already. A name the system refuses counts as not shared:
  // the claim only ever adds a warning.
  bool Take(const std::wstring& name) {
    Release();
    handle_ = CreateMutexW(nullptr, FALSE, name.c_str());
    return handle_ == nullptr || GetLastError() != ERROR_ALREADY_EXISTS;
  }
  void Release() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }
  // The name of a `kind` of claim on a file, the same for every spelling of one full path:
  // Windows paths ignore case, and a kernel object's name holds no backslash. Where the whole
  // would be too long for a name its tail is kept, which tells the files apart.
  static std::wstring ForFile(const wchar_t* kind, std::wstring path) {
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    for (wchar_t& c : path)
      if (c == L'\\') c = L'/';
    const size_t longest = 200;
    if (path.size() > longest) path.erase(0, path.size() - longest);
    return std::wstring(L"Local\\") + kind + L":" + path;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A directory listing under way (FindFirstFile); empty when nothing matched.
class FindHandle {
 public:
  explicit FindHandle(const wchar_t* pattern) : handle_(FindFirstFileW(pattern, &found_)) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  const WIN32_FIND_DATAW& Found() const { return found_; }
  // Moves to the next entry; false at the end.
  bool Next() { return FindNextFileW(handle_, &found_) != 0; }

 private:
  WIN32_FIND_DATAW found_ = {};
  HANDLE handle_;
};

// A GDI object (font, bitmap, brush), deleted with its owner.
template <typename Handle>
class GdiObject {
 public:
  explicit GdiObject(Handle handle = nullptr) : handle_(handle) {}
  ~GdiObject() { Reset(); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  void Reset(Handle handle = nullptr) {
    if (handle_ != nullptr) DeleteObject(handle_);
    handle_ = handle;
  }
  Handle Get() const { return handle_; }
  // Hands the object on; the wrapper then holds none.
  Handle Release() {
    Handle handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  Handle handle_;
};
using FontHandle = GdiObject<HFONT>;
using BitmapHandle = GdiObject<HBITMAP>;
using BrushHandle = GdiObject<HBRUSH>;

// A memory device context (CreateCompatibleDC), deleted with its owner.
class MemoryDC {
 public:
  explicit MemoryDC(HDC compatibleWith = nullptr) : dc_(CreateCompatibleDC(compatibleWith)) {}
  ~MemoryDC() {
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HDC dc_;
};

// An object selected into a device context, the one it replaced selected back at the end. Declare
// it after the context and the object, so that it ends first.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object)
      : dc_(dc), old_(dc != nullptr && object != nullptr ? SelectObject(dc, object) : nullptr) {}
  ~SelectedObject() {
    if (old_ != nullptr) SelectObject(dc_, old_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The screen's device context (GetDC of no window), given back with ReleaseDC.
class ScreenDC {
 public:
  ScreenDC() : dc_(GetDC(nullptr)) {}
  ~ScreenDC() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// A popup menu (CreatePopupMenu), destroyed with its owner.
class PopupMenu {
 public:
  PopupMenu() : menu_(CreatePopupMenu()) {}
  ~PopupMenu() {
    if (menu_ != nullptr) DestroyMenu(menu_);
  }
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;
  HMENU Get() const { return menu_; }

 private:
  HMENU menu_;
};
