// Registry values read by one path in the machine's view.
#include "engine/support/registry_values.h"

#include <vector>

#include "engine/support/trace_log.h"

namespace wyx::support {

std::optional<std::string> ReadRegistryValueRaw(const Machine& machine, win::RootKey rootKey, std::string_view path,
                                                uint32_t requiredType) {
  // The last backslash splits key from value name: "Software\X\Ver" opens "Software\X" and reads
  // "Ver".
  size_t cut = path.rfind('\\');
  if (cut == std::string_view::npos) return std::nullopt;
  auto value = machine.root.LookupValue(rootKey, path.substr(0, cut), path.substr(cut + 1), machine.registryView);
  if (!value) {
    TraceIgnoredFailure("reading " + std::string(win::RootKeyName(rootKey)) + "\\" + std::string(path), value.error());
    return std::nullopt;
  }
  // Only an exact type match is returned, and its bytes are copied unchanged with no decoding.
  if (!*value || value.value()->type != requiredType) return std::nullopt;
  const std::vector<uint8_t>& bytes = value.value()->data;
  return std::string(bytes.begin(), bytes.end());
}

std::string ReadRegistryMultiString(const Machine& machine, win::RootKey rootKey, std::string_view path) {
  std::string data = ReadRegistryValueRaw(machine, rootKey, path, win::REG_MULTI_SZ).value_or("");
  // Whatever the last byte is, it is removed; a value whose data is empty stays "".
  if (!data.empty()) data.pop_back();
  return data;
}

std::string ReadRegistryBinary(const Machine& machine, win::RootKey rootKey, std::string_view path) {
  return ReadRegistryValueRaw(machine, rootKey, path, win::REG_BINARY).value_or("");
}

}  // namespace wyx::support
