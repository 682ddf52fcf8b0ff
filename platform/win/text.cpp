// ASCII case helpers: names in the stand-in compare without ASCII letter case.
#include "platform/win/text.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace wyx::win {

std::string ToUpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string ToLowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Bytes that are already equal skip the case folding. Only ASCII letters are folded.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::size_t FindNoCase(std::string_view text, std::string_view part, std::size_t from) {
  // This guard comes before the loop so that text.size() - from cannot wrap. An empty part is
  // found at `from`.
  if (from > text.size() || part.size() > text.size() - from) return std::string_view::npos;
  for (std::size_t i = from; i + part.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, part.size()), part)) return i;
  return std::string_view::npos;
}

namespace {

// The order of the folded texts: -1, 0 or 1.
int CompareFolded(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(AsciiUpper(a[i]));
    unsigned char y = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a prefix of the other without case, the shorter text sorts first.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace

int CompareNoCase(std::string_view a, std::string_view b) {
  // Texts that differ only in case are ordered by their raw bytes, so "a" against "A" gives 1 and
  // the result is 0 only for identical texts.
  if (int folded = CompareFolded(a, b)) return folded;
  int raw = a.compare(b);
  return raw < 0 ? -1 : raw > 0 ? 1 : 0;
}

// Unlike CompareNoCase, this treats "a" and "A" as the same key.
bool NoCaseLess::operator()(std::string_view a, std::string_view b) const noexcept { return CompareFolded(a, b) < 0; }

// Clearing bit 0x20 of every byte maps each letter to its upper case (and some other bytes
// together), so texts equal but for letter case hash alike; equality sorts out the rest.
std::size_t NoCaseHash::operator()(std::string_view s) const noexcept {
  // The length is mixed into the seed, so texts whose folded bytes agree but whose lengths differ
  // start from different values.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ (w & 0xDFDFDFDFDFDFDFDFull)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  // The last zero to seven bytes are packed low byte first into one word, folded the same way as
  // the 8-byte blocks.
  std::uint64_t tail = 0;
  for (std::size_t k = 0; i < s.size(); ++i, ++k)
    tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i]) & 0xDF) << (8 * k);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// Only spaces, tabs, CR and LF are removed, from both ends. The result is a view into `s`.
std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

// Each call returns the text up to the next '\n' and moves past it. The last line may have no
// '\n'.
bool LineReader::Next(std::string_view& line) {
  if (AtEnd()) return false;
  const std::size_t lf = text_.find('\n', pos_);
  const std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
  line = text_.substr(pos_, end - pos_);
  line = WithoutTrailingCr(line);
  pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
  return true;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  LineReader reader(text);
  for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
  return lines;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// Reads the grammar of text.h for a type of `bits` bits (32 or 64) into a 64-bit value
// that already holds the type's signed value.
std::optional<int64_t> ParseWhole(std::string_view text, int bits) {
  // Only leading spaces are skipped. Any trailing character fails the parse.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  // A hex number is marked by "$", "x" or "X", or by "0x" or "0X", after the optional sign.
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digits after it, or an empty text, is not a number.
  if (i == text.size()) return std::nullopt;
  const uint64_t type_max = bits == 64 ? std::numeric_limits<uint64_t>::max() : 0xFFFFFFFFull;
  uint64_t value = 0;
  if (hex) {
    for (; i < text.size(); ++i) {
      int d = HexDigitValue(text[i]);
      // A value above type_max >> 4 would overflow on the next shift, so hex digits past the
      // type's width fail the parse.
      if (d < 0 || value > (type_max >> 4)) return std::nullopt;
      value = (value << 4) | uint64_t(d);
    }
    // For 32 bits the pattern is read as int32, so "$FFFFFFFF" gives -1.
    int64_t signed_value = bits == 64 ? int64_t(value) : int64_t(int32_t(uint32_t(value)));
    if (!negative) return signed_value;
    // The negation wraps inside the type, as the bit pattern's negation does.
    if (bits == 64) return int64_t(0 - uint64_t(signed_value));
    return int64_t(int32_t(0u - uint32_t(signed_value)));
  }
  // The negative limit is one larger, so "-2147483648" fits in 32 bits.
  const uint64_t limit = (bits == 64 ? uint64_t(std::numeric_limits<int64_t>::max())
                                     : uint64_t(std::numeric_limits<int32_t>::max())) +
                         (negative ? 1 : 0);
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = uint64_t(c - '0');
    // This check keeps value * 10 + d at or below the limit without overflowing.
    if (value > (limit - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  // Subtracting in uint64_t lets a value of 2^63 become the int64 minimum.
  return negative ? int64_t(0 - value) : int64_t(value);
}

}  // namespace

std::optional<std::int64_t> TryParseInt64(std::string_view text) { return ParseWhole(text, 64); }

// ParseWhole has already kept the value in int32 range, so the cast cannot change it.
std::optional<std::int32_t> TryParseInt32(std::string_view text) {
  auto v = ParseWhole(text, 32);
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

}  // namespace wyx::win
