// The Environment table: environment strings set, appended or prepended for the chosen
// components, and taken out again by the removal (only the part the install added).
#include "platform/msi/actions/action.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

constexpr const char* kMachineEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kUserEnvironment = "Environment";

// Whether the ";" list holds the item.
bool ListHas(const std::string& list, const std::string& item) {
  for (size_t at = 0; at <= list.size();) {
    size_t e = list.find(';', at);
    if (e == std::string::npos) e = list.size();
    if (win::EqualsNoCase(list.substr(at, e - at), item)) return true;
    at = e + 1;
  }
  return false;
}

void WriteEnvironmentStrings(Session& s) {
  auto rows = s.Rows("SELECT `Environment`, `Name`, `Value`, `Component_` FROM `Environment`");
  if (rows.empty()) return;
  s.messages.ActionStart("WriteEnvironmentStrings", "Updating environment strings");
  s.messages.Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  auto ctx = s.Context();
  // A maintenance call sets the strings again (a repair restores them) and keeps the record of
  // what the earlier install added.
  if (s.Maintaining()) s.manifest.environment = s.previous.environment;
  for (auto& row : rows) {
    if (row.size() != 4 || !s.components.count(row[3])) continue;
    // "=" sets the variable whether or not it exists, "+" only when it is missing, "!" removes
    // it on install, "-" on removal only, "*" places it in the machine's environment.
    std::string name = row[1];
    bool machine = false, onlyIfAbsent = false, removeOnInstall = false, removeOnly = false, sets = false;
    while (!name.empty() && std::string("=+-!*").find(name[0]) != std::string::npos) {
      if (name[0] == '*') machine = true;
      if (name[0] == '+') onlyIfAbsent = true;
      if (name[0] == '=') sets = true;
      if (name[0] == '!') removeOnInstall = true;
      if (name[0] == '-') removeOnly = true;
      name.erase(0, 1);
    }
    if (name.empty()) continue;
    win::RootKey root = machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    const char* key = machine ? kMachineEnvironment : kUserEnvironment;
    auto oldValue = s.machine.registry.GetValue(root, key, name, win::View::Reg64);
    std::string old = oldValue && oldValue->AsString() ? *oldValue->AsString() : std::string();
    std::string raw = row[2];
    if (removeOnInstall) {
      // With a value, only a variable holding that value goes.
      if (oldValue && (raw.empty() || win::EqualsNoCase(old, FormatText(raw, ctx)))) {
        s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Name: " + name + ", Value: , Action 0");
        s.DeleteRegistryValue(root, win::View::Reg64, key, name);
      }
      continue;
    }
    if (removeOnly && !sets && !onlyIfAbsent && raw.empty()) {
      // Nothing to set: the variable goes with the component, whoever set it.
      bool listed = false;
      for (auto& e : s.manifest.environment) listed = listed || (e.machine == machine && win::EqualsNoCase(e.name, name));
      if (oldValue && !listed) s.manifest.environment.push_back({machine, name, "", 0});
      continue;
    }
    int action = 0;
    std::string part = raw;
    if (raw.rfind("[~];", 0) == 0) {
      action = 1;
      part = raw.substr(4);
    } else if (raw.size() >= 4 && raw.compare(raw.size() - 4, 4, ";[~]") == 0) {
      action = 2;
      part = raw.substr(0, raw.size() - 4);
    }
    part = FormatText(part, ctx);
    bool ours = false;
    for (auto& e : s.manifest.environment)
      if (e.machine == machine && win::EqualsNoCase(e.name, name)) ours = true;
    if (onlyIfAbsent && oldValue && !ours) continue;
    std::string value;
    if (action == 0) {
      value = part;
    } else if (ListHas(old, part)) {
      value = old;  // an append or prepend is made once
    } else {
      value = old.empty() ? part : action == 1 ? old + ";" + part : part + ";" + old;
    }
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Name: " + name + ", Value: " + value + ", Action " + std::to_string(action));
    if (oldValue && value == old && oldValue->AsString()) {
      // An item already in the list is not this product's to take out again.
      if (!ours && action == 0) s.manifest.environment.push_back({machine, name, part, action});
      continue;
    }
    s.SetRegistry(root, win::View::Reg64, key, name, win::RegValue::ExpandSz(value));
    if (!ours) s.manifest.environment.push_back({machine, name, part, action});
  }
}

void UndoEnvironment(Session& s, const std::vector<Manifest::EnvEntry>& entries) {
  if (entries.empty()) return;
  s.messages.ActionStart("RemoveEnvironmentStrings", "Updating environment strings");
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    win::RootKey root = it->machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    const char* key = it->machine ? kMachineEnvironment : kUserEnvironment;
    auto v = s.machine.registry.GetValue(root, key, it->name, win::View::Reg64);
    if (!v || !v->AsString()) continue;
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Name: " + it->name);
    if (it->action == 0) {
      s.DeleteRegistryValue(root, win::View::Reg64, key, it->name);
      continue;
    }
    // Only the part the install added leaves the list.
    std::vector<std::string> items;
    std::string list = *v->AsString();
    bool removed = false;
    for (size_t s = 0; s <= list.size();) {
      size_t e = list.find(';', s);
      if (e == std::string::npos) e = list.size();
      std::string item = list.substr(s, e - s);
      if (!removed && item == it->value) removed = true;
      else items.push_back(item);
      s = e + 1;
    }
    std::string rest;
    for (size_t i = 0; i < items.size(); ++i) rest += (i ? ";" : "") + items[i];
    if (rest.empty()) s.DeleteRegistryValue(root, win::View::Reg64, key, it->name);
    else s.SetRegistry(root, win::View::Reg64, key, it->name, win::RegValue::ExpandSz(rest));
  }
}

class EnvironmentAction : public Action {
 public:
  uint64_t Plan(Session& s) override { return kTicksPerItem * s.Rows("SELECT * FROM `Environment`").size(); }
  void Install(Session& s) override { WriteEnvironmentStrings(s); }
  void Remove(Session& s) override { UndoEnvironment(s, s.previous.environment); }
};

}  // namespace

std::unique_ptr<Action> NewEnvironmentAction() { return std::make_unique<EnvironmentAction>(); }

}  // namespace wyx::msi::detail
