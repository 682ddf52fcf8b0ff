// Fuzz target: machine.ini text over the default profile; a profile that reads must format and
// read back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win/profile.h"
#include "platform/win/result.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wyx::win::Profile p = wyx::win::DefaultProfile();
  try {
    wyx::win::ApplyProfileText(p, std::string(reinterpret_cast<const char*>(data), size), "fuzz.ini");
  } catch (const wyx::win::Error&) {
    return 0;
  }
  std::string text = wyx::win::FormatProfile(p);
  wyx::win::Profile q = wyx::win::DefaultProfile();
  wyx::win::ApplyProfileText(q, text, "formatted.ini");
  if (wyx::win::FormatProfile(q) != text) abort();
  return 0;
}
