// Reading the cabinets of a package: the embedded stream or the file beside the package, and the
// extraction of chosen entries under names of our own (an entry's name never picks a path).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/msi/msi.h"

namespace wyx::msi::detail {

// Extracts the entries named by `wanted`'s keys of the cabinet `cabinet` (a Media row's value:
// "#name" for a stream of the package, else a file in `packageFolder`) into `dir`, each as the
// file name given by its value. Entries the cabinet lacks are simply not there afterwards.
// False with the reason in `error` for a missing, unreadable or damaged cabinet, or for an entry
// that cannot be written ("Error writing to file: ...", with the system's cause).
bool ExtractCabinet(MSIHANDLE database, const std::string& cabinet, const std::filesystem::path& packageFolder,
                    const std::filesystem::path& dir, const std::map<std::string, std::string>& wanted,
                    std::string& error);

// The installer's error number for a failed extraction's `error`: a write that failed (1310),
// a cabinet that is missing (1311) or damaged (1335).
uint32_t CabinetErrorNumber(const std::string& cabinet, const std::string& error);

// Picks the entries of a cabinet as the extraction meets them: answers the name (relative to the
// extraction folder) to write an entry to, or nullptr to skip it. It must not throw.
using CabinetPicker = std::function<const char*(std::string_view entry)>;

// The same extraction with the picker choosing each entry's place (under `dir`, which must exist).
bool ExtractCabinet(MSIHANDLE database, const std::string& cabinet, const std::filesystem::path& packageFolder,
                    const std::filesystem::path& dir, const CabinetPicker& pick, std::string& error);

// Writes a cabinet (MSZIP) of the given entries: entry name -> source file.
bool WriteCabinet(const std::filesystem::path& cabFile, const std::map<std::string, std::filesystem::path>& entries,
                  std::string& error);

}  // namespace wyx::msi::detail
