// A day's reminders as lines of the file, one reminder a line: which lines fall on a day, and what
// the file becomes when the box that showed them one per line is stored. Every line whose key falls
// on the day is one of its reminders: the dated lines, then the yearly (D.M.*), then the monthly
// (D.*.*), each group in file order; two lines of the same key and text are one reminder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/ReminderFile.h"

// One reminder of a day: its key, its text (the file's bytes) and the lines that hold it (the
// first, then any later line of the same key and text).
struct DayLine {
  std::string Key;
  std::string Text;
  std::vector<size_t> Lines;
};

// The day's reminders, in the order above; lines with an empty text are none. Day 0 is the blank
// cells' key of the month, which no repeat falls on.
std::vector<DayLine> DayLinesOn(const ReminderLines& lines, int day, int month, int year);

// The same reminders (keys and texts, in order), wherever their lines now are: what tells whether
// a day changed since the box showed it.
bool SameReminders(const std::vector<DayLine>& a, const std::vector<DayLine>& b);

// What became of the lines a box was filled with once it is edited, found by their content as a
// line diff finds it, never by their place: for each filled line, the box line it became, or
// NoBoxLine when it was deleted. A box line equal to a filled one is that line; a box line that
// changed is the filled line it is most like (half of their letters, at least, in common and in
// order); equal texts and lines that stay in their order pair with each other first, so that a
// person's edit of the second of two equal lines changes the second. A box line that is none of
// them is new.
constexpr size_t NoBoxLine = static_cast<size_t>(-1);
std::vector<size_t> MatchBoxLines(const std::vector<std::string>& filled,
                                  const std::vector<std::string>& box);

// The file's bytes once the box that showed the day's reminders `day` (one per line, the box line
// of reminder i being `filled[i]`) is stored with the lines `box` (empty lines are none), matched
// by MatchBoxLines: a reminder left as it was keeps its lines as they are; a changed one takes the
// box line's text in its first line, with its own key (dated, yearly or monthly), and its later
// duplicates go; a deleted one's lines go. A new box line is a line of `datedKey`, in the place of
// a deleted reminder of that key where there is one, else after the file's lines. `stored` holds
// each box line as the file writes it (same size as `box`). The file keeps its own order. Built by
// FileBytesOf.
std::string BytesAfterBoxEdit(const ReminderLines& lines, const std::vector<DayLine>& day,
                              const std::vector<std::string>& filled,
                              const std::vector<std::string>& box,
                              const std::vector<std::string>& stored, std::string_view datedKey);

// The file's bytes once the reminder `line` (one of the day's, with its lines' places in `lines`)
// belongs to `toKey`: its first line takes the key in its place, its later duplicates go; when
// `toKey` has a line of the same text already, that one stays and the moved lines go.
std::string BytesRekeying(const ReminderLines& lines, const DayLine& line, std::string_view toKey);

// The box's text split at its line breaks (CR LF, or a lone CR or LF), empty lines left out.
std::vector<std::string> BoxLines(std::string_view text);

// The ISO 8601 week number (1 … 53) of the date: weeks begin on Monday, and week 1 is the one that
// holds the year's first Thursday, so the first days of January may be in the last week of the year
// before, and the last days of December in week 1.
int IsoWeek(int day, int month, int year);
