// Fuzz target of the hash-table stream loader: any bytes load or fail with the format error,
// and whatever loaded survives a save and a reload unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/support/string_hash_table.h"

using namespace wyx::support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool caseSensitive : {false, true}) {
    TStringHashTable t(caseSensitive, 2.0, 0);
    try {
      t.LoadFromBytes(bytes);
    } catch (const EHashStreamError&) {
    }
    const std::string saved = t.SaveToBytes();
    TStringHashTable u(caseSensitive, 2.0, 0);
    u.LoadFromBytes(saved);  // a stream we wrote must load without error
    if (u.Count() != t.Count()) std::abort();
    auto e = t.GetEnumerator();
    std::string v;
    while (e->MoveNext())
      if (!u.TryGetValue(e->CurrentKey(), v) || v != e->CurrentValue()) std::abort();
  }
  return 0;
}
