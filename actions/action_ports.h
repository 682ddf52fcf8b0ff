// The ports the installation actions fill for the engine: apps/wyxstub calls FillActionPorts
// before it hands the ports to SetupMain.
#pragma once

#include "engine/exec/ports.h"

namespace wyx::actions {

// Sets every port this layer provides; ports already set are replaced.
void FillActionPorts(exec::Ports& ports);

}  // namespace wyx::actions
