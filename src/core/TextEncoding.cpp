#include "core/TextEncoding.h"

#include <cstdint>
#include <cstring>

size_t FirstNonAscii(std::string_view bytes) {
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= bytes.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

bool NextUtf8(std::string_view bytes, size_t* at, char32_t* character) {
  const size_t i = *at;
  const unsigned char lead = static_cast<unsigned char>(bytes[i]);
  *at = i + 1;
  if (lead < 0x80) {
    *character = lead;
    return true;
  }
  int more = 0;
  char32_t value = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, value = lead & 0x07, least = 0x10000;
  } else {
    return false;
  }
  if (i + more >= bytes.size()) return false;
  for (int k = 1; k <= more; ++k) {
    const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *at = i + 1 + more;
  *character = value;
  return true;
}

void AppendUtf8(char32_t c, std::string* bytes) {
  if (c < 0x80) {
    *bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    *bytes += static_cast<char>(0xC0 | (c >> 6));
    *bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *bytes += static_cast<char>(0xE0 | (c >> 12));
    *bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *bytes += static_cast<char>(0xF0 | (c >> 18));
    *bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsValidUtf8(std::string_view bytes) {
  size_t at = 0;
  char32_t c;
  while (at < bytes.size()) {
    // ASCII runs are the common case: skip them without decoding.
    at += FirstNonAscii(bytes.substr(at));
    if (at < bytes.size() && !NextUtf8(bytes, &at, &c)) return false;
  }
  return true;
}

bool HasUtf16Mark(std::string_view bytes) {
  const std::string_view start = bytes.substr(0, 2);
  return start == "\xFF\xFE" || start == "\xFE\xFF";
}

FileEncoding DetectEncoding(std::string_view bytes) {
  if (HasUtf16Mark(bytes)) return FileEncoding::Utf16;
  if (bytes.substr(0, Utf8Mark.size()) == Utf8Mark) return FileEncoding::Utf8WithMark;
  const size_t first = FirstNonAscii(bytes);
  return first < bytes.size() && IsValidUtf8(bytes.substr(first)) ? FileEncoding::Utf8
                                                                  : FileEncoding::CodePage;
}
