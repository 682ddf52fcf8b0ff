// Restarting or shutting down Windows for the script: the request goes to the machine's power
// store (platform/win/power.h), which never reaches the host.
#pragma once

#include <cstdint>

#include "platform/win/power.h"

namespace wyx::win {
class Root;
}

namespace wyx::exec {

// ExitWindowsEx with the flags and reason 0, the shutdown privilege enabled first on Windows NT
// where the account holds it: true when Windows accepted the request.
bool ShutdownWindows(win::Root& root, std::uint32_t flags);

}  // namespace wyx::exec
