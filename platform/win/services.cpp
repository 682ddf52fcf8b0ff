// Emulated service table over the registry store.
#include "platform/win/services.h"

#include "platform/win/security.h"
#include "platform/win/text.h"

namespace wyx::win {
namespace {
constexpr const char* kServices = "SYSTEM\\CurrentControlSet\\Services";
constexpr const char* kStateValue = "WyxCurrentState";

// Rejects an empty name and any name holding "\" or "/", because the name is appended to the
// Services path: "a\b" would otherwise reach a nested key. Every public method checks this before
// touching the registry.
bool ValidName(std::string_view n) { return !n.empty() && n.find_first_of("\\/") == std::string_view::npos; }

// Builds a service hosted by svchost in the given group, set to start automatically (2) under
// LocalSystem. For group "netsvcs" the image path becomes "%SystemRoot%\System32\svchost.exe -k
// netsvcs".
ServiceConfig SharedHostService(const char* name, const char* display, const char* group, const char* description) {
  ServiceConfig c;
  c.name = name;
  c.display_name = display;
  c.image_path = std::string("%SystemRoot%\\System32\\svchost.exe -k ") + group;
  c.start_type = 2;
  c.service_type = 0x20;  // SERVICE_WIN32_SHARE_PROCESS
  c.account = "LocalSystem";
  c.description = description;
  return c;
}
}  // namespace

// Returns an empty list when the profile is not NT, and adds W3SVC only when the profile names an
// IIS version. W3SVC depends on "HTTP", which this list itself does not add.
std::vector<SeededService> DefaultServices(const Profile& p) {
  std::vector<SeededService> out;
  if (!p.IsNT()) return out;
  out.push_back({SharedHostService("Schedule", "Task Scheduler", "netsvcs",
                                   "Enables a user to configure and schedule automated tasks on this computer."),
                 ServiceState::Running});
  out.push_back({SharedHostService("LanmanServer", "Server", "netsvcs",
                                   "Supports file, print, and named-pipe sharing over the network for this computer."),
                 ServiceState::Running});
  if (!p.iis_version.empty()) {
    ServiceConfig w3 = SharedHostService("W3SVC", "World Wide Web Publishing Service", "iissvcs",
                                         "Provides Web connectivity and administration through the Internet Information Services Manager.");
    w3.dependencies = {"HTTP"};
    out.push_back({std::move(w3), ServiceState::Running});
  }
  return out;
}

// Performs no check of its own, so every caller runs ValidName first.
std::string ServiceKeyPath(std::string_view name) { return std::string(kServices) + "\\" + std::string(name); }

// The seven fixed values are always written, with an empty account stored as "LocalSystem". The
// four optional values are written only when non-empty, which is why Configure deletes them before
// rewriting.
std::vector<std::pair<std::string, RegValue>> ServiceKeyValues(const ServiceConfig& c, ServiceState state) {
  std::vector<std::pair<std::string, RegValue>> v = {
      {"DisplayName", RegValue::Sz(c.display_name)},
      {"ImagePath", RegValue::ExpandSz(c.image_path)},
      {"Start", RegValue::Dword(c.start_type)},
      {"Type", RegValue::Dword(c.service_type)},
      {"ErrorControl", RegValue::Dword(c.error_control)},
      {"ObjectName", RegValue::Sz(c.account.empty() ? "LocalSystem" : c.account)},
      {kStateValue, RegValue::Dword(uint32_t(state))},
  };
  if (!c.description.empty()) v.emplace_back("Description", RegValue::Sz(c.description));
  if (!c.load_order_group.empty()) v.emplace_back("Group", RegValue::Sz(c.load_order_group));
  if (!c.dependencies.empty()) v.emplace_back("DependOnService", RegValue::MultiSz(c.dependencies));
  if (!c.arguments.empty()) v.emplace_back("WyxStartArguments", RegValue::Sz(c.arguments));
  return v;
}

// Maps a state to its text by state minus one: 1 gives kNames[0] "STOPPED" and 4 gives "RUNNING".
// Zero, negatives such as the -1 of GetServiceState, and anything above 7 give "UNKNOWN".
std::string ServiceStateName(int state) {
  static const char* const kNames[] = {"STOPPED", "START_PENDING", "STOP_PENDING", "RUNNING",
                                       "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  return state >= 1 && state <= 7 ? kNames[state - 1] : "UNKNOWN";
}

// Indexes the table directly, so 2 gives "AUTO_START". Anything above 4 is printed as its number,
// so 5 gives "5".
std::string ServiceStartTypeName(uint32_t start_type) {
  static const char* const kNames[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START", "DISABLED"};
  return start_type <= 4 ? kNames[start_type] : std::to_string(start_type);
}

ServiceTable::ServiceTable(Registry& registry, std::string computer_name)
    : registry_(registry), computer_name_(std::move(computer_name)) {}

// Returns -1 for another machine, an invalid name or a missing key. A missing or non-DWORD state
// value reads as 1 (stopped), and so does an out-of-range one such as 9.
int ServiceTable::GetServiceState(std::string_view machine, std::string_view name) {
  if (!IsThisComputer(computer_name_, machine)) return -1;
  if (!ValidName(name) || !registry_.KeyExists(RootKey::LocalMachine, ServiceKeyPath(name), View::Reg64)) return -1;
  auto v = registry_.GetValue(RootKey::LocalMachine, ServiceKeyPath(name), kStateValue, View::Reg64);
  uint32_t s = v && v->AsDword() ? *v->AsDword() : 1;
  return (s >= 1 && s <= 7) ? int(s) : 1;
}

// The existence check and the writes run in one transaction. An existing key leaves `installed`
// false and writes nothing, so an existing service's configuration is never overwritten. A new
// service is written as stopped.
bool ServiceTable::Install(const ServiceConfig& c) {
  if (!ValidName(c.name)) return false;
  bool installed = false;
  registry_.Transaction([&] {
    if (registry_.KeyExists(RootKey::LocalMachine, ServiceKeyPath(c.name), View::Reg64)) return;
    RegKey k = registry_.CreateKey(RootKey::LocalMachine, ServiceKeyPath(c.name), View::Reg64);
    for (const auto& [name, value] : ServiceKeyValues(c, ServiceState::Stopped)) k.SetValue(name, value);
    installed = true;
  });
  return installed;
}

// Keeps the stored state (stopped when none is stored). It deletes the four optional values first,
// because ServiceKeyValues leaves out empty ones. Without that step, clearing a description would
// leave the old text in place.
bool ServiceTable::Configure(const ServiceConfig& c) {
  if (!ValidName(c.name)) return false;
  bool done = false;
  registry_.Transaction([&] {
    auto key = registry_.OpenKey(RootKey::LocalMachine, ServiceKeyPath(c.name), View::Reg64);
    if (!key) return;
    auto state = key->GetValue(kStateValue);
    const ServiceState s = state && state->AsDword() ? ServiceState(*state->AsDword()) : ServiceState::Stopped;
    for (const char* optional : {"Description", "Group", "DependOnService", "WyxStartArguments"})
      key->DeleteValue(optional);
    for (const auto& [name, value] : ServiceKeyValues(c, s)) key->SetValue(name, value);
    done = true;
  });
  return done;
}

// Checks the key inside the transaction, so an unknown name returns false and no state value is
// written.
bool ServiceTable::SetState(std::string_view name, ServiceState state) {
  if (!ValidName(name)) return false;
  bool done = false;
  registry_.Transaction([&] {
    if (!registry_.KeyExists(RootKey::LocalMachine, ServiceKeyPath(name), View::Reg64)) return;
    registry_.SetValue(RootKey::LocalMachine, ServiceKeyPath(name), kStateValue, RegValue::Dword(uint32_t(state)),
                       View::Reg64);
    done = true;
  });
  return done;
}

// Deletes the service's whole key with its subkeys. It returns false for an invalid name or any
// status other than Ok.
bool ServiceTable::Remove(std::string_view name) {
  return ValidName(name) && registry_.DeleteTree(RootKey::LocalMachine, ServiceKeyPath(name), View::Reg64) == RegStatus::Ok;
}

// Takes the stored spelling of the name from a case-insensitive scan of List. Missing values fall
// back to the ServiceConfig defaults (Start 3, Type 0x10, ErrorControl 1), and non-string text
// values read as "". Because Install writes an empty account as "LocalSystem", Query returns
// "LocalSystem" for such a service.
std::optional<ServiceConfig> ServiceTable::Query(std::string_view name) {
  if (!ValidName(name)) return std::nullopt;
  auto key = registry_.OpenKey(RootKey::LocalMachine, ServiceKeyPath(name), View::Reg64);
  if (!key) return std::nullopt;
  ServiceConfig c;
  c.name = std::string(name);
  for (const std::string& stored : List())
    if (EqualsNoCase(stored, name)) c.name = stored;  // the stored spelling
  auto text = [&](const char* n) {
    auto v = key->GetValue(n);
    return v ? v->AsString().value_or("") : "";
  };
  auto dword = [&](const char* n, uint32_t def) {
    auto v = key->GetValue(n);
    return v && v->AsDword() ? *v->AsDword() : def;
  };
  c.display_name = text("DisplayName");
  c.image_path = text("ImagePath");
  c.start_type = dword("Start", 3);
  c.service_type = dword("Type", 0x10);
  c.error_control = dword("ErrorControl", 1);
  c.account = text("ObjectName");
  c.description = text("Description");
  c.load_order_group = text("Group");
  c.arguments = text("WyxStartArguments");
  if (auto v = key->GetValue("DependOnService")) c.dependencies = v->AsMultiSz().value_or(std::vector<std::string>{});
  return c;
}

// Returns the subkey names of the Services key, in the order EnumSubkeys yields them.
std::vector<std::string> ServiceTable::List() {
  return registry_.EnumSubkeys(RootKey::LocalMachine, kServices, View::Reg64);
}

}  // namespace wyx::win
