// The registry view of the engine's commands under WOW64: RegistryViewFlags chosen from the
// install platform for the length of one command (or one plug-in run), and the delete of a key in
// the 64-bit view. Every registry read of the run's machine (SetupRun::Machine) opens its keys in
// the view these flags name.
#pragma once

#include <string_view>

#include "engine/exec/run/setup_run.h"
#include "platform/win/registry.h"

namespace wyx::exec {

// Under WOW64 (a 64-bit profile): KEY_WOW64_32KEY when the install platform is "Win32", else
// KEY_WOW64_64KEY; without WOW64: 0.
void SelectRegistryView(SetupRun& run);
// Under WOW64: KEY_WOW64_32KEY (what a 32-bit program sees), else 0.
void ResetRegistryView(SetupRun& run);

// SelectRegistryView for its lifetime; ResetRegistryView when it ends, also after an exception.
class RegistryViewScope {
 public:
  explicit RegistryViewScope(SetupRun& run) : run_(run) { SelectRegistryView(run_); }
  ~RegistryViewScope() { ResetRegistryView(run_); }
  RegistryViewScope(const RegistryViewScope&) = delete;
  RegistryViewScope& operator=(const RegistryViewScope&) = delete;

 private:
  SetupRun& run_;
};

// Deletes the last component of `path` in the 64-bit view, once its parent (the part before the
// last "\") opens there: false when the path has no "\", the parent is missing, the key is
// missing or still has subkeys (only an empty key is deleted), or the store cannot be used
// (which leaves a trace line). Trailing backslashes do not count as components.
bool DeleteRegistryKey64(win::Root& root, win::RootKey rootKey, std::string_view path);

}  // namespace wyx::exec
