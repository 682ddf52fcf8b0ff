// The registry store: one SQLite database ($WYX_ROOT/registry.db) shared by every process of
// the system, with the Windows roots, case-insensitive names, typed values and the WOW64 views.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/profile.h"

namespace wyx::win {

// Value types with their Windows numbers; any other number is kept as raw bytes.
enum : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

// Access flags that choose a view, as the registry calls take them.
enum : uint32_t {
  KEY_WOW64_64KEY = 0x100,
  KEY_WOW64_32KEY = 0x200,
};

enum class RootKey { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// The view a key is opened in. Default is what a 32-bit program sees without a view flag:
// on a 64-bit profile that is the 32-bit view, on a 32-bit profile the only view.
enum class View { Default, Reg32, Reg64 };
View ViewFromAccess(uint32_t access_flags);  // KEY_WOW64_64KEY / KEY_WOW64_32KEY / neither

// "HKLM", "HKEY_LOCAL_MACHINE", ... without letter case.
std::optional<RootKey> ParseRootKey(std::string_view name);
const char* RootKeyName(RootKey root);  // the long name, "HKEY_LOCAL_MACHINE"
// Splits "HKLM\SOFTWARE\X" into root and path; nullopt when the first component is no root.
std::optional<std::pair<RootKey, std::string>> SplitKeyName(std::string_view full_name);

// A typed value. Texts are stored as the ANSI calls hand them out: the UTF-8 bytes and one NUL;
// a MULTI_SZ is every item with its NUL and one more NUL at the end.
struct RegValue {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;

  static RegValue Sz(std::string_view text, uint32_t type = REG_SZ);
  static RegValue ExpandSz(std::string_view text) { return Sz(text, REG_EXPAND_SZ); }
  static RegValue Dword(uint32_t v);
  static RegValue Qword(uint64_t v);
  static RegValue Binary(std::vector<uint8_t> bytes);
  static RegValue MultiSz(const std::vector<std::string>& items);
  static RegValue Raw(uint32_t type, std::vector<uint8_t> bytes);

  // The text of a string value (up to its first NUL); nullopt unless REG_SZ or REG_EXPAND_SZ.
  std::optional<std::string> AsString() const;
  std::optional<uint32_t> AsDword() const;  // REG_DWORD with 4 bytes
  std::optional<uint64_t> AsQword() const;  // REG_QWORD with 8 bytes
  // The items up to the first empty one; nullopt unless REG_MULTI_SZ.
  std::optional<std::vector<std::string>> AsMultiSz() const;
  bool operator==(const RegValue&) const = default;
};

struct RegValueEntry {
  std::string name;  // "" is the default value
  RegValue value;
};

// Result codes of the changing calls.
enum class RegStatus { Ok, NotFound, HasSubkeys, InvalidArgument };

class Registry;

// A key opened in one view; it names the stored key and stays valid while its Registry lives
// (calls on a key that another process deleted meanwhile answer NotFound / nothing).
class RegKey {
 public:
  RootKey root() const { return root_; }
  // The stored path, views resolved; a key of HKEY_CLASSES_ROOT keeps its path there, since it
  // stands for the user's key and the machine's at once.
  const std::string& path() const { return path_; }
  std::string FullName() const;                      // "HKEY_LOCAL_MACHINE\path"
  View view() const { return view_; }

  std::vector<std::string> EnumSubkeys() const;
  std::vector<RegValueEntry> EnumValues() const;
  std::optional<RegValue> GetValue(std::string_view name) const;
  bool HasValue(std::string_view name) const { return GetValue(name).has_value(); }
  RegStatus SetValue(std::string_view name, const RegValue& value);
  RegStatus DeleteValue(std::string_view name);
  RegKey CreateSubkey(std::string_view sub);

 private:
  friend class Registry;
  RegKey(Registry* r, RootKey root, std::string path, View view)
      : reg_(r), root_(root), path_(std::move(path)), view_(view) {}
  // The view the key's own calls use: none for a stored path (it is resolved already), the
  // key's own for HKEY_CLASSES_ROOT, which resolves anew at every call.
  View CallView() const;
  Registry* reg_;
  RootKey root_;
  std::string path_;
  View view_;
};

// HKEY_CLASSES_ROOT is the merged view Windows gives of the user's classes
// (HKCU\Software\Classes) over the machine's (HKLM\SOFTWARE\Classes): a key exists when it
// exists in either; a value, a key's values and its subkeys are read from the user's key first,
// then the machine's fills in what the user's lacks. A change goes to the user's key where the
// key exists there, else to the machine's (a new key is made in the machine's classes); a
// value is deleted where it is read from, a key where it is found first.
class Registry {
 public:
  // Opens the store, creating and seeding it from the profile when the file does not exist
  // (or is empty). Throws Error, leaving the file untouched, when the file is not a registry
  // store of this system or is damaged.
  Registry(const std::filesystem::path& db_file, const Profile& profile);
  // A store of this process alone, in memory, seeded from the profile and gone with the object:
  // for tests and fuzzing, where a store file per case costs more than the case itself.
  static std::unique_ptr<Registry> InMemory(const Profile& profile);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Key paths are "A\B\C" ("/" is a plain character of a name, as in Windows); leading,
  // trailing and doubled backslashes are ignored; an empty path is the root itself.
  std::optional<RegKey> OpenKey(RootKey root, std::string_view path, View view = View::Default);
  // Opens the key, creating it and its missing parents.
  RegKey CreateKey(RootKey root, std::string_view path, View view = View::Default);
  bool KeyExists(RootKey root, std::string_view path, View view = View::Default);

  // Subkey names in enumeration order (case-insensitive ordinal); empty for a missing key.
  std::vector<std::string> EnumSubkeys(RootKey root, std::string_view path, View view = View::Default);
  // Values in the order they were first written; empty for a missing key.
  std::vector<RegValueEntry> EnumValues(RootKey root, std::string_view path, View view = View::Default);
  std::optional<RegValue> GetValue(RootKey root, std::string_view path, std::string_view name,
                                   View view = View::Default);
  // Creates the key when missing.
  RegStatus SetValue(RootKey root, std::string_view path, std::string_view name,
                     const RegValue& value, View view = View::Default);
  RegStatus DeleteValue(RootKey root, std::string_view path, std::string_view name,
                        View view = View::Default);
  // Deletes a key without subkeys (HasSubkeys otherwise); a root cannot be deleted.
  RegStatus DeleteKey(RootKey root, std::string_view path, View view = View::Default);
  // Deletes a key with all its subkeys and values.
  RegStatus DeleteTree(RootKey root, std::string_view path, View view = View::Default);
  // A number that names the key for as long as it exists: a key made again after a deletion
  // gets another one (the numbers of deleted keys are never handed out again), so what is kept
  // about a key elsewhere (its access list) can tell the key it was kept for. nullopt for a
  // missing key.
  std::optional<int64_t> KeySerial(RootKey root, std::string_view path, View view = View::Default);

  // Runs `body` as one transaction: every change inside it lands together or not at all (an
  // exception rolls back and is rethrown). Calls nest; only the outermost commits.
  void Transaction(const std::function<void()>& body);
  // Runs `body`'s reads on one state of the store without taking its write lock: other
  // processes go on writing meanwhile. A change inside it throws Error.
  void Read(const std::function<void()>& body);

  // Replaces everything in this store by a copy of `source` (of the same machine width), in one
  // step; readers of this store see the old contents or the new. Throws Error inside a
  // transaction of either store or when the copy fails, with this store as it was.
  void CopyFrom(Registry& source);

  // Where a key of a view is stored: (root, path) after the alias roots (HKCR is
  // HKLM\SOFTWARE\Classes, HKCC is HKLM\SYSTEM\CurrentControlSet\Hardware Profiles\Current)
  // and, on a 64-bit profile, the 32-bit view's Wow6432Node redirection. For HKCR this is the
  // machine's key only; UserClassesKey gives the user's.
  std::pair<RootKey, std::string> Resolve(RootKey root, std::string_view path, View view) const;
  // The user's key behind an HKCR path: HKCU\Software\Classes\path (shared by both views).
  static std::pair<RootKey, std::string> UserClassesKey(std::string_view path);

 private:
  friend class RegKey;
  struct MemoryStore {};
  Registry(MemoryStore, const Profile& profile);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wyx::win
