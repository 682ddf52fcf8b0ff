// The UTF-8 form of code points, for readers that build text from character codes (designer
// files, rich text, the case tables).
#pragma once

#include <cstdint>
#include <string>

namespace wyx::win {

// Appends the UTF-8 form of a code point (a surrogate or a value above U+10FFFF is written as
// it comes; callers that read outside text check it first).
void AppendUtf8(std::string& out, std::uint32_t code_point);

}  // namespace wyx::win
