// Fuzz target: the binary ("TPF0") designer-file reader, the loader and the writer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/dfm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes = "TPF0" + std::string(reinterpret_cast<const char*>(data), size);
  try {
    wyx::ui::DfmObject root = wyx::ui::ParseDfmBinary(bytes, "fuzz.dfm");
    // What we write must read back to the same tree.
    if (!(wyx::ui::ParseDfmBinary(wyx::ui::WriteDfmBinary(root), "again") == root) &&
        root.class_name.size() < 256)
      __builtin_trap();
    wyx::ui::Form form;
    wyx::ui::LoadDfm(form, root, "fuzz.dfm");
    for (auto* c : form.Components())
      if (auto* pic = c->Binary("Picture.Data")) (void)wyx::ui::DecodePictureData(*pic, true);
  } catch (const std::exception&) {
  }
  return 0;
}
