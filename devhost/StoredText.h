// The settings store's values as text, read by one reader for the settings store and for the
// settings dialog, so that the dialog shows exactly what the store hands out.
#pragma once

#include <cstdint>
#include <string>

namespace devhost {

// Trims spaces and tabs at both ends.
std::string Trim(const std::string& text);

// Colours: hexadecimal digits, red first, optionally after "0x" or "#", up to the first other character; more than
// eight digits keep the last eight, as a 32-bit register shifting them in would.
uint32_t ParseHex(const std::string& text);

}  // namespace devhost
