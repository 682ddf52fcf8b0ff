// The default hooks and the process's hook set.
#include "engine/exec/executor_hooks.h"

#include "engine/exec/executor.h"
#include "engine/exec/startup.h"
#include "engine/support/support_routines.h"
#include "platform/win/root.h"

namespace wyx::exec {

void PluginHooks::RunPlugin(CommandContext&) {
  // Unless a module installs its own plug-in hooks, each plug-in line ends in this runtime error.
  throw ScriptRuntimeError("plug-in commands are not available in this build");
}

bool ProcessHooks::IsRemovableMediaGone(EngineState& state) {
  // Without a program folder there is nothing to test, so the medium counts as present.
  if (state.ProgramFolder.empty()) return false;
  try {
    return support::IsRemovableMediaGone(WindowsRoot(state).files(), state.ProgramFolder);
  } catch (const std::exception&) {
    // A failed probe also counts as present, so an error in the check never ends a run.
    return false;
  }
}

void ProcessHooks::EndProcess(int code) { exec::EndProcess(code); }

ExecutorHooks& Hooks() {
  // One set for the process; its members are replaced in the main thread before a run.
  static ExecutorHooks hooks;
  return hooks;
}

}  // namespace wyx::exec
