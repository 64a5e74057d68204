// orvendale.ini beside events.txt: what the calendar needs beyond the host's settings (calendars
// from elsewhere, notices). A plain INI file a person may edit by hand: "[section]" lines,
// "key=value" lines, ";" or "#" comment lines, any line ending, UTF-8 with or without its mark.
// Reading never fails: a line that is none of these is named with its number and skipped.
// Writing changes only the lines it must, so a person's comments and order survive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The name of the file, beside events.txt.
constexpr const char* SettingsFileName = "orvendale.ini";

struct SettingsEntry {
  std::string Key;    // as written, spaces around it dropped
  std::string Value;  // as written, spaces around it dropped
  int Line;           // 1-based line number in the file
};

struct SettingsSection {
  std::string Name;  // between the brackets, spaces around it dropped
  int Line;
  std::vector<SettingsEntry> Entries;  // in file order; a repeated key's last one counts

  // The value of `key` (compared without regard to ASCII case), or nullptr.
  const SettingsEntry* Find(std::string_view key) const;
};

struct SettingsProblem {
  int Line;
  std::string What;  // in words for the person
};

struct SettingsFile {
  std::vector<SettingsSection> Sections;  // in file order; entries before any section are problems
  std::vector<SettingsProblem> Problems;

  // The section named `name` (compared without regard to ASCII case), or nullptr. A repeated
  // section's entries are all in its first.
  const SettingsSection* Find(std::string_view name) const;
};

SettingsFile ReadSettings(std::string_view bytes);

// `bytes` with section `name` holding exactly `entries` (key, value), in this order: an existing
// section's lines are replaced where they stand (its comments kept), a new one is appended after
// a blank line. New lines end as the file's first line does (CRLF for a new file).
std::string WithSection(std::string_view bytes, std::string_view name,
                        const std::vector<std::pair<std::string, std::string>>& entries);

// `bytes` without section `name` (its header, entries and the comments inside it). The same bytes
// when there is no such section.
std::string WithoutSection(std::string_view bytes, std::string_view name);

// A setting that must be a whole number in [low, high]: the number, or `fallback` with a problem
// added naming the line ("refresh=abc on line 4 is not a number from 5 to 1440; 60 is used").
int SettingNumber(const SettingsEntry& entry, int low, int high, int fallback,
                  std::vector<SettingsProblem>& problems);
