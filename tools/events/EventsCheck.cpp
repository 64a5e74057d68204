// orvendale-events check [--fix] [events.txt]
// Says which lines of a hand-edited reminder file the calendar never shows, or shows otherwise than
// their writer meant, and why; with --fix it mends what can be mended through the calendar's own
// rewrite. Exit status: 0 clean, 1 something found (after --fix: something left), 2 the file could
// not be read or rewritten.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "EventsFile.h"
#include "Locale.h"
#include "core/ReminderCheck.h"

namespace {

constexpr int Clean = 0;
constexpr int Found = 1;
constexpr int Failed = 2;

}  // namespace

const char CheckUsage[] =
    "usage: orvendale-events check [--fix] [events.txt]\n"
    "  Lists the lines of the reminder file (events.txt in the current folder unless named) that\n"
    "  the calendar never shows or shows otherwise than meant, and why. --fix drops leading zeros\n"
    "  from dates and removes a line that repeats an earlier one (the same date and text);\n"
    "  nothing else is changed.\n"
    "  Exit status: 0 nothing found, 1 something found, 2 the file could not be read or written.\n";

namespace {

// The most of a line that is shown: a line of megabytes would flood the terminal.
constexpr size_t ShownCharacters = 80;

// The line as its bytes stand, control bytes written out so that the terminal shows them; a long
// line as its first characters and a mark.
std::string Printable(const std::string& whole, size_t shown = ShownCharacters) {
  const std::string line = LineExcerpt(whole, shown);
  std::string text;
  for (unsigned char c : line) {
    if (c == '\t') {
      text += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    } else {
      text += static_cast<char>(c);
    }
  }
  if (line.size() < whole.size()) text += ExcerptMark();
  return text;
}

// How the calendar reads the file, in words.
const char* EncodingWords(FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::CodePage:
      return "read in the Windows ANSI code page";
    case FileEncoding::Utf8:
      return "read as UTF-8";
    case FileEncoding::Utf8WithMark:
      return "read as UTF-8 (it begins with the UTF-8 mark)";
    case FileEncoding::Utf16:
      return "UTF-16, which the calendar cannot read";
  }
  return "";
}

void Print(const std::string& path, const CheckReport& report) {
  for (const CheckFinding& finding : report.Findings) {
    std::string where = path + ":";
    if (finding.Line > 0) where += std::to_string(finding.Line) + ":";
    std::printf("%s %s%s%s\n", where.c_str(), finding.Note ? "note: " : "", finding.Reason.c_str(),
                finding.Mendable ? " [--fix mends this]" : "");
    if (finding.Line > 0) std::printf("    %s\n", Printable(finding.Text).c_str());
  }
  const size_t problems = report.Problems();
  const size_t notes = report.Findings.size() - problems;
  std::string summary = path + ": " + std::to_string(report.Lines) +
                        (report.Lines == 1 ? " line, " : " lines, ") +
                        EncodingWords(report.Encoding) + ", ";
  summary += problems == 0 ? "nothing found"
                           : std::to_string(problems) + (problems == 1 ? " problem" : " problems");
  if (notes > 0) summary += ", " + std::to_string(notes) + (notes == 1 ? " note" : " notes");
  std::printf("%s\n", summary.c_str());
}

bool AnyMendable(const CheckReport& report) {
  for (const CheckFinding& finding : report.Findings) {
    if (finding.Mendable) return true;
  }
  return false;
}

int Fix(const std::string& path, const ReminderLines& lines, const CheckReport& report) {
  if (lines.Utf16() || lines.HasLoneCR()) {
    std::printf(
        "%s: not rewritten: the calendar does not rewrite a file that is UTF-16 or has CRs "
        "without an LF; mend it in a text editor\n",
        path.c_str());
    return Failed;
  }
  if (!AnyMendable(report)) {
    std::printf("%s: nothing that --fix mends; not rewritten\n", path.c_str());
    return report.Problems() == 0 ? Clean : Found;
  }
  std::vector<std::string> changes;
  std::string error;
  // The change is made from the lines as the rewrite reads them afresh, which may differ from the
  // ones checked above if the file was edited meanwhile; what is said is what was written.
  const bool written = RewriteEventsFile(
      path,
      [&](const ReminderLines& fresh) {
        MendResult mended = MendReminders(fresh);
        changes = mended.Changes;
        return mended.Changes.empty() ? fresh.Bytes() : mended.Bytes;
      },
      &error);
  if (!written) {
    std::fprintf(stderr, "orvendale-events: %s not rewritten: %s\n", path.c_str(), error.c_str());
    return Failed;
  }
  std::printf("%s: rewritten, %zu %s:\n", path.c_str(), changes.size(),
              changes.size() == 1 ? "change" : "changes");
  // A change quotes a line as it was and as it is: room for two lines and the words between.
  for (const std::string& change : changes)
    std::printf("  %s\n", Printable(change, 3 * ShownCharacters).c_str());

  // What the file holds now, read back: the calendar's view of it, not ours.
  std::string bytes;
  if (!ReadEventsFile(path, &bytes, &error)) {
    std::fprintf(stderr, "orvendale-events: cannot read %s again: %s\n", path.c_str(),
                 error.c_str());
    return Failed;
  }
  ReminderLines now;
  now.Assign(bytes);
  const CheckReport after = CheckReminders(now);
  if (after.Problems() == 0) {
    std::printf("%s: checked again: nothing found\n", path.c_str());
    return Clean;
  }
  std::printf("%s: checked again: %zu left that --fix does not mend:\n", path.c_str(),
              after.Problems());
  Print(path, after);
  return Found;
}

}  // namespace

int CheckCommand(const std::vector<std::string>& args) {
  bool fix = false;
  std::string path;
  for (const std::string& arg : args) {
    if (arg == "--fix") {
      fix = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(CheckUsage, stdout);
      return Clean;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      std::fprintf(stderr, "orvendale-events: unknown option %s\n%s", arg.c_str(), CheckUsage);
      return Failed;
    } else if (path.empty() && arg != "--") {
      path = arg;
    } else if (arg != "--") {
      std::fprintf(stderr, "orvendale-events: one file at a time\n%s", CheckUsage);
      return Failed;
    }
  }
  if (path.empty()) path = "events.txt";

  std::string bytes;
  if (!ReadGivenFile(path, &bytes)) return Failed;
  ReminderLines lines;
  lines.Assign(bytes);
  const CheckReport report = CheckReminders(lines);
  Print(path, report);
  if (fix) return Fix(path, lines, report);
  return report.Problems() == 0 ? Clean : Found;
}
