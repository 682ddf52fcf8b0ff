// Where the machine keeps its IIS configuration and in which form, by the profile's IIS version:
// IIS 5 and 6 as a metabase file of ours ($WYX_ROOT/metabase.txt), IIS 7 and later as
// C:\Windows\System32\inetsrv\config\applicationHost.config.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/iis/iis_config.h"

namespace wyx::win {
class Root;
struct Profile;
}  // namespace wyx::win

namespace wyx::iis {

enum class Generation { None, Metabase, AppHost };

// None when the profile has no IIS (or a version that is not "major.minor"); AppHost when
// major x 10 + minor > 69.
Generation GenerationOf(const win::Profile& profile);
// The same for a "major.minor" text (such as the INetStp registry version).
Generation GenerationOfVersion(std::string_view version);

// The store's file on the host; empty for Generation::None.
std::filesystem::path StoreFile(win::Root& root, Generation generation);

// The metabase text: "[path]" lines opening a key ("/LM/W3SVC/1", "/LM/W3SVC/1/Root/f",
// "/LM/W3SVC/AppPools/p"), then "Name=Value" lines; "\" escapes "\", line feed (n) and carriage
// return (r) in paths and values.
std::string WriteMetabase(const Config& config);
bool ReadMetabase(std::string_view text, Config& config, std::string& error);

// applicationHost.config: false when a value cannot be written as XML.
bool WriteAppHost(const Config& config, std::string& text);
bool ReadAppHost(std::string_view text, Config& config, std::string& error);

// The configuration of the machine: a store not written yet is a freshly installed IIS. False
// with the reason when the profile has no IIS or the file is damaged (the file is left alone).
bool LoadConfig(win::Root& root, Config& config, std::string& error);
// Replaces the store's file whole (never half-written); false with the reason.
bool SaveConfig(win::Root& root, const Config& config, std::string& error);

}  // namespace wyx::iis
