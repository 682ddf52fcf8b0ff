// Small text helpers of the UI stand-in: ASCII letter-case comparison and word splitting.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace wyx::ui {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

inline std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

inline std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

inline std::string_view Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The first word (up to a space or tab) and the rest after the separating blanks.
inline std::pair<std::string_view, std::string_view> SplitWord(std::string_view s) {
  s = Trim(s);
  std::size_t e = s.find_first_of(" \t");
  if (e == std::string_view::npos) return {s, {}};
  std::string_view rest = s.substr(e);
  std::size_t b = rest.find_first_not_of(" \t");
  return {s.substr(0, e), b == std::string_view::npos ? std::string_view() : rest.substr(b)};
}

// Less-than ignoring ASCII letter case, for maps keyed by names.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
  }
};

}  // namespace wyx::ui
