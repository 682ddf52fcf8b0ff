// Code-page conversion of the setup script's texts (iconv, with Windows' 1252 rules).
#include "engine/script/code_page.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/win/code_page_1252.h"

namespace wyx::script {

// With SSE2, one movemask over four ORed 16-byte loads tests 64 bytes for a high bit. After a hit,
// the 16-byte loop rescans from the same offset, and countr_zero of the mask gives the byte. For
// example, mask 0b1000 at i = 32 gives 35. The remaining tail bytes are checked one at a time.
std::size_t FindNonAscii(std::string_view s) {
  const char* p = s.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  auto load = [p](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
  // 64 bytes at a time while none is found, then the 16 that hold it.
  for (; i + 64 <= s.size(); i += 64)
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(load(i), load(i + 16)), _mm_or_si128(load(i + 32), load(i + 48)))))
      break;
  for (; i + 16 <= s.size(); i += 16) {
    if (const int high = _mm_movemask_epi8(load(i))) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(high)));
  }
#endif
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return i;
  return std::string_view::npos;
}

bool IsAscii(std::string_view s) { return FindNonAscii(s) == std::string_view::npos; }

std::string IconvName(int codePage) {
  switch (codePage) {
    case 0:
    case 65001: return "UTF-8";
    case 20127: return "ASCII";
    case 936: return "GBK";
    case 950: return "BIG5";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    default: break;
  }
  // 28591 to 28606 map to ISO-8859-1 to -16 (28591 − 28590 = 1). Any other number becomes "CP" +
  // number, so 1252 gives "CP1252", the exact text the Converter tests for.
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

// The flags compare exact names, so only the spelling "CP1252" turns on the Windows handling; the
// CP1252-to-UTF-8 case never uses iconv.
Converter::Converter(const std::string& to, const std::string& from)
    : cd_(iconv_open(to.c_str(), from.c_str())),
      fromCp1252_(from == "CP1252"),
      toCp1252_(to == "CP1252"),
      cp1252ToUtf8_(fromCp1252_ && to == "UTF-8") {}

Converter::~Converter() {
  // iconv_open reports failure as (iconv_t)-1, so only a real descriptor is closed.
  if (ok()) iconv_close(cd_);
}

bool Converter::Run(std::string_view in, std::string& out, bool replace) {
  out.clear();
  if (cp1252ToUtf8_) {
    out = win::Cp1252ToUtf8(in);
    return true;
  }
  // Resets the shift state so nothing carries over from the previous text.
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  // Four output bytes per input byte plus 16. If that is still short, iconv reports E2BIG and the
  // loop appends and continues.
  buffer_.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer_.data();
    std::size_t dstLeft = buffer_.size();
    std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
    // Output produced before an error is kept before the error is handled.
    out.append(buffer_.data(), buffer_.size() - dstLeft);
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // Code page 1252's unassigned bytes, which iconv refuses, convert as on Windows.
    const auto byte = static_cast<unsigned char>(src[0]);
    // Appends C2 followed by the byte, the UTF-8 form of the C1 control of the same number; for
    // example, 0x81 becomes C2 81.
    if (fromCp1252_ && IsCp1252Unassigned(byte)) {
      out += '\xC2';
      out += src[0];
      ++src;
      --srcLeft;
      continue;
    }
    // The reverse direction: C2 followed by an unassigned byte yields that single byte.
    if (toCp1252_ && srcLeft >= 2 && byte == 0xC2 && IsCp1252Unassigned(static_cast<unsigned char>(src[1]))) {
      out += src[1];
      src += 2;
      srcLeft -= 2;
      continue;
    }
    // The text converted so far stays in out, but the call fails.
    if (!replace) return false;
    // U+FFFD in UTF-8. One input byte is skipped and the state is reset before going on.
    out += "\xEF\xBF\xBD";
    ++src;
    --srcLeft;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buffer_.data();
  std::size_t dstLeft = buffer_.size();
  // A call with no input flushes any closing shift sequence.
  iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer_.data(), buffer_.size() - dstLeft);
  return true;
}

}  // namespace wyx::script
