// Character conversions and limits shared by the designer-file readers (text, binary, loading).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::ui::dfm_detail {

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf16(std::string& out, const std::vector<std::uint32_t>& units);

constexpr int kMaxDepth = 200;  // nesting of objects, lists and collections

}  // namespace wyx::ui::dfm_detail
