// The machine's emulated .NET Framework tools, placed from the tool program beside the engine
// before a command runs one (the .NET commands, and the ASP.NET registration of the IIS
// commands).
#pragma once

#include <string>

namespace wyx::exec {

class CommandContext;

// The tools of every installed version in their Framework folders; a machine without the tool
// program beside the engine keeps what it has (the tools then cannot start, as on a machine
// without the Framework).
void PlaceFrameworkTools(CommandContext& c);
// The Framework folder of a version ("v2.0.50727"; "1" and "2" name the 1.1 and 2.0 folders),
// without a final backslash.
std::string FrameworkFolder(CommandContext& c, const std::string& version);

}  // namespace wyx::exec
