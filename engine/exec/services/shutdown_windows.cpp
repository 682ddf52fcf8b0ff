// ShutdownWindows over the power store.
#include "engine/exec/services/shutdown_windows.h"

#include "platform/win/root.h"

namespace wyx::exec {

// The power store answers as ExitWindowsEx does for a caller that enabled the privilege when its
// token holds it, which is what this routine does before the call on Windows NT.
bool ShutdownWindows(win::Root& root, std::uint32_t flags) { return win::RequestShutdown(root, flags); }

}  // namespace wyx::exec
