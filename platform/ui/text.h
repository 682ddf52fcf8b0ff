// Small text helpers of the UI stand-in: ASCII letter-case comparison (the Windows stand-in's)
// and word splitting.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/win/text.h"

namespace wyx::ui {

using win::AsciiLower;
using win::AsciiUpper;
using win::EqualsNoCase;
using win::NoCaseLess;  // less-than ignoring ASCII letter case, for maps keyed by names
using win::Trim;


// The first word (up to a space or tab) and the rest after the separating blanks.
inline std::pair<std::string_view, std::string_view> SplitWord(std::string_view s) {
  s = Trim(s);
  std::size_t e = s.find_first_of(" \t");
  if (e == std::string_view::npos) return {s, {}};
  std::string_view rest = s.substr(e);
  std::size_t b = rest.find_first_not_of(" \t");
  return {s.substr(0, e), b == std::string_view::npos ? std::string_view() : rest.substr(b)};
}

}  // namespace wyx::ui
