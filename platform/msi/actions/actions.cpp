// The install sequence: the actions an installer call runs, top-down on an install and
// bottom-up on a removal. The launch conditions come first (they are asked while costing);
// folders and removed files come before the files (a RemoveFile pattern
// must not meet a file this call installs), the files before everything that points at them.
#include "platform/msi/actions/action.h"

namespace wyx::msi::detail {

std::unique_ptr<Action> NewLaunchConditionAction();
std::unique_ptr<Action> NewFolderAction();
std::unique_ptr<Action> NewFileAction();
std::unique_ptr<Action> NewAssemblyAction();
std::unique_ptr<Action> NewRegistryAction();
std::unique_ptr<Action> NewIniFileAction();
std::unique_ptr<Action> NewEnvironmentAction();
std::unique_ptr<Action> NewShortcutAction();
std::unique_ptr<Action> NewOdbcAction();
std::unique_ptr<Action> NewMoveFileAction();
std::unique_ptr<Action> NewFileTypeAction();
std::unique_ptr<Action> NewServiceAction();

namespace {

constexpr SequenceEntry kSequence[] = {
    {"LaunchCondition", NewLaunchConditionAction},
    {"CreateFolder RemoveFile", NewFolderAction},
    {"File", NewFileAction},
    {"MsiAssembly MsiAssemblyName", NewAssemblyAction},
    {"Registry", NewRegistryAction},
    {"IniFile RemoveIniFile", NewIniFileAction},
    {"Environment", NewEnvironmentAction},
    {"Shortcut", NewShortcutAction},
    {"ODBCDriver ODBCAttribute ODBCDataSource ODBCSourceAttribute", NewOdbcAction},
    {"MoveFile DuplicateFile", NewMoveFileAction},
    {"ProgId Extension Verb", NewFileTypeAction},
    {"ServiceInstall ServiceControl", NewServiceAction},
};

}  // namespace

std::span<const SequenceEntry> InstallSequence() { return kSequence; }

bool CarriedOut(std::string_view table) {
  for (const SequenceEntry& e : kSequence)
    for (size_t s = 0; s < e.tables.size();) {
      size_t end = e.tables.find(' ', s);
      if (end == std::string_view::npos) end = e.tables.size();
      if (e.tables.substr(s, end - s) == table) return true;
      s = end + 1;
    }
  return false;
}

}  // namespace wyx::msi::detail
