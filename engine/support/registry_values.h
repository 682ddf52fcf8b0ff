// Registry values read by one path ("KEY\\...\\VALUE"), the key opened in the machine's registry
// view; a value that is missing or of another type, or a store that cannot be used, gives the
// neutral value (the last leaves a trace line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/support/file_routines.h"
#include "platform/win/registry.h"

namespace wyx::support {

// The raw bytes of the value; nullopt when the path has no backslash, the key or value is
// missing, the value's type differs from requiredType or the store cannot be used (which
// leaves a trace line).
std::optional<std::string> ReadRegistryValueRaw(const Machine& machine, win::RootKey rootKey, std::string_view path,
                                                uint32_t requiredType);
// A REG_MULTI_SZ as one text: its raw bytes without the very last one (the items stay separated
// by NUL and the text ends with the last item's NUL). "" when missing or empty.
std::string ReadRegistryMultiString(const Machine& machine, win::RootKey rootKey, std::string_view path);
// A REG_BINARY as a text holding its raw bytes; "" when missing.
std::string ReadRegistryBinary(const Machine& machine, win::RootKey rootKey, std::string_view path);

}  // namespace wyx::support
