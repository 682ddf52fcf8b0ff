// The executor's routines for system actions that commands of several families call: closing a
// program's window, restarting or shutting Windows down, and removing the assemblies a package
// placed in the global assembly cache. Plain functions without state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace wyx::win {
class Root;
}

namespace wyx::exec {

class InstallerPort;

// The first top-level window in Z order whose class name contains `className` and whose title
// contains `title` (case-sensitive; an empty text matches every window); false when both texts
// are empty or nothing matches. With `close` the window gets WM_CANCELMODE and WM_CLOSE, and the
// call returns once its owner answered (or was found hung).
bool CloseWindowByClassOrTitle(win::Root& root, std::string_view className, std::string_view title, bool close);

// Restarting or shutting Windows down is ShutdownWindows (shutdown_windows.h).

// One run of the assembly-cache tool: the tool's path, its arguments and folder; the answer is
// the tool's exit code (ShellRun, hidden and waited for).
using AssemblyToolRun = std::function<std::int32_t(const std::string& tool, const std::string& arguments,
                                                   const std::string& folder)>;

// Reads the package's MsiAssembly components and, per component, its MsiAssemblyName "Name" and
// "Version" values (through the installer port); when there is at least one pair, runs the tool with "/u NAME,Version=VERSION" for each pair in order. The answer of
// the last run; 0 when nothing ran (an unreadable package, no assemblies, lists that differ).
// Each name is paired with the version of its own component; a component whose lists differ in
// length runs nothing at all.
std::int32_t RemovePackageAssemblies(InstallerPort& installer, win::Root& root, const std::string& packagePath,
                                     const std::string& tool, const AssemblyToolRun& runTool);

}  // namespace wyx::exec
