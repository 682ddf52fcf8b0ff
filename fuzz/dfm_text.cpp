// Fuzz target: the text designer-file reader and the loader into a form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/dfm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    wyx::ui::DfmObject root = wyx::ui::ParseDfmText(text, "fuzz.dfm");
    wyx::ui::Form form;
    wyx::ui::LoadDfm(form, root, "fuzz.dfm");
    for (auto* c : form.Components())
      for (const auto& n : c->PropertyNames()) (void)c->GetProperty(n);
  } catch (const std::exception&) {
  }
  return 0;
}
