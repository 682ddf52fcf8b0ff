// The Registry table: values and keys written for the chosen components, and taken out again by
// the removal (a key the install made goes when nothing is left in it).
#include <algorithm>

#include "platform/msi/actions/action.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

// Component attribute bits.
constexpr int kComponent64Bit = 0x100;

// A Registry row's value in the table's notation: "#x" binary, "#%" expandable, "#" DWORD,
// "##" a text that begins with "#", NULs ([~]) a multi-string, else a text.
win::RegValue RegistryValue(const std::string& v) {
  // Checked before the other "#" forms, so "##x1" is the text "#x1" rather than binary.
  if (v.rfind("##", 0) == 0) return win::RegValue::Sz(v.substr(1));
  if (v.rfind("#x", 0) == 0 || v.rfind("#X", 0) == 0) {
    std::vector<uint8_t> bytes;
    std::string hex = v.substr(2);
    // An odd digit count gets a leading zero: "#xABC" becomes "0ABC", giving the bytes 0x0A and
    // 0xBC.
    if (hex.size() % 2) hex = "0" + hex;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(win::HexDigitValue(hex[i]) * 16 + win::HexDigitValue(hex[i + 1])));
    return win::RegValue::Binary(bytes);
  }
  if (v.rfind("#%", 0) == 0) return win::RegValue::ExpandSz(v.substr(2));
  // Example: "#42" gives 42; text that does not parse gives 0; the cast keeps the low 32 bits, so
  // "#-1" gives 0xFFFFFFFF.
  if (v.rfind("#", 0) == 0) {
    auto n = win::TryParseInt64(v.substr(1));
    return win::RegValue::Dword(static_cast<uint32_t>(n ? *n : 0));
  }
  // Empty pieces are dropped: "a\0\0b\0" gives the list {"a", "b"}.
  if (v.find('\0') != std::string::npos) {
    std::vector<std::string> items;
    size_t s = 0;
    // The loop runs once more when s equals the size; that pass finds no NUL, adds nothing and
    // ends it.
    while (s <= v.size()) {
      size_t e = v.find('\0', s);
      if (e == std::string::npos) e = v.size();
      if (e > s) items.push_back(v.substr(s, e - s));
      s = e + 1;
    }
    return win::RegValue::MultiSz(items);
  }
  return win::RegValue::Sz(v);
}

// Returns true for an empty string, so "#x" with no digits passes and writes zero bytes.
bool IsHexText(const std::string& s) {
  for (char c : s)
    if (win::HexDigitValue(c) < 0) return false;
  return true;
}

}  // namespace

// Returns the missing keys, outermost first. Example: with only "A" present, "A\B\C" gives {"A\B",
// "A\B\C"}. The result is empty when the key already exists.
std::vector<std::string> MissingKeys(Session& s, win::RootKey root, win::View view, const std::string& key) {
  std::vector<std::string> missing;
  std::string k = key;
  while (!k.empty() && !s.machine.registry.KeyExists(root, k, view)) {
    missing.insert(missing.begin(), k);
    size_t cut = k.rfind('\\');
    if (cut == std::string::npos) break;
    k = k.substr(0, cut);
  }
  return missing;
}

// All the made keys are journalled in one AddAll call, in the order MissingKeys returned them.
void JournalMadeKeys(Session& s, win::RootKey root, win::View view, const std::vector<std::string>& keys) {
  std::vector<UndoRecord> undos;
  undos.reserve(keys.size());
  for (const std::string& k : keys) undos.push_back(UndoRecord::ForKey(UndoRecord::MadeKey, root, view, k));
  s.journal.AddAll(std::move(undos));
}

namespace {

void WriteRegistryValues(Session& s) {
  auto rows = s.Rows("SELECT `Registry`, `Root`, `Key`, `Name`, `Value`, `Component_` FROM `Registry`");
  if (rows.empty()) return;
  s.messages.ActionStart("WriteRegistryValues", "Writing system registry values");
  s.messages.Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  auto ctx = s.Context();
  for (auto& row : rows) {
    if (row.size() != 6 || !s.components.count(row[5])) continue;
    // An unparsable root becomes 99 and so falls to the failing default case.
    int rootNo = ToInt(row[1], 99);
    win::RootKey root;
    switch (rootNo) {
      // Root -1 follows the installation's scope: LocalMachine per machine, CurrentUser otherwise.
      case -1: root = s.perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser; break;
      case 0: root = win::RootKey::ClassesRoot; break;
      case 1: root = win::RootKey::CurrentUser; break;
      case 2: root = win::RootKey::LocalMachine; break;
      case 3: root = win::RootKey::Users; break;
      default: s.Fail(1406, "Could not write value to key with root " + row[1] + " (Registry '" + row[0] + "').");
    }
    // A component with the 64-bit attribute bit writes to the 64-bit view.
    win::View view = (s.componentAttr[row[5]] & kComponent64Bit) ? win::View::Reg64 : win::View::Default;
    std::string key = FormatText(row[2], ctx);
    std::string name = FormatText(row[3], ctx);
    std::string rawValue = row[4];
    if (key.empty()) continue;
    // An empty value named "+", "*" or "-" is a key-only row and writes no value; "-" does nothing
    // on install.
    if (rawValue.empty() && (name == "+" || name == "*" || name == "-")) {
      if (name == "-") continue;  // deleted on removal only
      auto created = MissingKeys(s, root, view, key);
      if (!created.empty()) {
        JournalMadeKeys(s, root, view, created);
        s.machine.registry.CreateKey(root, key, view);
        // Each key the row made is recorded as key-only, so the removal can drop it; a key that
        // already existed is not recorded.
        for (auto& k : created) s.manifest.registry.push_back({static_cast<int>(root), view == win::View::Reg64, k, "", true});
      }
      continue;
    }
    std::string value = FormatText(rawValue, ctx);
    // The check runs on the formatted value, so hex digits that come from a property are checked
    // too.
    if ((value.rfind("#x", 0) == 0 || value.rfind("#X", 0) == 0) && !IsHexText(value.substr(2)))
      s.Fail(1406, "Could not write value " + name + " to key " + key + ": the binary value is not hexadecimal.");
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Key: " + std::string(win::RootKeyName(root)) + "\\" + key + ", Name: " + name +
                                        ", Value: " + value);
    // The missing keys are found before SetRegistry makes them, so only the keys this write
    // creates are journalled and recorded.
    auto created = MissingKeys(s, root, view, key);
    JournalMadeKeys(s, root, view, created);
    s.SetRegistry(root, view, key, name, RegistryValue(value));
    for (auto& k : created) s.manifest.registry.push_back({static_cast<int>(root), view == win::View::Reg64, k, "", true});
    s.manifest.registry.push_back({static_cast<int>(root), view == win::View::Reg64, key, name, false});
  }
}

void RemoveRegistryValues(Session& s) {
  if (s.previous.registry.empty()) return;
  s.messages.ActionStart("RemoveRegistryValues", "Removing system registry values");
  s.messages.Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  std::vector<const Manifest::RegEntry*> keys;
  // Values are deleted newest first as they come up; key-only entries are set aside so the keys go
  // after all the values.
  for (auto it = s.previous.registry.rbegin(); it != s.previous.registry.rend(); ++it) {
    if (it->keyOnly) {
      keys.push_back(&*it);
      continue;
    }
    win::View view = it->view64 ? win::View::Reg64 : win::View::Default;
    auto root = static_cast<win::RootKey>(it->root);
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Key: " + std::string(win::RootKeyName(root)) + "\\" + it->key + ", Name: " + it->name);
    s.DeleteRegistryValue(root, view, it->key, it->name);
  }
  // The keys the install made go once their values are gone, the deepest first (a repair lists
  // them after the values, and a key holds its subkeys).
  std::stable_sort(keys.begin(), keys.end(), [](const Manifest::RegEntry* a, const Manifest::RegEntry* b) {
    // Orders by depth, deepest first; for example "A\B\C" comes before "A\B". Keys of equal depth
    // keep their newest-first order.
    return std::count(a->key.begin(), a->key.end(), '\\') > std::count(b->key.begin(), b->key.end(), '\\');
  });
  auto& reg = s.machine.registry;
  for (const Manifest::RegEntry* k : keys) {
    win::View view = k->view64 ? win::View::Reg64 : win::View::Default;
    auto root = static_cast<win::RootKey>(k->root);
    // A key that is gone, or still holds any value or subkey, stays as it is.
    if (!reg.KeyExists(root, k->key, view) || !reg.EnumValues(root, k->key, view).empty() ||
        !reg.EnumSubkeys(root, k->key, view).empty())
      continue;
    s.journal.Add(UndoRecord::ForKey(UndoRecord::DeletedKey, root, view, k->key));
    reg.DeleteKey(root, k->key, view);
  }
}

class RegistryAction : public Action {
 public:
  // Counts every Registry row, chosen or not, for the progress total.
  uint64_t Plan(Session& s) override { return kTicksPerItem * s.Rows("SELECT * FROM `Registry`").size(); }
  void Install(Session& s) override { WriteRegistryValues(s); }
  void Remove(Session& s) override { RemoveRegistryValues(s); }
};

}  // namespace

std::unique_ptr<Action> NewRegistryAction() { return std::make_unique<RegistryAction>(); }

}  // namespace wyx::msi::detail
