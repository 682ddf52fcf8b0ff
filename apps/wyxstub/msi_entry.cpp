// wyxmsi.so: the installer layer of wyxstub, loaded by the engine at its first installer run
// (apps/wyxstub/action_modules.cpp).
#include "actions/installer_run.h"
#include "apps/wyxstub/action_modules.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) void wyx_make_installer_port(
    std::shared_ptr<wyx::exec::InstallerPort>* port) {
  *port = std::make_shared<wyx::actions::InstallerLayer>();
}
// The engine calls the entry through this type.
static_assert(std::is_same_v<decltype(&wyx_make_installer_port), wyx::stub::InstallerModuleEntry>);
