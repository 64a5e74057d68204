#include "StoredText.h"

#include <cstdint>
#include <cstdlib>

namespace devhost {

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

int ParseDecimal(const std::string& text) {
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

uint32_t ParseHex(const std::string& text) {
  size_t i = 0;
  if (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0)
    i = 2;
  else if (!text.empty() && text[0] == '#')
    i = 1;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      break;
    value = (value << 4) | digit;
  }
  return value;
}

FontChoice FontFromText(const std::string& text) {
  std::string fields[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = i < 3 ? text.find(',', start) : std::string::npos;
    fields[i] = Trim(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  FontChoice font;
  font.Face = fields[0];
  font.Points = ParseDecimal(fields[1]);
  const std::string& style = fields[2];
  font.Bold = style.size() > 0 && style[0] >= '1' && style[0] <= '9';
  font.Italic = style.size() > 1 && style[1] >= '1' && style[1] <= '9';
  font.Underline = style.size() > 2 && style[2] >= '1' && style[2] <= '9';
  int charset = ParseDecimal(fields[3]);
  font.Charset = charset >= 0 && charset <= 255 ? charset : 0;
  return font;
}

}  // namespace devhost
