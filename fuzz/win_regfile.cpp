// Fuzz target: REGEDIT4 import of arbitrary text into a registry store, then export.
//
// Every input starts from the same store, made once per process and copied for each input, so
// the store does not grow with the inputs run before and a fault reproduces from its input
// alone. The store keeps only the keys behind the alias roots: every export walks the whole
// store, and the profile's seeded values, which the import never reads, made up most of it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/win/files.h"
#include "platform/win/regfile.h"
#include "platform/win/registry.h"
#include "platform/win/result.h"

namespace {

// Both stores live in memory: a store file per input cost more than the input's whole work.
std::unique_ptr<wyx::win::Registry> g_seeded, g_work;
std::string g_seededText;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using wyx::win::RootKey;
  // Earlier versions kept the stores in a folder of /dev/shm (or TEMP), which a crash or a kill
  // left behind; one untouched for ten minutes has no run left behind it.
  for (const std::filesystem::path& base : {std::filesystem::path("/dev/shm"), std::filesystem::temp_directory_path()})
    if (std::filesystem::is_directory(base)) wyx::win::RemoveAbandonedFolders(base.string(), "wyxfuzz.", 10 * 60);
  const wyx::win::Profile profile = wyx::win::DefaultProfile();
  g_seeded = wyx::win::Registry::InMemory(profile);
  for (RootKey root : {RootKey::CurrentUser, RootKey::LocalMachine, RootKey::Users})
    for (const std::string& key : g_seeded->EnumSubkeys(root, "", wyx::win::View::Reg64))
      g_seeded->DeleteTree(root, key, wyx::win::View::Reg64);
  g_seeded->CreateKey(RootKey::LocalMachine, "SOFTWARE\\Classes", wyx::win::View::Reg64);
  g_seeded->CreateKey(RootKey::LocalMachine, "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current",
                      wyx::win::View::Reg64);
  g_work = wyx::win::Registry::InMemory(profile);
  g_work->CopyFrom(*g_seeded);
  g_seededText = wyx::win::ExportRegText(*g_seeded);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wyx::win::Registry& reg = *g_work;
  try {
    wyx::win::ImportRegText(reg, std::string(reinterpret_cast<const char*>(data), size), "fuzz.reg");
  } catch (const wyx::win::Error&) {
    // A refused file must leave the store as it was.
    if (wyx::win::ExportRegText(reg) != g_seededText) abort();
    return 0;
  }
  // What was imported exports and imports again.
  std::string text = wyx::win::ExportRegText(reg);
  wyx::win::ImportRegText(reg, text, "again.reg");
  if (wyx::win::ExportRegText(reg) != text) abort();
  // Only an imported input changed the store (a refused one is checked to leave it as it was).
  reg.CopyFrom(*g_seeded);
  return 0;
}
