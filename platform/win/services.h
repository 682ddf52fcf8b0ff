// The emulated service manager: services are the keys of
// HKLM\SYSTEM\CurrentControlSet\Services in the registry store, as on Windows; their current
// state (which Windows keeps in memory) is the DWORD value "WyxCurrentState" of that key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
};

class ServiceTable {
 public:
  // `computer_name` is this machine's name (the profile's); the registry must outlive the table.
  ServiceTable(Registry& registry, std::string computer_name);

  // The state as the service manager reports it (1..7), or -1 when the service is unknown or
  // `machine` names another computer (only this one is reachable). An empty machine, ".",
  // this computer's name, with or without a leading "\\", is this computer.
  int GetServiceState(std::string_view machine, std::string_view name);
  // False when a service of that name exists already. A new service is stopped.
  bool Install(const ServiceConfig& config);
  bool SetState(std::string_view name, ServiceState state);  // false for an unknown service
  bool Remove(std::string_view name);                         // false for an unknown service
  std::optional<ServiceConfig> Query(std::string_view name);
  std::vector<std::string> List();  // service names in enumeration order

 private:
  static std::string KeyOf(std::string_view name);
  Registry& registry_;
  std::string computer_name_;
};

}  // namespace wyx::win
