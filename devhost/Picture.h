// Pictures as the reference host keeps them: a 32-bit top-down DIB section holding premultiplied
// blue-green-red-alpha pixels, loaded from a file through GDI+. Premultiplied pixels are what
// AlphaBlend and a per-pixel-alpha window take, so a picture is converted once, when it is loaded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "host/drawpng.h"

namespace devhost {

// Pixels someone else owns: a 32-bit top-down DIB section's handle, its bits and its size. Empty
// (no bits) when it shows nothing.
struct PixelView {
  HBITMAP Bitmap = nullptr;
  uint32_t* Bits = nullptr;  // Width * Height pixels, row after row, top row first
  int Width = 0;
  int Height = 0;
};

// A picture that owns its DIB section: deleted with it, handed on by moving, never copied, so that
// every picture is freed exactly once whichever way it goes.
class PixelImage {
 public:
  PixelImage() = default;
  ~PixelImage() { Reset(); }
  PixelImage(PixelImage&& other) noexcept : view_(other.view_) { other.view_ = PixelView{}; }
  PixelImage& operator=(PixelImage&& other) noexcept {
    if (this != &other) {
      Reset();
      view_ = other.view_;
      other.view_ = PixelView{};
    }
    return *this;
  }
  PixelImage(const PixelImage&) = delete;
  PixelImage& operator=(const PixelImage&) = delete;

  // A transparent image of the given size; empty for a size of zero or less, or one too large.
  static PixelImage Create(int width, int height);
  explicit operator bool() const { return view_.Bits != nullptr; }
  const PixelView& View() const { return view_; }
  HBITMAP Bitmap() const { return view_.Bitmap; }
  uint32_t* Bits() const { return view_.Bits; }
  int Width() const { return view_.Width; }
  int Height() const { return view_.Height; }
  void Reset() {
    if (view_.Bitmap != nullptr) DeleteObject(view_.Bitmap);
    view_ = PixelView{};
  }

 private:
  PixelView view_;
};

// Any picture file GDI+ reads; an empty image when the file is missing or unreadable.
PixelImage LoadPixelImage(const char* path);

// Writes width * height pixels (0xAARRGGBB, row after row, top row first) to a PNG file through
// GDI+, which un-premultiplies premultiplied ones; false when the file cannot be written.
bool SavePng(const uint32_t* pixels, int width, int height, bool premultiplied,
             const std::string& path);

// Blends premultiplied source pixels over destination pixels ("over"), source top-left at x, y;
// both buffers top-down with their width as the row length. Parts outside the destination are cut.
void BlendOver(uint32_t* dst, int dstWidth, int dstHeight, const uint32_t* src, int srcWidth,
               int srcHeight, int x, int y);

// Draws with per-pixel alpha onto any device context at logical point x, y.
void DrawPixelImage(const PixelView& image, HDC dc, int x, int y);

// A PictureRecord's host words name the picture: a mark, the bitmap handle (two words on x86-64)
// and the size. The file path field is the caller's and is never touched. The record does not own
// the picture: whoever loaded it keeps it until the record is released.
void StorePicture(PictureRecord* record, const PixelView& image);
// What the record's host words say, unchecked: the bitmap handle and the size; false without the
// mark.
bool RecordedPicture(const PictureRecord* record, HBITMAP* bitmap, int* width, int* height);
// The picture a record names; empty for an all-zero record, a released one, or words that do not
// describe a live 32-bit DIB section of the stored size.
PixelView PictureOf(const PictureRecord* record);
// Clears the host words, leaving the file path.
void ClearPicture(PictureRecord* record);

}  // namespace devhost
