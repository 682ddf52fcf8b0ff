// The .NET commands: native images, installer classes, COM registration of assemblies and the
// removal of a package's assemblies from the global assembly cache. Each runs a Framework tool
// of the Windows folder, version 2.0 first and 1.1 when the first one ends with an error; the
// tools are the machine's emulated ones (platform/win/dotnet.h), placed from the tool program
// beside the engine the first time a command needs them.
#include <sys/stat.h>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/services/dotnet_tools.h"
#include "engine/exec/run/run_machine.h"
#include "engine/exec/services/system_routines.h"
#include "engine/script/variable_manager.h"
#include "engine/support/shell_run.h"
#include "engine/support/text_routines.h"
#include "engine/support/trace_log.h"
#include "platform/win/dotnet.h"
#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"

namespace wyx::exec {

namespace {

constexpr const char* kVersion2 = "v2.0.50727";
constexpr const char* kVersion1 = "v1.1.4322";
// The program beside the engine that is every emulated tool.
constexpr const char* kToolProgram = "wyxdotnet";
constexpr const char* kCarriedTool = "mgac.exe";
// The carried tool's configuration: it runs on every runtime the machine has.
constexpr const char* kCarriedToolConfig =
    "<?xml version=\"1.0\"?>\r\n<configuration>\r\n  <startup>\r\n"
    "    <supportedRuntime version=\"v2.0.50727\"/>\r\n    <supportedRuntime version=\"v1.1.4322\"/>\r\n"
    "  </startup>\r\n</configuration>\r\n";

std::string WindowsFolder(CommandContext& c) {
  return win::AddBackslash(win::GetKnownFolders(c.Machine().root.profile()).windows);
}

std::string FrameworkTool(CommandContext& c, const char* version, const char* tool) {
  return FrameworkFolder(c, version) + "\\" + tool;
}

// The host file of the tool program beside the engine; empty when it is not there.
std::filesystem::path ToolProgram(CommandContext& c) {
  auto host = c.Machine().root.ToHostPath(win::AddBackslash(c.Engine().ProgramFolder) + kToolProgram);
  if (!host || !win::HostFileExists(*host)) return {};
  return *host;
}

std::int32_t RunTool(CommandContext& c, const std::string& tool, const std::string& arguments,
                     const std::string& folder) {
  return support::ShellRun(c.Machine().root, tool, arguments, folder, false, true);
}

// The first tool, and the fallback when the first one's exit code is not 0 (-1: not started).
void RunWithFallback(CommandContext& c, const char* tool, const std::string& arguments,
                     const std::string& fallbackArguments, const std::string& folder) {
  PlaceFrameworkTools(c);
  if (RunTool(c, FrameworkTool(c, kVersion2, tool), arguments, folder) != 0)
    RunTool(c, FrameworkTool(c, kVersion1, tool), fallbackArguments, folder);
}

std::string FolderOf(const std::string& file) { return win::AddBackslash(win::WindowsFolderPart(file)); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A truth after a "|": true when nothing is written.
bool TruthOr(const std::string& text, bool missing) { return text.empty() ? missing : script::TextToBool(text); }

void GenerateNativeImages(CommandContext& c) {
  RunMachine machine(c);
  const support::SplitResult parts = support::SplitAtFirst(c.Raw(1), "|");
  const std::string file = c.Variables().Expand(parts.head);
  const bool install = TruthOr(parts.tail, true);
  RunWithFallback(c, "ngen.exe", std::string(install ? "install" : "uninstall") + " " + Quoted(file),
                  install ? " " + Quoted(file) : "/delete " + Quoted(file), FolderOf(file));
}

void RunInstallerClass(CommandContext& c) {
  RunMachine machine(c);
  const std::string file = c.Expanded(1);
  const std::string switches = c.Truth(2) ? "" : "/u";
  const std::string arguments = switches + " " + Quoted(file);
  RunWithFallback(c, "installutil.exe", arguments, arguments, FolderOf(file));
}

// The value of "KEY=" in a strong name, up to the next "," (the end when there is none).
std::string StrongNameField(const std::string& name, const std::string& key) {
  const std::size_t at = name.find(key);
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size();
  return name.substr(from, name.find(',', from) - from);
}

// The cached file of a strong name ("name, Version=v, Culture=c, PublicKeyToken=t"), the first
// of the cache folders that holds it; the name as written when none does. The token ends at the
// next "," like the version, so further fields after it do not become part of it.
std::string FindCachedAssembly(CommandContext& c, const std::string& strongName) {
  const std::string name = strongName.substr(0, strongName.find(','));
  const std::string token = StrongNameField(strongName, "PublicKeyToken=");
  const std::string version = StrongNameField(strongName, "Version=");
  for (const char* folder : win::kGlobalAssemblyCacheFolders) {
    const std::string candidate = win::GlobalAssemblyFolder(WindowsFolder(c), folder, name, version, "", token) + name + ".dll";
    auto host = c.Machine().root.ToHostPath(candidate);
    if (host && win::HostFileExists(*host) && !win::HostDirectoryExists(*host)) return candidate;
  }
  return strongName;
}

void RegisterAssembly(CommandContext& c) {
  RunMachine machine(c);
  const support::SplitResult file = support::SplitAtFirst(c.Raw(1), "|");
  const support::SplitResult options = support::SplitAtFirst(file.tail, "|");
  const bool doRegister = TruthOr(options.head, true);
  const bool codeBase = TruthOr(options.tail, false);
  std::string switches = doRegister ? "/tlb" : "/tlb /unregister";
  if (codeBase) switches += " /codebase";
  std::string path = c.Variables().Expand(file.head);
  if (win::WindowsFolderPart(path).empty()) path = FindCachedAssembly(c, path);
  const std::string arguments = switches + " " + Quoted(path) + " /silent";
  RunWithFallback(c, "regasm.exe", arguments, arguments, FolderOf(path));
}

// Writes the carried assembly-cache tool and its configuration into the support folder
// (replacing what is there) and answers the tool's path; an empty text when it cannot.
std::string ExtractAssemblyTool(CommandContext& c) {
  const std::string tool = win::AddBackslash(c.Engine().SupportDir) + kCarriedTool;
  const std::filesystem::path program = ToolProgram(c);
  auto host = c.Machine().root.ToHostPath(tool);
  if (program.empty() || !host) return tool;
  if (win::CopyHostFile(program, *host, 0755, win::Durability::Unflushed) != 0 ||
      win::ReplaceHostFile(host->string() + ".config", kCarriedToolConfig, 0644) != 0)
    support::WriteTraceLog("The assembly-cache tool could not be written to " + tool);
  return tool;
}

void RemoveAssemblies(CommandContext& c) {
  RunMachine machine(c);
  const std::string tool = ExtractAssemblyTool(c);
  InstallerPort* installer = c.Port().installer.get();
  if (!installer) return;
  const AssemblyToolRun run = [&c](const std::string& program, const std::string& arguments,
                                   const std::string& folder) { return RunTool(c, program, arguments, folder); };
  const std::string package = c.Engine().PackagePath;
  if (RemovePackageAssemblies(*installer, c.Setup().Root(), package, tool, run) != 0) {
    PlaceFrameworkTools(c);
    RemovePackageAssemblies(*installer, c.Setup().Root(), package, FrameworkTool(c, kVersion1, "gacutil.exe"), run);
  }
}

}  // namespace

std::string FrameworkFolder(CommandContext& c, const std::string& version) {
  return WindowsFolder(c) + win::kFrameworkFolder + (version == "1" ? kVersion1 : version == "2" ? kVersion2 : version);
}

void PlaceFrameworkTools(CommandContext& c) {
  const std::filesystem::path program = ToolProgram(c);
  if (program.empty()) {
    support::WriteTraceLog("The .NET tool program " + std::string(kToolProgram) + " is missing beside the engine");
    return;
  }
  if (!win::SeedDotNetFramework(c.Machine().root, program))
    support::WriteTraceLog("The .NET Framework tools could not all be placed");
}

void RegisterDotNetCommands(CommandRegistry& r) {
  r.Register("Generate Native Images", GenerateNativeImages);
  r.Register("Run .NET Installer Class", RunInstallerClass);
  r.Register("Register Assembly", RegisterAssembly);
  r.Register("Remove Assemblies", RemoveAssemblies);
}

}  // namespace wyx::exec
