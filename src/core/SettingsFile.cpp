/*
 * Reads and edits an INI-style settings text held as bytes. ReadSettings sorts each line as blank,
 * comment, header, key=value entry or bad, gathers entries under their section, and reports
 * skipped lines by their 1-based number. WithSection and WithoutSection replace one section's
 * entries or cut the section, leaving every other line byte for byte as it was. All of them split
 * lines through LinesOf and compare names without regard to ASCII case.
 */
#include "core/SettingsFile.h"

#include <cstdlib>

namespace {

bool SameAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only A to Z are folded; other bytes, such as those of UTF-8 letters, must match exactly.
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One line of the file: [Begin, TextEnd) its text, [TextEnd, End) its line end.
struct LineSpan {
  size_t Begin, TextEnd, End;
};

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

std::vector<LineSpan> LinesOf(std::string_view bytes) {
  std::vector<LineSpan> lines;
  // A leading UTF-8 mark belongs to no line, so a file that is only the mark has no lines.
  size_t at = bytes.substr(0, 3) == Utf8Mark ? 3 : 0;
  while (at < bytes.size()) {
    size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    size_t next = end;
    if (next < bytes.size() && bytes[next] == '\r') ++next;
    // A line ends at CRLF, a lone CR or a lone LF, and a final line with no end has TextEnd ==
    // End; for example "a\r\nb" gives {0,1,3} and {3,4,4}.
    if (next < bytes.size() && bytes[next] == '\n' && (next == end || bytes[next - 1] == '\r')) ++next;
    lines.push_back({at, end, next});
    at = next;
  }
  return lines;
}

enum class LineKind { Blank, Comment, Section, Entry, Bad };

LineKind KindOf(std::string_view text) {
  std::string_view t = Trimmed(text);
  if (t.empty()) return LineKind::Blank;
  if (t.front() == ';' || t.front() == '#') return LineKind::Comment;
  // A header needs a character between the brackets, so "[]" is bad, while "[ ]" is a header whose
  // name trims to empty.
  if (t.front() == '[') return t.back() == ']' && t.size() > 2 ? LineKind::Section : LineKind::Bad;
  size_t eq = t.find('=');
  // The '=' must follow a non-blank character, so a key is never empty and "=5" is bad.
  return eq != std::string_view::npos && eq > 0 ? LineKind::Entry : LineKind::Bad;
}

std::string_view SectionName(std::string_view text) {
  std::string_view t = Trimmed(text);
  return Trimmed(t.substr(1, t.size() - 2));
}

std::string LineEndOf(std::string_view bytes, const std::vector<LineSpan>& lines) {
  for (const LineSpan& l : lines)
    if (l.End > l.TextEnd) return std::string(bytes.substr(l.TextEnd, l.End - l.TextEnd));
  // New lines copy the file's first line end, or use CRLF when no line has one.
  return "\r\n";
}

// The lines [first, last) that belong to section `name`: its header to the line before the next
// header. A repeated section counts as its first only; `first == last` when there is none.
void SectionRange(std::string_view bytes, const std::vector<LineSpan>& lines,
                  std::string_view name, size_t& first, size_t& last) {
  first = last = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view text = bytes.substr(lines[i].Begin, lines[i].TextEnd - lines[i].Begin);
    if (KindOf(text) != LineKind::Section) continue;
    if (first == lines.size()) {
      if (SameAsciiCase(SectionName(text), name)) first = i;
    } else {
      // Any later header ends the range, one of the same name too, so a repeated section's later
      // part stays outside it.
      last = i;
      return;
    }
  }
}

}  // namespace

const SettingsEntry* SettingsSection::Find(std::string_view key) const {
  const SettingsEntry* found = nullptr;
  for (const SettingsEntry& e : Entries)
    if (SameAsciiCase(e.Key, key)) found = &e;
  return found;
}

const SettingsSection* SettingsFile::Find(std::string_view name) const {
  for (const SettingsSection& s : Sections)
    if (SameAsciiCase(s.Name, name)) return &s;
  return nullptr;
}

SettingsFile ReadSettings(std::string_view bytes) {
  SettingsFile file;
  SettingsSection* current = nullptr;
  int number = 0;
  for (const LineSpan& l : LinesOf(bytes)) {
    ++number;
    std::string_view text = bytes.substr(l.Begin, l.TextEnd - l.Begin);
    switch (KindOf(text)) {
      case LineKind::Blank:
      case LineKind::Comment:
        break;
      case LineKind::Section: {
        std::string name(SectionName(text));
        current = nullptr;
        for (SettingsSection& s : file.Sections)
          if (SameAsciiCase(s.Name, name)) current = &s;
        if (!current) {
          file.Sections.push_back({std::move(name), number, {}});
          current = &file.Sections.back();
        }
        break;
      }
      case LineKind::Entry: {
        std::string_view t = Trimmed(text);
        size_t eq = t.find('=');
        if (!current) {
          file.Problems.push_back({number, "line " + std::to_string(number) +
                                               " is a setting outside any [section]; it is skipped"});
          break;
        }
        current->Entries.push_back(
            {std::string(Trimmed(t.substr(0, eq))), std::string(Trimmed(t.substr(eq + 1))), number});
        break;
      }
      case LineKind::Bad:
        file.Problems.push_back({number, "line " + std::to_string(number) +
                                             " is neither [section] nor key=value; it is skipped"});
        break;
    }
  }
  return file;
}

std::string WithSection(std::string_view bytes, std::string_view name,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<LineSpan> lines = LinesOf(bytes);
  std::string eol = LineEndOf(bytes, lines);
  std::string body;
  for (const auto& [key, value] : entries) body += key + "=" + value + eol;

  size_t first, last;
  SectionRange(bytes, lines, name, first, last);
  if (first == lines.size()) {
    std::string out(bytes);
    // This finishes an unfinished last line, then leaves one blank line before the new header; an
    // empty file gets the header and entries alone.
    if (!out.empty() && (out.back() != '\n' && out.back() != '\r')) out += eol;
    if (!lines.empty()) out += eol;
    return out + "[" + std::string(name) + "]" + eol + body;
  }
  // Keep the header and the section's comments and blank lines where they stand; its entries
  // (and lines that were not entries) give way to the new ones, put after the header.
  std::string out(bytes.substr(0, lines[first].End));
  // A header on the file's last line has no line end, so one is added before the first entry.
  if (lines[first].End == lines[first].TextEnd) out += eol;
  out += body;
  for (size_t i = first + 1; i < last; ++i) {
    std::string_view text = bytes.substr(lines[i].Begin, lines[i].TextEnd - lines[i].Begin);
    LineKind kind = KindOf(text);
    // Only blank and comment lines of the old section stay, now after the new entries; its entries
    // and bad lines are dropped.
    if (kind == LineKind::Blank || kind == LineKind::Comment)
      out += bytes.substr(lines[i].Begin, lines[i].End - lines[i].Begin);
  }
  if (last < lines.size()) out += bytes.substr(lines[last].Begin);
  return out;
}

std::string WithoutSection(std::string_view bytes, std::string_view name) {
  std::vector<LineSpan> lines = LinesOf(bytes);
  size_t first, last;
  SectionRange(bytes, lines, name, first, last);
  if (first == lines.size()) return std::string(bytes);
  // The cut runs from the header's first byte up to the next header, so comments just above the
  // header stay.
  std::string out(bytes.substr(0, lines[first].Begin));
  if (last < lines.size()) out += bytes.substr(lines[last].Begin);
  return out;
}

int SettingNumber(const SettingsEntry& entry, int low, int high, int fallback,
                  std::vector<SettingsProblem>& problems) {
  const std::string& v = entry.Value;
  // Only plain digits, nine at most, so atoi cannot overflow an int; a sign or a tenth digit
  // counts as a problem. With low 1 and high 60, "90" gives the fallback and a problem naming its
  // line.
  bool digits = !v.empty() && v.size() <= 9;
  for (char c : v) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    int n = std::atoi(v.c_str());
    if (n >= low && n <= high) return n;
  }
  problems.push_back({entry.Line, entry.Key + "=" + v + " on line " + std::to_string(entry.Line) +
                                      " is not a number from " + std::to_string(low) + " to " +
                                      std::to_string(high) + "; " + std::to_string(fallback) +
                                      " is used"});
  return fallback;
}
