// The action layer's ports, one line each as the layers arrive.
#include "actions/action_ports.h"

#include "actions/grab_media.h"

namespace wyx::actions {

void FillActionPorts(exec::Ports& ports) {
  ports.downloads = std::make_shared<TGrabMedia>();
}

}  // namespace wyx::actions
