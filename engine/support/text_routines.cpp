// Text and number routines behind the variable and text commands (see text_routines.h).
#include "engine/support/text_routines.h"

#include <locale.h>
#include <wctype.h>

#include <limits>

#include "platform/win/text.h"
#include "platform/win/utf8.h"

namespace wyx::support {

// The message quotes the rejected text, e.g. "'1x' is not a valid integer value".
ConversionError::ConversionError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid integer value") {}

namespace {

// One code point of UTF-8 at text[i]; `length` 0 when the bytes there are not valid UTF-8.
char32_t DecodeAt(std::string_view text, size_t i, size_t& length) {
  // Lead bytes C2..DF start 2-byte sequences, E0..EF 3-byte, and F0..F4 4-byte. A lead byte of
  // 80..C1 gives n 0, so length stays 0.
  unsigned char c = static_cast<unsigned char>(text[i]);
  length = 0;
  if (c < 0x80) return length = 1, c;
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  // Bytes F5..FF fall into the 3-byte branch of the chain above, so the second test rejects them.
  // A sequence cut off by the end of the text is rejected too.
  if (n == 0 || (c >= 0xF0 && n != 4) || i + n > text.size()) return 0;
  char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  // Rejects overlong forms (3 bytes below U+0800, 4 bytes below U+10000), code points above
  // U+10FFFF and surrogates. 2-byte overlongs are already excluded because 2-byte leads start at
  // C2.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  length = n;
  return cp;
}

// The case tables of the system code page: the C.UTF-8 locale, or plain ASCII without it.
locale_t Utf8Locale() {
  // The locale is created once on first use and kept. When neither locale name exists it stays
  // null, and only ASCII letters change case.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
    return l;
  }();
  return loc;
}

char32_t MapCase(char32_t cp, bool upper) {
  // ASCII letters are mapped directly, so they convert even without a UTF-8 locale.
  if (cp < 0x80) {
    if (upper && cp >= 'a' && cp <= 'z') return cp - 32;
    if (!upper && cp >= 'A' && cp <= 'Z') return cp + 32;
    return cp;
  }
  locale_t loc = Utf8Locale();
  if (!loc) return cp;
  return char32_t(upper ? towupper_l(wint_t(cp), loc) : towlower_l(wint_t(cp), loc));
}

size_t EncodedLength(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Bytes that are not valid UTF-8 are copied unchanged, one at a time. With sameLength, a mapping
// whose UTF-8 length differs is dropped and the character kept. The output then has the input's
// byte length, and every offset in it points at the same character.
std::string ConvertCase(std::string_view text, bool upper, bool sameLength) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n;
    char32_t cp = DecodeAt(text, i, n);
    if (n == 0) {
      out += text[i++];
      continue;
    }
    char32_t mapped = MapCase(cp, upper);
    if (sameLength && EncodedLength(mapped) != n) mapped = cp;
    win::AppendUtf8(out, mapped);
    i += n;
  }
  return out;
}

}  // namespace

int64_t ParseInt64(std::string_view text) {
  auto v = win::TryParseInt64(text);
  if (!v) throw ConversionError(text);
  return *v;
}

int32_t ParseInt32(std::string_view text) {
  auto v = win::TryParseInt32(text);
  if (!v) throw ConversionError(text);
  return *v;
}

std::string AnsiUpperCase(std::string_view text) { return ConvertCase(text, true, false); }
std::string AnsiLowerCase(std::string_view text) { return ConvertCase(text, false, false); }
std::string FoldUpperSameLength(std::string_view text) { return ConvertCase(text, true, true); }
std::string FoldLowerSameLength(std::string_view text) { return ConvertCase(text, false, true); }

std::string TrimText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string ReplaceText(std::string_view source, std::string_view find, std::string_view replacement,
                        bool ignoreCase, bool replaceAll) {
  // An empty find, or one longer than the source, leaves the source unchanged.
  if (find.empty() || find.size() > source.size()) return std::string(source);
  std::string foldedSource, foldedFind;
  std::string_view haystack = source, needle = find;
  if (ignoreCase) {
    // Same-length folding keeps offsets found in the folded haystack valid in source, and the
    // output is copied from the unfolded source.
    foldedSource = FoldUpperSameLength(source);
    foldedFind = FoldUpperSameLength(find);
    haystack = foldedSource;
    needle = foldedFind;
  }
  std::string out;
  size_t from = 0;
  while (from <= haystack.size()) {
    size_t at = haystack.find(needle, from);
    if (at == std::string_view::npos) break;
    out.append(source.substr(from, at - from));
    out.append(replacement);
    // Matches never overlap because the search resumes after each one. Example: "aaa" with find
    // "aa", replacement "X" and replaceAll gives "Xa".
    from = at + needle.size();
    if (!replaceAll) break;
  }
  out.append(source.substr(from));
  return out;
}

StringParts ParseStringParts(std::string_view text, std::string_view pattern, int32_t mode, bool trim,
                             bool ignoreCase) {
  std::string foldedText, foldedPattern;
  std::string_view t = text, pat = pattern;
  if (ignoreCase) {
    foldedText = FoldLowerSameLength(text);
    foldedPattern = FoldLowerSameLength(pattern);
    t = foldedText;
    pat = foldedPattern;
  }
  const int64_t len = int64_t(text.size());
  // Position p of the cut (1-based), skip s from p to the second part, adjustment a of the end
  // of the first part.
  int64_t p = 0, s = 1, a = 1;
  // Mode 0 cuts at the first match of pattern and mode 1 at the last. Mode 2 cuts after n bytes,
  // mode 3 before the last n. Example: mode 0 on "key=value" with "=" gives p 4, first "key",
  // second "value".
  switch (mode) {
    case 0: {
      s = int64_t(pat.size());
      size_t at = pat.empty() ? std::string_view::npos : t.find(pat);
      // Without a match, p lies past the end: first is the whole text and second "". Mode 1
      // instead gives first "" and second the whole text (p 1, s 0).
      p = at == std::string_view::npos ? len + 1 : int64_t(at) + 1;
      break;
    }
    case 1: {
      s = int64_t(pat.size());
      size_t at = pat.empty() ? std::string_view::npos : t.rfind(pat);
      if (at == std::string_view::npos) {
        p = 1;
        s = 0;
      } else {
        p = int64_t(at) + 1;
      }
      break;
    }
    case 2:
    case 3: {
      a = 0;
      auto n = win::TryParseInt32(pattern);
      if (!n) {
        p = 0;
        break;
      }
      // Example with "abcdef" and "2": mode 2 gives "ab"/"cdef", mode 3 gives "abcd"/"ef". A
      // pattern that is no number leaves p 0, so both parts are empty; so does an unknown mode.
      p = mode == 2 ? int64_t(*n) : len - int64_t(*n);
      // A cut at 0 comes from mode 2 with "0" or mode 3 with n equal to the length. It becomes p
      // 1, a 1, s -1, giving first "" and second the whole text.
      if (p == 0 && (mode == 3 || *n == 0)) {
        p = 1;
        a = 1;
        s = -1;
      }
      break;
    }
    default:
      break;
  }
  StringParts parts;
  if (p != 0) {
    // Clamping keeps out-of-range cuts inside the text. Mode 3 with n beyond the length gives a
    // negative p, so first "" and second the whole text. Mode 2 with n beyond gives first the
    // whole text and second "".
    int64_t firstLength = std::min<int64_t>(std::max<int64_t>(p - a, 0), len);
    parts.first = std::string(text.substr(0, size_t(firstLength)));
    int64_t from = std::max<int64_t>(p + s, 1);
    if (from <= len) parts.second = std::string(text.substr(size_t(from - 1)));
  }
  if (trim) {
    parts.first = TrimText(parts.first);
    parts.second = TrimText(parts.second);
  }
  return parts;
}

std::string Mathematics(MathGenerator& g, std::string_view a, std::string_view b,
                        std::string_view operation) {
  auto op = win::TryParseInt64(operation);
  if (!op) return "";
  const int64_t o = *op;
  // Only operations 0..15 exist. Operand a is parsed for all but 11, and b only for 0..9 and 13.
  // An operand that is needed but unparsable gives "".
  if (o < 0 || o > 15) return "";
  int64_t A = 0, B = 0;
  if (o != 11) {
    auto v = win::TryParseInt64(a);
    if (!v) return "";
    A = *v;
  }
  if (o < 10 || o == 13) {
    auto v = win::TryParseInt64(b);
    if (!v) return "";
    B = *v;
  }
  // Operations 0..2 use unsigned 64-bit arithmetic, so overflow wraps modulo 2^64 instead of being
  // undefined.
  const uint64_t ua = uint64_t(A), ub = uint64_t(B);
  int64_t r = 0;
  switch (o) {
    case 0: r = int64_t(ua + ub); break;
    case 1: r = int64_t(ua - ub); break;
    case 2: r = int64_t(ua * ub); break;
    case 3:
    case 4:
      // Division by zero, and INT64_MIN divided by -1 (whose quotient does not fit), give "".
      if (B == 0 || (A == std::numeric_limits<int64_t>::min() && B == -1)) return "";
      r = o == 3 ? A / B : A % B;
      break;
    case 5: r = A & B; break;
    case 6: r = A | B; break;
    case 7: r = A ^ B; break;
    // Negative shifts or shifts of 64 or more give 0. Shifting the unsigned value makes the right
    // shift logical.
    case 8: r = (B < 0 || B > 63) ? 0 : int64_t(ua << B); break;
    case 9: r = (B < 0 || B > 63) ? 0 : int64_t(ua >> B); break;
    case 10: r = ~A; break;
    // The first byte of a, not its number, is the result; an empty a gives 0.
    case 11: r = a.empty() ? 0 : static_cast<unsigned char>(a[0]); break;
    case 12: return std::string(1, char(ua & 0xFF));
    case 13:
      g.multiplier = int32_t(uint32_t(ua));
      g.increment = int32_t(uint32_t(ub));
      r = int64_t(ua + ub);
      break;
    case 14:
      g.seed = int32_t(uint32_t(ua));
      r = g.seed;
      break;
    case 15: {
      // One linear congruential step in 32-bit unsigned arithmetic. The seed becomes next % 32767,
      // which is negative when next is, and it advances even when A is 0 and "" is returned.
      // Example: multiplier 3, seed 5, increment 1 gives next 16; with A 10 the result is "6".
      int32_t next = int32_t(uint32_t(g.multiplier) * uint32_t(g.seed) + uint32_t(g.increment));
      g.seed = next % 32767;
      if (A == 0) return "";
      r = int64_t(next) % A;
      break;
    }
  }
  return std::to_string(r);
}

SplitResult SplitAtFirst(std::string_view text, std::string_view separator) {
  size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
  if (at == std::string_view::npos) return {std::string(text), ""};
  return {std::string(text.substr(0, at)), std::string(text.substr(at + separator.size()))};
}

// Example: '\\' in "a\b\c" gives 4.
int LastCharPos(char c, std::string_view text) {
  size_t at = text.rfind(c);
  return at == std::string_view::npos ? 0 : int(at) + 1;
}

// Example: "1.2.3" returns 1 and leaves "2.3", then 2 and "3", then 3 and "". "x.1" throws from
// ParseInt32, while "x" gives 0.
int32_t TakeVersionPart(std::string& version) {
  if (version.empty()) return 0;
  size_t dot = version.find('.');
  if (dot == std::string::npos) {
    int32_t n = win::TryParseInt32(version).value_or(0);
    version.clear();
    return n;
  }
  int32_t n = ParseInt32(std::string_view(version).substr(0, dot));
  version.erase(0, dot + 1);
  return n;
}

}  // namespace wyx::support
