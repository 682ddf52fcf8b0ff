// The emulated service manager: services are the keys of
// HKLM\SYSTEM\CurrentControlSet\Services in the registry store, as on Windows; their current
// state (which Windows keeps in memory) is the DWORD value "WyxCurrentState" of that key. A new
// store holds the services Windows always has that setups rely on (seeded with the registry).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/profile.h"
#include "platform/win/registry.h"

namespace wyx::win {

enum class ServiceState : int {
  Stopped = 1,
  StartPending = 2,
  StopPending = 3,
  Running = 4,
  ContinuePending = 5,
  PausePending = 6,
  Paused = 7,
};

struct ServiceConfig {
  std::string name;
  std::string display_name;
  std::string image_path;       // stored as REG_EXPAND_SZ "ImagePath"
  uint32_t start_type = 3;      // "Start": 2 automatic, 3 on demand, 4 disabled
  uint32_t service_type = 0x10; // "Type": SERVICE_WIN32_OWN_PROCESS
  std::string account = {};        // "ObjectName": the account it logs on as; empty: LocalSystem
  std::string description = {};    // "Description"
  std::string arguments = {};      // "WyxStartArguments": the arguments of its last start
  uint32_t error_control = 1;   // "ErrorControl": 0 ignore, 1 normal, 2 severe, 3 critical
  std::string load_order_group = {};  // "Group"
  std::vector<std::string> dependencies = {};  // "DependOnService"
};

// The services of a fresh Windows of that profile that other commands rely on, in the state
// Windows starts them in: "Schedule" and "LanmanServer" on Windows NT, "W3SVC" when IIS is
// installed; none on Windows 9x, which has no service manager.
struct SeededService {
  ServiceConfig config;
  ServiceState state;
};
std::vector<SeededService> DefaultServices(const Profile& profile);
// The values of a service's key, as Install writes them (the seeding writes the same).
std::vector<std::pair<std::string, RegValue>> ServiceKeyValues(const ServiceConfig& config, ServiceState state);
// "HKLM\SYSTEM\CurrentControlSet\Services\" + name, without the root.
std::string ServiceKeyPath(std::string_view name);
// Display texts of a state (1..7: "STOPPED" ... "PAUSED") and a start type ("AUTO_START",
// "DEMAND_START", "DISABLED", ...), as the service manager's own tools print them.
std::string ServiceStateName(int state);
std::string ServiceStartTypeName(uint32_t start_type);

class ServiceTable {
 public:
  // `computer_name` is this machine's name (the profile's); the registry must outlive the table.
  ServiceTable(Registry& registry, std::string computer_name);

  // The state as the service manager reports it (1..7), or -1 when the service is unknown or
  // `machine` names another computer (only this one is reachable; IsThisComputer of
  // security.h tells which names are this computer).
  int GetServiceState(std::string_view machine, std::string_view name);
  // False when a service of that name exists already. A new service is stopped.
  bool Install(const ServiceConfig& config);
  bool SetState(std::string_view name, ServiceState state);  // false for an unknown service
  bool Remove(std::string_view name);                         // false for an unknown service
  // Changes an existing service's configuration (all fields but the name); false when unknown.
  bool Configure(const ServiceConfig& config);
  std::optional<ServiceConfig> Query(std::string_view name);
  std::vector<std::string> List();  // service names in enumeration order

 private:
  Registry& registry_;
  std::string computer_name_;
};

}  // namespace wyx::win
