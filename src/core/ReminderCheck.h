// Checking a hand-edited reminder file, free of Windows: which lines the calendar never shows or
// shows otherwise than their writer meant, and the bytes of the file with what can be mended
// mended.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/ReminderFile.h"
#include "core/TextEncoding.h"

enum class CheckKind {
  Utf16,          // the whole file: UTF-16, read as bytes it holds no date at all
  LoneCR,         // a CR without an LF: lines merged, or a file the calendar will not save into
  EndMark,        // a 0x1A at a line's start, with text after it: nothing from here on is read
  AfterEndMark,   // a line after such a mark
  MixedEncoding,  // not UTF-8 while other lines are: the whole file is read in the code page
  NotUtf8,        // not UTF-8 in a file that begins with the UTF-8 mark
  NotAReminder,   // no day.month.year at the line's start
  BadRepeat,      // a star where no repeating key has one (*.11.2024, 31.2.*, 0.*.*)
  SpaceBefore,    // blanks before the date
  NoSpace,        // the date is not followed by a space
  LeadingZero,    // a part of the date written with a leading zero (mendable)
  NoSuchDate,     // a date that does not exist, or a year no clock shows
  NoText,         // the date and a space, nothing after: no marker, nothing shown
  Duplicate,      // an earlier line holds the same key and text: one reminder (mendable)
  BlankCellKey,   // day 0: the key of the month's blank cells (a note, not a fault)
};

struct CheckFinding {
  CheckKind Kind;
  size_t Line;         // 1-based, counted as the calendar reads lines; 0 for the file as a whole
  std::string Text;    // the line as read
  std::string Reason;  // what the calendar does with it, in words
  bool Note;           // said for information only: the line is shown as the calendar meant it
  bool Mendable;       // MendReminders changes it
};

struct CheckReport {
  std::vector<CheckFinding> Findings;
  size_t Lines = 0;  // lines read, the ones after an end-of-file mark too
  FileEncoding Encoding = FileEncoding::CodePage;  // how the calendar reads the file
  // Findings that are not notes.
  size_t Problems() const;
};

// Every line of the file that the calendar never shows or shows otherwise than meant, in line
// order.
CheckReport CheckReminders(const ReminderLines& lines);

// The line's first `characters` characters: UTF-8 characters in a line that is UTF-8, else bytes.
// The whole line when it is no longer.
std::string LineExcerpt(std::string_view line, size_t characters);

struct MendResult {
  bool Refused = false;  // UTF-16 or lone CRs: the file must not be rewritten at all
  std::string Bytes;     // the mended file; meaningful only when Changes is not empty
  std::vector<std::string>
      Changes;  // one sentence per change, in line order; empty: nothing to mend
};

// The file with leading zeros dropped from its dates and every exact duplicate of an earlier line
// (the same key, as the calendar finds it, and the same text) removed. Every line is followed by
// CR LF, as the calendar writes them; every other line keeps its bytes, repeating lines (D.M.*,
// D.*.*) included; a UTF-8 mark stays, and everything from an end-of-file mark on is kept byte for
// byte.
MendResult MendReminders(const ReminderLines& lines);
