// Text and number routines behind the variable and text commands: whole-number parameters, the
// locale-aware letter case of the system code page, the search-and-replace and split rules, version parts, and
// the integer arithmetic with its seeded generator. Pure functions over texts the caller expanded.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wyx::support {

// A text that should hold a whole number and does not. Message: "'abc' is not a valid integer
// value". A command that does not catch it ends the run with a runtime error of its line.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::string_view text);
};

// Whole numbers of command parameters, in the one number grammar of win::TryParseInt64 (optional
// leading spaces, a sign, decimal digits or hexadecimal ones after "$", "x" or "0x"; nothing
// after the digits; hexadecimal values read as the signed value of the type's bits); a text
// that is not one raises ConversionError.
int64_t ParseInt64(std::string_view text);  // raises ConversionError
int32_t ParseInt32(std::string_view text);  // raises ConversionError

// Letter case of the system code page (UTF-8): every character with a simple case mapping is
// mapped; bytes that are not valid UTF-8 are kept as they are.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// The same, but a character whose other case has another encoded length is left unchanged, so
// every byte position of the result matches the original (for searching on folded copies).
std::string FoldUpperSameLength(std::string_view text);
std::string FoldLowerSameLength(std::string_view text);

// Removes leading and trailing spaces and control characters (bytes up to 32).
std::string TrimText(std::string_view text);

// Replaces, left to right without overlap, the first occurrence of `find` in `source` (or every
// one when replaceAll). With ignoreCase the search runs on upper-cased copies; the result keeps
// the source's own characters. An empty `find`, or one longer than the source, leaves the
// source unchanged.
std::string ReplaceText(std::string_view source, std::string_view find, std::string_view replacement,
                        bool ignoreCase, bool replaceAll);

// The two parts of "Parse String".
struct StringParts {
  std::string first;
  std::string second;
  bool operator==(const StringParts&) const = default;
};
// Modes: 0 around the first occurrence of `pattern`, 1 around its last occurrence, 2 the first
// N characters and the rest, 3 all but the last N characters and the last N (N: `pattern` read
// with win::TryParseInt32; not a number gives two empty parts). Any other mode gives two empty parts.
// ignoreCase searches lower-cased copies; trim trims both parts (TrimText).
StringParts ParseStringParts(std::string_view text, std::string_view pattern, int32_t mode, bool trim,
                             bool ignoreCase);

// The generator of "Mathematics": three 32-bit values, all 0 at start. Each run keeps its own.
struct MathGenerator {
  int32_t multiplier = 0;
  int32_t increment = 0;
  int32_t seed = 0;
};

// One "Mathematics" operation on the expanded operands `a` and `b` and the operation number text.
// Arithmetic wraps at 64 bits. Gives the result text, or an empty text for every failure: an
// operand or operation that is not a number (only the operands an operation reads are parsed), a
// division or remainder by 0, INT64_MIN div/mod -1, an operation number outside 0..15.
// Shifts by B outside 0..63 give 0.
std::string Mathematics(MathGenerator& generator, std::string_view a, std::string_view b,
                        std::string_view operation);

// --- splitting and version parts (positions 1-based) ---

struct SplitResult {
  std::string head;
  std::string tail;
  bool operator==(const SplitResult&) const = default;
};
// head: the text before the first separator, tail: everything after it; without the separator
// (or with an empty one) the head is the whole text and the tail empty.
SplitResult SplitAtFirst(std::string_view text, std::string_view separator);
// Position of the last occurrence of c, 0 when absent.
int LastCharPos(char c, std::string_view text);
// Takes the next part of a version text: "" gives 0; a text with "." gives the number before
// the first "." and loses it and the dot; a text without "." gives its number (0 when it is
// none) and becomes "". A part before a dot that is not a number raises ConversionError.
int32_t TakeVersionPart(std::string& version);

}  // namespace wyx::support
