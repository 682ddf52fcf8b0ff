// Accounts, SDDL and the security store of the emulated machine.
//
// SDDL accepted and written (the DACL part only):
//   dacl  = "D:" ( "NO_ACCESS_CONTROL" | { ace } )
//   ace   = "(" ( "A" | "D" ) ";" { flag } ";" rights ";;;" account ")"
//   flag  = "OI" | "CI" | "NP" | "IO" | "ID"
//   rights = full-alias | { bit-alias } | "0x" hex
//   account = two-letter alias | "S-1-..." SID
#include "platform/win/security.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "platform/win/accounts.h"
#include "platform/win/files.h"
#include "platform/win/root.h"
#include "platform/win/services.h"
#include "platform/win/shares.h"
#include "platform/win/sqlite_db.h"
#include "platform/win/text.h"

namespace wyx::win {

namespace {

// Only leading backslashes are removed, so "\\HOST" becomes "HOST", while "HOST\share" keeps its
// tail.
std::string_view StripComputerPrefix(std::string_view name) {
  while (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  return name;
}

// ---- accounts ----

struct WellKnown {
  const char* domain;  // "" for the accounts Windows names without one
  const char* name;
  const char* sid;
  const char* alias;   // SDDL's two letters, "" when it has none
};

// The table serves both directions: LookupAccount finds a row by name and domain, while AliasOfSid
// and ParseSddl map between a SID and its SDDL letters.
constexpr WellKnown kWellKnown[] = {
    {"", "Everyone", "S-1-1-0", "WD"},
    {"", "CREATOR OWNER", "S-1-3-0", "CO"},
    {"NT AUTHORITY", "NETWORK", "S-1-5-2", "NU"},
    {"NT AUTHORITY", "INTERACTIVE", "S-1-5-4", "IU"},
    {"NT AUTHORITY", "SERVICE", "S-1-5-6", "SU"},
    {"NT AUTHORITY", "Authenticated Users", "S-1-5-11", "AU"},
    {"NT AUTHORITY", "SYSTEM", "S-1-5-18", "SY"},
    {"NT AUTHORITY", "LOCAL SERVICE", "S-1-5-19", "LS"},
    {"NT AUTHORITY", "NETWORK SERVICE", "S-1-5-20", "NS"},
    {"BUILTIN", "Administrators", "S-1-5-32-544", "BA"},
    {"BUILTIN", "Users", "S-1-5-32-545", "BU"},
    {"BUILTIN", "Guests", "S-1-5-32-546", "BG"},
    {"BUILTIN", "Power Users", "S-1-5-32-547", "PU"},
    {"BUILTIN", "Account Operators", "S-1-5-32-548", "AO"},
    {"BUILTIN", "Server Operators", "S-1-5-32-549", "SO"},
    {"BUILTIN", "Print Operators", "S-1-5-32-550", "PO"},
    {"BUILTIN", "Backup Operators", "S-1-5-32-551", "BO"},
    {"BUILTIN", "Replicator", "S-1-5-32-552", "RE"},
    {"BUILTIN", "Remote Desktop Users", "S-1-5-32-555", "RD"},
    {"BUILTIN", "Network Configuration Operators", "S-1-5-32-556", "NO"},
};

// The machine's own SID, S-1-5-21 and three numbers drawn from the computer name, so every
// machine profile keeps its accounts' SIDs from run to run.
std::string MachineSid(const Profile& p) {
  std::string out = "S-1-5-21";
  const std::string name = ToUpperAscii(p.computer_name);
  // Each seed starts its own hash over the upper-cased name: xor in a byte, then multiply,
  // wrapping at 32 bits. This gives three different numbers, and the letter case of the computer
  // name does not change the SID.
  for (uint32_t seed : {2166136261u, 16777619u, 3735928559u}) {
    uint32_t h = seed;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    out += "-" + std::to_string(h);
  }
  return out;
}

// A local account of the machine: (name, relative id).
struct LocalAccount {
  std::string name;
  int rid;
};

// The local accounts: Administrator, Guest, the profile's user and the machine's account store
// (the accounts "Run Program As" logs on with), when a root is given. A stored account's number
// is drawn from its name, so its SID stays the same while other accounts come and go.
std::vector<LocalAccount> LocalAccounts(const Profile& p, const Root* root) {
  // Administrator and Guest keep fixed numbers. The profile's user gets 1000 unless its name
  // already matches one of them without case; for example, user "administrator" shares number 500.
  std::vector<LocalAccount> out{{"Administrator", 500}, {"Guest", 501}};
  auto known = [&](std::string_view name) {
    for (const LocalAccount& a : out)
      if (EqualsNoCase(a.name, name)) return true;
    return false;
  };
  if (!known(p.user_name)) out.push_back({p.user_name, 1000});
  if (root) {
    for (const Account& a : Accounts(*root).List()) {
      // Only accounts of this computer's domain count. A name already in the list is skipped,
      // whether it is the profile's user or a stored duplicate, so each name appears once.
      if (!EqualsNoCase(a.domain, p.computer_name) || known(a.user)) continue;
      uint32_t h = 2166136261u;
      for (unsigned char c : ToUpperAscii(a.user)) h = (h ^ c) * 16777619u;
      // The hash modulo 1000000 plus 1001 keeps stored accounts in 1001..1000000, above the
      // profile user's 1000.
      out.push_back({a.user, static_cast<int>(1001 + h % 1000000u)});
    }
  }
  return out;
}

// A SID without an alias gives "", and FormatSddl then writes the SID itself.
const char* AliasOfSid(std::string_view sid) {
  for (const WellKnown& w : kWellKnown)
    if (sid == w.sid) return w.alias;
  return "";
}

// ---- SDDL rights ----

struct RightAlias {
  const char* letters;
  uint32_t mask;
};

// Whole masks Windows writes by one alias, in the order it tries them.
constexpr RightAlias kFullAliases[] = {
    {"FA", 0x1F01FF}, {"FR", 0x120089}, {"FW", 0x120116}, {"FX", 0x1200A0},
    {"KA", 0xF003F},  {"KR", 0x20019},  {"KW", 0x20006},
};
// Single bits, in the order Windows writes them.
constexpr RightAlias kBitAliases[] = {
    {"GA", 0x10000000}, {"GR", 0x80000000}, {"GW", 0x40000000}, {"GX", 0x20000000},
    {"CC", 0x1},        {"DC", 0x2},        {"LC", 0x4},        {"SW", 0x8},
    {"RP", 0x10},       {"WP", 0x20},       {"DT", 0x40},       {"LO", 0x80},
    {"CR", 0x100},      {"SD", 0x10000},    {"RC", 0x20000},    {"WD", 0x40000},
    {"WO", 0x80000},
};

constexpr std::pair<const char*, uint8_t> kFlagLetters[] = {
    {"OI", OBJECT_INHERIT_ACE}, {"CI", CONTAINER_INHERIT_ACE}, {"NP", NO_PROPAGATE_INHERIT_ACE},
    {"IO", INHERIT_ONLY_ACE},   {"ID", INHERITED_ACE},
};

// A whole-mask alias wins only on an exact match. Otherwise bit letters are used only when they
// account for every set bit, and anything else is written in hex. For example, 0x20019 gives "KR",
// 0x3 gives "CCDC", 0x1200a9 has a bit outside kBitAliases and gives "0x1200a9", and 0 gives
// "0x0".
std::string FormatRights(uint32_t mask) {
  for (const RightAlias& a : kFullAliases)
    if (a.mask == mask) return a.letters;
  std::string letters;
  uint32_t covered = 0;
  for (const RightAlias& a : kBitAliases)
    if (mask & a.mask) {
      letters += a.letters;
      covered |= a.mask;
    }
  if (mask != 0 && covered == mask) return letters;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", mask);
  return hex;
}

std::optional<uint32_t> ParseRights(std::string_view text) {
  // Hex is tried first: "0x" must be followed by at least one hex digit and nothing else, and a
  // value beyond 32 bits makes from_chars fail. A bare "0x" falls through and is rejected as
  // letters.
  if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X")) {
    uint32_t v = 0;
    auto [p, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), v, 16);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
  }
  for (const RightAlias& a : kFullAliases)
    if (text == a.letters) return a.mask;
  if (text.empty() || text.size() % 2) return std::nullopt;
  uint32_t mask = 0;
  // Each two-letter pair is ORed in and repeats are harmless, so "GRGR" gives 0x80000000. An
  // unknown pair or an odd length rejects the whole text.
  for (std::size_t i = 0; i < text.size(); i += 2) {
    bool found = false;
    for (const RightAlias& a : kBitAliases)
      if (text.substr(i, 2) == a.letters) mask |= a.mask, found = true;
    if (!found) return std::nullopt;
  }
  return mask;
}

// ---- the store file ----

// A list belongs to the object it was set on: `object` is that object's identity (a file's
// HostEntryIdentity, a key's KeySerial), so an object made again under the same name does not
// inherit it. Lists of older stores, written without one, keep to their name.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS acl (kind TEXT NOT NULL, name TEXT NOT NULL, sddl TEXT NOT NULL,"
    " object TEXT, PRIMARY KEY (kind, name))";

bool HasObjectColumn(sql::Db& db) {
  // Counts the columns named object in acl: 1 for a table made by kSchema or already migrated, 0
  // for an older one.
  return db.QueryInt("SELECT count(*) FROM pragma_table_info('acl') WHERE name = 'object'") != 0;
}

std::unique_ptr<sql::Db> OpenStore(const Root& root) {
  // A fresh connection is opened on every call of the store's methods.
  auto db = std::make_unique<sql::Db>(root.dir() / "security.db", true, 5000);
  db->Exec(kSchema);
  // CREATE TABLE IF NOT EXISTS leaves an older table as it was, so the column is added here. When
  // two processes race, the loser's ALTER fails, and the recheck tells that case apart from a real
  // failure.
  if (!HasObjectColumn(*db)) {
    try {
      db->Exec("ALTER TABLE acl ADD COLUMN object TEXT");
    } catch (const Error&) {
      if (!HasObjectColumn(*db)) throw;  // else another process added it first
    }
  }
  return db;
}

std::string KeyIdentity(Registry& registry, RootKey root, const std::string& path) {
  // Reg64 is used so a path that Resolve has already redirected is not redirected a second time. A
  // missing key gives an empty identity, and GetAccessList then matches the list by name alone.
  auto serial = registry.KeySerial(root, path, View::Reg64);
  return serial ? "key " + std::to_string(*serial) : std::string();
}

}  // namespace

// Matching ignores case, and the empty name counts as this computer, so "\\", "\\.", "\\LOCALHOST"
// and the profile's computer name all match.
bool IsThisComputer(std::string_view computer_name, std::string_view name) {
  name = StripComputerPrefix(name);
  for (std::string_view local : {"", ".", "localhost", "127.0.0.1", "::1"})
    if (EqualsNoCase(name, local)) return true;
  return EqualsNoCase(name, computer_name);
}

bool IsThisComputer(const Profile& profile, std::string_view name) {
  return IsThisComputer(profile.computer_name, name);
}

namespace {

// The trimmed name is split at its first backslash. Well-known accounts are tried first and need
// no domain or their own: "SYSTEM" and "nt authority\system" both give S-1-5-18, but ".\SYSTEM"
// skips that row. Local accounts accept no domain, ".", the computer name or the profile's domain,
// and come back as COMPUTER\name with the machine SID plus their number.
std::optional<AccountSid> LookupAccount(const Profile& p, const Root* root, std::string_view name) {
  std::string_view domain, bare = Trim(name);
  if (auto slash = bare.find('\\'); slash != std::string_view::npos) {
    domain = bare.substr(0, slash);
    bare = bare.substr(slash + 1);
  }
  // An empty account part, as in "" or "DOMAIN\", finds nothing.
  if (bare.empty()) return std::nullopt;
  for (const WellKnown& w : kWellKnown) {
    if (!EqualsNoCase(bare, w.name)) continue;
    if (!domain.empty() && !EqualsNoCase(domain, w.domain)) continue;
    const std::string full = *w.domain ? std::string(w.domain) + "\\" + w.name : std::string(w.name);
    return AccountSid{full, w.sid};
  }
  const bool local = domain.empty() || domain == "." || EqualsNoCase(domain, p.computer_name) ||
                     EqualsNoCase(domain, p.domain);
  if (!local) return std::nullopt;
  for (const LocalAccount& a : LocalAccounts(p, root))
    if (EqualsNoCase(bare, a.name)) return AccountSid{p.computer_name + "\\" + a.name, MachineSid(p) + "-" + std::to_string(a.rid)};
  return std::nullopt;
}

}  // namespace

std::optional<AccountSid> LookupAccountName(const Profile& p, std::string_view name) {
  // Without a root, only Administrator, Guest and the profile's user are found.
  return LookupAccount(p, nullptr, name);
}

std::optional<AccountSid> LookupAccountName(const Root& root, std::string_view name) {
  return LookupAccount(root.profile(), &root, name);
}

AccountSid CurrentUserAccount(const Profile& p) {
  auto a = LookupAccountName(p, p.user_name);
  // When the lookup fails, for example for an empty user name, the SID still gets number 1000, as
  // LocalAccounts gives the profile's user.
  return a ? *a : AccountSid{p.computer_name + "\\" + p.user_name, MachineSid(p) + "-1000"};
}

// A null list ignores its entries. Flag letters follow kFlagLetters' order and the two object-type
// fields stay empty. For example, an allowed entry with OI|CI, mask 0x1F01FF and S-1-5-18 gives
// "(A;OICI;FA;;;SY)".
std::string FormatSddl(const AccessList& list) {
  if (list.null_list) return "D:NO_ACCESS_CONTROL";
  std::string out = "D:";
  for (const AccessEntry& e : list.entries) {
    out += e.allowed ? "(A;" : "(D;";
    for (const auto& [letters, bit] : kFlagLetters)
      if (e.flags & bit) out += letters;
    const char* alias = AliasOfSid(e.sid);
    out += ";" + FormatRights(e.mask) + ";;;" + (*alias ? std::string(alias) : e.sid) + ")";
  }
  return out;
}

// Only a DACL is read. "D:" alone gives an empty list rather than a null one, and
// NO_ACCESS_CONTROL counts only as the whole remainder. Each entry runs from "(" to the first ")"
// and is split at every ";".
std::optional<AccessList> ParseSddl(std::string_view text) {
  if (text.substr(0, 2) != "D:") return std::nullopt;
  text.remove_prefix(2);
  AccessList list;
  if (text == "NO_ACCESS_CONTROL") {
    list.null_list = true;
    return list;
  }
  while (!text.empty()) {
    if (text.front() != '(') return std::nullopt;
    const std::size_t close = text.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> fields;
    std::string_view body = text.substr(1, close - 1);
    for (std::size_t at = 0;;) {
      const std::size_t semi = body.find(';', at);
      fields.push_back(body.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at));
      if (semi == std::string_view::npos) break;
      at = semi + 1;
    }
    // The six fields are type, flags, rights, two object-type fields that are accepted and
    // dropped, and the account. The flag text must be made of whole letter pairs.
    if (fields.size() != 6 || (fields[0] != "A" && fields[0] != "D") || fields[1].size() % 2) return std::nullopt;
    AccessEntry e;
    e.allowed = fields[0] == "A";
    for (std::size_t i = 0; i < fields[1].size(); i += 2) {
      bool found = false;
      for (const auto& [letters, bit] : kFlagLetters)
        if (fields[1].substr(i, 2) == letters) e.flags |= bit, found = true;
      if (!found) return std::nullopt;
    }
    auto mask = ParseRights(fields[2]);
    if (!mask) return std::nullopt;
    e.mask = *mask;
    // Aliases are matched with case. Any other account must begin "S-1-" and is kept as written,
    // with no further check of the SID.
    for (const WellKnown& w : kWellKnown)
      if (fields[5] == w.alias) e.sid = w.sid;
    if (e.sid.empty()) {
      if (fields[5].substr(0, 4) != "S-1-") return std::nullopt;
      e.sid = std::string(fields[5]);
    }
    list.entries.push_back(std::move(e));
    text.remove_prefix(close + 1);
  }
  return list;
}

std::optional<SecurityObjectKind> ParseSecurityObjectKind(std::string_view w) {
  // Words match without case, and "folder" and "key" are accepted beside the names
  // SecurityObjectKindName writes.
  if (EqualsNoCase(w, "file") || EqualsNoCase(w, "folder")) return SecurityObjectKind::File;
  if (EqualsNoCase(w, "share")) return SecurityObjectKind::Share;
  if (EqualsNoCase(w, "registry") || EqualsNoCase(w, "key")) return SecurityObjectKind::RegistryKey;
  if (EqualsNoCase(w, "service")) return SecurityObjectKind::Service;
  if (EqualsNoCase(w, "printer")) return SecurityObjectKind::Printer;
  return std::nullopt;
}

const char* SecurityObjectKindName(SecurityObjectKind k) {
  switch (k) {
    case SecurityObjectKind::File: return "file";
    case SecurityObjectKind::Share: return "share";
    case SecurityObjectKind::RegistryKey: return "registry";
    case SecurityObjectKind::Service: return "service";
    case SecurityObjectKind::Printer: return "printer";
  }
  return "";
}

AccessList DefaultAccessList(SecurityObjectKind k) {
  // The defaults are kept as SDDL and parsed on each call; the dereference relies on each of these
  // strings parsing. For example, the file default gives SYSTEM and Administrators full access
  // inherited by files and folders, and Users 0x1200a9.
  const char* sddl = "";
  switch (k) {
    case SecurityObjectKind::File: sddl = "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"; break;
    case SecurityObjectKind::Share: sddl = "D:(A;;0x1200a9;;;WD)"; break;
    case SecurityObjectKind::RegistryKey: sddl = "D:(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)"; break;
    case SecurityObjectKind::Service:
      sddl = "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWLOCRRC;;;IU)";
      break;
    case SecurityObjectKind::Printer: sddl = "D:(A;;LCSWSDRCWDWO;;;BA)(A;OIIO;RPWPSDRCWDWO;;;BA)(A;;SWRC;;;WD)"; break;
  }
  return *ParseSddl(sddl);
}

std::optional<std::pair<RootKey, std::string>> SecurityKeyName(std::string_view name) {
  // The head is the text up to the first backslash, taken as a root name ParseRootKey knows or as
  // one of the short forms below. The rest is the path and is empty for a bare root, so
  // "MACHINE\SOFTWARE\X" gives LocalMachine and "SOFTWARE\X".
  const std::size_t slash = name.find('\\');
  const std::string_view head = name.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
  std::optional<RootKey> root = ParseRootKey(head);
  if (EqualsNoCase(head, "MACHINE")) root = RootKey::LocalMachine;
  if (EqualsNoCase(head, "USER")) root = RootKey::CurrentUser;
  if (EqualsNoCase(head, "CONFIG")) root = RootKey::CurrentConfig;
  if (EqualsNoCase(head, "CLASSES")) root = RootKey::ClassesRoot;
  if (!root) return std::nullopt;
  return std::make_pair(*root, std::string(rest));
}

SecurityStore::SecurityStore(Root& root, View registry_view) : root_(root), view_(registry_view) {}

// Gives each object the upper-cased name its list is stored under, plus its identity. A file goes
// to a host path and back, so every spelling ends in one Windows path. A registry key is resolved
// first, so HKCR\X and HKLM\SOFTWARE\Classes\X share one list. A service's or printer's identity
// is its HKLM key's serial.
std::optional<SecurityStore::Object> SecurityStore::Find(SecurityObjectKind kind, std::string_view name) {
  const Profile& p = root_.profile();
  switch (kind) {
    case SecurityObjectKind::File: {
      auto host = root_.ToHostPath(name);
      if (!host || !(HostFileExists(*host) || HostDirectoryExists(*host))) return std::nullopt;
      // HostEntryIdentity may give none; an empty identity makes the stored list match by name
      // alone.
      return Object{ToUpperAscii(RemoveBackslash(root_.ToWindowsPath(*host))), HostEntryIdentity(*host).value_or("")};
    }
    case SecurityObjectKind::Share: {
      // A share's list goes when the share is deleted and a new share starts without one
      // (ShareTable::Add), so its name is identity enough.
      auto share = ShareTable(root_).Query(name);
      if (!share) return std::nullopt;
      return Object{ToUpperAscii(share->name), ""};
    }
    case SecurityObjectKind::RegistryKey: {
      Registry& registry = root_.registry();
      auto key = SecurityKeyName(name);
      if (!key || !registry.KeyExists(key->first, key->second, view_)) return std::nullopt;
      auto [r, path] = registry.Resolve(key->first, key->second, view_);
      return Object{ToUpperAscii(std::string(RootKeyName(r)) + (path.empty() ? "" : "\\" + path)), KeyIdentity(registry, r, path)};
    }
    case SecurityObjectKind::Service: {
      Registry& registry = root_.registry();
      auto service = ServiceTable(registry, p.computer_name).Query(name);
      if (!service) return std::nullopt;
      return Object{ToUpperAscii(service->name), KeyIdentity(registry, RootKey::LocalMachine, ServiceKeyPath(service->name))};
    }
    case SecurityObjectKind::Printer:
      // Printer names match without case, and the stored name takes the registry's spelling.
      for (const std::string& printer : MachinePrinters(root_.registry()))
        if (EqualsNoCase(printer, name))
          return Object{ToUpperAscii(printer), KeyIdentity(root_.registry(), RootKey::LocalMachine, std::string(kPrintersKey) + "\\" + printer)};
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> SecurityStore::ObjectKey(SecurityObjectKind kind, std::string_view name) {
  auto object = Find(kind, name);
  if (!object) return std::nullopt;
  return object->key;
}

// The result is nullopt only for a missing object; an object with no stored row gets its kind's
// default.
std::optional<AccessList> SecurityStore::GetAccessList(SecurityObjectKind kind, std::string_view name) {
  auto object = Find(kind, name);
  if (!object) return std::nullopt;
  auto db = OpenStore(root_);
  sql::Stmt q(db->get(), "SELECT sddl, object FROM acl WHERE kind = ?1 AND name = ?2");
  q.Bind(1, SecurityObjectKindName(kind)).Bind(2, object->key);
  if (!q.Step()) return DefaultAccessList(kind);
  // A list kept for an object that went: this one was made after it and has the default.
  const std::string keptFor = q.Text(1);
  // A row written without an identity, or an object that has none, skips this check and is matched
  // by name.
  if (!keptFor.empty() && !object->identity.empty() && keptFor != object->identity) return DefaultAccessList(kind);
  auto list = ParseSddl(q.Text(0));
  // A row that does not parse throws instead of falling back to the default.
  if (!list) throw Error((root_.dir() / "security.db").string() + ": damaged access list of " + object->key);
  return list;
}

bool SecurityStore::SetAccessList(SecurityObjectKind kind, std::string_view name, const AccessList& list) {
  auto object = Find(kind, name);
  // Nothing is stored for an object that does not exist, and false reports that.
  if (!object) return false;
  auto db = OpenStore(root_);
  // INSERT OR REPLACE on the key (kind, name) overwrites the earlier list together with its
  // identity, so a list set on a new object replaces the one left by an older object of the same
  // name.
  sql::Stmt q(db->get(), "INSERT OR REPLACE INTO acl (kind, name, sddl, object) VALUES (?1, ?2, ?3, ?4)");
  q.Bind(1, SecurityObjectKindName(kind)).Bind(2, object->key).Bind(3, FormatSddl(list)).Bind(4, object->identity);
  q.Run();
  return true;
}

// Removes the row without looking up the object, so it still works after the object is gone. The
// key is upper-cased as Find stores it, and a missing row is not an error.
void SecurityStore::Forget(SecurityObjectKind kind, const std::string& key) {
  auto db = OpenStore(root_);
  sql::Stmt q(db->get(), "DELETE FROM acl WHERE kind = ?1 AND name = ?2");
  q.Bind(1, SecurityObjectKindName(kind)).Bind(2, ToUpperAscii(key));
  q.Run();
}

}  // namespace wyx::win
