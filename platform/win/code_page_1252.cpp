// Code page 1252's table, and its conversion to UTF-8 through each byte's encoded form.
#include "platform/win/code_page_1252.h"

#include <array>
#include <cstring>

#include "platform/win/utf8.h"

namespace wyx::win {

namespace {

// Bytes 0x80..0x9F; from 0xA0 on, a byte is the code point of the same number.
constexpr std::uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The UTF-8 form of each byte from 0x80 up, made once: a long text converts by copying.
struct Encoded {
  std::array<std::array<char, 4>, 128> bytes{};
  std::array<unsigned char, 128> size{};
};

const Encoded& EncodedHigh() {
  static const Encoded table = [] {
    Encoded t;
    for (int b = 0x80; b <= 0xFF; ++b) {
      std::string s;
      AppendUtf8(s, Cp1252CodePoint(static_cast<unsigned char>(b)));
      std::memcpy(t.bytes[b - 0x80].data(), s.data(), s.size());
      t.size[b - 0x80] = static_cast<unsigned char>(s.size());
    }
    return t;
  }();
  return table;
}

}  // namespace

std::uint32_t Cp1252CodePoint(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  const Encoded& high = EncodedHigh();
  std::string out(bytes.size() * 3 + 1, '\0');  // room for the last byte's four-byte copy
  char* d = out.data();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      *d++ = c;
    } else {
      std::memcpy(d, high.bytes[byte - 0x80].data(), 4);
      d += high.size[byte - 0x80];
    }
  }
  out.resize(static_cast<std::size_t>(d - out.data()));
  return out;
}

}  // namespace wyx::win
