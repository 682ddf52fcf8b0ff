// The action layer leaves the required ports to their own modules and every optional one usable.
#include <gtest/gtest.h>

#include "actions/action_ports.h"

namespace wyx::actions {
namespace {

TEST(ActionPorts, LeaveTheRequiredPortsAlone) {
  exec::Ports ports;
  FillActionPorts(ports);
  EXPECT_EQ(exec::MissingRequiredPorts(ports).size(), 3u);
}

}  // namespace
}  // namespace wyx::actions
