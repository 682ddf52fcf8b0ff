// Fuzz target: the PE version-resource reader on arbitrary bytes; it must answer without reading
// outside the buffer, and a version it finds must be found again in a copy of just those bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/support/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto info = wyx::support::ReadPeVersionInfo(data, size);
  if (info) {
    std::vector<uint8_t> copy(data, data + size);
    auto again = wyx::support::ReadPeVersionInfo(copy.data(), copy.size());
    if (!again || again->fileVersionMS != info->fileVersionMS || again->translations != info->translations) abort();
  }
  return 0;
}
