// The script check of wyxpack (see script_check.h), on the engine's validation and command table.
#include "apps/wyxpack/script_check.h"

#include <algorithm>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/compile_script.h"
#include "engine/script/variable_manager.h"

namespace wyxpack {

namespace {

std::string Where(const Source& src, std::size_t line) {
  if (line < src.lineWhere.size()) return src.lineWhere[line];
  return src.sourceFiles.empty() ? std::string() : src.sourceFiles.front();
}

}  // namespace

std::vector<ScriptFinding> CheckScript(const Source& src, bool strict) {
  std::vector<ScriptFinding> findings;
  const wyx::script::SetupScript& script = src.script;
  wyx::script::TVariableManager vars(false, false);
  std::string message;
  if (const int failed = wyx::exec::CompileScript(script, vars, message); failed != -1) {
    std::replace(message.begin(), message.end(), '\r', ' ');
    findings.push_back({Where(src, wyx::exec::CompileFailureLine(script, failed)) + ": " + message, true});
  }
  for (std::size_t i = 0; i < script.LineCount(); ++i) {
    const std::string& name = script.CommandNames[i];
    // A Label does nothing when run, but GoTo Label finds it.
    if (wyx::exec::BuiltinCommandIndex(name) >= 0 || script.IsPluginCommand(name) || name == "Label") continue;
    findings.push_back({Where(src, i) + ": unknown command \"" + name + "\"; the engine ignores it", strict});
  }
  return findings;
}

}  // namespace wyxpack
