// The settings store's values as text, read by one reader for the settings store and for the
// settings dialog, so that the dialog shows exactly what the store hands out.
#pragma once

#include <cstdint>
#include <string>

namespace devhost {

// Trims spaces and tabs at both ends.
std::string Trim(const std::string& text);

// Decimal with an optional sign; anything after the digits is ignored; out-of-range values
// saturate.
int ParseDecimal(const std::string& text);

// Colours: hexadecimal digits, red first, optionally after "0x" or "#", up to the first other
// character; more than eight digits keep the last eight, as a 32-bit register shifting them in
// would.
uint32_t ParseHex(const std::string& text);

// A font as stored: "Face,size,BIU,charset", e.g. "Comic Sans MS,11,100,204" is 11 points, bold,
// character set 204.
struct FontChoice {
  std::string Face;
  int Points = 0;
  bool Bold = false, Italic = false, Underline = false;
  int Charset = 0;
};
// Fields by comma, each trimmed; a missing or malformed field reads as zero, each style digit other
// than 0 sets its flag, and a character set outside 0 to 255 reads as 0.
FontChoice FontFromText(const std::string& text);

}  // namespace devhost
