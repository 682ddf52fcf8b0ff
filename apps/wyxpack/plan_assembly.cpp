// The package rows of Install Assembly: the assembly file and its MsiAssembly and MsiAssemblyName rows.
#include "apps/wyxpack/tracked_planner.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "engine/script/tracked_lines.h"
#include "engine/script/variable_manager.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace wyxpack::planning {

namespace fs = std::filesystem;
namespace ws = wyx::script;

void LinePlanner::InstallAssembly() {
  const fs::path file = PackedSource(1, "assembly");
  const bool global = Raw(4).empty() || ws::TextToBool(Literal(4, "global cache flag"));
  static const char* const kParts[] = {"Version", "Culture", "PublicKeyToken", "processorArchitecture"};
  std::map<std::string, std::string> parts;  // by the part's name as the table spells it
  const std::string& strongName = Literal(2, "strong name");
  std::size_t at = strongName.find(',');
  parts["Name"] = std::string(wyx::win::Trim(strongName.substr(0, at)));
  while (at != std::string::npos) {
    const std::size_t end = strongName.find(',', at + 1);
    // When no comma follows, end is npos and is passed as the length, which takes the rest of the
    // text.
    const std::string item(wyx::win::Trim(strongName.substr(at + 1, end == std::string::npos ? end : end - at - 1)));
    at = end;
    const std::size_t eq = item.find('=');
    const char* const* part = std::find_if(std::begin(kParts), std::end(kParts), [&](const char* p) {
      return eq != std::string::npos && wyx::win::EqualsNoCase(wyx::win::Trim(item.substr(0, eq)), p);
    });
    // An item without "=", an unknown part or a repeated one, as in "Version=1, version=2", is
    // refused.
    if (part == std::end(kParts) || parts.count(*part))
      Fail("the strong name's part \"" + item + "\" is not one of Version, Culture, PublicKeyToken or processorArchitecture (once each)");
    parts[*part] = std::string(wyx::win::Trim(item.substr(eq + 1)));
  }
  if (!IsPlainFileName(parts["Name"])) Fail("the strong name \"" + strongName + "\" begins with no assembly name");
  const std::string& token = parts["PublicKeyToken"];
  if (global && (parts["Version"].empty() || token.size() != 16 ||
                 !std::all_of(token.begin(), token.end(), [](char c) { return wyx::win::HexDigitValue(c) >= 0; })))
    Fail("the strong name \"" + strongName + "\" needs a Version and a PublicKeyToken of 16 hexadecimal digits for the global assembly cache");
  if (global && parts["Culture"].empty()) parts["Culture"] = "neutral";
  Folder(P(1));
  const std::string key = PackFile(file, P(1));
  // A global assembly gets no application file, while a private one names its own file key; the
  // MsiAssemblyName rows follow the map's name order and skip empty parts.
  Add("MsiAssembly", {component_, kFeature, key, global ? "" : key, "0"});
  for (const auto& [name, value] : parts)
    if (!value.empty()) Add("MsiAssemblyName", {component_, name, value});
}

}  // namespace wyxpack::planning
