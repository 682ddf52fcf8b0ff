#include "engine/exec/services/system_routines.h"

#include "engine/exec/run/ports.h"
#include "platform/win/root.h"
#include "platform/win/window_list.h"

namespace wyx::exec {

bool CloseWindowByClassOrTitle(win::Root& root, std::string_view className, std::string_view title, bool close) {
  if (className.empty() && title.empty()) return false;
  win::WindowList windows(root.dir());
  for (const win::WindowInfo& w : windows.List()) {
    // Windows reads at most 260 characters of each.
    const std::string_view cls = std::string_view(w.class_name).substr(0, 260);
    const std::string_view caption = std::string_view(w.title).substr(0, 260);
    if (!className.empty() && cls.find(className) == std::string_view::npos) continue;
    if (!title.empty() && caption.find(title) == std::string_view::npos) continue;
    // WM_CANCELMODE asks for nothing a window of this list keeps; WM_CLOSE is the close.
    if (close) windows.SendClose(w.handle);
    return true;
  }
  return false;
}

std::int32_t RemovePackageAssemblies(InstallerPort& installer, win::Root& root, const std::string& packagePath,
                                     const std::string& tool, const AssemblyToolRun& runTool) {
  const auto assemblies = installer.ReadPackageAssemblies(root, packagePath);
  if (!assemblies) return 0;
  // Each name goes with the version of its own component: a component whose lists differ in
  // length would pair one assembly's name with another's version, so nothing runs then.
  std::size_t pairs = 0;
  for (const PackageAssembly& a : *assemblies) {
    if (a.names.size() != a.versions.size()) return 0;
    pairs += a.names.size();
  }
  if (pairs == 0) return 0;
  const std::string folder = win::WindowsFolderPart(tool);
  std::int32_t answer = 0;
  for (const PackageAssembly& a : *assemblies)
    for (std::size_t i = 0; i < a.names.size(); ++i)
      answer = runTool(tool, "/u " + a.names[i] + ",Version=" + a.versions[i], folder);
  return answer;
}

}  // namespace wyx::exec
