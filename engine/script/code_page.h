// Code page 1252 as Windows converts it. iconv leaves five of its bytes undefined; Windows maps
// each to the C1 control of the same number (0x81 to U+0081, ...) and back, so a script or a
// language file written in that code page round-trips byte for byte.
#pragma once

namespace wyx::script {

// 0x81, 0x8D, 0x8F, 0x90 and 0x9D: the bytes that 1252 assigns no character.
inline bool IsCp1252Unassigned(unsigned char c) {
  return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

}  // namespace wyx::script
