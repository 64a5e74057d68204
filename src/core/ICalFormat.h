// The iCalendar file format (RFC 5545), free of Windows and of reminders: content lines unfolded
// and parsed into components and properties, TEXT values unescaped and escaped, DATE and DATE-TIME
// values, durations, and content lines folded for writing. It uses only the text encodings;
// ICalReminders turns its components into reminders and back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// --- Reading a calendar file

// Where and why a calendar file could not be read.
struct ICalError {
  size_t Line = 0;  // 1-based physical line; 0 for the file as a whole
  std::string Message;
};

struct ICalParameter {
  std::string Name;   // upper case
  std::string Value;  // as written, the quotes of a quoted value removed; a list stays one text
};

struct ICalProperty {
  std::string Name;  // upper case
  std::vector<ICalParameter> Parameters;
  std::string Value;  // as written, escapes and all
  size_t Line = 0;    // the physical line the property begins on
  // The parameter's value, or null when the property has none of that name (upper case).
  const std::string* Parameter(std::string_view name) const;
};

// Components are kept in one flat list in the order they begin, each naming its parent, so that
// deep nesting costs no recursion.
struct ICalComponent {
  static constexpr size_t None = static_cast<size_t>(-1);
  std::string Name;  // upper case: VCALENDAR, VEVENT, VALARM, ...
  size_t Parent = None;
  size_t Line = 0;  // the line of its BEGIN
  std::vector<ICalProperty> Properties;
  // The first property of that name (upper case), or null.
  const ICalProperty* Property(std::string_view name) const;
};

// Reads one or more VCALENDAR objects: lines end with CR LF or LF, a line that begins with a space
// or a tab continues the one before, a UTF-8 mark at the start is skipped, names are compared
// without regard to case, parameter values may be quoted, and BEGIN/END must pair up. Empty lines
// are passed over, as many programs write them. False, with the line and the reason, for anything
// else.
bool ParseICalendar(std::string_view bytes, std::vector<ICalComponent>* components,
                    ICalError* error);

// A TEXT value with its escapes (\\ \; \, \n \N) resolved.
std::string UnescapeText(std::string_view value);
// A text as a TEXT value: backslash, semicolon, comma and line breaks escaped.
std::string EscapeText(std::string_view text);
// The same, added to the end of `value`.
void AppendEscapedText(std::string_view text, std::string* value);

// A DATE (YYYYMMDD) or DATE-TIME (YYYYMMDDTHHMMSS, with a final Z for UTC) value.
struct ICalDateTime {
  int Year = 0, Month = 0, Day = 0;
  bool HasTime = false;
  int Hour = 0, Minute = 0, Second = 0;
  bool Utc = false;
};
// False for anything else, a date that does not exist included.
bool ParseICalDateTime(std::string_view value, ICalDateTime* when);

// A date property (DTSTART, DTEND, ...) read under its VALUE parameter; false, with the line and
// the reason, for a value that is not a date or not the type VALUE names.
bool ReadICalDate(const ICalProperty& property, ICalDateTime* when, ICalError* error);
// A DURATION value in seconds: [+|-]P then weeks, or days and a time part.
bool ParseICalDuration(std::string_view value, long long* seconds);

// Names and enumerated values compare without regard to case: the text in ASCII upper case.
std::string UpperAscii(std::string_view text);
// A value's list split at `separator` (";" between a rule's parts, "," between its items); empty
// items kept, so that a malformed list is seen as one.
std::vector<std::string_view> SplitList(std::string_view text, char separator);
// The text without the spaces and tabs around it.
std::string TrimBlanks(std::string_view text);
// Well-formed UTF-8 without the control characters a content line may not hold: a malformed byte
// becomes U+FFFD, a control character (a tab excepted) a space.
std::string CleanText(std::string_view text);
// The same, taking the text over when it is clean already.
std::string CleanText(std::string&& text);

// --- Writing a calendar file

// A DATE value, YYYYMMDD.
std::string ICalDateValue(int year, int month, int day);
// A DATE-TIME value, YYYYMMDDTHHMMSS, with a final Z when it is UTC.
std::string ICalDateTimeValue(const ICalDateTime& when);
// A content line folded at 75 octets (never inside a UTF-8 character), each physical line ended by
// CR LF.
std::string FoldLine(std::string_view line);
// The same, added to the end of `file`.
void AppendFoldedLine(std::string_view line, std::string* file);
