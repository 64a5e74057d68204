// How the bytes of events.txt are to be read, free of Windows. A file keeps the encoding it was
// found in: the calendar never turns one kind into another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class FileEncoding {
  CodePage,      // single bytes of the system's ANSI code page, taken as they stand
  Utf8,          // UTF-8 without a byte-order mark: valid UTF-8 with at least one non-ASCII byte
  Utf8WithMark,  // UTF-8 after the mark EF BB BF
  Utf16,         // a UTF-16 mark: not a file the calendar can read as lines
};

// The UTF-8 byte-order mark, as a file may begin with it.
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
// The bytes begin with a UTF-16 byte-order mark, of either byte order.
bool HasUtf16Mark(std::string_view bytes);

// Which encoding the file's bytes are in. A file of ASCII alone is a code page file: every code
// page reads it the same, and what a person types into it is stored in the code page, as always.
FileEncoding DetectEncoding(std::string_view bytes);
// The encoding is UTF-8, with the mark or without.
constexpr bool IsUtf8(FileEncoding encoding) {
  return encoding == FileEncoding::Utf8 || encoding == FileEncoding::Utf8WithMark;
}

// Where the first byte beyond ASCII is, or the size when there is none. Runs a word at a time: it
// looks at every byte of the file whenever the file changes.
size_t FirstNonAscii(std::string_view bytes);

// The bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Decodes one UTF-8 character at `at`, moving past it; false (and one byte skipped) where the bytes
// are not well-formed UTF-8.
bool NextUtf8(std::string_view bytes, size_t* at, char32_t* character);
// Appends the UTF-8 form of a character (U+0000 … U+10FFFF, no surrogates).
void AppendUtf8(char32_t character, std::string* bytes);
