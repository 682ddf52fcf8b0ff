// The default hooks and the process's hook set.
#include "engine/exec/executor_hooks.h"

#include <system_error>

#include "platform/win/root.h"

namespace wyx::exec {

void PluginHooks::RunPlugin(CommandContext&) {
  throw ScriptRuntimeError("plug-in commands are not available in this build");
}

bool StartupHooks::IsRemovableMediaGone(EngineState& state) {
  const std::string& folder = state.ProgramFolder;
  if (folder.empty()) return false;
  try {
    win::Root& root = WindowsRoot(state);
    if (root.files().GetDriveType(folder) == win::DriveType::Fixed) return false;
    auto host = root.ToHostPath(folder);
    if (!host) return false;
    std::error_code ec;
    return !std::filesystem::is_directory(*host, ec);
  } catch (const std::exception&) {
    return false;
  }
}

ExecutorHooks& Hooks() {
  static ExecutorHooks hooks;
  return hooks;
}

}  // namespace wyx::exec
