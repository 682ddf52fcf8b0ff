// The emulated power store: restart, shutdown and logoff requests of the system's programs are
// recorded in $WYX_ROOT/power.log with the answer the machine gave, and never reach the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/clock.h"

namespace wyx::win {

class Root;

// ExitWindowsEx flags.
enum : uint32_t {
  EWX_LOGOFF = 0x0,
  EWX_SHUTDOWN = 0x1,
  EWX_REBOOT = 0x2,
  EWX_FORCE = 0x4,
  EWX_POWEROFF = 0x8,
  EWX_FORCEIFHUNG = 0x10,
  EWX_RESTARTAPPS = 0x40,
  EWX_HYBRID_SHUTDOWN = 0x400000,
};

struct PowerRequest {
  LocalTime time;       // the machine's clock when the request was made
  uint32_t flags = 0;
  bool accepted = false;
  std::string reason;   // why it was refused; "" when accepted
};

// ExitWindowsEx as the shutdown privilege of the profile's account allows it: a logoff is always
// accepted; a shutdown, restart or power-off only on Windows 9x or when the account holds the
// privilege (machine.ini [User] ShutdownPrivilege, default 1; the caller is taken to have
// enabled it, as ShutdownWindows does first); flags with bits Windows does not know are refused.
// Every request is appended to the store with its answer; one that cannot be recorded is refused
// (nothing would have happened). Safe to call from several processes at once.
bool RequestShutdown(const Root& root, uint32_t flags);

// The store's requests in the order they were made; empty when none was made. Throws Error
// naming the file and line for a record this system did not write.
std::vector<PowerRequest> ListPowerRequests(const Root& root);

// One request as a line: "YYYY-MM-DD HH:MM:SS.mmm<TAB>0xFLAGS<TAB>accepted|refused[<TAB>reason]",
// the store's own record format.
std::string FormatPowerRequest(const PowerRequest& request);

}  // namespace wyx::win
