// Fuzz target: REGEDIT4 import of arbitrary text into a registry store, then export.
//
// Every input starts from the same store, made once per process and copied for each input, so
// the store does not grow with the inputs run before and a fault reproduces from its input
// alone. The store keeps only the keys behind the alias roots: every export walks the whole
// store, and the profile's seeded values, which the import never reads, made up most of it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/win/regfile.h"
#include "platform/win/registry.h"
#include "platform/win/result.h"

namespace fs = std::filesystem;

namespace {

fs::path g_seeded, g_work;
wyx::win::Profile g_profile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where the machine has a memory file system: the store commits on every import.
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string dir = (base / "wyxfuzz.XXXXXX").string();
  if (!mkdtemp(dir.data())) abort();
  g_profile = wyx::win::DefaultProfile();
  g_seeded = fs::path(dir) / "seeded.db";
  g_work = fs::path(dir) / "registry.db";
  {
    using wyx::win::RootKey;
    wyx::win::Registry seed(g_seeded, g_profile);
    for (RootKey root : {RootKey::CurrentUser, RootKey::LocalMachine, RootKey::Users})
      for (const std::string& key : seed.EnumSubkeys(root, "", wyx::win::View::Reg64))
        seed.DeleteTree(root, key, wyx::win::View::Reg64);
    seed.CreateKey(RootKey::LocalMachine, "SOFTWARE\\Classes", wyx::win::View::Reg64);
    seed.CreateKey(RootKey::LocalMachine, "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current", wyx::win::View::Reg64);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fs::copy_file(g_seeded, g_work, fs::copy_options::overwrite_existing);
  auto reg = std::make_unique<wyx::win::Registry>(g_work, g_profile);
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
