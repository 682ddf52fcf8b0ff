// The emulated network shares of the machine, kept as Windows keeps them: one REG_MULTI_SZ value
// per share under HKLM\SYSTEM\CurrentControlSet\Services\LanmanServer\Shares, named after the
// share and holding "CSCFlags=0", "MaxUses=4294967295", "Path=...", "Permissions=0",
// "Remark=..." and "Type=0" (a folder) or "Type=1" (a printer queue).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/registry.h"

namespace wyx::win {

class Root;

inline constexpr const char* kSharesKey = "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares";

enum : uint32_t { STYPE_DISKTREE = 0, STYPE_PRINTQ = 1 };

struct ShareInfo {
  std::string name;  // as stored
  std::string path;  // the folder, or the printer's name
  std::string remark;
  uint32_t type = STYPE_DISKTREE;
  uint32_t max_uses = 0xFFFFFFFF;  // unlimited
};

// The outcome of adding a share, as the share calls report it.
enum class ShareStatus {
  Ok,
  InvalidName,   // empty, too long (80) or holding a character share names cannot hold
  Duplicate,     // a share of that name exists
  NoSuchPath,    // the folder (or printer queue) is not there
};

// The machine's printer queues: the keys of HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers,
// where Windows keeps its printers (a test or a person adds one as a key there).
inline constexpr const char* kPrintersKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
std::vector<std::string> MachinePrinters(Registry& registry);

class ShareTable {
 public:
  explicit ShareTable(Root& root);
  // Adds the share of a folder (STYPE_DISKTREE, the folder must exist on this machine) or a
  // printer queue (STYPE_PRINTQ, a printer of the profile). A new share has the default access
  // list.
  ShareStatus Add(const ShareInfo& share);
  // False when there is no share of that name.
  bool Delete(std::string_view name);
  std::optional<ShareInfo> Query(std::string_view name);
  std::vector<std::string> List();

 private:
  Root& root_;
};

}  // namespace wyx::win
