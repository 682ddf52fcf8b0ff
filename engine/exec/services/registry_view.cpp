// RegistryViewFlags and the 64-bit key delete.
#include "engine/exec/services/registry_view.h"

#include <string>

#include "engine/support/system_info.h"
#include "engine/support/trace_log.h"
#include "platform/win/root.h"

namespace wyx::exec {

void SelectRegistryView(SetupRun& run) {
  if (!support::IsWow64(run.Root().profile())) {
    run.engine.RegistryViewFlags = 0;
    return;
  }
  run.engine.RegistryViewFlags = run.engine.InstallPlatform == "Win32" ? std::uint32_t{win::KEY_WOW64_32KEY} : std::uint32_t{win::KEY_WOW64_64KEY};
}

void ResetRegistryView(SetupRun& run) {
  run.engine.RegistryViewFlags = support::IsWow64(run.Root().profile()) ? std::uint32_t{win::KEY_WOW64_32KEY} : 0;
}

bool DeleteRegistryKey64(win::Root& root, win::RootKey rootKey, std::string_view path) {
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  const std::size_t cut = path.rfind('\\');
  if (cut == std::string_view::npos) return false;
  try {
    win::Registry& reg = root.registry();
    // The parent is opened in the view the key is deleted from, so that the delete reaches the
    // 64-bit key itself and never its Wow6432Node twin.
    if (!reg.OpenKey(rootKey, path.substr(0, cut), win::View::Reg64)) return false;
    return reg.DeleteKey(rootKey, path, win::View::Reg64) == win::RegStatus::Ok;
  } catch (const win::Error& e) {  // an unusable store deletes nothing, as a failed delete
    support::TraceIgnoredFailure("deleting the registry key " + std::string(path), e.what());
    return false;
  }
}

}  // namespace wyx::exec
