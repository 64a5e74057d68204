#include "core/ReminderFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_set>
#include <utility>

namespace {

// How many bytes the two have in common from their start, and from their end (`a` and `b` then
// point past the last byte), looking at no more than `most`.
size_t CommonPrefix(const char* a, const char* b, size_t most) {
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= most; i += sizeof(uint64_t)) {
    uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) break;
  }
  while (i < most && a[i] == b[i]) ++i;
  return i;
}
size_t CommonSuffix(const char* a, const char* b, size_t most) {
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= most; i += sizeof(uint64_t)) {
    uint64_t x, y;
    std::memcpy(&x, a - i - sizeof x, sizeof x);
    std::memcpy(&y, b - i - sizeof y, sizeof y);
    if (x != y) break;
  }
  while (i < most && *(a - i - 1) == *(b - i - 1)) ++i;
  return i;
}

// Word-wise equality: the library's comparison is a byte loop on some runtimes, and this one runs
// over the whole file every second.
bool SameBytes(const char* a, const char* b, size_t size) {
  return CommonPrefix(a, b, size) == size;
}

}  // namespace

// Looks at one line, the `index`th, for the scan's days (defined with the flags, below): as a line
// that may repeat, and as a dated one.
static void ScanLine(FlagScan* scan, std::string_view line, size_t index);
static void ScanRepeatingLine(FlagScan* scan, std::string_view line, size_t index);
static void ScanDatedLine(FlagScan* scan, std::string_view line, size_t index);
// Which month a line can belong to, for the index a month change reads (defined with the flags).
static uint32_t MonthOfLine(std::string_view line);

std::string_view DateField(std::string_view line) {
  size_t space = line.find(' ');
  return space == std::string_view::npos ? std::string_view() : line.substr(0, space);
}

std::string_view ReminderText(std::string_view line) {
  size_t space = line.find(' ');
  return space == std::string_view::npos ? line : line.substr(space + 1);
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    line += (c == '\r' || c == '\n') ? ' ' : c;
  }
  return line;
}

// --- Reading
// --------------------------------------------------------------------------------------

void ReminderLines::BeginRead() {
  readAt_ = 0;
  differs_ = false;
}

void ReminderLines::Feed(const char* bytes, size_t size) {
  if (!differs_) {
    if (readAt_ + size <= bytes_.size() && SameBytes(bytes_.data() + readAt_, bytes, size)) {
      readAt_ += size;
      return;
    }
    // Kept before anything is overwritten: should this allocation fail, nothing has changed.
    kept_.assign(bytes_, std::min(readAt_, bytes_.size()), std::string::npos);
    keptAt_ = readAt_;
    differs_ = true;
  }
  if (readAt_ + size > bytes_.size()) bytes_.resize(readAt_ + size);
  std::memcpy(&bytes_[readAt_], bytes, size);
  readAt_ += size;
}

bool ReminderLines::EndRead(FlagScan* scan) {
  std::string().swap(kept_);
  if (readAt_ != bytes_.size()) {
    differs_ = true;
    bytes_.resize(readAt_);
  }
  if (differs_) Split(scan);
  return differs_;
}

void ReminderLines::AbortRead() {
  if (differs_) {
    bytes_.resize(keptAt_);
    bytes_ += kept_;
  }
  std::string().swap(kept_);
  differs_ = false;
}

void ReminderLines::Assign(std::string_view bytes, FlagScan* scan) {
  bytes_.assign(bytes.data(), bytes.size());
  Split(scan);
}

void ReminderLines::Take(std::string&& bytes, FlagScan* scan) {
  bytes_ = std::move(bytes);
  Split(scan);
}

FileEncoding ReminderLines::Encoding() const {
  if (!encodingKnown_) {
    encoding_ = DetectEncoding(bytes_);
    encodingKnown_ = true;
  }
  return encoding_;
}

void ReminderLines::Rescan(FlagScan* scan) const {
  // Only the lines the split found dated in the scan's month, or repeating, can name one of its
  // days: a month change looks at those, not at every line of a long file.
  // The index also tells which of the two looks a line needs.
  const uint32_t month = MonthCode(scan->Month, scan->Year);
  for (size_t i = 0; i < spans_.size(); ++i) {
    if (months_[i] == month)
      ScanDatedLine(scan, (*this)[i], i);
    else if (months_[i] == RepeatingMonth)
      ScanRepeatingLine(scan, (*this)[i], i);
  }
  scan->Seen = spans_.size();
}

std::string_view ReminderLines::operator[](size_t i) const {
  const Span& span = spans_[i];
  if (span.Begin >= RepairedBase()) {
    return std::string_view(repaired_.data() + (span.Begin - RepairedBase()),
                            span.End - span.Begin);
  }
  return std::string_view(bytes_.data() + span.Begin, span.End - span.Begin);
}

// One pass over the block: line ends, dropped CRs and, through the scan, the flags.
void ReminderLines::Split(FlagScan* scan) {
  encodingKnown_ = false;
  spans_.clear();
  months_.clear();
  repaired_.clear();
  canonical_ = true;
  loneCR_ = false;
  // A UTF-8 mark says how the file is written; it is no part of the first line, and is written
  // back before it.
  mark_ = bytes_.compare(0, Utf8Mark.size(), Utf8Mark) == 0 ? Utf8Mark.size() : 0;
  endOfLines_ = SplitRange(mark_, bytes_.size(), scan);
}

size_t ReminderLines::SplitRange(size_t from, size_t to, FlagScan* scan) {
  const char* base = bytes_.data();
  const size_t n = to;
  size_t i = from;
  while (i < n) {
    // A dropped CR is as if it were not there: the line begins at the next kept byte. A CR directly
    // before an LF is that line's terminator.
    while (i < n && base[i] == '\r' && !(i + 1 < n && base[i + 1] == '\n')) {
      loneCR_ = true;
      canonical_ = false;
      ++i;
    }
    if (i == n) break;
    // What follows is kept as it is, and written back so.
    if (base[i] == 0x1A) return i;
    const size_t begin = i;
    bool lone = false;
    for (; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(base[i]);
      if (c > '\r') continue;  // the common case: one comparison per byte
      if (c == '\n') break;
      if (c == '\r' && !(i + 1 < n && base[i + 1] == '\n')) lone = true;
    }
    const bool terminated = i < n;
    const bool crlf = terminated && i > begin && base[i - 1] == '\r';
    const size_t end = crlf ? i - 1 : i;
    if (!crlf) canonical_ = false;
    Span span{begin, end};
    if (lone) {
      loneCR_ = true;
      canonical_ = false;
      span.Begin = RepairedBase() + repaired_.size();
      for (size_t k = begin; k < end; ++k) {
        if (base[k] != '\r') repaired_ += base[k];
      }
      span.End = RepairedBase() + repaired_.size();
    }
    spans_.push_back(span);
    const std::string_view line = (*this)[spans_.size() - 1];
    months_.push_back(MonthOfLine(line));
    if (scan != nullptr) ScanLine(scan, line, scan->Seen++);
    i = terminated ? i + 1 : n;
  }
  return n;
}

void ReminderLines::TakeEdited(std::string&& bytes, FlagScan* scan) {
  // Only a block in its written form maps each line onto its bytes one to one (every line ended by
  // CR LF, nothing dropped); any other is split whole, as is one whose mark came or went, and one
  // that ends in an end-of-file mark (rare, and its lines end before the block does).
  const size_t mark = bytes.compare(0, Utf8Mark.size(), Utf8Mark) == 0 ? Utf8Mark.size() : 0;
  if (!canonical_ || mark != mark_ || endOfLines_ != bytes_.size()) {
    Take(std::move(bytes), scan);
    return;
  }
  const size_t oldSize = bytes_.size(), newSize = bytes.size();
  const size_t shorter = std::min(oldSize, newSize);
  const size_t prefix = CommonPrefix(bytes_.data(), bytes.data(), shorter);
  const size_t suffix =
      CommonSuffix(bytes_.data() + oldSize, bytes.data() + newSize, shorter - prefix);
  // The lines wholly within the bytes both share at the start, and from the first line wholly
  // within those they share at the end: both keep their split, the latter moved by the change in
  // size. Only the lines between them are split again.
  const auto frontEnd = std::partition_point(
      spans_.begin(), spans_.end(), [&](const Span& span) { return span.End + 2 <= prefix; });
  const auto backBegin = std::partition_point(
      frontEnd, spans_.end(), [&](const Span& span) { return span.Begin < oldSize - suffix; });
  const size_t front = static_cast<size_t>(frontEnd - spans_.begin());
  const size_t back = static_cast<size_t>(backBegin - spans_.begin());
  const size_t middleFrom = front == 0 ? mark_ : spans_[front - 1].End + 2;
  const size_t oldMiddleTo = back == spans_.size() ? oldSize : spans_[back].Begin;
  const size_t newMiddleTo = oldMiddleTo + newSize - oldSize;
  // Letters outside ASCII, in what went or in what came, may change how the file reads.
  const bool sameEncoding =
      encodingKnown_ &&
      FirstNonAscii(std::string_view(bytes_).substr(middleFrom, oldMiddleTo - middleFrom)) ==
          oldMiddleTo - middleFrom &&
      FirstNonAscii(std::string_view(bytes).substr(middleFrom, newMiddleTo - middleFrom)) ==
          newMiddleTo - middleFrom;
  std::vector<Span> tail(backBegin, spans_.end());
  std::vector<uint32_t> tailMonths(months_.begin() + static_cast<ptrdiff_t>(back), months_.end());
  bytes_ = std::move(bytes);
  spans_.resize(front);
  months_.resize(front);
  const size_t stop = SplitRange(middleFrom, newMiddleTo, nullptr);
  // The new lines must be whole lines, each ended by CR LF, as the kept ones are, and none of them
  // an end-of-file mark.
  if (!canonical_ || stop != newMiddleTo) {
    Split(scan);
    return;
  }
  for (Span& span : tail) {
    span.Begin = span.Begin + newSize - oldSize;
    span.End = span.End + newSize - oldSize;
  }
  spans_.insert(spans_.end(), tail.begin(), tail.end());
  months_.insert(months_.end(), tailMonths.begin(), tailMonths.end());
  endOfLines_ = newSize;
  encodingKnown_ = sameEncoding;
  if (scan != nullptr) Rescan(scan);
}

bool ReminderLines::Utf16() const {
  return HasUtf16Mark(bytes_);
}

// --- Finding and changing
// -------------------------------------------------------------------------

size_t ReminderLines::Find(std::string_view key) const {
  const size_t count = spans_.size();
  if (key.empty()) {
    for (size_t i = 0; i < count; ++i) {
      if (DateField((*this)[i]).empty()) return i;
    }
    return count;
  }
  // A date field never holds a space, so such a key matches nothing.
  if (key.find(' ') != std::string_view::npos) return count;
  // The field equals a key without spaces exactly when the line starts with the key and a space.
  const size_t k = key.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string_view line = (*this)[i];
    if (line.size() > k && line[k] == ' ' && std::memcmp(line.data(), key.data(), k) == 0) return i;
  }
  return count;
}

std::string_view ReminderLines::TextOf(std::string_view key) const {
  size_t at = Find(key);
  return at == spans_.size() ? std::string_view() : ReminderText((*this)[at]);
}

void ReminderLines::AppendLines(size_t from, size_t to, std::string* bytes) const {
  if (from >= to) return;
  if (canonical_) {
    bytes->append(bytes_, spans_[from].Begin, spans_[to - 1].End + 2 - spans_[from].Begin);
    return;
  }
  for (size_t i = from; i < to; ++i) {
    const std::string_view line = (*this)[i];
    bytes->append(line.data(), line.size());
    *bytes += "\r\n";
  }
}

std::string ReminderLines::FileBytes() const {
  if (canonical_) return bytes_;
  return FileBytesOf(*this);
}

std::string FileBytesOf(const ReminderLines& lines, const LineEdits& edits) {
  const std::string& block = lines.Bytes();
  const size_t end = lines.EndOfLines();
  size_t size = lines.Canonical() ? end : lines.MarkSize();
  if (!lines.Canonical())
    for (size_t i = 0; i < lines.size(); ++i) size += lines[i].size() + 2;
  for (const auto& change : edits.Changed) size += change.second.size() + 2;
  for (const std::string& line : edits.Added) size += line.size() + 2;
  std::string bytes;
  bytes.reserve(size + block.size() - end);
  bytes.append(block, 0, lines.MarkSize());
  auto put = [&bytes](std::string_view line) {
    bytes += OneLine(line);
    bytes += "\r\n";
  };
  size_t next = 0;
  for (const auto& [at, line] : edits.Changed) {
    if (at >= lines.size()) break;
    lines.AppendLines(next, at, &bytes);
    next = at + 1;
    if (!line.empty()) put(line);
  }
  lines.AppendLines(next, lines.size(), &bytes);
  for (const std::string& line : edits.Added) put(line);
  bytes.append(block, end, std::string::npos);
  return bytes;
}

std::string ReminderLines::BytesWith(std::string_view key, std::string_view text) const {
  const size_t at = Find(key);
  if (at == spans_.size() && text.empty()) return FileBytes();
  std::string line;
  if (!text.empty()) {
    line.assign(key.data(), key.size());
    line += ' ';
    line.append(text.data(), text.size());
  }
  return BytesReplacingLine(at, line);
}

std::string ReminderLines::BytesReplacingLine(size_t at, std::string_view line) const {
  LineEdits edits;
  if (at < spans_.size())
    edits.Changed.emplace(at, std::string(line));
  else if (!line.empty())
    edits.Added.emplace_back(line);
  return FileBytesOf(*this, edits);
}

size_t FirstLineOfKey::Claim(std::string_view key, size_t line) {
  const auto at = first_.find(key);
  if (at != first_.end()) return at->second;
  first_.emplace(std::string(key), line);
  return line;
}

size_t FirstLineOfKey::Find(std::string_view key) const {
  const auto at = first_.find(key);
  return at != first_.end() ? at->second : None;
}

std::string TextJoiner(FileEncoding encoding, std::string_view codePageDot) {
  if (IsUtf8(encoding)) return " \xC2\xB7 ";
  if (codePageDot.empty()) return " - ";
  return " " + std::string(codePageDot) + " ";
}

std::string CodePageFileAsUtf8(std::string_view bytes,
                               const std::function<std::string(std::string_view)>& toUtf8) {
  return std::string(Utf8Mark) + toUtf8(bytes);
}

namespace {

// The texts between joiners, read one at a time as views of the text: a day's texts are compared
// at every merge, often thousands at once, and copies would cost more than the comparing.
class TextParts {
 public:
  TextParts(std::string_view texts, std::string_view joiner) : texts_(texts), joiner_(joiner) {}

  // The next part (as written: control bytes not yet spaces); false after the last. A text
  // without a joiner is one part, an empty text one empty part.
  bool Next(std::string_view* part) {
    constexpr std::string_view dash = " - ";
    if (done_) return false;
    for (size_t at = from_;; ++at) {
      size_t join = 0;
      if (at >= texts_.size()) {
        done_ = true;
      } else if (!joiner_.empty() && texts_.compare(at, joiner_.size(), joiner_) == 0) {
        join = joiner_.size();
      } else if (texts_.compare(at, dash.size(), dash) == 0) {
        join = dash.size();
      }
      if (done_ || join > 0) {
        *part = texts_.substr(from_, at - from_);
        from_ = at + join;
        return true;
      }
    }
  }

 private:
  std::string_view texts_, joiner_;
  size_t from_ = 0;
  bool done_ = false;
};

// Two parts the same once each control byte is the space drawn for it.
bool SamePart(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto shown = [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F ? ' ' : c;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    if (shown(a[i]) != shown(b[i])) return false;
  }
  return true;
}

}  // namespace

bool HoldsText(std::string_view texts, std::string_view text, std::string_view joiner) {
  // From each part of `texts` on, the parts of `text` one after another.
  TextParts starts(texts, joiner);
  for (;;) {
    TextParts held = starts, wanted(text, joiner);
    std::string_view part, heldPart;
    bool all = true;
    while (all && wanted.Next(&part)) all = held.Next(&heldPart) && SamePart(part, heldPart);
    if (all) return true;
    if (!starts.Next(&part)) return false;
  }
}

std::string BytesMovingReminder(const ReminderLines& lines, std::string_view fromKey,
                                std::string_view toKey, std::string_view separator) {
  const size_t from = lines.Find(fromKey);
  if (from == lines.size() || fromKey == toKey) return lines.FileBytes();
  const std::string_view text = ReminderText(lines[from]);
  // A day holds several reminders: the moved one keeps a line of its own, unless a line of the
  // key holds its text already (whole, or as a part an earlier version joined).
  for (size_t i = 0; i < lines.size(); ++i) {
    if (DateField(lines[i]) == toKey && !text.empty() &&
        HoldsText(ReminderText(lines[i]), text, separator)) {
      return lines.BytesReplacingLine(from, std::string_view());
    }
  }
  return lines.BytesReplacingLine(from, std::string(toKey) + " " + std::string(text));
}

// --- Flags
// ----------------------------------------------------------------------------------------

// The day number whose key, followed by the suffix, is the field: the field must be that suffix
// after a day written as FormatDateKey writes it (no leading zero) and small enough to be a grid
// byte. -1 for any other field.
static int DayOfField(std::string_view field, std::string_view suffix) {
  if (field.size() <= suffix.size() || field.size() > suffix.size() + 3) return -1;
  if (std::memcmp(field.data() + field.size() - suffix.size(), suffix.data(), suffix.size()) != 0) {
    return -1;
  }
  std::string_view digits = field.substr(0, field.size() - suffix.size());
  if (digits.size() > 1 && digits[0] == '0') return -1;
  int day = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    day = day * 10 + (c - '0');
  }
  return day <= 255 ? day : -1;
}

namespace {

// Where the date field of a line that may repeat ends (its space), or 0. A repeating key is at
// most "31.12.*": its space is among the first eight bytes, right after the star.
size_t RepeatingFieldEnd(std::string_view line) {
  size_t space = 4;
  while (space < 8 && space < line.size() && line[space] != ' ') ++space;
  if (space >= line.size() || line[space] != ' ' || line[space - 1] != '*') return 0;
  return space;
}

// A number of at most `most` digits at `at`, moved past; -1 when there is none.
int Digits(std::string_view line, size_t* at, size_t most) {
  int value = 0;
  const size_t begin = *at;
  while (*at < line.size() && *at - begin < most && line[*at] >= '0' && line[*at] <= '9')
    value = value * 10 + (line[(*at)++] - '0');
  return *at > begin ? value : -1;
}

}  // namespace

// Any line the scan of a month could take as one of its days has a field of digits, a full stop,
// digits, a full stop and digits, then a space: its month and year are read from it (a field of
// another shape names no month, and the scan looks at it again only when it may repeat).
static uint32_t MonthOfLine(std::string_view line) {
  constexpr uint32_t NoMonth = ReminderLines::NoMonth,
                     RepeatingMonth = ReminderLines::RepeatingMonth;
  if (RepeatingFieldEnd(line) != 0) return RepeatingMonth;
  size_t at = 0;
  if (Digits(line, &at, 3) < 0 || at >= line.size() || line[at++] != '.') return NoMonth;
  const int month = Digits(line, &at, 2);
  if (month < 0 || at >= line.size() || line[at++] != '.') return NoMonth;
  const int year = Digits(line, &at, 6);
  if (year < 0 || at >= line.size() || line[at] != ' ') return NoMonth;
  return ReminderLines::MonthCode(month, year);
}

void StartFlagScan(FlagScan* scan, const uint8_t grid[MonthGridSize], int month, int year) {
  scan->Suffix = FormatDateKey(0, month, year).substr(1);
  scan->YearlyEnd = FormatYearlyKey(0, month).substr(1);
  scan->Month = month;
  scan->Year = year;
  std::memset(scan->Wanted, 0, sizeof(scan->Wanted));
  std::memset(scan->Dated, 0, sizeof(scan->Dated));
  std::memset(scan->Yearly, 0, sizeof(scan->Yearly));
  std::memset(scan->Monthly, 0, sizeof(scan->Monthly));
  scan->Links.clear();  // its room stays, for the next pass over the same file
  scan->Seen = 0;
  for (int i = 0; i < MonthGridSize; ++i) scan->Wanted[grid[i]] = true;
}

namespace {

void Note(FlagScan* scan, ScannedLine* key, bool hasText, size_t index) {
  const size_t link = scan->Links.size();
  scan->Links.push_back(ScanLink{index, NoLink});
  if (!key->Seen) {
    *key = ScannedLine{true, hasText, index, link, link};
    return;
  }
  scan->Links[key->Tail].Next = link;
  key->Tail = link;
  key->HasText = key->HasText || hasText;
}

void ScanRepeating(FlagScan* scan, std::string_view line, size_t index) {
  const size_t space = RepeatingFieldEnd(line);
  if (space == 0) return;
  const std::string_view field = line.substr(0, space);
  DateKeyParts key;
  if (!ParseDateKey(field, &key)) return;
  const bool hasText = space + 1 < line.size();
  if (key.Kind == KeyKind::Monthly) Note(scan, &scan->Monthly[key.Day], hasText, index);
  if (key.Kind == KeyKind::Yearly && key.Month == scan->Month)
    Note(scan, &scan->Yearly[key.Day], hasText, index);
}

// The days D of the repeats of month `month` of `year` that fall on `day` (DayOfKeyIn): D itself,
// and on the month's last day also every D past it.
template <typename Visit>
void RepeatDaysOn(int day, int month, int year, Visit visit) {
  if (day < 1) return;
  for (int d = day; d <= 31; ++d) {
    if (DayOfKeyIn(DateKeyParts{KeyKind::Monthly, d, 0, 0}, month, year) != day) return;
    visit(d);
  }
}

}  // namespace

static void ScanRepeatingLine(FlagScan* scan, std::string_view line, size_t index) {
  ScanRepeating(scan, line, index);
}

static void ScanLine(FlagScan* scan, std::string_view line, size_t index) {
  ScanRepeating(scan, line, index);
  ScanDatedLine(scan, line, index);
}

static void ScanDatedLine(FlagScan* scan, std::string_view line, size_t index) {
  // A field that names a grid day is one to three digits and the suffix, so its end can only be one
  // of three places; DayOfField then makes sure that no space comes earlier.
  const size_t shortest = scan->Suffix.size() + 1;
  size_t space = shortest;
  while (space < shortest + 3 && space < line.size() && line[space] != ' ') ++space;
  if (space >= line.size() || line[space] != ' ') return;
  int day = DayOfField(line.substr(0, space), scan->Suffix);
  if (day < 0 || !scan->Wanted[day]) return;
  Note(scan, &scan->Dated[day], space + 1 < line.size(), index);
}

void FinishFlagScan(const FlagScan& scan, const uint8_t grid[MonthGridSize],
                    int32_t flags[MonthGridSize]) {
  for (int i = 0; i < MonthGridSize; ++i) {
    bool has = scan.Dated[grid[i]].HasText;
    RepeatDaysOn(grid[i], scan.Month, scan.Year,
                 [&](int d) { has = has || scan.Yearly[d].HasText || scan.Monthly[d].HasText; });
    flags[i] = has ? -1 : 0;
  }
}

bool ScannedText(const FlagScan& scan, const ReminderLines& lines, std::string_view key,
                 std::string_view* text) {
  if (scan.Seen != lines.size()) return false;
  const int day = DayOfField(key, scan.Suffix);
  if (day < 0 || !scan.Wanted[day]) return false;
  *text = scan.Dated[day].Seen ? ReminderText(lines[scan.Dated[day].Line]) : std::string_view();
  return true;
}

namespace {

// Adds a line of `key` to the day's reminders unless its text is empty or the key already gave
// that text: `given` holds the texts the key gave so far (a day of a long file may have thousands,
// which a search of the list for each would make slow).
void AddReminder(std::vector<DayReminder>* reminders, std::unordered_set<std::string_view>* given,
                 std::string_view key, std::string_view text) {
  if (text.empty() || !given->insert(text).second) return;
  reminders->push_back(DayReminder{std::string(key), text});
}

}  // namespace

std::vector<DayReminder> RemindersOn(const ReminderLines& lines, int day, int month, int year) {
  // The keys that fall on the day, in the order their reminders are listed.
  std::vector<std::string> keys;
  if (day >= 0 && day <= DaysInMonth(month, year)) keys.push_back(FormatDateKey(day, month, year));
  RepeatDaysOn(day, month, year, [&](int d) {
    if (d <= DaysInMonth(month, 2000)) keys.push_back(FormatYearlyKey(d, month));
  });
  RepeatDaysOn(day, month, year, [&](int d) { keys.push_back(FormatMonthlyKey(d)); });
  // One pass over the lines, each key's lines kept in file order.
  std::vector<std::vector<size_t>> of(keys.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines.MayNameMonth(i, month, year)) continue;
    const std::string_view field = DateField(lines[i]);
    if (field.empty()) continue;
    for (size_t k = 0; k < keys.size(); ++k) {
      if (field == keys[k]) of[k].push_back(i);
    }
  }
  std::vector<DayReminder> found;
  std::unordered_set<std::string_view> given;
  for (size_t k = 0; k < keys.size(); ++k) {
    given.clear();
    for (size_t i : of[k]) AddReminder(&found, &given, keys[k], ReminderText(lines[i]));
  }
  return found;
}

bool ScannedRemindersOn(const FlagScan& scan, const ReminderLines& lines, int day,
                        std::vector<DayReminder>* reminders) {
  if (scan.Seen != lines.size() || day < 0 || day > 255 || !scan.Wanted[day]) return false;
  reminders->clear();
  std::unordered_set<std::string_view> given;
  auto add = [&](const ScannedLine& key) {
    if (!key.Seen || !key.HasText) return;
    given.clear();
    const std::string field(DateField(lines[key.Line]));
    for (size_t link = key.Head; link != NoLink; link = scan.Links[link].Next)
      AddReminder(reminders, &given, field, ReminderText(lines[scan.Links[link].Line]));
  };
  add(scan.Dated[day]);  // day 0: the blank cells' own key
  RepeatDaysOn(day, scan.Month, scan.Year, [&](int d) { add(scan.Yearly[d]); });
  RepeatDaysOn(day, scan.Month, scan.Year, [&](int d) { add(scan.Monthly[d]); });
  return true;
}
