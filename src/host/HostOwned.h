// Owning wrappers for what the host's interfaces hand out: a layer's drawing context, a picture of
// its picture services, the plug-in's reference to a window object, and the bracket of the host's
// modal messages. Beside the interfaces they wrap; each releases what it holds exactly once, and
// none can be copied. Uses the host's headers, Windows and the standard library.
#pragma once

#include <windows.h>

#include <cstring>
#include <utility>

#include "host/BexilSDK.h"
#include "host/PluginAbi.h"
#include "host/drawpng.h"

// One layer's drawing context, handed back to the host when the lease ends.
class LayerDCLease {
 public:
  LayerDCLease(HostWindow* window, int layer)
      : window_(window), dc_(window->Vtbl->GetLayerDC(window, layer)) {}
  ~LayerDCLease() {
    if (dc_ != nullptr) window_->Vtbl->ReleaseLayerDC(window_, dc_);
  }
  LayerDCLease(const LayerDCLease&) = delete;
  LayerDCLease& operator=(const LayerDCLease&) = delete;
  // The host may hand out none; every drawing step then stays away.
  explicit operator bool() const { return dc_ != nullptr; }
  HDC DC() const { return dc_->DC; }

 private:
  HostWindow* window_;
  LayerDC* dc_;
};

// A picture loaded by the host's picture services into a record the caller owns. Free releases it
// and zeroes the record (the host accepts an all-zero record), and Load never loads over a picture
// it still holds, so the host is never handed a picture twice nor loses one. The destructor does
// not call the host: it runs when the library is unloaded, when the host's libraries may already be
// gone, and the shut-down has released the pictures by then.
class HostPicture {
 public:
  HostPicture() = default;
  HostPicture(const HostPicture&) = delete;
  HostPicture& operator=(const HostPicture&) = delete;
  // Loads the file into a zeroed record. The path must stay valid until ForgetPath, since the host
  // may read it while the picture is drawn.
  void Load(const char* path) {
    if (held_) Free();
    record_.FilePath = path;
    loaded_ = LoadImageEx(&record_) != 0;
    held_ = true;
  }
  // The record no longer names a file; the loaded picture stays.
  void ForgetPath() { record_.FilePath = nullptr; }
  // The picture still held is drawn again: the record names its file until ForgetPath, as after a
  // load.
  void Reuse(const char* path) { record_.FilePath = path; }
  bool Held() const { return held_; }
  // The host said the last load gave a picture.
  bool Loaded() const { return held_ && loaded_; }
  // The two records change hands: each holder later frees what it then holds.
  void Swap(HostPicture& other) {
    std::swap(record_, other.record_);
    std::swap(held_, other.held_);
    std::swap(loaded_, other.loaded_);
  }
  void Free() {
    FreePicture(&record_);
    std::memset(&record_, 0, sizeof record_);
    held_ = false;
    loaded_ = false;
  }
  PictureRecord* Record() { return &record_; }

 private:
  PictureRecord record_ = {};
  bool held_ = false;
  bool loaded_ = false;
};

// The plug-in's one counted reference to a window object: taken with AddRef when adopted, and
// given back with Release only when the library is freed while it still holds it. Closing the
// window forgets it unreleased: the host keeps the object, and the plug-in's reference is dropped
// unused, as the host has always been met.
class HostWindowRef {
 public:
  HostWindowRef() = default;
  ~HostWindowRef() {
    if (window_ != nullptr) window_->Vtbl->Release(window_);
  }
  HostWindowRef(const HostWindowRef&) = delete;
  HostWindowRef& operator=(const HostWindowRef&) = delete;
  // Takes a reference to a window object just made (the previous one, if any, is forgotten).
  void Adopt(HostWindow* window) {
    window_ = window;
    if (window_ != nullptr) window_->Vtbl->AddRef(window_);
  }
  // Drops the reference without releasing it.
  void Forget() { window_ = nullptr; }
  // Exchanges the references of two holders (a window swapped for a new one).
  void Swap(HostWindowRef& other) { std::swap(window_, other.window_); }
  HostWindow* Get() const { return window_; }
  explicit operator bool() const { return window_ != nullptr; }

 private:
  HostWindow* window_ = nullptr;
};

// The host's main window, and how many of the plug-in's modal boxes or menus are open on it now:
// their loops run other messages meanwhile, which must not take the window away from under them.
struct HostModal {
  HWND HostMainWindow = nullptr;
  int Open = 0;
};

// Tells the host that a modal box or menu is open for as long as it lives, so that the host holds
// back what it would otherwise do meanwhile.
class ModalBracket {
 public:
  explicit ModalBracket(HostModal& modal) : modal_(modal) {
    ++modal_.Open;
    SendMessageA(modal_.HostMainWindow, HostBeginModal, 0, 0);
  }
  ~ModalBracket() {
    SendMessageA(modal_.HostMainWindow, HostEndModal, 0, 0);
    --modal_.Open;
  }
  ModalBracket(const ModalBracket&) = delete;
  ModalBracket& operator=(const ModalBracket&) = delete;

 private:
  HostModal& modal_;
};
