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

// One reminder of a day: its key, its text (the file's bytes) and the lines that hold it (the first,
// then any later line of the same key and text).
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

// The file's bytes once the box that showed the day's reminders `day` (one per line, the box line of
// reminder i being `filled[i]`) is stored with the lines `box`. A box line equal to a filled one
// keeps that reminder's lines as they are; the box lines left over change the texts of the
// reminders left over, in order, each keeping its key (a later duplicate line goes); reminders
// still left are deleted, box lines still left are appended as lines of `datedKey`. Empty box lines
// are none. `stored` holds each box line as the file writes it (same size as `box`). The order of
// the box lines is not the file's: the file keeps its own. Every line is followed by CR LF; a UTF-8
// mark stays.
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
