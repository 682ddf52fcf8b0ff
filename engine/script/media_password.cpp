// Media passwords: scrambled by the authoring side, decoded by the media driver.
#include <cstdint>
#include <string>

#include "engine/script/setup_script.h"
#include "platform/win/text.h"

namespace wyx::script {
namespace {

std::uint32_t NextKey(std::uint32_t& x) {
  x = x * 1103515245u + 12345u;
  return (x >> 16) & 0xFF;
}

}  // namespace

// The scrambling keeps a password out of plain sight in the setup file; the archive's own
// encryption is what protects the media. Each byte b of the password becomes
//   e = b ^ k ^ p, written as two upper-case hexadecimal digits,
// where k is the next key byte ((x >> 16) & 0xFF after x := x * 1103515245 + 12345, x starting
// at 0x5A17C3E1) and p the previous e (0x3C before the first byte). DecodeMediaPassword undoes
// it; a stored text of odd length or with a non-hexadecimal digit decodes to "" (no password).
std::string ScrambleMediaPassword(std::string_view password) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  std::uint32_t x = 0x5A17C3E1u;
  std::uint8_t prev = 0x3C;
  for (unsigned char c : password) {
    const std::uint8_t e = static_cast<std::uint8_t>(c ^ NextKey(x) ^ prev);
    out += hex[e >> 4];
    out += hex[e & 15];
    prev = e;
  }
  return out;
}

std::string DecodeMediaPassword(std::string_view stored) {
  if (stored.size() % 2 != 0) return {};
  std::string out;
  std::uint32_t x = 0x5A17C3E1u;
  std::uint8_t prev = 0x3C;
  for (std::size_t i = 0; i < stored.size(); i += 2) {
    int hi = win::HexDigitValue(stored[i]), lo = win::HexDigitValue(stored[i + 1]);
    if (hi < 0 || lo < 0) return {};
    const std::uint8_t e = static_cast<std::uint8_t>(hi << 4 | lo);
    out += static_cast<char>(e ^ NextKey(x) ^ prev);
    prev = e;
  }
  return out;
}

std::string GetMediaPassword(const SetupScript& script, std::string_view blockName) {
  const auto& list = script.MediaPasswords;
  for (std::size_t i = 0; i < list.size(); i += 2)
    if (win::EqualsNoCase(list[i], blockName)) return i + 1 < list.size() ? list[i + 1] : std::string();
  return {};
}

}  // namespace wyx::script
