// The reminder file's format, free of Windows: how its bytes split into lines, how a line splits
// into date field and text, which bytes a change of one reminder writes back, and which grid cells
// have a reminder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/CalendarMath.h"
#include "core/TextEncoding.h"

class ReminderLines;

// The lines of one key among the lines scanned: a chain through FlagScan::Links, in file order.
struct ScannedLine {
  bool Seen;          // a line of the key was seen
  bool HasText;       // some line of the key has a non-empty text
  size_t Line;        // the first one's position among the lines scanned
  size_t Head, Tail;  // its first and last link in FlagScan::Links
};
// One line of a key the scan keeps, and the next line of the same key.
struct ScanLink {
  size_t Line;
  size_t Next;  // index into FlagScan::Links, or NoLink
};
constexpr size_t NoLink = static_cast<size_t>(-1);

// Which grid cells have a reminder, found in the same pass that splits the lines: every cell's key
// is its day number followed by the same ".month.year", so one look at a line's date field tells
// which day, if any, it names; a repeating key of the month (D.M.*) or of every month (D.*.*) is
// recognised by its short field ending in ".*". Every line of a key counts: the scan keeps the
// lines of each of the month's keys, so that a day's reminders are found without another pass.
struct FlagScan {
  std::string Suffix;     // ".month.year"
  std::string YearlyEnd;  // ".month.*"
  int Month, Year;
  bool Wanted[256];             // day numbers on the grid (0 for blank cells)
  ScannedLine Dated[256];       // by day number
  ScannedLine Yearly[32];       // D.month.*, by D
  ScannedLine Monthly[32];      // D.*.*, by D
  std::vector<ScanLink> Links;  // the lines of the keys above; a month's keys are few
  size_t Seen;                  // lines scanned so far
};

void StartFlagScan(FlagScan* scan, const uint8_t grid[MonthGridSize], int month, int year);
// -1 for each cell whose day has a reminder (some line of its dated key, or of a repeating key that
// falls on it, has a non-empty text), else 0.
void FinishFlagScan(const FlagScan& scan, const uint8_t grid[MonthGridSize],
                    int32_t flags[MonthGridSize]);

// The first line of each key among the lines of a file, in one pass: the line a change of "the
// key's reminder" replaces (ReminderLines::Find keeps the same rule by its own search).
class FirstLineOfKey {
 public:
  static constexpr size_t None = static_cast<size_t>(-1);
  // The line that holds the key, met at `line`: `line` itself when the key has no line yet (it now
  // holds it), else the earlier line that does.
  size_t Claim(std::string_view key, size_t line);
  // The line that holds the key, or None.
  size_t Find(std::string_view key) const;

 private:
  std::map<std::string, size_t, std::less<>> first_;
};

// One reminder of a day: the key of its line and its text.
struct DayReminder {
  std::string Key;
  std::string_view Text;
};
// The reminders of a day, in the order the band shows them: every line of its dated key, then
// those repeating every year, then those repeating every month (a repeat whose day the month lacks
// falls on its last day, 29.2.* on 28 February in other than leap years), each key's lines in file
// order. A line with an empty text is none; a line with the same key and text as an earlier one is
// the same reminder, listed once. From a search of the lines.
std::vector<DayReminder> RemindersOn(const ReminderLines& lines, int day, int month, int year);
// The same from a scan of exactly these lines; false when the scan is not of this month and year,
// or not of these lines.
bool ScannedRemindersOn(const FlagScan& scan, const ReminderLines& lines, int day,
                        std::vector<DayReminder>* reminders);
// The text of the key's first line among exactly the lines that were scanned: the answer of
// ReminderLines::TextOf without another pass over them. False when the key is not one of the scan's
// days, or the lines are not the ones scanned.
bool ScannedText(const FlagScan& scan, const ReminderLines& lines, std::string_view key,
                 std::string_view* text);

// What joins the texts of one day in a file of that encoding, wherever texts meet (an import, a
// mend, a move): the UTF-8 middle dot " · " in a UTF-8 file, whichever build writes it; in a code
// page file the code page's middle dot (`codePageDot`, its bytes there) between spaces, or " - "
// where the code page has none (`codePageDot` empty).
std::string TextJoiner(FileEncoding encoding, std::string_view codePageDot);

// The text is already one of a day's texts: `texts` (a line's text) holds it whole, one of its
// parts between joiners, or a run of them one after another ("B", "A · B" in "A · B · C"). Parts
// are split at `joiner` and at " - ", which people write and earlier versions joined with; both
// texts are in the file's encoding. A control byte counts as the space the calendar draws for it,
// as an exported text carries it. Every merge of texts asks here, so that a text joins a line at
// most once.
bool HoldsText(std::string_view texts, std::string_view text, std::string_view joiner);

// A code page file as a UTF-8 file: the UTF-8 mark, then its bytes converted by `toUtf8`, line
// ends and an end-of-file mark as they were. What a file becomes, whole, when it must hold a letter
// its code page lacks: no letter is ever stored as "?".
std::string CodePageFileAsUtf8(std::string_view bytes,
                               const std::function<std::string(std::string_view)>& toUtf8);

class ReminderLines;
// The file's bytes once the first line of `fromKey` belongs to `toKey`, in its own place; when a
// line of `toKey` holds its text already (HoldsText, parts joined by `separator`), the moved line
// goes instead. Unchanged when `fromKey` has no line.
std::string BytesMovingReminder(const ReminderLines& lines, std::string_view fromKey,
                                std::string_view toKey, std::string_view separator);

// The bytes before the line's first space; empty when the line has no space.
std::string_view DateField(std::string_view line);
// The bytes after the line's first space; the whole line when it has none.
std::string_view ReminderText(std::string_view line);
// The line holds nothing but spaces and tabs: no reminder, and it hides none.
bool IsBlankLine(std::string_view line);
// The text with every CR LF, lone CR and lone LF replaced by one space, so that it stays one line.
std::string OneLine(std::string_view text);

// The reminder file held as one block: the bytes as read, and each line as a span of them.
//
// Reading rules: a UTF-8 mark at the start belongs to no line (and is written back as found); a
// line ends at an LF; a CR directly before it is part of the terminator and any other CR is
// dropped; a terminator at the very end makes no extra line; a 0x1A where a line would begin ends
// the file. A line never holds a CR or an LF.
class ReminderLines {
 public:
  // --- Reading: the file's bytes arrive in pieces and are compared with the block as they come, so
  // that reading an unchanged file writes nothing and leaves the lines as they are.
  void BeginRead();
  // Takes the next piece of the file. May throw std::bad_alloc when the block must grow; Reserve
  // first to have that happen before anything changes.
  void Feed(const char* bytes, size_t size);
  // Ends the read: drops what the block held past the file's end and, when any byte differed,
  // splits the block into lines again, passing each to the scan (which may be null). True when it
  // did.
  bool EndRead(FlagScan* scan);
  // Gives up a read that could not be finished: the block and the lines are as before BeginRead.
  void AbortRead();
  // Room for a file of that many bytes, so that the block does not grow while it is read.
  void Reserve(size_t size) { bytes_.reserve(size); }
  // All bytes at once.
  void Assign(std::string_view bytes, FlagScan* scan = nullptr);
  // The same, taking the bytes over instead of copying them.
  void Take(std::string&& bytes, FlagScan* scan = nullptr);
  // The same for bytes made from these lines by a change of a few of them (a save's): the lines
  // before and after the bytes that differ keep their split, and only those between are split
  // again, so that a save of a long file does not split it whole. The lines, the index of months
  // and the scan come out as Take makes them.
  void TakeEdited(std::string&& bytes, FlagScan* scan = nullptr);
  // Passes every line that can name one of the scan's days to the scan again, for a new date over
  // the same bytes: the lines of its month and the repeating ones, found in the index the split
  // kept, not by reading every line.
  void Rescan(FlagScan* scan) const;

  // Line i may name a day of that month: it is dated in that month, or its key may repeat. Every
  // line a search or a scan for a day of the month takes is one, so a search skips the others at
  // one comparison each, without reading them.
  bool MayNameMonth(size_t i, int month, int year) const {
    const uint32_t of = months_[i];
    return of == MonthCode(month, year) || of == RepeatingMonth;
  }
  // The split's index of months: each line's month as year * 16 + month, or one of two marks.
  static constexpr uint32_t NoMonth = 0, RepeatingMonth = 0xFFFFFFFFu;
  static constexpr uint32_t MonthCode(int month, int year) {
    return static_cast<uint32_t>(year) * 16u + static_cast<uint32_t>(month);
  }

  size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  std::string_view operator[](size_t i) const;
  // The bytes as read.
  const std::string& Bytes() const { return bytes_; }
  // How the bytes are written (DetectEncoding), found once for each content.
  FileEncoding Encoding() const;

  // Position of the first line whose date field equals the key byte for byte, or size().
  size_t Find(std::string_view key) const;
  // The text of that line, or the empty text.
  std::string_view TextOf(std::string_view key) const;

  // The bytes begin with a UTF-16 byte-order mark: the lines read are not what the file says.
  bool Utf16() const;
  // Some CR stands alone (not directly before an LF): reading dropped it, so lines that its writer
  // meant to separate may have been merged.
  bool HasLoneCR() const { return loneCR_; }
  // The line held lone CRs, dropped when it was read.
  bool HadLoneCR(size_t i) const { return spans_[i].Begin >= RepairedBase(); }
  // Where reading stopped in Bytes(): at a 0x1A that ended the file, else at Bytes().size().
  size_t EndOfLines() const { return endOfLines_; }
  // The bytes of the UTF-8 mark before the first line: 3, or 0 when there is none.
  size_t MarkSize() const { return mark_; }

  // The file's bytes once the key's first line is replaced by "key text" in place, or "key text" is
  // appended; an empty text deletes the key's first line instead (and changes no line when there is
  // none). Built by FileBytesOf.
  std::string BytesWith(std::string_view key, std::string_view text) const;
  // The file's bytes with the line at `at` replaced by `line`, or deleted when `line` is empty;
  // `at` equal to size() appends it. Built by FileBytesOf.
  std::string BytesReplacingLine(size_t at, std::string_view line) const;
  // The file's bytes with no line changed (FileBytesOf).
  std::string FileBytes() const;
  // Appends the lines from `from` up to `to`, each followed by CR LF: one copy of the block where
  // it is in that form already, so that a change of a few lines of a long file is a few copies.
  void AppendLines(size_t from, size_t to, std::string* bytes) const;
  // The lines of the block are in their written form: each followed by CR LF, nothing dropped.
  bool Canonical() const { return canonical_; }

 private:
  // Offsets into bytes_, or, from RepairedBase() on, into repaired_.
  struct Span {
    size_t Begin, End;
  };
  size_t RepairedBase() const { return bytes_.size() + 1; }
  void Split(FlagScan* scan);
  // Splits bytes_[from, to) into lines appended to those held; where the lines end (at a 0x1A that
  // ends the file, else `to`).
  size_t SplitRange(size_t from, size_t to, FlagScan* scan);

  std::string bytes_;
  std::string repaired_;  // lines that held lone CRs, without them
  std::vector<Span> spans_;
  // Each line's month as the split found it (see MonthOfLine): a month change scans only its own.
  std::vector<uint32_t> months_;
  // bytes_ is exactly FileBytes(): the lines in their written form, then any end-of-file mark and
  // what follows it.
  bool canonical_ = true;
  bool loneCR_ = false;
  size_t mark_ = 0;  // bytes of the UTF-8 mark before the first line
  mutable bool encodingKnown_ = false;
  mutable FileEncoding encoding_ = FileEncoding::CodePage;
  size_t endOfLines_ = 0;
  size_t readAt_ = 0;     // bytes of the current read so far
  bool differs_ = false;  // the current read found a byte that is not in the block
  // What the block held from the first differing byte on, kept until the read ends so that a read
  // that fails part-way can give the lines back as they were.
  std::string kept_;
  size_t keptAt_ = 0;
};

// What a writer changes of the file's lines: lines by their place, each replaced by another line
// or, given the empty text, left out; and the lines added after the last one.
struct LineEdits {
  std::map<size_t, std::string> Changed;
  std::vector<std::string> Added;
};

// The file's bytes, built here and nowhere else: the UTF-8 mark as found, every line (as changed)
// followed by CR LF, the lines added, and then everything from an end-of-file mark on, byte for
// byte: what the calendar does not read is a person's, and no writer loses it. A changed or added
// line is made one line. Where the block already is in that form, the result is made of a few
// large copies of it.
std::string FileBytesOf(const ReminderLines& lines, const LineEdits& edits = LineEdits());
