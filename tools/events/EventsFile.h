// The tool's file layer: reading events.txt whole, and rewriting it the way the calendar does: the
// core's rewrite, on the plug-in's Windows files (the reminder store) or on POSIX files natively.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "core/ReminderFile.h"

// The whole file; false with the reason in words when it cannot be read.
bool ReadEventsFile(const std::string& path, std::string* bytes, std::string* error);
// Something (a file, a folder, a link) stands at the path.
bool FileExists(const std::string& path);
// A file opened for writing bytes ("wb"), and a file removed, by a path of any letters.
std::FILE* OpenForWriting(const std::string& path);
void RemoveFile(const std::string& path);

// Replaces the file with what `change` makes of its lines, read afresh: a temporary file beside the
// file that holds the data (a link stays a link), flushed, then renamed over it in one step. A file
// the calendar would not rewrite (read-only, UTF-16, lone CRs) is refused. A file that does not
// exist yet is made, as the calendar's first save makes it. On failure the file is as it was and no
// temporary file is left; false with the reason in the calendar's words (SaveFailureReason).
bool RewriteEventsFile(const std::string& path,
                       const std::function<std::string(const ReminderLines&)>& change,
                       std::string* error);

// The same rewrite for orvendale.ini beside events.txt: `change` makes the new bytes of the file's
// bytes as read afresh. No version is kept under history, which holds events.txt's alone.
bool RewriteSettingsFile(const std::string& path,
                         const std::function<std::string(const std::string&)>& change,
                         std::string* error);

// The separator between a folder and a name, and the path of a name in the folder of events.txt
// (the folder with its separator, for an empty name).
char PathSeparator();
std::string BesideEventsFile(const std::string& eventsPath, const std::string& name);

// What ends a line shown in part: "…" where the output can show it.
std::string ExcerptMark();
