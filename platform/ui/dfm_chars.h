// Character conversions and limits shared by the designer-file readers (text, binary, loading).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::ui::dfm_detail {

// Windows-1252 bytes, as 8-bit designer files hold them, in UTF-8.
std::string Cp1252ToUtf8(std::string_view s);
// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf16(std::string& out, const std::vector<std::uint32_t>& units);

constexpr int kMaxDepth = 200;  // nesting of objects, lists and collections

}  // namespace wyx::ui::dfm_detail
