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
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

namespace {

// Code page 1252's bytes from 0x80 up in UTF-8, as iconv converts them (the unassigned ones as
// Windows does): read once, so that a script's many texts in that code page convert without an
// iconv call each.
struct Cp1252Table {
  bool ok = false;
  unsigned char size[128] = {};
  char utf8[128][4] = {};
};

const Cp1252Table& Cp1252ToUtf8() {
  static const Cp1252Table table = [] {
    Cp1252Table t;
    const iconv_t cd = iconv_open("UTF-8", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    t.ok = true;
    for (int b = 0x80; b <= 0xFF && t.ok; ++b) {
      char in = static_cast<char>(b);
      char* src = &in;
      std::size_t srcLeft = 1;
      char* dst = t.utf8[b - 0x80];
      std::size_t dstLeft = sizeof t.utf8[0];
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) {
        t.size[b - 0x80] = static_cast<unsigned char>(sizeof t.utf8[0] - dstLeft);
      } else if (IsCp1252Unassigned(static_cast<unsigned char>(b))) {
        t.utf8[b - 0x80][0] = '\xC2';
        t.utf8[b - 0x80][1] = static_cast<char>(b);
        t.size[b - 0x80] = 2;
      } else {
        t.ok = false;
      }
    }
    iconv_close(cd);
    return t;
  }();
  return table;
}

}  // namespace

Converter::Converter(const std::string& to, const std::string& from)
    : cd_(iconv_open(to.c_str(), from.c_str())),
      fromCp1252_(from == "CP1252"),
      toCp1252_(to == "CP1252"),
      cp1252ToUtf8_(fromCp1252_ && to == "UTF-8" && Cp1252ToUtf8().ok) {}

Converter::~Converter() {
  if (ok()) iconv_close(cd_);
}

bool Converter::Run(std::string_view in, std::string& out, bool replace) {
  out.clear();
  if (cp1252ToUtf8_) {
    const Cp1252Table& table = Cp1252ToUtf8();
    out.resize(in.size() * 3 + 1);  // room for the last byte's four-byte copy
    char* d = out.data();
    for (const char c : in) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        *d++ = c;
      } else {
        std::memcpy(d, table.utf8[byte - 0x80], 4);
        d += table.size[byte - 0x80];
      }
    }
    out.resize(static_cast<std::size_t>(d - out.data()));
    return true;
  }
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  buffer_.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer_.data();
    std::size_t dstLeft = buffer_.size();
    std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer_.data(), buffer_.size() - dstLeft);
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
  char* dst = buffer_.data();
  std::size_t dstLeft = buffer_.size();
  iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer_.data(), buffer_.size() - dstLeft);
  return true;
}

}  // namespace wyx::script
