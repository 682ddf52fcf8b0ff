// The share table over the registry store.
#include "platform/win/shares.h"

#include "platform/win/files.h"
#include "platform/win/root.h"
#include "platform/win/security.h"
#include "platform/win/text.h"

namespace wyx::win {

namespace {

// Rejects an empty name, a name over 80 characters, and a name with leading or trailing whitespace
// (Trim shortens it). It also rejects control characters below 0x20 and the listed punctuation, so
// " docs" and "a,b" fail while "docs$" passes.
bool ValidShareName(std::string_view name) {
  if (name.empty() || name.size() > 80 || Trim(name).size() != name.size()) return false;
  for (unsigned char c : name)
    if (c < 0x20 || std::string_view("\"/\\[]:|<>+=;,?*").find(char(c)) != std::string_view::npos) return false;
  return true;
}

// Returns the text after "=" in the first item whose key matches without regard to case. For key
// "Path", the item "path=C:\x" gives "C:\x", while "Paths=..." and a bare "Path" are skipped. No
// match gives "".
std::string Field(const std::vector<std::string>& items, std::string_view key) {
  for (const std::string& item : items)
    if (item.size() > key.size() && item[key.size()] == '=' && EqualsNoCase(std::string_view(item).substr(0, key.size()), key))
      return item.substr(key.size() + 1);
  return {};
}

}  // namespace

std::vector<std::string> MachinePrinters(Registry& registry) {
  return registry.EnumSubkeys(RootKey::LocalMachine, kPrintersKey, View::Reg64);
}

ShareTable::ShareTable(Root& root) : root_(root) {}

// A printer share must name an existing printer key, and the printer's own spelling is stored. A
// folder share must map to an existing host directory. The duplicate check and the write share one
// transaction, and the access list is dropped only when the share was actually written.
ShareStatus ShareTable::Add(const ShareInfo& s) {
  if (!ValidShareName(s.name)) return ShareStatus::InvalidName;
  std::string path = s.path;
  if (s.type == STYPE_PRINTQ) {
    bool known = false;
    for (const std::string& printer : MachinePrinters(root_.registry()))
      if (EqualsNoCase(printer, path)) known = true, path = printer;
    if (!known) return ShareStatus::NoSuchPath;
  } else {
    auto host = root_.ToHostPath(path);
    if (!host || !HostDirectoryExists(*host)) return ShareStatus::NoSuchPath;
  }
  const std::vector<std::string> items = {
      "CSCFlags=0", "MaxUses=" + std::to_string(s.max_uses), "Path=" + path, "Permissions=0",
      "Remark=" + s.remark, "Type=" + std::to_string(s.type)};
  Registry& reg = root_.registry();
  ShareStatus status = ShareStatus::Ok;
  reg.Transaction([&] {
    if (reg.GetValue(RootKey::LocalMachine, kSharesKey, s.name, View::Reg64)) {
      status = ShareStatus::Duplicate;
      return;
    }
    reg.SetValue(RootKey::LocalMachine, kSharesKey, s.name, RegValue::MultiSz(items), View::Reg64);
  });
  // A new share starts with the default list, whatever a share of its name had.
  if (status == ShareStatus::Ok) SecurityStore(root_).Forget(SecurityObjectKind::Share, s.name);
  return status;
}

// Removes only the registry value. The security store's list for the name stays until Add clears
// it when the name is reused.
bool ShareTable::Delete(std::string_view name) {
  if (name.empty()) return false;
  return root_.registry().DeleteValue(RootKey::LocalMachine, kSharesKey, name, View::Reg64) == RegStatus::Ok;
}

// Scans the values, matching the name without regard to case. Type 1 gives a printer queue and any
// other type a folder. A missing or unreadable MaxUses gives 0xFFFFFFFF, and "MaxUses=10" gives
// 10.
std::optional<ShareInfo> ShareTable::Query(std::string_view name) {
  if (name.empty()) return std::nullopt;
  Registry& reg = root_.registry();
  for (const RegValueEntry& e : reg.EnumValues(RootKey::LocalMachine, kSharesKey, View::Reg64)) {
    if (!EqualsNoCase(e.name, name)) continue;
    const std::vector<std::string> items = e.value.AsMultiSz().value_or(std::vector<std::string>{});
    ShareInfo s;
    s.name = e.name;
    s.path = Field(items, "Path");
    s.remark = Field(items, "Remark");
    s.type = TryParseInt32(Field(items, "Type")).value_or(0) == 1 ? STYPE_PRINTQ : STYPE_DISKTREE;
    s.max_uses = uint32_t(TryParseInt64(Field(items, "MaxUses")).value_or(0xFFFFFFFF));
    return s;
  }
  return std::nullopt;
}

// Skips the key's unnamed default value, so only share names are listed.
std::vector<std::string> ShareTable::List() {
  std::vector<std::string> out;
  for (const RegValueEntry& e : root_.registry().EnumValues(RootKey::LocalMachine, kSharesKey, View::Reg64))
    if (!e.name.empty()) out.push_back(e.name);
  return out;
}

}  // namespace wyx::win
