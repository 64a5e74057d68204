// iCalendar files in and out of the reminder file, free of Windows: what the calendar can show of a
// calendar file's events (their keys and texts), merging that into the reminder file's lines, and
// choosing and writing the reminders as a calendar file. The file format itself is ICalFormat's;
// the reminder lines' vocabulary (keys, texts, what a line holds) is ReminderFile's and
// CalendarMath's. Text conversion to and from the ANSI code page and the system's time zone are
// the caller's: they are passed in as functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CalendarMath.h"
#include "core/ICalFormat.h"
#include "core/ReminderFile.h"
#include "core/TextEncoding.h"
#include "core/TimeZone.h"

// The local wall-clock date and time of a UTC date-time, as the system's time zone gives it.
using UtcToLocal = std::function<bool(const ICalDateTime& utc, ICalDateTime* local)>;

// --- What the calendar can show of a calendar file

// An event's SUMMARY as one line of clean text ("" when it has none).
std::string EventSummary(const ICalComponent& component);
// Whether an event (or one moved occurrence of it) is called off: STATUS:CANCELLED.
bool IsCancelled(const ICalComponent& component);
// A timed event's text as the calendar writes and shows it: its local start time, H:MM on the
// 24-hour clock, before the summary ("9:30 Standup"; "9:30" alone without a summary).
std::string TimedText(std::string_view summary, int hour, int minute);

// One reminder an event gives: its key ("D.M.YYYY", "D.M.*" or "D.*.*") and its text in UTF-8.
struct ImportedReminder {
  std::string Key;
  std::string Text;
  size_t Line = 0;  // the event's BEGIN line
};

// An event or other entry that gives no reminder, and why.
struct SkippedEntry {
  std::string Summary;
  std::string Reason;
  size_t Line = 0;
  // What sort of thing it is, for counting per kind: "weekly repeats", "cancelled events", ….
  std::string Kind;
};

struct ImportPlan {
  std::vector<ImportedReminder> Reminders;  // in the order of the file's events
  std::vector<SkippedEntry> Skipped;
  // Events imported, but not exactly: a time in a zone neither the file nor the system describes,
  // kept at its wall-clock time as written. The reason says which zone.
  std::vector<SkippedEntry> Notes;
};

// The reminders a calendar file's events give: an all-day event on its date, a timed one on the
// local date it starts on with its local start time before the text, an event of several days on
// each of them, a plain yearly rule as a D.M.* key and a monthly one on one day as D.*.*. A UTC
// time is made local through `toLocal`; one with a TZID is first made UTC by the file's VTIMEZONE
// of that name, else by `zoneToUtc` (the system's zones), else it stays as written and is listed
// in Notes; a floating time and a date stay as written. A repeating event one of whose repeats is
// moved or cancelled (RECURRENCE-ID) is not exact as a key, and is left out with its moved
// repeats; a one-off event moved so goes on its new date. Everything else is listed in Skipped,
// with its kind.
// False, with the line and the reason, for a file that is not a calendar, a broken line, or an
// event whose dates cannot be read.
bool PlanImport(std::string_view bytes, const UtcToLocal& toLocal, const ZoneToUtc& zoneToUtc,
                ImportPlan* plan, ICalError* error);
// The same where the system knows no zone by name: only the file's own VTIMEZONEs.
bool PlanImport(std::string_view bytes, const UtcToLocal& toLocal, ImportPlan* plan,
                ICalError* error);

// --- Merging into the reminder file

// Converts UTF-8 text to the file's code page; sets *lost (never clears it) when some character
// had no place there and was replaced by '?'.
using ToCodePage = std::function<std::string(std::string_view utf8, bool* lost)>;
// Converts code page bytes to UTF-8.
using FromCodePage = std::function<std::string(std::string_view bytes)>;

struct MergeResult {
  std::string Bytes;     // the new file; meaningful only when Changed
  bool Changed = false;  // some line was added, or the file converted
  // A code page file (or no file at all) that must hold a text its code page lacks: the new bytes
  // are the whole file in UTF-8, after the UTF-8 mark.
  bool ToUtf8 = false;
  // One entry per reminder, in order: what was done with it, in words.
  struct Entry {
    enum Kind {
      Added,
      Present,  // a line of the key already holds the text
      Lacking,  // left out: the file keeps its code page, which lacks some of its letters
    } What;
    std::string Key;
    std::string Text;  // UTF-8, as the reminder came
    size_t Line = 0;   // its event's BEGIN line in the calendar file
  };
  std::vector<Entry> Entries;
};

// The file's lines with the reminders added, each event's a line of its own after the file's
// lines, before an end-of-file mark: nothing is joined. A reminder a line of its key already holds
// (HoldsText, comparing the texts as an export carries them out: in UTF-8, cleaned; so also one an
// earlier version joined into a line) is Present and adds nothing, which makes a second import of
// the same file change nothing. Texts go into a UTF-8 file as they are and into a code page file
// through `toCodePage`. No letter is ever replaced: when a text the file does not hold yet has
// letters the code page lacks, the whole file is converted to UTF-8 (through `fromCodePage`, with
// the UTF-8 mark) and the texts added to that; with `keepEncoding` such texts are left out instead
// (Lacking) and the file keeps its code page. A file of ASCII alone that only gets texts its code
// page holds stays a code page file. Every line is followed by CR LF and keeps its bytes; the bytes
// from an end-of-file mark on are kept.
MergeResult MergeReminders(const ReminderLines& lines,
                           const std::vector<ImportedReminder>& reminders,
                           const ToCodePage& toCodePage, const FromCodePage& fromCodePage,
                           bool keepEncoding);

// --- Writing the reminders as a calendar file

// One reminder line the calendar shows, its text in UTF-8.
struct ExportedReminder {
  std::string Key;
  DateKeyParts Parts;
  std::string Text;
  size_t Line = 0;
};

enum class LeftOut {
  BlankCell,     // day 0: the key of a month's blank cells, no day of its own
  NoSuchDate,    // a date that does not exist
  Duplicate,     // an earlier line holds the same key and text: one event
  NoReminder,    // not a key and a text
  OutsideYears,  // a year the calendar never shows (InCalendarYears)
};

struct LeftOutLine {
  LeftOut Why;
  size_t Line = 0;
  size_t SameAs = 0;  // for Duplicate: the earlier line
  int Year = 0;       // for OutsideYears
};

struct ExportSelection {
  std::vector<ExportedReminder> Reminders;
  std::vector<LeftOutLine> LeftOut;
};

// The reminders of the file as the calendar shows them: every line with a real date (or a
// repeating key) and a text, one event each; a line with the key and text of an earlier one is the
// same reminder and left out. Empty lines are passed over; every other line that gives no
// reminder is listed. A UTF-8 mark is taken as the file's, not as part of the first line.
ExportSelection SelectForExport(const ReminderLines& lines, FileEncoding encoding,
                                const FromCodePage& fromCodePage);

// The same reminder (key and text) gives the same UID in every export.
std::string ReminderUid(std::string_view key, std::string_view utf8Text);

// The calendar file: one all-day VEVENT per reminder; a yearly key repeats every year from the
// year 2000 on, a monthly one every month from January 2000 on. `stamp` is the time of the export
// (UTC), written as every event's DTSTAMP.
std::string WriteICalendar(const std::vector<ExportedReminder>& reminders, std::string_view prodid,
                           const ICalDateTime& stamp);

// One reminder as a VEVENT (BEGIN to END, CR LF ended): all-day on its date, or repeating every
// year or month from RepeatStartYear on; `stampValue` is its DTSTAMP (DtStampValue).
std::string ReminderEvent(const ExportedReminder& reminder, std::string_view uid,
                          std::string_view stampValue);
// A time as a DTSTAMP value: always UTC.
std::string DtStampValue(const ICalDateTime& stamp);

// The first year the exported repeating events start in: a leap year, so that 29.2.* is a date.
constexpr int RepeatStartYear = 2000;
