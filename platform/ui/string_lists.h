// The text of a string list (Items, Lines) as the class library splits it into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wyx::ui {

// CR LF, LF and a lone CR each end a line, a last line without a break is kept, and a text that
// ends in a break has no empty line after it ("" is no lines). Unlike win::SplitLines, a lone CR
// breaks the line.
inline std::vector<std::string> TextToStrings(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      break;
    }
    out.emplace_back(text.substr(start, end - start));
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return out;
}

}  // namespace wyx::ui
