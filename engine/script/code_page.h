// Code page 1252 as Windows converts it. iconv leaves five of its bytes undefined; Windows maps
// each to the C1 control of the same number (0x81 to U+0081, ...) and back, so a script or a
// language file written in that code page round-trips byte for byte.
#pragma once

#include <string>
#include <string_view>

#include <iconv.h>

namespace wyx::script {

// 0x81, 0x8D, 0x8F, 0x90 and 0x9D: the bytes that 1252 assigns no character.
inline bool IsCp1252Unassigned(unsigned char c) {
  return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// True when every byte of the text is below 0x80 (nothing to convert).
bool IsAscii(std::string_view s);
// The offset of the first byte from 0x80 up, or npos.
std::size_t FindNonAscii(std::string_view s);

// iconv's name of a Windows code page; 0 (the system code page) is UTF-8 here.
std::string IconvName(int codePage);

// One iconv conversion, with code page 1252's unassigned bytes converted as on Windows.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in`; an undecodable byte becomes U+FFFD when `replace`, else the call fails.
  bool Run(std::string_view in, std::string& out, bool replace);

 private:
  iconv_t cd_;
  bool fromCp1252_;
  bool toCp1252_;
  bool cp1252ToUtf8_;   // by code page 1252's own table (platform/win)
  std::string buffer_;  // iconv's output, kept from one text to the next
};

}  // namespace wyx::script
