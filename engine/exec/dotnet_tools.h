// The machine's emulated .NET Framework tools, placed from the tool program beside the engine
// before a command runs one (the .NET commands, and the ASP.NET registration of the IIS
// commands).
#pragma once

namespace wyx::exec {

class CommandContext;

// The tools of every installed version in their Framework folders; a machine without the tool
// program beside the engine keeps what it has (the tools then cannot start, as on a machine
// without the Framework).
void PlaceFrameworkTools(CommandContext& c);

}  // namespace wyx::exec
