// The comma-text codec.
#include "engine/support/comma_text.h"

#include <algorithm>

namespace wyx::support {

std::string JoinCommaText(const std::vector<std::string>& entries) { return JoinDelimitedText(entries, ','); }

std::string JoinDelimitedText(const std::vector<std::string>& entries, char delimiter) {
  // Without this case the single empty entry would be written as empty text, which SplitCommaText
  // reads back as no entries at all.
  if (entries.size() == 1 && entries[0].empty()) return "\"\"";
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += delimiter;
    const std::string& e = entries[i];
    // Only characters 1..32, a double quote or the delimiter force quoting; a NUL byte or any byte
    // above 32 is written as it is.
    const bool quote = std::any_of(e.begin(), e.end(), [delimiter](char c) {
      const auto u = static_cast<unsigned char>(c);
      return (u >= 1 && u <= 32) || c == '"' || c == delimiter;
    });
    if (!quote) {
      out += e;
      continue;
    }
    out += '"';
    for (char c : e) {
      // Each inner quote is written twice, so the entry say "hi" becomes "say ""hi""" in the
      // output.
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::vector<std::string> SplitCommaText(std::string_view text) {
  auto blank = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
  };
  std::vector<std::string> entries;
  size_t p = 0;
  const size_t n = text.size();
  while (p < n && blank(text[p])) ++p;
  while (p < n) {
    std::string entry;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          // Inside a quoted entry a doubled quote reads as one quote; any other quote closes the
          // entry.
          if (p + 1 < n && text[p + 1] == '"') {
            entry += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        entry += text[p++];
      }
    } else {
      // A plain entry stops at a blank or a comma, so the text "a b" reads as two entries.
      const size_t start = p;
      while (p < n && !blank(text[p]) && text[p] != ',') ++p;
      entry.assign(text.substr(start, p - start));
    }
    entries.push_back(std::move(entry));
    while (p < n && blank(text[p])) ++p;
    // A comma followed directly by another comma yields an empty plain entry on the next pass:
    // "a,,b" reads as a, "", b.
    if (p < n && text[p] == ',') {
      // A comma as the very last character adds the empty entry that the loop would otherwise
      // never reach.
      if (p + 1 == n) entries.emplace_back();
      ++p;
      while (p < n && blank(text[p])) ++p;
    }
  }
  return entries;
}

}  // namespace wyx::support
