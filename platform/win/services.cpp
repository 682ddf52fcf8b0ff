// Emulated service table over the registry store.
#include "platform/win/services.h"

#include "platform/win/text.h"

namespace wyx::win {
namespace {
constexpr const char* kServices = "SYSTEM\\CurrentControlSet\\Services";
constexpr const char* kStateValue = "WyxCurrentState";

bool ValidName(std::string_view n) { return !n.empty() && n.find_first_of("\\/") == std::string_view::npos; }
}  // namespace

ServiceTable::ServiceTable(Registry& registry, std::string computer_name)
    : registry_(registry), computer_name_(std::move(computer_name)) {}

std::string ServiceTable::KeyOf(std::string_view name) { return std::string(kServices) + "\\" + std::string(name); }

int ServiceTable::GetServiceState(std::string_view machine, std::string_view name) {
  while (!machine.empty() && machine.front() == '\\') machine.remove_prefix(1);
  if (!machine.empty() && machine != "." && !EqualsNoCase(machine, computer_name_)) return -1;
  if (!ValidName(name) || !registry_.KeyExists(RootKey::LocalMachine, KeyOf(name), View::Reg64)) return -1;
  auto v = registry_.GetValue(RootKey::LocalMachine, KeyOf(name), kStateValue, View::Reg64);
  uint32_t s = v && v->AsDword() ? *v->AsDword() : 1;
  return (s >= 1 && s <= 7) ? int(s) : 1;
}

bool ServiceTable::Install(const ServiceConfig& c) {
  if (!ValidName(c.name)) return false;
  bool installed = false;
  registry_.Transaction([&] {
    if (registry_.KeyExists(RootKey::LocalMachine, KeyOf(c.name), View::Reg64)) return;
    RegKey k = registry_.CreateKey(RootKey::LocalMachine, KeyOf(c.name), View::Reg64);
    k.SetValue("DisplayName", RegValue::Sz(c.display_name));
    k.SetValue("ImagePath", RegValue::ExpandSz(c.image_path));
    k.SetValue("Start", RegValue::Dword(c.start_type));
    k.SetValue("Type", RegValue::Dword(c.service_type));
    k.SetValue(kStateValue, RegValue::Dword(uint32_t(ServiceState::Stopped)));
    installed = true;
  });
  return installed;
}

bool ServiceTable::SetState(std::string_view name, ServiceState state) {
  if (!ValidName(name)) return false;
  bool done = false;
  registry_.Transaction([&] {
    if (!registry_.KeyExists(RootKey::LocalMachine, KeyOf(name), View::Reg64)) return;
    registry_.SetValue(RootKey::LocalMachine, KeyOf(name), kStateValue, RegValue::Dword(uint32_t(state)), View::Reg64);
    done = true;
  });
  return done;
}

bool ServiceTable::Remove(std::string_view name) {
  return ValidName(name) && registry_.DeleteTree(RootKey::LocalMachine, KeyOf(name), View::Reg64) == RegStatus::Ok;
}

std::optional<ServiceConfig> ServiceTable::Query(std::string_view name) {
  if (!ValidName(name)) return std::nullopt;
  auto key = registry_.OpenKey(RootKey::LocalMachine, KeyOf(name), View::Reg64);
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
  return c;
}

std::vector<std::string> ServiceTable::List() {
  return registry_.EnumSubkeys(RootKey::LocalMachine, kServices, View::Reg64);
}

}  // namespace wyx::win
