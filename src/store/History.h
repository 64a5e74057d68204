// Earlier versions of events.txt, kept in the folder "history" beside the file that holds the data
// before each save replaces it: a second name for the old file (a hard link, no copy of the bytes),
// which the replace then leaves behind.
#pragma once

#include <string>

// Keeps the file at `target` as it is now under a new version name, named by the local time, and
// notes it as the newest in the folder's order file. Returns the version's path, or the empty text
// when none could be made; that never stops a save.
std::string KeepVersion(const std::string& target);

// Removes the version made by a save that did not go through.
void ForgetVersion(const std::string& version);

// Removes the versions beside `target` that are no longer kept; `newest` (a path KeepVersion
// returned) is the one just made.
void PruneVersions(const std::string& target, const std::string& newest);
