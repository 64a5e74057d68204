/*
 * Turns iCalendar bytes into a flat list of components and helps write such files. ParseICalendar
 * cuts the input at LF, drops a trailing CR, and joins continuation lines into one logical line.
 * It hands each logical line, with the number of its first physical line, to Builder::Take. Take
 * parses the line with ParseContentLine, keeps a stack of open component indices, and gathers
 * properties for each depth until the matching END. Builder::Finish must be called after the last
 * line. The other functions handle single values: TEXT escapes, DATE and DATE-TIME, durations, and
 * writing dates and folded lines.
 */
#include "core/ICalFormat.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "core/CalendarMath.h"
#include "core/TextEncoding.h"

namespace {

// Only the ASCII letters a–z change, so bytes of multibyte UTF-8 characters pass through
// untouched.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// One content line, unfolded: name, parameters, value.
bool ParseContentLine(std::string_view line, size_t number, ICalProperty* property,
                      ICalError* error) {
  // Records the logical line's first physical line number and returns false, so each failure can
  // be written as `return broken(...)`.
  auto broken = [&](const std::string& why) {
    error->Line = number;
    error->Message = "broken line: " + why;
    return false;
  };
  size_t i = 0;
  while (i < line.size() && IsNameChar(line[i])) ++i;
  // A line such as ":value" or ";X=1:v" has no leading name, which leaves i at 0.
  if (i == 0) return broken("it does not begin with a property name");
  property->Name = UpperAscii(line.substr(0, i));
  property->Parameters.clear();
  property->Line = number;
  while (i < line.size() && line[i] == ';') {
    const size_t nameBegin = ++i;
    while (i < line.size() && IsNameChar(line[i])) ++i;
    // Rejects ";=x", a name at the end of the line, and a name followed by anything but '='.
    if (i == nameBegin || i >= line.size() || line[i] != '=')
      return broken("a parameter of " + property->Name + " has no name=value");
    ICalParameter parameter{UpperAscii(line.substr(nameBegin, i - nameBegin)), std::string()};
    ++i;
    for (;;) {
      // Separators inside quotes are kept: ;CN="Doe, J":… gives the value "Doe, J" without its
      // quotes.
      if (i < line.size() && line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos)
          return broken("a quoted value of parameter " + parameter.Name + " is not closed");
        parameter.Value.append(line.substr(i + 1, close - i - 1));
        i = close + 1;
      }
      // Unquoted text, or what some programs write after a quoted part: up to the next separator.
      while (i < line.size() && line[i] != ';' && line[i] != ':' && line[i] != ',') {
        parameter.Value += line[i];
        ++i;
      }
      // A comma keeps a list in one value, so ;MEMBER="a","b" gives a,b.
      if (i < line.size() && line[i] == ',') {
        parameter.Value += ',';
        ++i;
        continue;
      }
      break;
    }
    property->Parameters.push_back(std::move(parameter));
  }
  if (i >= line.size() || line[i] != ':')
    return broken("no ':' between " + property->Name + " and its value");
  property->Value.assign(line.substr(i + 1));
  return true;
}

// Takes one unfolded line: a component's begin or end, or a property of the open component.
class Builder {
 public:
  Builder(std::vector<ICalComponent>* components, ICalError* error)
      : components_(components), error_(error) {}

  bool Take(std::string_view line, size_t number) {
    ICalProperty property;
    if (!ParseContentLine(line, number, &property, error_)) return false;
    // The new component's parent is the innermost open one. Its index, not a pointer, goes on the
    // stack, since push_back may move the vector.
    if (property.Name == "BEGIN") {
      const std::string name = UpperAscii(TrimBlanks(property.Value));
      if (name.empty()) return Fail(number, "BEGIN without a component name");
      // This check runs whenever nothing is open, so a second top-level object after END:VCALENDAR
      // must also be a VCALENDAR.
      if (open_.empty() && name != "VCALENDAR") {
        return Fail(number, "not an iCalendar file: BEGIN:" + name +
                                " where BEGIN:VCALENDAR should come first");
      }
      ICalComponent component;
      component.Name = name;
      component.Parent = open_.empty() ? ICalComponent::None : open_.back();
      component.Line = number;
      components_->push_back(std::move(component));
      open_.push_back(components_->size() - 1);
      // gathered_ grows only when the depth exceeds any depth seen before. Clearing the slot lets
      // a sibling at the same depth start empty while reusing its storage.
      if (gathered_.size() < open_.size()) gathered_.emplace_back();
      gathered_[open_.size() - 1].clear();
      return true;
    }
    if (property.Name == "END") {
      const std::string name = UpperAscii(TrimBlanks(property.Value));
      if (open_.empty()) return Fail(number, "END:" + name + " with no component open");
      const ICalComponent& top = (*components_)[open_.back()];
      // Only the innermost open component may close. BEGIN:VEVENT followed by END:VCALENDAR fails
      // and names the VEVENT's BEGIN line.
      if (name != top.Name) {
        return Fail(number, "END:" + name + " where END:" + top.Name + " (for the BEGIN on line " +
                                std::to_string(top.Line) + ") should be");
      }
      // The properties in one block of their exact size: a vector grown one by one leaves a trail
      // of freed blocks behind each component, which some heaps search on every allocation after.
      std::vector<ICalProperty>& gathered = gathered_[open_.size() - 1];
      (*components_)[open_.back()].Properties.assign(std::make_move_iterator(gathered.begin()),
                                                     std::make_move_iterator(gathered.end()));
      // Clearing drops the moved-from properties but keeps the vector's capacity for the next
      // component at this depth.
      gathered.clear();
      open_.pop_back();
      return true;
    }
    // A property outside every component is an error either way; the message tells apart a file
    // that never began from text after the end.
    if (open_.empty()) {
      if (components_->empty())
        return Fail(number, "not an iCalendar file: it does not begin with BEGIN:VCALENDAR");
      return Fail(number, property.Name + " after the calendar's END:VCALENDAR");
    }
    gathered_[open_.size() - 1].push_back(std::move(property));
    return true;
  }

  bool Finish() {
    if (!open_.empty()) {
      const ICalComponent& top = (*components_)[open_.back()];
      return Fail(top.Line, "BEGIN:" + top.Name + " is never closed by END:" + top.Name);
    }
    if (components_->empty()) return Fail(0, "not an iCalendar file: no BEGIN:VCALENDAR");
    return true;
  }

 private:
  bool Fail(size_t line, std::string message) {
    error_->Line = line;
    error_->Message = std::move(message);
    return false;
  }

  std::vector<ICalComponent>* components_;
  ICalError* error_;
  // Indices into *components_, innermost last; its size is the current depth and indexes
  // gathered_.
  std::vector<size_t> open_;
  // The properties of each open component so far, by its depth; kept for the next one of that
  // depth.
  std::vector<std::vector<ICalProperty>> gathered_;
};

}  // namespace

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

// Only spaces and tabs are trimmed; a text made only of them gives "".
std::string TrimBlanks(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return std::string();
  const size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

namespace {

// Printable ASCII alone: clean as it is.
bool IsPrintableAscii(std::string_view text) {
  // Any byte with the high bit set fails this test whether char is signed or not, so non-ASCII
  // text takes the slow path.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

std::string CleanText(std::string&& text) {
  // Already printable text is moved out as it is; anything else is rebuilt by the view overload.
  return IsPrintableAscii(text) ? std::move(text) : CleanText(std::string_view(text));
}

std::string CleanText(std::string_view text) {
  if (IsPrintableAscii(text)) return std::string(text);
  std::string clean;
  clean.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    char32_t c;
    // A sequence NextUtf8 refuses becomes U+FFFD.
    if (!NextUtf8(text, &at, &c)) c = 0xFFFD;
    // CR, LF and the other controls except tab become spaces, so the result stays on one line.
    if ((c < 0x20 && c != '\t') || c == 0x7F) c = ' ';
    AppendUtf8(c, &clean);
  }
  return clean;
}

// --- Reading

const std::string* ICalProperty::Parameter(std::string_view name) const {
  // Linear search that returns the first match; names are compared exactly, so callers pass upper
  // case.
  for (const ICalParameter& parameter : Parameters) {
    if (parameter.Name == name) return &parameter.Value;
  }
  return nullptr;
}

const ICalProperty* ICalComponent::Property(std::string_view name) const {
  for (const ICalProperty& property : Properties) {
    if (property.Name == name) return &property;
  }
  return nullptr;
}

bool ParseICalendar(std::string_view bytes, std::vector<ICalComponent>* components,
                    ICalError* error) {
  components->clear();
  // The UTF-8 mark is skipped only at the very start of the input.
  if (bytes.substr(0, Utf8Mark.size()) == Utf8Mark) bytes.remove_prefix(Utf8Mark.size());
  Builder builder(components, error);
  std::string logical;
  // Physical numbering starts at 1, so 0 can mean no logical line is waiting.
  size_t logicalLine = 0;  // 0: none pending
  size_t number = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    ++number;
    // Removing one trailing CR accepts both CR LF and LF endings; a CR elsewhere stays in the
    // line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Exactly one leading blank is dropped: "SUMMARY:Lon" followed by " g" gives "SUMMARY:Long".
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      if (logicalLine == 0) {
        error->Line = number;
        error->Message =
            "broken line: it begins with a space, as a continuation, but no line comes before it";
        return false;
      }
      logical.append(line.substr(1));
      continue;
    }
    // A pending line is handed over only when a non-continuation line arrives, because until then
    // more continuations may extend it.
    if (logicalLine != 0 && !builder.Take(logical, logicalLine)) return false;
    logicalLine = 0;
    // Since logicalLine is already 0 here, a continuation line right after an empty line is
    // refused by the check above.
    if (line.empty()) continue;
    logical.assign(line);
    logicalLine = number;
  }
  // The last pending line has no following line to flush it.
  if (logicalLine != 0 && !builder.Take(logical, logicalLine)) return false;
  return builder.Finish();
}

// Unknown escapes such as \x are kept as both characters, and so is a final lone backslash.
std::string UnescapeText(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      const char next = value[i + 1];
      if (next == '\\' || next == ';' || next == ',') {
        text += next;
        ++i;
        continue;
      }
      if (next == 'n' || next == 'N') {
        text += '\n';
        ++i;
        continue;
      }
    }
    text += c;
  }
  return text;
}

std::string EscapeText(std::string_view text) {
  std::string value;
  value.reserve(text.size() + 8);
  AppendEscapedText(text, &value);
  return value;
}

void AppendEscapedText(std::string_view text, std::string* value) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == ';' || c == ',') {
      *value += '\\';
      *value += c;
    } else if (c == '\r' || c == '\n') {
      // A CR LF pair becomes one \n, and a lone CR or LF becomes \n as well: "a\r\nb" gives a\nb.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      *value += "\\n";
    } else {
      *value += c;
    }
  }
}

bool ParseICalDateTime(std::string_view value, ICalDateTime* when) {
  // The length picks the form: 8 for DATE, 15 for local DATE-TIME, 16 for one ending in Z.
  if (value.size() != 8 && value.size() != 15 && value.size() != 16) return false;
  auto number = [&](size_t at, size_t digits, int* out) {
    int n = 0;
    for (size_t k = at; k < at + digits; ++k) {
      if (!IsDigit(value[k])) return false;
      n = n * 10 + (value[k] - '0');
    }
    *out = n;
    return true;
  };
  ICalDateTime read;
  if (!number(0, 4, &read.Year) || !number(4, 2, &read.Month) || !number(6, 2, &read.Day))
    return false;
  // Refuses dates that do not exist, such as 20230230.
  if (!IsRealDate(read.Day, read.Month, read.Year)) return false;
  if (value.size() > 8) {
    if (Upper(value[8]) != 'T') return false;
    if (!number(9, 2, &read.Hour) || !number(11, 2, &read.Minute) || !number(13, 2, &read.Second))
      return false;
    // A second of 60 is allowed, so a leap second is accepted.
    if (read.Hour > 23 || read.Minute > 59 || read.Second > 60) return false;
    if (value.size() == 16) {
      if (Upper(value[15]) != 'Z') return false;
      read.Utc = true;
    }
    read.HasTime = true;
  }
  *when = read;
  return true;
}

bool ReadICalDate(const ICalProperty& property, ICalDateTime* when, ICalError* error) {
  const std::string* type = property.Parameter("VALUE");
  const std::string value = TrimBlanks(property.Value);
  bool good = ParseICalDateTime(value, when);
  // The VALUE name is compared in upper case. A type other than DATE or DATE-TIME accepts any
  // value that parses, so VALUE=DATE with 20240101T090000 fails while an unknown type passes.
  if (good && type != nullptr) {
    const std::string upper = UpperAscii(*type);
    if (upper == "DATE") good = !when->HasTime;
    if (upper == "DATE-TIME") good = when->HasTime;
  }
  if (good) return true;
  error->Line = property.Line;
  error->Message = "bad date in " + property.Name + ": \"" + value + "\"";
  return false;
}

bool ParseICalDuration(std::string_view value, long long* seconds) {
  size_t i = 0;
  bool negative = false;
  // Example: "-P1DT2H" gives -(86400 + 7200) = -93600.
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  if (i >= value.size() || Upper(value[i]) != 'P') return false;
  ++i;
  long long total = 0;
  bool inTime = false, any = false;
  while (i < value.size()) {
    if (Upper(value[i]) == 'T' && !inTime) {
      inTime = true;
      ++i;
      continue;
    }
    long long number = 0;
    size_t digits = 0;
    // At most nine digits per number keep even weeks × 604800 within long long. A tenth digit is
    // then read as the unit and refused.
    while (i < value.size() && IsDigit(value[i]) && digits < 9) {
      number = number * 10 + (value[i] - '0');
      ++i, ++digits;
    }
    // Fails on a unit with no number ("PTH") and on digits that end the text ("P5").
    if (digits == 0 || i >= value.size()) return false;
    const char unit = Upper(value[i++]);
    if (!inTime && unit == 'W') {
      total += number * 7 * 86400;
    } else if (!inTime && unit == 'D') {
      total += number * 86400;
    } else if (inTime && unit == 'H') {
      total += number * 3600;
    } else if (inTime && unit == 'M') {
      total += number * 60;
    } else if (inTime && unit == 'S') {
      total += number;
    } else {
      return false;
    }
    any = true;
  }
  // "P" or "PT" alone names no unit and is refused.
  if (!any) return false;
  *seconds = negative ? -total : total;
  return true;
}

// --- Writing

std::string ICalDateValue(int year, int month, int day) {
  char text[16];
  // In-range values are written digit by digit; anything else goes through snprintf.
  if (year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99) {
    // Digit by digit: an export writes two of these for each of a million reminders.
    const int parts[3][2] = {{year, 4}, {month, 2}, {day, 2}};
    size_t at = 0;
    for (const auto& part : parts) {
      // Fills each field from its right end: 2024, 3, 7 gives "20240307".
      for (int k = part[1] - 1, n = part[0]; k >= 0; --k, n /= 10)
        text[at + static_cast<size_t>(k)] = static_cast<char>('0' + n % 10);
      at += static_cast<size_t>(part[1]);
    }
    return std::string(text, at);
  }
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

std::string ICalDateTimeValue(const ICalDateTime& when) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d%s", when.Year, when.Month, when.Day,
                when.Hour, when.Minute, when.Second, when.Utc ? "Z" : "");
  return text;
}

std::string FoldLine(std::string_view line) {
  std::string folded;
  folded.reserve(line.size() + line.size() / 70 * 3 + 2);
  AppendFoldedLine(line, &folded);
  return folded;
}

void AppendFoldedLine(std::string_view line, std::string* file) {
  // The limit of 75 octets does not count the CR LF.
  if (line.size() <= 75) {  // fits as it is
    file->append(line).append("\r\n");
    return;
  }
  size_t width = 0;  // octets on the physical line so far
  size_t at = 0;
  while (at < line.size()) {
    size_t next = at;
    char32_t c;
    NextUtf8(line, &next, &c);  // a malformed byte is one character of its own
    const size_t size = next - at;
    // A character that would pass 75 octets starts a new line, so a UTF-8 character is never
    // split. A continuation's leading space counts as one octet: 100 ASCII bytes give 75, then a
    // space and 25.
    if (width + size > 75) {
      *file += "\r\n ";
      width = 1;
    }
    file->append(line.substr(at, size));
    width += size;
    at = next;
  }
  *file += "\r\n";
}

std::vector<std::string_view> SplitList(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (true) {
    const size_t end = text.find(separator, at);
    // When no separator is found, npos as the length takes the rest. "a,,b" gives "a", "", "b",
    // and "" gives one empty part.
    parts.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}
