// The action layer's ports, one line each as the layers arrive.
#include "actions/action_ports.h"

#include <memory>

#include "actions/grab_media.h"
#include "actions/installer_run.h"

namespace wyx::actions {

void FillActionPorts(exec::Ports& ports) {
  ports.downloads = std::make_shared<TGrabMedia>();
  ports.installer = std::make_shared<InstallerLayer>();
}

}  // namespace wyx::actions
