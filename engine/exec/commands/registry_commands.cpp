// Script commands that read, test and delete registry data, and the 64-bit mode that chooses
// their view ("Read Registry", "Check Registry", "Delete Registry", "Set 64 Bit Mode"; "Write
// Registry" is an installer-tracked line).
//
// Root numbers are 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE, 3 HKEY_USERS,
// 4 HKEY_CURRENT_CONFIG. Any other number names no key that could be opened: a read answers as for
// a missing key and a delete does nothing.
#include <optional>
#include <string>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/services/registry_view.h"
#include "engine/support/system_info.h"
#include "engine/support/trace_log.h"
#include "platform/win/root.h"

namespace wyx::exec {

namespace {

std::optional<win::RootKey> RootOfNumber(std::int32_t number) {
  if (number < 0 || number > 4) return std::nullopt;
  return static_cast<win::RootKey>(number);
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

// A value as the script reads it, by the type the registry object knows it as.
std::string ValueText(const win::RegValue& v) {
  switch (v.type) {
    case win::REG_SZ:
    case win::REG_EXPAND_SZ:
      return *v.AsString();  // stored text, never expanded
    case win::REG_DWORD: {
      const auto n = v.AsDword();
      if (!n) return "READ$ERROR";  // a DWORD whose data is not four bytes cannot be read as one
      return std::to_string(static_cast<std::int32_t>(*n));
    }
    case win::REG_BINARY:
      return HexBytes(v.data);
    case win::REG_MULTI_SZ: {
      const std::vector<std::string> items = *v.AsMultiSz();
      std::string out;
      for (const auto& item : items) out += (out.empty() ? "" : "$NEWLINE$") + item;
      return out;
    }
    default:
      return "UNKNOWN$TYPE";
  }
}

// The answer of "Check Registry" for the line's root, key and value name, in the selected view.
std::string CheckedValue(CommandContext& c) {
  try {
    const auto root = RootOfNumber(c.Number(2));
    if (!root) return "NO$KEY";
    const std::string key = c.Path(3), name = c.Path(4);
    win::Registry& reg = c.Setup().Root().registry();
    const auto opened = reg.OpenKey(*root, key, win::ViewFromAccess(c.Engine().RegistryViewFlags));
    if (!opened) return "NO$KEY";
    const auto value = opened->GetValue(name);
    if (!value) return "NO$VALUE";
    return ValueText(*value);
  } catch (const ConversionError&) {  // a root that is no number fails the read, not the line
    return "READ$ERROR";
  } catch (const win::Error& e) {  // the store cannot be opened or read
    support::TraceIgnoredFailure("reading the registry", e.what());
    return "READ$ERROR";
  }
}

void ReadOrCheckRegistry(CommandContext& c, bool check) {
  RegistryViewScope view(c.Setup());
  const std::string variable = c.ResultVariable(1, false);
  std::string result = CheckedValue(c);
  if (!check && (result == "READ$ERROR" || result == "NO$KEY" || result == "NO$VALUE" || result == "UNKNOWN$TYPE"))
    result.clear();
  c.Assign(variable, result);
}

void ReadRegistry(CommandContext& c) { ReadOrCheckRegistry(c, false); }
void CheckRegistry(CommandContext& c) { ReadOrCheckRegistry(c, true); }

void DeleteRegistry(CommandContext& c) {
  RegistryViewScope view(c.Setup());
  const auto root = RootOfNumber(c.Number(1));
  const std::string key = c.Path(2), name = c.Path(3);
  const bool wholeKey = c.Truth(4);
  if (!root) return;
  // A key path of nothing but backslashes names the root itself, which no script may delete.
  if (wholeKey && key.find_first_not_of('\\') == std::string::npos) {
    support::TraceIgnoredFailure("Delete Registry of the key \"" + key + "\"", "the path names a root key");
    return;
  }
  SetupRun& run = c.Setup();
  try {
    win::Registry& reg = run.Root().registry();
    const win::View v = win::ViewFromAccess(run.engine.RegistryViewFlags);
    if (!wholeKey) {
      if (auto opened = reg.OpenKey(*root, key, v)) opened->DeleteValue(name);
    } else if (support::IsWow64(run.Root().profile()) && run.engine.InstallPlatform != "Win32") {
      DeleteRegistryKey64(run.Root(), *root, key);  // an empty key only, as the 64-bit delete does
    } else {
      reg.DeleteTree(*root, key, v);
    }
  } catch (const win::Error& e) {  // nothing is reported: an unusable store deletes nothing
    support::TraceIgnoredFailure("Delete Registry", e.what());
  }
}

void Set64BitMode(CommandContext& c) {
  std::string& platform = c.Engine().InstallPlatform;
  if (c.Raw(1) == "TRUE") platform = "Win32";
  if (c.Raw(2) == "TRUE") platform = "ia64";
  if (c.Raw(3) == "TRUE") platform = "x64";
}

}  // namespace

void RegisterRegistryCommands(CommandRegistry& r) {
  r.Register("Read Registry", ReadRegistry);
  r.Register("Check Registry", CheckRegistry);
  r.Register("Delete Registry", DeleteRegistry);
  r.Register("Set 64 Bit Mode", Set64BitMode);
}

}  // namespace wyx::exec
