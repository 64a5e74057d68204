#include "SettingsText.h"

#include "StoredText.h"
#include "core/FaceGeometry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace devhost {
namespace {

// A whole decimal number with an optional sign and nothing else, within 32 bits.
bool ReadWholeNumber(const std::string& text, long* value) {
  if (text.empty()) return false;
  size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (digits == text.size()) return false;
  for (size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  errno = 0;
  long long parsed = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  *value = static_cast<long>(parsed);
  return true;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Whole-number settings of the calendar with a range: the schema cannot carry one, and a value
// outside it would be stored and give a face that cannot be drawn.
struct NumberRange {
  const char* Key;
  long Lowest, Highest;
};
const NumberRange Ranges[] = {{"Cell size", SkinSmallestCell, SkinLargestCell}};

}  // namespace

COLORREF ColourFromText(const std::string& text) {
  const uint32_t value = devhost::ParseHex(text);
  return RGB((value >> 16) & 255, (value >> 8) & 255, value & 255);
}

std::string ColourToText(COLORREF colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(colour), GetGValue(colour),
                GetBValue(colour));
  return text;
}

std::string FontToText(const FontChoice& font) {
  std::string style = {font.Bold ? '1' : '0', font.Italic ? '1' : '0', font.Underline ? '1' : '0'};
  return font.Face + "," + std::to_string(font.Points) + "," + style + "," +
         std::to_string(font.Charset);
}

LOGFONTA FontToLogFont(const FontChoice& font, int dpi) {
  LOGFONTA lf{};
  lf.lfHeight = -MulDiv(font.Points, dpi, 72);
  lf.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.Italic;
  lf.lfUnderline = font.Underline;
  lf.lfCharSet = static_cast<BYTE>(font.Charset);
  std::strncpy(lf.lfFaceName, font.Face.c_str(), sizeof lf.lfFaceName - 1);
  return lf;
}

FontChoice FontFromLogFont(const LOGFONTA& logFont, int pointTenths) {
  FontChoice font;
  font.Face = std::string(logFont.lfFaceName, strnlen(logFont.lfFaceName, LF_FACESIZE));
  font.Points = (pointTenths + 5) / 10;
  // The plug-in makes any bold font with one weight; a semi-bold choice is nearer bold than not.
  font.Bold = logFont.lfWeight >= FW_SEMIBOLD;
  font.Italic = logFont.lfItalic != 0;
  font.Underline = logFont.lfUnderline != 0;
  font.Charset = logFont.lfCharSet;
  return font;
}

std::string DescribeFont(const FontChoice& font) {
  std::string text =
      (font.Face.empty() ? "(no font)" : font.Face) + ", " + std::to_string(font.Points) + " pt";
  if (font.Bold) text += ", bold";
  if (font.Italic) text += ", italic";
  if (font.Underline) text += ", underlined";
  return text;
}

std::string CheckSettingText(const SettingDescriptor& row, const std::string& text) {
  const std::string name = row.Caption ? row.Caption : (row.Key ? row.Key : "This setting");
  long number = 0;
  switch (row.Kind) {
    case KindInteger:
      if (!ReadWholeNumber(text, &number))
        return name + ": " + Quoted(text) +
               " is not a whole number. Type digits only, with a minus sign in front for a "
               "negative number.";
      for (const NumberRange& range : Ranges) {
        if (row.Key == nullptr || std::strcmp(row.Key, range.Key) != 0) continue;
        if (number < range.Lowest || number > range.Highest)
          return name + ": " + Quoted(text) + " is out of range. Type a whole number from " +
                 std::to_string(range.Lowest) + " to " + std::to_string(range.Highest) + ".";
      }
      return {};
    case KindBoolean:
      return text == "0" || text == "1" ? std::string() : name + ": must be on or off.";
    case KindChoice:
      if (!ReadWholeNumber(text, &number) || number < 0 || number > row.MaxIndex)
        return name + ": choose one of the listed options.";
      return {};
    case KindColor: {
      size_t digits = text.find_first_not_of("0123456789abcdefABCDEF");
      if (text.empty() || text.size() > 6 || digits != std::string::npos)
        return name + ": " + Quoted(text) + " is not a colour.";
      return {};
    }
    case KindFont: {
      FontChoice font = FontFromText(text);
      if (font.Face.empty() || font.Face.size() > 31 || font.Points <= 0 ||
          text.find(',') == std::string::npos)
        return name + ": " + Quoted(text) + " is not a font.";
      return {};
    }
    case KindPicture:
      if (text.size() > 260)
        return name + ": the path is " + std::to_string(text.size()) +
               " characters long; at most 260 fit.";
      if (text.find_first_of("\r\n") != std::string::npos)
        return name + ": a path cannot hold a line break.";
      return {};
  }
  return {};
}

bool CollectChanges(const std::vector<SettingField>& fields, std::vector<SettingChange>* changes,
                    size_t* badField, std::string* message) {
  changes->clear();
  std::vector<SettingChange> found;
  for (size_t i = 0; i < fields.size(); ++i) {
    const SettingField& field = fields[i];
    if (!field.Row || !field.Row->Key || field.Row->Kind == KindGroup) continue;
    std::string problem = CheckSettingText(*field.Row, field.Edited);
    if (!problem.empty()) {
      *badField = i;
      *message = problem;
      return false;
    }
    if (field.Edited != field.Stored) found.push_back({field.Row->Key, field.Edited});
  }
  *changes = found;
  return true;
}

}  // namespace devhost
