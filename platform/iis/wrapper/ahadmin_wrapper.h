// The calling forms of the IIS 7 wrapper library (ahadmin_wrapper.dll): twelve exports with C
// linkage over the applicationHost configuration. Texts are 8-bit NUL-terminated strings, flags
// one-byte Booleans, numbers 32-bit integers; texts come back through a buffer the caller owns.
// Every export answers 0 on failure.
#pragma once

#include <cstdint>

namespace wyx::iis {

// The longest text, with its NUL, that goes into or comes out of the library: the size of the
// caller's result buffer. A text that does not fit is refused (input) or cut and answered as a
// failure (output); the buffer always ends up NUL-terminated.
inline constexpr std::int32_t kWrapperTextLimit = 102400;

}  // namespace wyx::iis

extern "C" {
using GetIISSiteListFn = std::int32_t (*)(char* buffer, std::int32_t size);
using GetIISSiteIndexFn = std::int32_t (*)(const char* description, std::int32_t* index);
using GetIISPropertyFn = std::uint8_t (*)(std::int32_t site, const char* folder, const char* property, char* buffer,
                                          std::int32_t size);
using SetIISPropertyFn = std::int32_t (*)(std::int32_t site, const char* folder, const char* property,
                                          const char* value);
using CreateIISSiteFn = std::int32_t (*)(const char* description, std::int32_t site, const char* ip,
                                         const char* hostHeader, const char* port, const char* sslPort,
                                         std::int32_t connectionTimeout, std::uint8_t keepAlive, std::uint8_t logging,
                                         std::uint8_t enableAsp, std::uint8_t allowExe, std::uint8_t unlimited,
                                         std::uint8_t extra, std::int32_t maxConnections, std::int32_t serverSize);
using CreateIISSiteFolderFn = std::int32_t (*)(const char* folder, std::int32_t site, const char* path,
                                               std::uint8_t readSource, std::uint8_t read, std::uint8_t write,
                                               std::uint8_t browse, std::uint8_t logVisits, std::uint8_t indexed,
                                               std::int32_t applicationMode, std::int32_t executePermissions,
                                               std::uint8_t enableDefaultDoc, const char* defaultDoc,
                                               const char* footer, std::uint8_t anonymous, std::uint8_t ntlm,
                                               std::uint8_t basic, const char* mimeMap, const char* pool);
using DeleteIISSiteFolderFn = std::int32_t (*)(std::int32_t site, const char* folder);
using DeleteIISSiteFn = std::int32_t (*)(std::int32_t site);
using ControlIISSiteFn = std::int32_t (*)(std::int32_t site, std::int32_t operation);
using GetIISSiteStateFn = std::int32_t (*)(std::int32_t site, std::int32_t* state);
using GetIISAnonUserFn = std::int32_t (*)(char* buffer, std::int32_t size);
using GetIISUniqueAccountIDFn = std::int32_t (*)(std::int32_t* number);
}
