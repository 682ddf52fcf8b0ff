// Whether a program runs and what state a service is in, as the script commands ask.
#pragma once

#include <string_view>

#include "platform/win/root.h"

namespace wyx::support {

// A running process's executable file name equals exeName without ASCII letter case (/proc).
bool IsProcessRunning(std::string_view exeName);
// 1 stopped .. 7 paused from the emulated service table; -1 for an unknown service, another
// computer or a store that cannot be used (which leaves a trace line). An empty machine is this
// computer.
int GetServiceState(win::Root& root, std::string_view machine, std::string_view serviceName);

}  // namespace wyx::support
