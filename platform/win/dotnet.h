// The emulated .NET Framework of a machine: the versions its profile names with their tool
// programs under Windows\Microsoft.NET\Framework\, the global assembly cache as a folder tree
// under Windows\assembly\, and the call log every tool appends to for people and tests.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>


namespace wyx::win {

class Root;

// Below the Windows folder (with its trailing backslash).
inline constexpr const char* kFrameworkFolder = "Microsoft.NET\\Framework\\";
inline constexpr const char* kAssemblyFolder = "assembly\\";
// The cache's folders in the order a lookup tries them.
inline constexpr std::array<const char*, 4> kGlobalAssemblyCacheFolders = {"GAC_MSIL", "GAC_32", "GAC_64", "GAC"};

// The cache folder of an assembly built for `processorArchitecture` ("MSIL", "x86", "amd64",
// "ia64", letter case ignored): GAC_MSIL, GAC_32 or GAC_64; "GAC" for one without (the 1.x
// runtimes' cache, which knew no architectures).
const char* GlobalAssemblyCacheFolderFor(std::string_view processorArchitecture);
// The folder of one assembly in the cache, as Windows lays it out:
// WINDOWS\assembly\CACHE\NAME\VERSION_CULTURE_TOKEN\ (with the trailing backslash); a neutral
// culture ("neutral" or none) is empty, so the common folder is VERSION__TOKEN.
std::string GlobalAssemblyFolder(std::string_view windowsFolder, std::string_view cacheFolder, std::string_view name,
                                 std::string_view version, std::string_view culture, std::string_view publicKeyToken);

// The machine's .NET facts, from the section [DotNet] of its machine.ini: Versions, the installed
// versions separated by commas (default "v2.0.50727", what Windows 7 has), and FailingTools, the
// tools that end with an error whatever they are asked ("v2.0.50727\ngen.exe", or "mgac.exe" for
// the carried cache tool), separated by commas.
struct DotNetFacts {
  std::vector<std::string> versions;
  std::vector<std::string> failingTools;
};
DotNetFacts ReadDotNetFacts(const Root& root);
// The tool programs of a version: ngen, installutil, regasm and the ASP.NET registration tool
// aspnet_regiis; gacutil too in the 1.x versions, which shipped it with the runtime.
std::vector<std::string> DotNetToolNames(std::string_view version);
// Whether the profile makes the tool fail: `tool` is a version's "v2.0.50727\ngen.exe" or a
// bare name such as "mgac.exe" (letter case ignored).
bool DotNetToolFails(const DotNetFacts& facts, std::string_view tool);

// Places the tool program (a host file that acts by the name it is started under) as every tool
// of every installed version where the tool is missing; a file that is there is never replaced.
// The folders are made.
// False when a copy fails (the tools already placed stay).
bool SeedDotNetFramework(Root& root, const std::filesystem::path& toolProgram);

// The call log: one line a call, the tool's Windows path, its working folder and each of its
// arguments, separated by TAB (TAB, CR, LF and "\" escaped as "\t", "\r", "\n", "\\").
std::filesystem::path DotNetLogFile(const Root& root);
void AppendDotNetCall(const Root& root, const std::string& tool, const std::string& folder,
                      const std::vector<std::string>& arguments);
// The log's lines read back, unescaped: each the tool, the folder and the arguments.
std::vector<std::vector<std::string>> ReadDotNetCalls(const Root& root);

}  // namespace wyx::win
