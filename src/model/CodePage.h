// Texts between the file's encoding and the system's ANSI code page, in which the calendar draws
// and the box is typed in.
#pragma once

#include <string>
#include <string_view>

#include "model/TextEncoding.h"

// A text of a file of that encoding as the calendar shows it: in the ANSI code page, a letter the
// code page lacks (or a byte that is not UTF-8 in a UTF-8 file) shown as "?". `whole` (may be null)
// tells whether every letter came through.
std::string ShownText(std::string_view text, FileEncoding encoding, bool* whole = nullptr);

// A text typed in the ANSI code page, as a file of that encoding holds it.
std::string StoredText(std::string_view typed, FileEncoding encoding);

// The code page's middle dot (U+00B7) as its bytes, or "" where it has none.
std::string CodePageMiddleDot();

// What joins several texts of one day, " · ", in a file of that encoding (or as shown, for a code
// page file): " - " where the code page has no middle dot. TextJoiner with the code page's dot.
std::string MiddleDot(FileEncoding encoding);
