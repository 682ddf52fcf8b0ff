// Code page 1252 (Windows Western) as Windows converts it to Unicode: the one table of its
// bytes 0x80 to 0x9F, for designer files, rich text and the setup's 1252 texts alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wyx::win {

// The code point of a 1252 byte. The five bytes 1252 assigns no character (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the C1 controls of the same number, as Windows converts them, so a text
// round-trips byte for byte.
std::uint32_t Cp1252CodePoint(unsigned char byte);

// 1252 bytes in UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);

}  // namespace wyx::win
