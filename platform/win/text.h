// Small text helpers shared by the stand-in: ASCII case folding and comparison, trimming.
#pragma once

#include <string>
#include <string_view>

namespace wyx::win {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Case-insensitive ordinal order (ASCII letters folded to upper case, then bytes); ties broken
// by the raw bytes so the order is total.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool LessNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) < 0; }
std::string_view Trim(std::string_view s);

}  // namespace wyx::win
