// REGEDIT4 text of the registry store, for tests and people: export a key tree, import a file
// in one transaction.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/registry.h"

namespace wyx::win {

// The REGEDIT4 text of the key named `key` ("HKLM\SOFTWARE\X", long or short root names) and
// everything below it, or of the whole store when `key` is empty. Keys are written as they
// are stored (no view redirection; HKCC as the HKLM key it stands for, an HKCR key as the
// user's key and the machine's behind it, whichever exist), subkeys in enumeration order,
// values in their stored order. Throws Error for an unknown root or a missing key.
std::string ExportRegText(Registry& registry, std::string_view key = {});

// Applies REGEDIT4 text in one transaction: "[KEY]" creates a key, "[-KEY]" deletes a tree,
// values are set or (with "=-") deleted, keys taken as stored (no view redirection; an HKCR key
// through the merged view, so a change lands in the user's key where it exists). Throws
// Error "FILE:LINE: why" for the first malformed line, with nothing applied.
// One value as its REGEDIT4 line without the line end ("\"Name\"=dword:0000002a").
std::string FormatRegValue(const RegValueEntry& value);

void ImportRegText(Registry& registry, std::string_view text, const std::string& file_name);
void ImportRegFile(Registry& registry, const std::filesystem::path& file);

}  // namespace wyx::win
