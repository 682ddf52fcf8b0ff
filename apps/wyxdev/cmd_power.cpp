// wyxdev power: the emulated power store, read back (one request a line) or asked directly.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "platform/win/power.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

int Power(const std::vector<std::string>& a) {
  const char* usage = "usage: wyxdev power [list] | power request FLAGS";
  // No arguments and a lone `list` both print the stored requests, one formatted line each.
  if (a.empty() || (a.size() == 1 && a[0] == "list")) {
    auto root = wyx::win::Root::FromEnvironment();
    for (const auto& r : wyx::win::ListPowerRequests(*root))
      std::printf("%s\n", wyx::win::FormatPowerRequest(r).c_str());
    return 0;
  }
  if (a.size() == 2 && a[0] == "request") {
    const auto flags = wyx::win::TryParseInt64(a[1]);
    // FLAGS must fit in 32 bits, 0 through 4294967295. For example, -1 or 4294967296 is a usage
    // error.
    if (!flags || *flags < 0 || *flags > 0xFFFFFFFFll) throw wyxdev::UsageError("not a flags number: " + a[1]);
    auto root = wyx::win::Root::FromEnvironment();
    const bool accepted = wyx::win::RequestShutdown(*root, uint32_t(*flags));
    std::printf("%s\n", accepted ? "accepted" : "refused");
    // The exit status gives a script the answer: 0 when accepted, 1 when refused.
    return accepted ? 0 : 1;
  }
  throw wyxdev::UsageError(usage);
}

const wyxdev::Register r_power("power", "power [list] | power request FLAGS   the emulated power store: requests with flags, time and answer", Power);

}  // namespace
