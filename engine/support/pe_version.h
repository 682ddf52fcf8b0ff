// Reader of the version resource of a PE file (an .exe or .dll image): the fixed file-information
// record and the translation list. Every offset and size the file states is checked against the
// file's real size; a file that lies gives "no version", never a read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace wyx::support {

struct PeVersionInfo {
  // VS_FIXEDFILEINFO
  uint32_t fileVersionMS = 0;
  uint32_t fileVersionLS = 0;
  uint32_t productVersionMS = 0;
  uint32_t productVersionLS = 0;
  uint32_t fileFlags = 0;
  uint32_t fileOS = 0;
  uint32_t fileType = 0;
  // "\VarFileInfo\Translation": each entry language id (low 16 bits), code page (high 16 bits).
  std::vector<uint32_t> translations;
};

// The version resource of an image held in memory; nullopt when it is not a PE image, has no
// RT_VERSION resource, or the resource has no valid fixed record (signature 0xFEEF04BD).
std::optional<PeVersionInfo> ReadPeVersionInfo(const uint8_t* data, size_t size);
// The same for a host file; nullopt also when it is not a regular file or cannot be read.
std::optional<PeVersionInfo> ReadPeVersionInfoFile(const std::filesystem::path& hostPath);

}  // namespace wyx::support
