// Code-page conversion of the setup script's texts (iconv, with Windows' 1252 rules).
#include "engine/script/code_page.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace wyx::script {

std::size_t FindNonAscii(std::string_view s) {
  const char* p = s.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (const int high = _mm_movemask_epi8(chunk)) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(high)));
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
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

Converter::Converter(const std::string& to, const std::string& from)
    : cd_(iconv_open(to.c_str(), from.c_str())), fromCp1252_(from == "CP1252"), toCp1252_(to == "CP1252") {}

Converter::~Converter() {
  if (ok()) iconv_close(cd_);
}

bool Converter::Run(std::string_view in, std::string& out, bool replace) {
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  out.clear();
  std::string buffer(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer.data();
    std::size_t dstLeft = buffer.size();
    std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer.data(), buffer.size() - dstLeft);
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // Code page 1252's unassigned bytes, which iconv refuses, convert as on Windows.
    const auto byte = static_cast<unsigned char>(src[0]);
    if (fromCp1252_ && IsCp1252Unassigned(byte)) {
      out += '\xC2';
      out += src[0];
      ++src;
      --srcLeft;
      continue;
    }
    if (toCp1252_ && srcLeft >= 2 && byte == 0xC2 && IsCp1252Unassigned(static_cast<unsigned char>(src[1]))) {
      out += src[1];
      src += 2;
      srcLeft -= 2;
      continue;
    }
    if (!replace) return false;
    out += "\xEF\xBF\xBD";
    ++src;
    --srcLeft;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buffer.data();
  std::size_t dstLeft = buffer.size();
  iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer.data(), buffer.size() - dstLeft);
  return true;
}

}  // namespace wyx::script
