// A text made of a password (the password itself, or an Authorization header built from it): its
// bytes are wiped with SecureZeroMemory when it is replaced or destroyed, so that no copy outlives
// the round that used it. It is neither copied nor moved (a short string's move leaves its bytes
// behind): it is built in place and lent by reference.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

class SecretText {
 public:
  SecretText() = default;
  ~SecretText() { Wipe(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  const std::string& Get() const { return text_; }
  bool Empty() const { return text_.empty(); }
  // Replaces the text with `size` bytes at `data`, in a buffer made large enough at once.
  void Assign(const char* data, size_t size) {
    Wipe();
    text_.reserve(size);
    text_.assign(data, size);
  }
  void Assign(const SecretText& other) { Assign(other.text_.data(), other.text_.size()); }
  // The buffer to build the text in, emptied: whoever appends reserves the size first, so that no
  // reallocation leaves a copy behind.
  std::string* Buffer() {
    Wipe();
    return &text_;
  }
  void Wipe() {
    if (!text_.empty()) SecureZeroMemory(&text_[0], text_.size());
    text_.clear();
  }

 private:
  std::string text_;
};

// Wipes a wide buffer that held a password or a header made from one.
inline void WipeWide(std::wstring* text) {
  if (!text->empty()) SecureZeroMemory(&(*text)[0], text->size() * sizeof(wchar_t));
  text->clear();
}
