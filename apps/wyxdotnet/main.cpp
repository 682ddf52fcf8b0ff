// wyxdotnet: the emulated .NET Framework's command-line tools in one program that acts by the
// name it is started under: ngen.exe, installutil.exe, regasm.exe, aspnet_regiis.exe, gacutil.exe
// and the carried assembly-cache tool mgac.exe. Each call is recorded in the machine's .NET call log; a tool the
// machine profile names as failing ends with 1; the cache tools remove assemblies from the
// global assembly cache folders ("/u NAME,Version=VERSION").
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/dotnet.h"
#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;
namespace win = wyx::win;

namespace {

// The exit codes of the tools: 0 done, 1 an error (the Framework's tools end with 1 on an
// error; regasm with 100).
constexpr int kDone = 0;
constexpr int kError = 1;
constexpr int kRegasmError = 100;

fs::path OwnProgram() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

// The assembly a call names: its first argument that is no switch.
std::string AssemblyArgument(const std::vector<std::string>& args, std::size_t from = 0) {
  for (std::size_t i = from; i < args.size(); ++i)
    if (!args[i].empty() && args[i][0] != '/' && args[i][0] != '-') return args[i];
  return {};
}

bool AssemblyExists(win::Root& root, const std::string& file) {
  if (file.empty()) return false;
  auto host = root.ToHostPath(file);
  return host && win::HostFileExists(*host) && !win::HostDirectoryExists(*host);
}

// "/u NAME,Version=VERSION": every cached copy of that name and version goes, from each cache
// folder (NAME\VERSION__TOKEN\); the name's folder goes once it is empty. Without a version every
// version of the name goes, as the cache tools do.
int UninstallFromCache(win::Root& root, const std::vector<std::string>& args) {
  if (args.size() < 2 || !(win::EqualsNoCase(args[0], "/u") || win::EqualsNoCase(args[0], "-u"))) return kError;
  const std::string& strongName = args[1];
  const std::string name(win::Trim(strongName.substr(0, strongName.find(','))));
  std::string version;
  if (auto at = win::ToLowerAscii(strongName).find("version="); at != std::string::npos) {
    version = strongName.substr(at + 8);
    version = std::string(win::Trim(version.substr(0, version.find(','))));
  }
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..") return kError;
  const std::string cache = win::AddBackslash(win::GetKnownFolders(root.profile()).windows) + win::kAssemblyFolder;
  for (const char* folder : win::kGlobalAssemblyCacheFolders) {
    auto host = root.ToHostPath(cache + folder + "\\" + name);
    if (!host || !win::HostDirectoryExists(*host)) continue;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*host, ec)) {
      const std::string entryName = entry.path().filename().string();
      if (version.empty() || win::ToLowerAscii(entryName).rfind(win::ToLowerAscii(version) + "__", 0) == 0)
        win::RemoveHostTree(entry.path());
    }
    if (fs::is_empty(*host, ec)) fs::remove(*host, ec);
  }
  return kDone;
}

// The ASP.NET registration tool: "-s PATH" or "-sn PATH" maps ASP.NET for a metabase path
// ("W3SVC/1/Root/app"), with or without its subfolders; the switches without a path ("-i", "-ir",
// "-u", "-ua", "-r", "-c", "-e") act on the whole machine. Nothing else is understood.
int RegisterAspNet(const std::vector<std::string>& args) {
  if (args.empty()) return kError;
  const std::string option = win::ToLowerAscii(args[0]);
  if (option == "-s" || option == "-sn" || option == "-k" || option == "-kn")
    return args.size() == 2 && win::StartsWithNoCase(args[1], "w3svc/") ? kDone : kError;
  for (const char* machineWide : {"-i", "-ir", "-u", "-ua", "-r", "-c", "-e"})
    if (option == machineWide) return args.size() == 1 ? kDone : kError;
  return kError;
}

int Act(win::Root& root, const std::string& tool, const std::vector<std::string>& args) {
  if (tool == "aspnet_regiis.exe") return RegisterAspNet(args);
  if (tool == "gacutil.exe" || tool == "mgac.exe") return UninstallFromCache(root, args);
  if (tool == "ngen.exe") {
    // Version 2: "install FILE" or "uninstall FILE"; version 1: "FILE" or "/delete FILE".
    if (!args.empty() && (win::EqualsNoCase(args[0], "uninstall") || win::EqualsNoCase(args[0], "/delete")))
      return AssemblyArgument(args, 1).empty() ? kError : kDone;
    const std::size_t from = !args.empty() && win::EqualsNoCase(args[0], "install") ? 1 : 0;
    return AssemblyExists(root, AssemblyArgument(args, from)) ? kDone : kError;
  }
  if (tool == "installutil.exe") return AssemblyExists(root, AssemblyArgument(args)) ? kDone : kError;
  if (tool == "regasm.exe") return AssemblyExists(root, AssemblyArgument(args)) ? kDone : kRegasmError;
  return kError;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const fs::path self = OwnProgram();
    auto root = win::Root::FromEnvironment();
    const std::string tool = win::ToLowerAscii(self.filename().string());
    std::vector<std::string> args(argv + 1, argv + argc);
    // A Framework tool is known by its version's folder and its name, the carried one by its name.
    const std::string version = self.parent_path().filename().string();
    const bool framework = win::EqualsNoCase(self.parent_path().parent_path().filename().string(), "Framework");
    win::AppendDotNetCall(*root, root->ToWindowsPath(self), root->files().CurrentFolder(), args);
    if (win::DotNetToolFails(win::ReadDotNetFacts(*root), framework ? version + "\\" + tool : tool)) return kError;
    return Act(*root, tool, args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "wyxdotnet", e.what());
    return kError;
  }
}
