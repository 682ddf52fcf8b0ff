// The ports the installation actions fill for an engine that runs them in its own process (the
// tests and tools); wyxstub loads the same ports from its modules instead (apps/wyxstub).
#pragma once

#include "engine/exec/ports.h"

namespace wyx::actions {

// Sets every port this layer provides; ports already set are replaced.
void FillActionPorts(exec::Ports& ports);

}  // namespace wyx::actions
