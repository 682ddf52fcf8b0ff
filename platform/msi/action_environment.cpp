// The Environment table: environment strings set, appended or prepended for the chosen
// components, and taken out again by the removal (only the part the install added).
#include "platform/msi/action.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

// Machine-wide variables live under this key of HKEY_LOCAL_MACHINE, and per-user ones under
// Environment of HKEY_CURRENT_USER, both in the 64-bit view.
constexpr const char* kMachineEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kUserEnvironment = "Environment";

// For each Environment row of a chosen component, this writes the registry value and records in
// the manifest what UndoEnvironment later takes out.
void WriteEnvironmentStrings(Session& s) {
  auto rows = s.Rows("SELECT `Environment`, `Name`, `Value`, `Component_` FROM `Environment`");
  if (rows.empty()) return;
  s.messages.ActionStart("WriteEnvironmentStrings", "Updating environment strings");
  s.messages.Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  auto ctx = s.Context();
  for (auto& row : rows) {
    if (row.size() != 4 || !s.components.count(row[3])) continue;
    std::string name = row[1];
    bool machine = false, onlyIfAbsent = false, removeOnInstall = false;
    // Leading flag characters are stripped in any order. '*' picks the machine key, '=' keeps an
    // existing value and '!' deletes the value, while '+' and '-' are dropped with no effect here.
    // For example, "*=PATH" gives a machine-wide PATH that is set only when absent.
    while (!name.empty() && std::string("=+-!*").find(name[0]) != std::string::npos) {
      if (name[0] == '*') machine = true;
      if (name[0] == '=') onlyIfAbsent = true;
      if (name[0] == '!') removeOnInstall = true;
      name.erase(0, 1);
    }
    if (name.empty()) continue;
    win::RootKey root = machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    const char* key = machine ? kMachineEnvironment : kUserEnvironment;
    auto oldValue = s.machine.registry.GetValue(root, key, name, win::View::Reg64);
    // A missing value, or one that is not a string, counts as "".
    std::string old = oldValue && oldValue->AsString() ? *oldValue->AsString() : std::string();
    if (removeOnInstall) {
      // A deletion is not recorded in the manifest, so the removal does not bring the value back.
      s.DeleteRegistryValue(root, win::View::Reg64, key, name);
      continue;
    }
    // Any existing value blocks the write, even one that is not a string.
    if (onlyIfAbsent && oldValue) continue;
    std::string raw = row[2];
    int action = 0;
    std::string part = raw;
    // "[~];" at the front appends the rest after the old value (action 1), and ";[~]" at the end
    // puts it before (action 2). With old "A", "[~];B" gives "A;B" and "B;[~]" gives "B;A".
    if (raw.rfind("[~];", 0) == 0) {
      action = 1;
      part = raw.substr(4);
    } else if (raw.size() >= 4 && raw.compare(raw.size() - 4, 4, ";[~]") == 0) {
      action = 2;
      part = raw.substr(0, raw.size() - 4);
    }
    part = FormatText(part, ctx);
    // When there is no old value, the formatted part stands alone whatever the action.
    std::string value = action == 0 ? part : old.empty() ? part : action == 1 ? old + ";" + part : part + ";" + old;
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Name: " + name + ", Value: " + value + ", Action " + std::to_string(action));
    s.SetRegistry(root, win::View::Reg64, key, name, win::RegValue::ExpandSz(value));
    // The manifest keeps the formatted part rather than the whole value, so the undo can take out
    // just that item.
    s.manifest.environment.push_back({machine, name, part, action});
  }
}

void UndoEnvironment(Session& s, const std::vector<Manifest::EnvEntry>& entries) {
  if (entries.empty()) return;
  s.messages.ActionStart("RemoveEnvironmentStrings", "Updating environment strings");
  // Entries are undone newest first.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    win::RootKey root = it->machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    const char* key = it->machine ? kMachineEnvironment : kUserEnvironment;
    auto v = s.machine.registry.GetValue(root, key, it->name, win::View::Reg64);
    if (!v || !v->AsString()) continue;
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Name: " + it->name);
    // A value the install set outright is deleted, whatever it now holds.
    if (it->action == 0) {
      s.DeleteRegistryValue(root, win::View::Reg64, key, it->name);
      continue;
    }
    // Only the part the install added leaves the list.
    std::vector<std::string> items;
    std::string list = *v->AsString();
    bool removed = false;
    // The "<=" keeps an empty last item, so "A;B;" splits into "A", "B" and "" and rejoins
    // unchanged. Only the first exact, case-sensitive match is dropped, e.g. "X;B;Y" minus "B"
    // gives "X;Y".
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
  // This counts every row, including those later skipped because their component is not chosen.
  uint64_t Plan(Session& s) override { return kTicksPerItem * s.Rows("SELECT * FROM `Environment`").size(); }
  // A repair leaves the environment as the install set it.
  void Install(Session& s) override {
    if (s.mode != Mode::Repair) WriteEnvironmentStrings(s);
  }
  // Works from the manifest the earlier install left, not from the package table.
  void Remove(Session& s) override { UndoEnvironment(s, s.previous.environment); }
};

}  // namespace

std::unique_ptr<Action> NewEnvironmentAction() { return std::make_unique<EnvironmentAction>(); }

}  // namespace wyx::msi::detail
