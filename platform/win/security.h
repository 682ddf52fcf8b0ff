// The emulated access control of the machine: the accounts an access list can name, access
// lists (discretionary lists only) shown as SDDL, and the security store that keeps the lists of
// files, folders, shares, registry keys, services and printers ($WYX_ROOT/security.db).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/registry.h"

namespace wyx::win {

class Root;

// Whether a computer name reaches this machine: empty, ".", "localhost", the loopback addresses
// 127.0.0.1 and ::1, or this computer's name (letter case ignored), each with or without leading
// "\\". Every other name is another computer, which the stand-in cannot reach.
bool IsThisComputer(const Profile& profile, std::string_view name);
// The same for a machine named `computer_name`.
bool IsThisComputer(std::string_view computer_name, std::string_view name);

// ---- accounts ----

struct AccountSid {
  std::string name;  // as Windows spells it ("Everyone", "BUILTIN\Administrators", "PC\jo")
  std::string sid;   // "S-1-1-0"
};

// The SID of an account name: the well-known accounts (Everyone, Authenticated Users, SYSTEM,
// LOCAL SERVICE, NETWORK SERVICE, INTERACTIVE, CREATOR OWNER, the BUILTIN groups), the local
// Administrator and Guest, and the profile's user (its local accounts have the machine's SID
// followed by their number). A name may carry its domain ("NT AUTHORITY\SYSTEM",
// "BUILTIN\Users", "PC\jo", ".\jo"); letter case does not matter. nullopt for an account the
// machine does not have.
std::optional<AccountSid> LookupAccountName(const Profile& profile, std::string_view name);
// The same, with the accounts of the machine's account store (platform/win/accounts.h) among
// the local ones.
std::optional<AccountSid> LookupAccountName(const Root& root, std::string_view name);
// The profile's user: the account the engine's process token names.
AccountSid CurrentUserAccount(const Profile& profile);

// ---- access lists ----

enum : uint8_t {
  OBJECT_INHERIT_ACE = 0x1,
  CONTAINER_INHERIT_ACE = 0x2,
  NO_PROPAGATE_INHERIT_ACE = 0x4,
  INHERIT_ONLY_ACE = 0x8,
  INHERITED_ACE = 0x10,
};

struct AccessEntry {
  bool allowed = true;  // an access-allowed entry; false: access-denied
  uint32_t mask = 0;
  uint8_t flags = 0;    // the inheritance bits above
  std::string sid;      // "S-1-1-0"
  bool operator==(const AccessEntry&) const = default;
};

// A discretionary access list. A null list (no list at all) restricts nobody; an empty list
// lets nobody in.
struct AccessList {
  bool null_list = false;
  std::vector<AccessEntry> entries;
  bool operator==(const AccessList&) const = default;
};

// The list as SDDL's DACL part, as Windows writes it: "D:NO_ACCESS_CONTROL" for a null list,
// "D:" for an empty one, else "D:" and one "(A;OICI;FA;;;WD)" per entry, the rights as their
// SDDL letters when a full alias (FA, KA, ...) or the bit aliases cover them exactly, else in
// hexadecimal, and the accounts of SDDL's two-letter aliases by those letters.
std::string FormatSddl(const AccessList& list);
// The reverse of FormatSddl (aliases and SIDs accepted); nullopt for text it cannot read.
std::optional<AccessList> ParseSddl(std::string_view text);

// ---- the security store ----

enum class SecurityObjectKind { File, Share, RegistryKey, Service, Printer };
// "file" (or "folder"), "share", "registry" (or "key"), "service", "printer", without letter case.
std::optional<SecurityObjectKind> ParseSecurityObjectKind(std::string_view word);
const char* SecurityObjectKindName(SecurityObjectKind kind);

// The list an object has before anybody set one:
//   file or folder  D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)
//   share           D:(A;;0x1200a9;;;WD)                      (Everyone may read)
//   registry key    D:(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)
//   service         D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWLOCRRC;;;IU)
//   printer         D:(A;;LCSWSDRCWDWO;;;BA)(A;OIIO;RPWPSDRCWDWO;;;BA)(A;;SWRC;;;WD)
AccessList DefaultAccessList(SecurityObjectKind kind);

// The registry key of an object name: the root written HKEY_LOCAL_MACHINE, HKLM or MACHINE,
// HKEY_USERS or HKU, HKEY_CURRENT_USER, HKCU or USER, HKEY_CURRENT_CONFIG, HKCC or CONFIG,
// HKEY_CLASSES_ROOT, HKCR or CLASSES (any case), then "\" and the path.
std::optional<std::pair<RootKey, std::string>> SecurityKeyName(std::string_view name);

class SecurityStore {
 public:
  // `registry_view` is the view registry-key names are looked up in.
  explicit SecurityStore(Root& root, View registry_view = View::Default);

  // The name the store keys an object by (upper case, every spelling of one object the same:
  // a file's full path, a key's stored root and path); nullopt when the object does not exist.
  std::optional<std::string> ObjectKey(SecurityObjectKind kind, std::string_view name);
  // The object's list (the kind's default until one was set on this very object: a file,
  // folder, key, service or printer made again under the name of one that had a list starts
  // with the default); nullopt when it does not exist.
  std::optional<AccessList> GetAccessList(SecurityObjectKind kind, std::string_view name);
  // Writes the object's list; false (nothing written) when the object does not exist.
  bool SetAccessList(SecurityObjectKind kind, std::string_view name, const AccessList& list);
  // Drops what the store keeps of an object that went (by its key); nothing when it kept none.
  void Forget(SecurityObjectKind kind, const std::string& key);

 private:
  // An existing object: its key and its identity ("" where its name is its identity).
  struct Object {
    std::string key;
    std::string identity;
  };
  std::optional<Object> Find(SecurityObjectKind kind, std::string_view name);

  Root& root_;
  View view_;
};

}  // namespace wyx::win
