// Parsing the property string of an installer call.
#include "platform/msi/call/property_string.h"

#include <cctype>

namespace wyx::msi {

namespace {
// Only these four characters separate pairs; any other byte, a vertical tab included, belongs to a
// name or value.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
}  // namespace

std::optional<PropertyPairs> ParsePropertyString(std::string_view text) {
  PropertyPairs pairs;
  size_t p = 0;
  const size_t n = text.size();
  while (true) {
    while (p < n && IsBlank(text[p])) ++p;
    // An empty or all-blank text ends here and gives an empty list rather than nullopt.
    if (p >= n) break;
    if (!NameStart(text[p])) return std::nullopt;
    size_t s = p;
    while (p < n && NameChar(text[p])) ++p;
    std::string name(text.substr(s, p - s));
    // The name ends at its first non-name character, which must be '='; so "X =a" or "X.Y" at the
    // end fails.
    if (p >= n || text[p] != '=') return std::nullopt;
    ++p;
    std::string value;
    if (p < n && text[p] == '"') {
      ++p;
      bool closed = false;
      while (p < n) {
        if (text[p] == '"') {
          // A doubled quote stays in the value as one: X="a""b" gives a"b.
          if (p + 1 < n && text[p + 1] == '"') {
            value += '"';
            p += 2;
            continue;
          }
          ++p;
          closed = true;
          break;
        }
        value += text[p++];
      }
      if (!closed) return std::nullopt;
      if (p < n && !IsBlank(text[p])) return std::nullopt;  // "a"b is no value
    } else {
      while (p < n && !IsBlank(text[p])) {
        // An unquoted value may not hold a quote: X=a"b fails.
        if (text[p] == '"') return std::nullopt;
        value += text[p++];
      }
    }
    // A repeated name overwrites the earlier value in its first position, so names stay unique.
    bool replaced = false;
    for (auto& [k, v] : pairs)
      if (k == name) {
        v = value;
        replaced = true;
      }
    if (!replaced) pairs.emplace_back(std::move(name), std::move(value));
  }
  return pairs;
}

}  // namespace wyx::msi
