// The tool's view of the system's text and time: converting between the ANSI code page the calendar
// draws in and UTF-8, and turning a UTC time into the local one. On Windows these are the system's
// own; the native build, which cannot know the code page a Windows machine uses, takes
// Windows-1252 and the time zone of TZ (or the system's).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "EventsFile.h"
#include "core/ICalReminders.h"
#include "core/TextEncoding.h"

// The bytes of a code page text as UTF-8.
std::string CodePageToUtf8(std::string_view bytes);
// UTF-8 text in the code page; a character it lacks becomes '?' and sets *lost.
std::string Utf8ToCodePage(std::string_view utf8, bool* lost);
// The code page's name, for messages: "Windows-1252", "code page 1251", ...
std::string CodePageName();

// The local date and time of a UTC one, by the system's time zone.
bool UtcToLocalTime(const ICalDateTime& utc, ICalDateTime* local);
// The UTC time of a wall-clock one in the zone a TZID names, by the zones the system knows: a
// Windows zone name ("W. Europe Standard Time"), an IANA name ("Europe/Berlin", "US/Mountain"),
// also behind a "/" or a vendor's prefix. False for a name it does not know.
bool ZoneTimeToUtc(const std::string& tzid, const ICalDateTime& wall, ICalDateTime* utc);
// The time now, in UTC.
ICalDateTime UtcNow();

// The command line's arguments after the program's name. On Windows they are read as the system
// holds them (UTF-16) and given in UTF-8, and the file layer opens paths with the wide calls, so
// that a folder of any name works; natively they are the bytes given.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Standard output takes the bytes as they are: no LF turned into CR LF.
void UseBinaryStandardOutput();

// The ANSI code page's middle dot (U+00B7) as its bytes, or "" where it has none. The native build
// cannot know the code page the calendar reads the file in (a middle dot is another letter in
// some), so it gives "".
std::string CodePageMiddleDot();

