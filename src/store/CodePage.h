// Texts between the file's encoding, the system's ANSI code page (in which the calendar draws) and
// UTF-16 (in which the box is typed, and paths are named).
#pragma once

#include <string>
#include <string_view>

#include "core/TextEncoding.h"

// UTF-8 as UTF-16 for the wide calls, and back. Bytes that are not UTF-8 become U+FFFD.
std::wstring WideOfUtf8(std::string_view utf8);
std::string Utf8OfWide(std::wstring_view wide);

// A text of the ANSI code page (the system's own names of months and days) as UTF-16.
std::wstring WideOfCodePage(std::string_view text);

// The wide text in the ANSI code page; false (and `narrow` untouched) when the code page lacks one
// of its letters.
bool FitsCodePage(std::wstring_view wide, std::string* narrow);

// A path as the code page names it, for the strings the host contract takes so (the skin
// pictures' paths): the path itself where the code page has every letter of it, else its short
// (8.3) name, which the system makes of letters every code page has. False when neither fits (a
// volume that keeps no short names).
bool CodePagePath(const std::wstring& wide, std::string* narrow);

// A text of a file of that encoding as the calendar shows it: in the ANSI code page, a letter the
// code page lacks (or a byte that is not UTF-8 in a UTF-8 file) shown as "?". `whole` (may be null)
// tells whether every letter came through.
std::string ShownText(std::string_view text, FileEncoding encoding, bool* whole = nullptr);

// A text of a file of that encoding as the box edits it, in UTF-8: a code page file's letters
// turned into UTF-8, a UTF-8 file's as they are. `whole` (may be null) is false where a UTF-8 file
// holds bytes that are not UTF-8 (those shown as U+FFFD).
std::string EditedText(std::string_view text, FileEncoding encoding, bool* whole = nullptr);

// A text typed in the box (UTF-8), as a file of that encoding holds it. False when the file is in
// the code page and the code page lacks one of its letters: the text cannot be stored there
// without losing it.
bool StoredText(std::string_view typed, FileEncoding encoding, std::string* stored);

// The code page's middle dot (U+00B7) as its bytes, or "" where it has none.
std::string CodePageMiddleDot();
// The code page's bullet (U+2022) as its bytes; its middle dot where it has no bullet, else "*".
std::string CodePageBullet();

// What joins several texts of one day, " · ", in a file of that encoding (or as shown, for a code
// page file): " - " where the code page has no middle dot. TextJoiner with the code page's dot.
std::string MiddleDot(FileEncoding encoding);
