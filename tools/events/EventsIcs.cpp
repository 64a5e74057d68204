// orvendale-events export [-o FILE.ics] [events.txt]
// orvendale-events import FILE.ics [events.txt]
// Reminders out to, and in from, the calendar files (iCalendar) other calendars read and write.
// Reading, choosing and merging are the core's; the file layer writes events.txt the way the
// calendar saves it, and the locale layer converts texts and times.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "EventsFile.h"
#include "Locale.h"
#include "core/ICalReminders.h"
#include "core/SaveRules.h"

namespace {

// These are the exit statuses that the usage texts list: 0 done, 1 partly done, 2 failed.
constexpr int Done = 0;
constexpr int Partly = 1;
constexpr int Failed = 2;

// A new file (not events.txt, which only the rewrite replaces) with exactly these bytes.
bool WriteNewFile(const std::string& path, const std::string& bytes, std::string* error) {
  // Opening truncates any existing file at path, which is why the export command first checks that
  // -o does not name the reminder file.
  std::FILE* file = OpenForWriting(path);
  if (file == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // errno is saved here because fclose may overwrite it. The message reports the fwrite failure
  // when there was one, and otherwise the fclose failure.
  const int savedErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  *error = std::strerror(written ? errno : savedErrno);
  // A partly written or unflushed file is deleted so that no truncated calendar file is left
  // behind.
  RemoveFile(path);
  return false;
}

std::string Plural(size_t count, const char* one, const char* many) {
  // Gives, for example, "1 reminder", "3 reminders" or "0 reminders".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Control bytes written out, as the check prints lines.
std::string Printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    // Bytes of 0x80 and above pass through, so multibyte UTF-8 and code page letters stay intact.
    // Only C0 controls and DEL are escaped; a tab, for example, becomes \x09.
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// A UTF-8 text as a code page file holds it; only for saying so, never for writing.
std::string ShownInCodePage(const std::string& utf8) {
  bool lost = false;
  // Whether any letter was lost is ignored, because the result is only displayed.
  return Utf8ToCodePage(utf8, &lost);
}

// Appends printf-style text to `out`.
void Say(std::string* out, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The argument list is copied before the first vsnprintf consumes it, because a long result
  // needs a second pass over the same arguments.
  va_copy(again, args);
  char small[256];
  // The return value is the full formatted length even when it does not fit in small. A negative
  // value, meaning a formatting error, appends nothing.
  const int size = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (size >= 0 && static_cast<size_t>(size) < sizeof small) {
    out->append(small, static_cast<size_t>(size));
  } else if (size > 0) {
    const size_t at = out->size();
    // One extra byte is reserved for the terminator that vsnprintf writes, and it is trimmed again
    // below. For a 300-character result, the string grows by 301, receives 300 characters plus a
    // NUL, and is then cut back by one.
    out->resize(at + static_cast<size_t>(size) + 1);
    std::vsnprintf(&(*out)[at], static_cast<size_t>(size) + 1, format, again);
    out->resize(at + static_cast<size_t>(size));
  }
  va_end(again);
}

bool IsOption(const std::string& arg) {
  // A lone "-" is not an option, so it is taken as a file name.
  return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

// The usages name the calendar's years in words.
static_assert(FirstCalendarYear == 1601 && LastCalendarYear == 9999, "say the new years below");

// Printed for --help on standard output, or on standard error after an argument error.
const char ExportUsage[] =
    "usage: orvendale-events export [-o FILE.ics] [events.txt]\n"
    "  Writes every reminder the calendar shows as an iCalendar file that other calendars import:\n"
    "  D.M.YYYY as an all-day event, D.M.* as one that repeats every year, D.*.* as one that\n"
    "  repeats every month. To standard output unless -o names a file. Lines the calendar never\n"
    "  shows (day 0, dates that do not exist, years outside 1601 to 9999, a line that repeats an\n"
    "  earlier one exactly, lines that are no reminder) are left out and counted on standard\n"
    "  error; a day's several lines are several events. Texts are read in\n"
    "  the file's encoding: UTF-8 when it begins with the UTF-8 mark or is valid UTF-8 with a\n"
    "  non-ASCII byte, else the ANSI code page (in the Linux build always Windows-1252). A file\n"
    "  with CRs without an LF is refused, as the calendar refuses to save into it.\n"
    "  Exit status: 0 written, 2 the reminder file could not be read or the calendar file "
    "written.\n";

// Printed for --help, and on standard error when there are no file names or more than two.
const char ImportUsage[] =
    "usage: orvendale-events import [--keep-encoding] FILE.ics [events.txt]\n"
    "  Adds the events of an iCalendar file to the reminder file (events.txt in the current "
    "folder\n"
    "  unless named): an all-day event on its date, a timed one on the local date it starts on "
    "with\n"
    "  its local start time before the text, an event of several days on each of them, a plain\n"
    "  yearly event as D.M.*, a monthly one on one day of the month as D.*.*. A time in a named\n"
    "  zone (TZID) is converted by the file's own VTIMEZONE, else by the system's zone of that\n"
    "  name (Windows or IANA); in a zone known to neither it is kept as written, and said. Each\n"
    "  event is a line of its own, added at the end; nothing is joined. An event whose date has a\n"
    "  line that already holds its text is already there, so importing the same file twice, or\n"
    "  what was exported, changes nothing. Other repeating events, cancelled ones, years outside\n"
    "  1601 to 9999, to-dos and journal entries are listed and left out. No letter is replaced\n"
    "  by \"?\": a new file that must hold letters the ANSI code page lacks is made as UTF-8 "
    "(with\n"
    "  the UTF-8 mark), and a code page file that must hold them is converted to UTF-8 whole,\n"
    "  which is said; --keep-encoding keeps such a file in its code page and leaves those events\n"
    "  out, naming them. The file is rewritten the way the calendar saves it, the old one kept\n"
    "  under history.\n"
    "  Exit status: 0 all imported, 1 some left out or a time kept in an unknown zone, 2 a file\n"
    "  could not be read or written, or the calendar file is not valid (then nothing is "
    "written).\n";

// --- export

int ExportCommand(const std::vector<std::string>& args) {
  std::string path, output;
  // Options and the file name may come in any order. A repeated -o overrides the earlier one.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(ExportUsage, stdout);
      return Done;
    }
    if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "orvendale-events: -o needs a file name\n%s", ExportUsage);
        return Failed;
      }
      output = args[++i];
    } else if (IsOption(arg)) {
      std::fprintf(stderr, "orvendale-events: unknown option %s\n%s", arg.c_str(), ExportUsage);
      return Failed;
    } else if (path.empty()) {
      path = arg;
    } else {
      std::fprintf(stderr, "orvendale-events: one reminder file at a time\n%s", ExportUsage);
      return Failed;
    }
  }
  if (path.empty()) path = "events.txt";

  std::string bytes;
  // ReadGivenFile prints its own error message.
  if (!ReadGivenFile(path, &bytes)) return Failed;
  const FileEncoding encoding = DetectEncoding(bytes);
  if (encoding == FileEncoding::Utf16) {
    std::fprintf(stderr,
                 "orvendale-events: %s is UTF-16, which the calendar reads as no reminders at "
                 "all; save it as ANSI or UTF-8 first\n",
                 path.c_str());
    return Failed;
  }
  ReminderLines lines;
  // The line check below and the selection both work on these lines.
  lines.Assign(bytes);
  if (lines.HasLoneCR()) {
    // Read line by line, what a lone CR separates runs together into one reminder: the calendar
    // will not save into such a file either.
    std::fprintf(stderr,
                 "orvendale-events: %s has CRs without an LF, so its lines cannot be told apart "
                 "as the calendar reads them; nothing exported (orvendale-events check says "
                 "where; save it with CR LF or LF line ends first)\n",
                 path.c_str());
    return Failed;
  }
  // The code page converter is passed in so the selection can turn texts from code page files into
  // UTF-8 for the calendar file.
  const ExportSelection selection = SelectForExport(lines, encoding, CodePageToUtf8);
  // Each export is stamped with the current UTC time and identifies this tool and its version.
  const std::string file = WriteICalendar(
      selection.Reminders, "-//Orvendale//orvendale-events " ORV_VERSION "//EN", UtcNow());

  if (!output.empty()) {
    // "-o events.txt" by a slip of the hand would put the calendar file in place of the reminders.
    std::string existing, error;
    // The guard applies only when the output can be read and holds exactly the reminder bytes. An
    // empty reminder file has nothing to lose, and an unreadable or missing output file has no
    // reminders in it.
    if (ReadEventsFile(output, &existing, &error) && existing == bytes && !bytes.empty()) {
      std::fprintf(stderr, "orvendale-events: %s holds the reminders being exported; not written\n",
                   output.c_str());
      return Failed;
    }
    if (!WriteNewFile(output, file, &error)) {
      std::fprintf(stderr, "orvendale-events: cannot write %s: %s\n", output.c_str(),
                   error.c_str());
      return Failed;
    }
  } else {
    // Standard output is switched to binary so that the calendar bytes go out unchanged, with no
    // text-mode newline translation.
    UseBinaryStandardOutput();
    if (std::fwrite(file.data(), 1, file.size(), stdout) != file.size() ||
        std::fflush(stdout) != 0) {
      std::fprintf(stderr, "orvendale-events: cannot write to standard output\n");
      return Failed;
    }
  }

  // The left-out lines are reported only after a successful write. There is one count per LeftOut
  // value, indexed by the value's number.
  size_t counts[5] = {};
  for (const LeftOutLine& left : selection.LeftOut) {
    std::string why;
    switch (left.Why) {
      case LeftOut::BlankCell:
        why = "day 0, the key of a month's blank cells, names no day";
        break;
      case LeftOut::NoSuchDate:
        why = "no such date";
        break;
      case LeftOut::OutsideYears:
        why = OutsideCalendarYears(left.Year);
        break;
      case LeftOut::Duplicate:
        why = "line " + std::to_string(left.SameAs) + " holds the same reminder: it is one event";
        break;
      case LeftOut::NoReminder:
        why = "not a reminder (a date key, a space and a text)";
        break;
    }
    ++counts[static_cast<int>(left.Why)];
    // Each left-out line is printed as path:line so that editors and terminals can jump to it.
    std::fprintf(stderr, "%s:%zu: left out: %s\n", path.c_str(), left.Line, why.c_str());
  }
  std::string summary =
      "orvendale-events: " + Plural(selection.Reminders.size(), "reminder", "reminders") +
      " exported from " + path + (output.empty() ? "" : " to " + output);
  if (!selection.LeftOut.empty()) {
    std::vector<std::string> parts;
    if (counts[0] > 0)
      parts.push_back(Plural(counts[0], "blank-cell line (day 0)", "blank-cell lines (day 0)"));
    if (counts[1] > 0)
      parts.push_back(Plural(counts[1], "line naming no real date", "lines naming no real date"));
    if (counts[2] > 0)
      parts.push_back(
          Plural(counts[2], "line repeating an earlier one", "lines repeating earlier ones"));
    if (counts[3] > 0)
      parts.push_back(Plural(counts[3], "line that is no reminder", "lines that are no reminders"));
    if (counts[4] > 0)
      parts.push_back(Plural(counts[4], "line of a year the calendar never shows",
                             "lines of years the calendar never shows"));
    summary += "; left out: ";
    // The kinds with a count are joined with commas, for example "left out: 2 blank-cell lines
    // (day 0), 1 line that is no reminder".
    for (size_t i = 0; i < parts.size(); ++i) summary += (i > 0 ? ", " : "") + parts[i];
  }
  std::fprintf(stderr, "%s\n", summary.c_str());
  return Done;
}

// --- import

int ImportCommand(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  bool keepEncoding = false;
  // Unlike export, import takes no option with a value, so each argument is judged on its own.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(ImportUsage, stdout);
      return Done;
    }
    if (arg == "--keep-encoding") {
      keepEncoding = true;
      continue;
    }
    if (IsOption(arg)) {
      std::fprintf(stderr, "orvendale-events: unknown option %s\n%s", arg.c_str(), ImportUsage);
      return Failed;
    }
    paths.push_back(arg);
  }
  if (paths.empty() || paths.size() > 2) {
    std::fputs(ImportUsage, stderr);
    return Failed;
  }
  const std::string& icsPath = paths[0];
  // The first name is always the calendar file and the second the reminder file.
  const std::string path = paths.size() > 1 ? paths[1] : "events.txt";

  std::string ics;
  if (!ReadGivenFile(icsPath, &ics)) return Failed;
  ImportPlan plan;
  ICalError problem;
  // The whole calendar file is parsed and planned, with its times converted to local time, before
  // the reminder file is touched. A parse error therefore leaves the reminder file unread and
  // unchanged.
  if (!PlanImport(ics, UtcToLocalTime, ZoneTimeToUtc, &plan, &problem)) {
    const std::string where =
        problem.Line > 0 ? icsPath + ":" + std::to_string(problem.Line) : icsPath;
    std::fprintf(stderr, "%s: %s\norvendale-events: nothing imported; %s is unchanged\n",
                 where.c_str(), problem.Message.c_str(), path.c_str());
    return Failed;
  }

  // What the merge would do to the file as it is now: nothing to add means nothing is written.
  std::string bytes, error;
  const bool exists = ReadEventsFile(path, &bytes, &error);
  // A failed read of a path that does not exist means the import starts a new file from empty
  // bytes. A failed read of a path that exists, such as a locked file or a folder, stops the
  // import.
  if (!exists && FileExists(path)) {
    std::fprintf(stderr, "orvendale-events: cannot read %s: %s\n", path.c_str(), error.c_str());
    return Failed;
  }
  ReminderLines lines;
  lines.Assign(bytes);
  const auto merge = [&](const ReminderLines& fresh) {
    // The same merge serves the check against the current file and the repeat inside the rewrite,
    // so both use the same converters and the same --keep-encoding choice.
    return MergeReminders(fresh, plan.Reminders, Utf8ToCodePage, CodePageToUtf8, keepEncoding);
  };
  MergeResult merged = merge(lines);
  if (merged.Changed) {
    // Refusals that the rewrite would give for these lines are caught before it runs, so nothing
    // is half done.
    const SaveResult refusal = RewriteRefusal(lines);
    if (refusal != SaveResult::Saved) {
      std::fprintf(stderr, "orvendale-events: nothing imported; %s not rewritten: %s\n",
                   path.c_str(), SaveFailureReason(refusal).c_str());
      return Failed;
    }
    // Merged again from the lines the rewrite reads afresh, unless they are the bytes merged
    // above: what is said is what was written.
    const bool written = RewriteEventsFile(
        path,
        [&](const ReminderLines& fresh) {
          // The rewrite rereads the file. If another writer changed it since the first read, the
          // merge is redone on the fresh lines, so the entries reported below match the bytes
          // written.
          if (fresh.Bytes() != lines.Bytes()) merged = merge(fresh);
          // If the fresh lines need nothing added, they are handed back as they are.
          return merged.Changed ? merged.Bytes : fresh.Bytes();
        },
        &error);
    if (!written) {
      std::fprintf(stderr, "orvendale-events: nothing imported; %s not rewritten: %s\n",
                   path.c_str(), error.c_str());
      return Failed;
    }
  }

  // The report is written at once: a line at a time, a large import spends most of its time
  // waiting for a console.
  std::string report;
  size_t added = 0, present = 0, lacking = 0;
  for (const MergeResult::Entry& entry : merged.Entries) {
    // Every entry that is neither Added nor Lacking is counted as already there.
    const char* what = "already there";
    if (entry.What == MergeResult::Entry::Added) {
      what = "added";
      ++added;
    } else if (entry.What == MergeResult::Entry::Lacking) {
      what = "left out";
      ++lacking;
    } else {
      ++present;
    }
    // The text in the file's form: the terminal shows what the file holds.
    const std::string shown =
        merged.ToUtf8 || IsUtf8(lines.Encoding()) ? entry.Text : ShownInCodePage(entry.Text);
    // The label is padded to 13 characters, the length of "already there", so the keys line up in
    // one column.
    Say(&report, "  %-13s %s %s\n", what, entry.Key.c_str(), Printable(shown).c_str());
    if (entry.What == MergeResult::Entry::Lacking) {
      // The 16 spaces equal the two-space indent plus the 13-character label plus one space, so
      // this note sits under the entry's key.
      Say(&report,
          "                (%s line %zu: %s lacks some of its letters, and "
          "--keep-encoding keeps the file in it)\n",
          icsPath.c_str(), entry.Line, CodePageName().c_str());
    }
  }
  for (const SkippedEntry& skipped : plan.Skipped) {
    Say(&report, "  %-13s \"%s\" (%s line %zu): %s\n", "skipped", skipped.Summary.c_str(),
        icsPath.c_str(), skipped.Line, skipped.Reason.c_str());
  }
  for (const SkippedEntry& note : plan.Notes) {
    Say(&report, "  %-13s \"%s\" (%s line %zu): %s\n", "not exact", note.Summary.c_str(),
        icsPath.c_str(), note.Line, note.Reason.c_str());
  }
  // What was left out, counted per kind in the order first met.
  std::vector<std::pair<std::string, size_t>> kinds;
  // Counting uses a linear search, so kinds keep the order in which they first appear. The kinds
  // A, A, B give "left out by kind: A 2, B 1".
  for (const SkippedEntry& skipped : plan.Skipped) {
    auto kind = std::find_if(kinds.begin(), kinds.end(),
                             [&](const auto& k) { return k.first == skipped.Kind; });
    if (kind == kinds.end()) {
      kinds.push_back({skipped.Kind, 1});
    } else {
      ++kind->second;
    }
  }
  if (!kinds.empty()) {
    std::string line = "left out by kind:";
    for (size_t i = 0; i < kinds.size(); ++i)
      line += (i == 0 ? " " : ", ") + kinds[i].first + " " + std::to_string(kinds[i].second);
    report += line + "\n";
  }
  if (merged.ToUtf8) {
    // A file that existed with content was converted whole. An empty or missing file was created
    // as UTF-8.
    Say(&report, "%s: %s lacks letters of the texts imported: %s\n", path.c_str(),
        CodePageName().c_str(),
        exists && !bytes.empty()
            ? "the whole file is now UTF-8 (with the UTF-8 mark), the calendar reads it so"
            : "made as UTF-8 (with the UTF-8 mark), which the calendar reads so");
  }
  std::string summary = path + ": " + std::to_string(added) + " added, " + std::to_string(present) +
                        " already there, " + std::to_string(plan.Skipped.size()) + " skipped";
  if (lacking > 0) {
    summary +=
        ", " + std::to_string(lacking) + " left out for letters " + CodePageName() + " lacks";
  }
  if (!plan.Notes.empty())
    summary +=
        ", " + Plural(plan.Notes.size(), "time", "times") + " in an unknown zone kept as written";
  // This follows the last merge, which for an unchanged file is the first one, so nothing was
  // written.
  if (!merged.Changed) {
    summary += "; not changed";
  } else {
    summary += exists ? "; rewritten, the file as it was kept under history" : "; written";
  }
  report += summary + "\n";
  std::fwrite(report.data(), 1, report.size(), stdout);
  // Any skipped event, any time kept in an unknown zone or any text left out by --keep-encoding
  // makes the status 1 instead of 0.
  return plan.Skipped.empty() && plan.Notes.empty() && lacking == 0 ? Done : Partly;
}
