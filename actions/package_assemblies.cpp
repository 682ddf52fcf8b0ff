// The installer layer's read of a package's assemblies: it asks the executor's process for them,
// which opens the package (package_assembly_tables.cpp).
#include "actions/package_assemblies.h"

#include "actions/executor_process.h"
#include "actions/installer_run.h"
#include "engine/support/trace_log.h"
#include "platform/win/root.h"

namespace wyx::actions {

std::optional<std::vector<exec::PackageAssembly>> InstallerLayer::ReadPackageAssemblies(win::Root& root,
                                                                                       const std::string& packagePath) {
  // The package as the machine resolves it; the executor opens it by that host path.
  auto host = root.files().ToHostPath(packagePath);
  if (!host) return std::nullopt;
  ExecutorProcess executor(executorProgram, executorHangMs);
  executor::AssemblyList list;
  std::string why;
  if (!executor.ReadAssemblies(host->string(), list, why)) {
    support::TraceIgnoredFailure("The package's assemblies were not read", why);
    return std::nullopt;
  }
  if (!list.read) return std::nullopt;
  return std::move(list.assemblies);
}

}  // namespace wyx::actions
