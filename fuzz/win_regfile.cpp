// Fuzz target: REGEDIT4 import of arbitrary text into a registry store, then export.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/win/regfile.h"
#include "platform/win/result.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wyx::win::Registry* reg = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "wyxfuzz.XXXXXX").string();
    if (!mkdtemp(dir.data())) abort();
    wyx::win::Profile p = wyx::win::DefaultProfile();
    return new wyx::win::Registry(std::filesystem::path(dir) / "registry.db", p);
  }();
  std::string before = wyx::win::ExportRegText(*reg);
  try {
    wyx::win::ImportRegText(*reg, std::string(reinterpret_cast<const char*>(data), size), "fuzz.reg");
  } catch (const wyx::win::Error&) {
    // A refused file must leave the store as it was.
    if (wyx::win::ExportRegText(*reg) != before) abort();
    return 0;
  }
  // What was imported exports and imports again.
  std::string text = wyx::win::ExportRegText(*reg);
  wyx::win::ImportRegText(*reg, text, "again.reg");
  if (wyx::win::ExportRegText(*reg) != text) abort();
  return 0;
}
