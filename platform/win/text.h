// Small text helpers shared by the whole engine: ASCII case folding, comparison, ordering and
// hashing without letter case, searching without letter case, trimming, lines, hex digits. Letter case here is the
// ASCII letters only, as Windows compares names; other bytes compare as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::win {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Position of the first occurrence of `part` at or after `from`, npos when none; an empty part
// is found at `from` (when from <= text.size()).
std::size_t FindNoCase(std::string_view text, std::string_view part, std::size_t from = 0);
inline bool ContainsNoCase(std::string_view text, std::string_view part) {
  return FindNoCase(text, part) != std::string_view::npos;
}

// Case-insensitive ordinal order (ASCII letters folded to upper case, then bytes); ties broken
// by the raw bytes so the order is total. For sorting listings.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool LessNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) < 0; }

// The same order without the tie-break, for maps and sets keyed by names: texts that differ
// only in letter case are one key.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};
// Hashing and equality for unordered containers keyed by names without letter case.
struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept;
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsNoCase(a, b); }
};

// Without leading and trailing spaces, tabs, CR and LF.
std::string_view Trim(std::string_view s);
// Without one CR at its end: what is left of a CR LF break in a line that was split at its LF.
inline std::string_view WithoutTrailingCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}
inline void DropTrailingCr(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

// The one line rule of texts read from files, pipes and answers: a line ends at LF or CR LF, the
// break not part of it; a last line without a break is kept (a CR ending it dropped, as a break
// cut short); a text that ends in a break has no empty line after it, and "" has no lines. A CR
// inside a line stays in it.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The next line (a view into the text); false at the end of the text.
  bool Next(std::string_view& line);
  // Where the next line starts; a reader that skips a stretch of the text itself moves on to
  // the start of a line after it.
  std::size_t Position() const { return pos_; }
  void MoveTo(std::size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};
std::vector<std::string> SplitLines(std::string_view text);

// The value of a hexadecimal digit of either letter case, -1 for any other character.
int HexDigitValue(char c);

// The one grammar of whole numbers in texts (command parameters, form properties, ...):
//   number  = { " " } [ "+" | "-" ] ( digits | ( "$" | "x" | "X" | "0x" | "0X" ) hexdigits )
// Nothing may follow the digits. Decimal values must fit the type; hexadecimal ones may use all
// its bits and are read as the signed value of those bits ("$FFFFFFFF" is -1 for 32 bits), a
// sign applying to that value (its negation wraps inside the type).
std::optional<std::int64_t> TryParseInt64(std::string_view text);
std::optional<std::int32_t> TryParseInt32(std::string_view text);

}  // namespace wyx::win
