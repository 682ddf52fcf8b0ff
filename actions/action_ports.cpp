// The action layer's ports, one line each as the layers arrive.
#include "actions/action_ports.h"

namespace wyx::actions {

void FillActionPorts(exec::Ports& ports) { (void)ports; }

}  // namespace wyx::actions
