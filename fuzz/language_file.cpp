// Fuzz target: the language-file loader on any bytes, for a user whose language has a block.
#include "engine/script/message_table.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wyx::script::TMessageTable table;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  wyx::script::LoadLanguageText(text, "German", table);
  wyx::script::WriteLanguageBlock(table);
  return 0;
}
