// Registry store over SQLite: keys as a tree of rows, values as typed blobs, every change a
// transaction so that several processes can share one store.
#include "platform/win/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/result.h"
#include "platform/win/services.h"
#include "platform/win/sqlite_db.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace wyx::win {
namespace {

constexpr int64_t kRegistryId = 0x57595852;  // "WYXR"
constexpr int kFormatVersion = 1;

// Stored roots have fixed row ids.
int64_t RootRow(RootKey r) {
  // Rows 1 to 3 are the rows CreateSchema inserts with parent 0. The alias roots have no row and
  // give 0, which no key row has; the public calls pass through Resolve first, which turns both
  // alias roots into LocalMachine.
  switch (r) {
    case RootKey::CurrentUser: return 1;
    case RootKey::LocalMachine: return 2;
    case RootKey::Users: return 3;
    default: return 0;
  }
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  // The `<=` lets the piece after the last backslash be taken. Once i reaches the end, find gives
  // npos, no piece is added and i moves past the end, which ends the loop.
  while (i <= path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// Join undoes SplitKeyPath, so Join(SplitKeyPath(p)) is the normal spelling of a path: single
// backslashes, none at either end.
std::string Join(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) s += (s.empty() ? "" : "\\") + p;
  return s;
}

}  // namespace

// When both flags are given, the 64-bit one wins. With neither flag the result is Default, which
// Resolve redirects just as it does Reg32.
View ViewFromAccess(uint32_t flags) {
  if (flags & KEY_WOW64_64KEY) return View::Reg64;
  if (flags & KEY_WOW64_32KEY) return View::Reg32;
  return View::Default;
}

std::optional<RootKey> ParseRootKey(std::string_view n) {
  struct {
    const char *s, *l;
    RootKey k;
  } static const kRoots[] = {
      {"HKCR", "HKEY_CLASSES_ROOT", RootKey::ClassesRoot},
      {"HKCU", "HKEY_CURRENT_USER", RootKey::CurrentUser},
      {"HKLM", "HKEY_LOCAL_MACHINE", RootKey::LocalMachine},
      {"HKU", "HKEY_USERS", RootKey::Users},
      {"HKCC", "HKEY_CURRENT_CONFIG", RootKey::CurrentConfig},
  };
  // Either the short or the long name matches, in any letter case, so "hklm" and
  // "HKEY_LOCAL_MACHINE" both give LocalMachine. Any other word gives nullopt.
  for (auto& r : kRoots)
    if (EqualsNoCase(n, r.s) || EqualsNoCase(n, r.l)) return r.k;
  return std::nullopt;
}

const char* RootKeyName(RootKey r) {
  switch (r) {
    case RootKey::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RootKey::CurrentUser: return "HKEY_CURRENT_USER";
    case RootKey::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RootKey::Users: return "HKEY_USERS";
    case RootKey::CurrentConfig: return "HKEY_CURRENT_CONFIG";
  }
  // Reached only for a value outside the five named roots.
  return "";
}

// Leading backslashes are skipped before the root is read, and the rest is normalised.
// \HKLM\SOFTWARE\\X gives (LocalMachine, "SOFTWARE\X"); a bare root name gives that root with an
// empty path.
std::optional<std::pair<RootKey, std::string>> SplitKeyName(std::string_view full) {
  while (!full.empty() && full.front() == '\\') full.remove_prefix(1);
  size_t i = full.find('\\');
  auto root = ParseRootKey(full.substr(0, i));
  if (!root) return std::nullopt;
  return std::make_pair(*root, Join(SplitKeyPath(i == std::string_view::npos ? "" : full.substr(i + 1))));
}

// ---- RegValue ----

RegValue RegValue::Sz(std::string_view text, uint32_t type) {
  // The text gets one terminating NUL byte, so "ab" is stored as the three bytes a, b, 0. AsString
  // cuts the string at the first NUL.
  RegValue v;
  v.type = type;
  v.data.assign(text.begin(), text.end());
  v.data.push_back(0);
  return v;
}

// Stored little-endian: 42 (0x2a) becomes the bytes 2a 00 00 00. AsDword reads them back in the
// same order.
RegValue RegValue::Dword(uint32_t x) {
  RegValue v;
  v.type = REG_DWORD;
  for (int i = 0; i < 4; ++i) v.data.push_back(uint8_t(x >> (8 * i)));
  return v;
}

// Eight bytes, little-endian, in the same way as Dword.
RegValue RegValue::Qword(uint64_t x) {
  RegValue v;
  v.type = REG_QWORD;
  for (int i = 0; i < 8; ++i) v.data.push_back(uint8_t(x >> (8 * i)));
  return v;
}

RegValue RegValue::Binary(std::vector<uint8_t> bytes) { return Raw(REG_BINARY, std::move(bytes)); }

// Each item is followed by a NUL, and one more NUL ends the list. {"a","b"} gives a 0 b 0 0, and
// an empty list gives the single byte 0.
RegValue RegValue::MultiSz(const std::vector<std::string>& items) {
  RegValue v;
  v.type = REG_MULTI_SZ;
  for (const auto& s : items) {
    v.data.insert(v.data.end(), s.begin(), s.end());
    v.data.push_back(0);
  }
  v.data.push_back(0);
  return v;
}

// The bytes are taken as given, with no check that they fit the type. Stored values are read back
// through Raw as well.
RegValue RegValue::Raw(uint32_t type, std::vector<uint8_t> bytes) {
  RegValue v;
  v.type = type;
  v.data = std::move(bytes);
  return v;
}

// REG_EXPAND_SZ is returned unexpanded, like REG_SZ. Data with no NUL is returned whole.
std::optional<std::string> RegValue::AsString() const {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  std::string s(data.begin(), data.end());
  if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
  return s;
}

// Only exactly four bytes of type REG_DWORD convert. They are read from the last byte down, which
// undoes the little-endian layout of Dword.
std::optional<uint32_t> RegValue::AsDword() const {
  if (type != REG_DWORD || data.size() != 4) return std::nullopt;
  uint32_t x = 0;
  for (int i = 3; i >= 0; --i) x = (x << 8) | data[i];
  return x;
}

std::optional<uint64_t> RegValue::AsQword() const {
  if (type != REG_QWORD || data.size() != 8) return std::nullopt;
  uint64_t x = 0;
  for (int i = 7; i >= 0; --i) x = (x << 8) | data[i];
  return x;
}

// An empty item, that is a NUL right after a NUL, ends the list, so a 0 b 0 0 gives {"a","b"}. A
// last item without its NUL is still taken.
std::optional<std::vector<std::string>> RegValue::AsMultiSz() const {
  if (type != REG_MULTI_SZ) return std::nullopt;
  std::vector<std::string> items;
  std::string cur;
  for (uint8_t b : data) {
    if (b != 0) {
      cur.push_back(char(b));
      continue;
    }
    if (cur.empty()) return items;
    items.push_back(std::move(cur));
    cur.clear();
  }
  if (!cur.empty()) items.push_back(cur);
  return items;
}

// ---- Registry ----

struct Registry::Impl {
  // Used to name the store in error messages.
  fs::path file;
  // Taken from the profile. It turns on the Wow6432Node redirection in Resolve, and CopyFrom
  // requires both stores to agree on it.
  bool is64 = false;
  std::unique_ptr<sql::Db> db;
  // Recursive because the bodies of Transaction and Read call public methods that take the lock
  // again on the same thread.
  std::recursive_mutex mutex;
  // How deep Begin calls are nested. Only the outermost Begin and its matching Commit or Rollback
  // reach SQLite.
  int depth = 0;
  bool reading = false;  // a Reading holds the open read transaction

  // The raw connection, for sqlite3 calls made outside the wrapper.
  sqlite3* h() { return db->get(); }

  // The NOCASE column makes the name match ignore ASCII letter case. SQLite row ids start at 1, so
  // the 0 for "no row" never names a key.
  int64_t Child(int64_t parent, const std::string& name) {
    sql::CachedStmt q = db->Prepared("SELECT id FROM keys WHERE parent = ? AND name = ?");
    q->Bind(1, parent).Bind(2, name);
    return q->Step() ? q->Int(0) : 0;
  }

  // Walks from the root row one name per query and gives up at the first missing name. An empty
  // path gives the root row itself.
  int64_t Find(RootKey root, const std::string& path) {
    int64_t id = RootRow(root);
    for (const std::string& c : SplitKeyPath(path)) {
      id = Child(id, c);
      if (!id) return 0;
    }
    return id;
  }

  // Each missing name along the path is inserted under the row found so far, and existing keys are
  // reused. Callers run it inside a Transaction, so a failure part-way leaves no half-made path
  // behind.
  int64_t Create(RootKey root, const std::string& path) {
    int64_t id = RootRow(root);
    for (const std::string& c : SplitKeyPath(path)) {
      int64_t next = Child(id, c);
      if (!next) {
        sql::CachedStmt ins = db->Prepared("INSERT INTO keys(parent, name) VALUES(?, ?)");
        ins->Bind(1, id).Bind(2, c);
        ins->Run();
        next = sqlite3_last_insert_rowid(h());
      }
      id = next;
    }
    return id;
  }

  // A new key's row takes the number after the highest one in the table, so the number of the
  // newest key would come back after its deletion. A mark row (parent -1, which no key has, so
  // no look-up ever finds it) keeps the highest number deleted in the table instead.
  int64_t HighestRow() { return db->QueryInt("SELECT max(id) FROM keys"); }
  // Called after a delete, with the max id read before the delete. If that row still exists there
  // is nothing to keep. Otherwise the single mark row, kept unique by UNIQUE(parent, name) on (-1,
  // ''), is inserted or moved up to that id. Example: rows up to 40, delete key 40, and the mark
  // takes id 40, so the next key gets 41.
  void KeepHighestRow(int64_t highest) {
    sql::Stmt left(h(), "SELECT 1 FROM keys WHERE id = ?");
    left.Bind(1, highest);
    if (left.Step()) return;
    sql::Stmt mark(h(), "INSERT INTO keys(id, parent, name) VALUES(?, -1, '') ON CONFLICT(parent, name) DO UPDATE SET id = excluded.id");
    mark.Bind(1, highest);
    mark.Run();
  }

  // A key id of 0 means the key is missing, which is answered as "no value" without a query.
  bool HasValue(int64_t key, std::string_view name) {
    if (!key) return false;
    sql::CachedStmt q = db->Prepared("SELECT 1 FROM vals WHERE key = ? AND name = ?");
    q->Bind(1, key).Bind(2, name);
    return q->Step();
  }

  // An upsert. Because names compare without case, setting "Foo" over "foo" replaces the type and
  // data but keeps the stored name and the row id. The value therefore keeps its place in
  // EnumValues, which orders values by id.
  void Put(int64_t key, std::string_view name, const RegValue& v) {
    sql::CachedStmt q = db->Prepared(
        "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) ON CONFLICT(key, name) "
        "DO UPDATE SET type = excluded.type, data = excluded.data");
    q->Bind(1, key).Bind(2, name).Bind(3, int64_t(v.type)).BindBlob(4, v.data);
    q->Run();
  }

  // One read transaction around the look-ups of one call: a key path is read in one view of the
  // store, under one lock of it, instead of one per name. Inside a write transaction it does
  // nothing.
  class Reading {
   public:
    // The Reading owns a transaction only outside any write transaction and any other Reading.
    // Inner Readings, and those inside Transaction, join what is already open. The plain BEGIN
    // takes no lock until the first read.
    explicit Reading(Impl& m) : m_(m), own_(m.depth == 0 && !m.reading) {
      if (!own_) return;
      m_.db->Prepared("BEGIN")->Run();
      m_.reading = true;
    }
    // The flag is cleared before COMMIT so that a throwing COMMIT still leaves it right. Errors
    // are swallowed because a destructor must not throw.
    ~Reading() {
      if (!own_) return;
      m_.reading = false;
      try {
        m_.db->Prepared("COMMIT")->Run();
      } catch (const Error&) {
        // Nothing was written; the read transaction ends with the next statement's error.
      }
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    Impl& m_;
    bool own_;
  };

  // The statements of every call are prepared once per connection: preparing them anew cost
  // more than running them.
  void Begin() {
    // Only the outermost call begins. BEGIN IMMEDIATE takes the write lock at the start, so a
    // transaction never has to upgrade from a read lock part-way through.
    if (depth++ != 0) return;
    try {
      db->Prepared("BEGIN IMMEDIATE")->Run();
    } catch (...) {
      // Undoing the count leaves depth as it was, so the next call tries BEGIN again.
      --depth;
      throw;
    }
  }
  void Commit() {
    // An inner Commit only counts down; the outermost one commits everything together.
    if (--depth == 0) db->Prepared("COMMIT")->Run();
  }
  void Rollback() {
    // An inner Rollback only counts down while the exception travels on to the outer Transaction,
    // which rolls back all of it. The result of ROLLBACK is ignored.
    if (--depth == 0) sqlite3_exec(h(), "ROLLBACK", nullptr, nullptr, nullptr);
  }

  void Open(const fs::path& db_file, bool fresh, const Profile& profile);
  void Seed(const Profile& p);
  void CreateSchema();
  void CheckExisting();
};

void Registry::Impl::CreateSchema() {
  db->Exec("PRAGMA application_id=" + std::to_string(kRegistryId));
  db->Exec("PRAGMA user_version=" + std::to_string(kFormatVersion));
  // NOCASE makes both look-ups and the UNIQUE constraints ignore ASCII case, so a key cannot hold
  // two subkeys or two values that differ only in case. The root rows hang under parent 0.
  db->Exec(
      "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, "
      "name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
      "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, "
      "name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL, "
      "UNIQUE(key, name));"
      "INSERT INTO keys(id, parent, name) VALUES(1, 0, 'HKEY_CURRENT_USER'), "
      "(2, 0, 'HKEY_LOCAL_MACHINE'), (3, 0, 'HKEY_USERS');");
}

// Runs only while the store is being created, inside the transaction that makes the schema. A
// store that is opened later is never seeded again.
void Registry::Impl::Seed(const Profile& p) {
  KnownFolders k = GetKnownFolders(p);
  // Creates the key path as needed, then sets one REG_SZ value.
  auto sz = [&](RootKey r, const std::string& key, const char* name, const std::string& v) {
    Put(Create(r, key), name, RegValue::Sz(v));
  };
  const std::string cv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  // On a profile that is not NT, the "NT" values go into the plain CurrentVersion key.
  const std::string nt = p.IsNT() ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion" : cv;
  // Every SOFTWARE value exists in the native key and, on 64-bit Windows, in Wow6432Node with
  // the folders a 32-bit program uses.
  auto software = [&](const std::string& key, const char* name, const std::string& native,
                      const std::string& wow) {
    sz(RootKey::LocalMachine, key, name, native);
    // substr(8) drops the eight letters of "SOFTWARE", so SOFTWARE\Microsoft\X gets a second copy
    // under SOFTWARE\Wow6432Node\Microsoft\X. Every key passed here must begin with those eight
    // letters.
    if (p.is_64bit) sz(RootKey::LocalMachine, "SOFTWARE\\Wow6432Node" + key.substr(8), name, wow);
  };
  auto both = [&](const std::string& key, const char* name, const std::string& v) {
    software(key, name, v, v);
  };
  // The native key gets the native folder, and the Wow6432Node copy gets the x86 folder.
  software(cv, "ProgramFilesDir", k.program_files, k.program_files_x86);
  software(cv, "CommonFilesDir", k.common_files, k.common_files_x86);
  if (p.is_64bit) {
    both(cv, "ProgramFilesDir (x86)", k.program_files_x86);
    both(cv, "CommonFilesDir (x86)", k.common_files_x86);
    both(cv, "ProgramW6432Dir", k.program_files);
    both(cv, "CommonW6432Dir", k.common_files);
  }
  both(cv + "\\Setup", "BootDir", "C:\\");
  both(cv, "SystemRoot", k.windows);
  both(nt, "RegisteredOwner", p.owner);
  both(nt, "RegisteredOrganization", p.organization);
  both(nt, "CurrentVersion", std::to_string(p.major) + "." + std::to_string(p.minor));
  both(nt, "CurrentBuildNumber", std::to_string(p.build));
  both(nt, "CSDVersion", p.service_pack);
  both(nt, "SystemRoot", k.windows);
  both("SOFTWARE\\Microsoft\\Internet Explorer", "Version", p.ie_version);
  if (!p.iis_version.empty()) {
    // The version is split at its first dot, so "7.5" stores MajorVersion 7 and MinorVersion 5 as
    // DWORDs.
    auto dot = p.iis_version.find('.');
    for (bool wow : {false, true}) {
      // A 32-bit profile has no Wow6432Node, so only the native InetStp key is made.
      if (wow && !p.is_64bit) continue;
      int64_t id = Create(RootKey::LocalMachine, wow ? "SOFTWARE\\Wow6432Node\\Microsoft\\InetStp"
                                                     : "SOFTWARE\\Microsoft\\InetStp");
      Put(id, "MajorVersion", RegValue::Dword(uint32_t(std::stoul(p.iis_version.substr(0, dot)))));
      Put(id, "MinorVersion", RegValue::Dword(uint32_t(std::stoul(p.iis_version.substr(dot + 1)))));
      // Stored as REG_EXPAND_SZ, with the variable left unexpanded.
      Put(id, "PathWWWRoot", RegValue::ExpandSz("%SystemDrive%\\inetpub\\wwwroot"));
    }
  }
  const std::string env = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  sz(RootKey::LocalMachine, env, "OS", "Windows_NT");
  sz(RootKey::LocalMachine, env, "PROCESSOR_ARCHITECTURE", p.is_64bit ? "AMD64" : "x86");
  sz(RootKey::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
     "ComputerName", p.computer_name);
  // The shell folders of the user and of all users.
  const std::string sf = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  // Each value name is paired with a CSIDL. SpecialFolderFromTable turns the CSIDL into the folder
  // of this profile.
  const std::pair<const char*, int> user_folders[] = {
      {"AppData", CSIDL_APPDATA},         {"Cache", CSIDL_INTERNET_CACHE},
      {"Cookies", CSIDL_COOKIES},         {"Desktop", CSIDL_DESKTOPDIRECTORY},
      {"Favorites", CSIDL_FAVORITES},     {"History", CSIDL_HISTORY},
      {"Local AppData", CSIDL_LOCAL_APPDATA}, {"My Music", CSIDL_MYMUSIC},
      {"My Pictures", CSIDL_MYPICTURES},  {"My Video", CSIDL_MYVIDEO},
      {"NetHood", CSIDL_NETHOOD},         {"Personal", CSIDL_PERSONAL},
      {"PrintHood", CSIDL_PRINTHOOD},     {"Programs", CSIDL_PROGRAMS},
      {"Recent", CSIDL_RECENT},           {"SendTo", CSIDL_SENDTO},
      {"Start Menu", CSIDL_STARTMENU},    {"Startup", CSIDL_STARTUP},
      {"Templates", CSIDL_TEMPLATES},     {"Administrative Tools", CSIDL_ADMINTOOLS},
      {"CD Burning", CSIDL_CDBURN_AREA},  {"Fonts", CSIDL_FONTS},
  };
  for (auto& [name, csidl] : user_folders)
    sz(RootKey::CurrentUser, sf, name, SpecialFolderFromTable(csidl, p));
  const std::pair<const char*, int> common_folders[] = {
      {"Common AppData", CSIDL_COMMON_APPDATA},
      {"Common Desktop", CSIDL_COMMON_DESKTOPDIRECTORY},
      {"Common Documents", CSIDL_COMMON_DOCUMENTS},
      {"Common Programs", CSIDL_COMMON_PROGRAMS},
      {"Common Start Menu", CSIDL_COMMON_STARTMENU},
      {"Common Startup", CSIDL_COMMON_STARTUP},
      {"Common Templates", CSIDL_COMMON_TEMPLATES},
      {"Common Administrative Tools", CSIDL_COMMON_ADMINTOOLS},
      {"CommonMusic", CSIDL_COMMON_MUSIC},
      {"CommonPictures", CSIDL_COMMON_PICTURES},
      {"CommonVideo", CSIDL_COMMON_VIDEO},
  };
  // sf is reused by swapping its leading "Software" for "SOFTWARE", so the all-users folders land
  // under HKLM, and in Wow6432Node too on 64-bit, through `both`.
  for (auto& [name, csidl] : common_folders) both("SOFTWARE" + sf.substr(8), name, SpecialFolderFromTable(csidl, p));
  sz(RootKey::CurrentUser, "Volatile Environment", "USERPROFILE", k.profile);
  Create(RootKey::Users, ".DEFAULT");
  // Each default service of the profile gets its key and the values that describe its
  // configuration and state.
  for (const SeededService& service : DefaultServices(p)) {
    const int64_t id = Create(RootKey::LocalMachine, ServiceKeyPath(service.config.name));
    for (const auto& [name, value] : ServiceKeyValues(service.config, service.state)) Put(id, name, value);
  }
  // The keys behind the alias roots exist from the start, so HKCR and HKCC open in every view.
  Create(RootKey::LocalMachine, "SOFTWARE\\Classes");
  if (p.is_64bit) Create(RootKey::LocalMachine, "SOFTWARE\\Classes\\Wow6432Node");
  // The key behind HKCC. Along with SOFTWARE\Classes above, it lets OpenKey find the alias roots
  // in a new store.
  Create(RootKey::LocalMachine, "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current");
}

void Registry::Impl::CheckExisting() {
  // The checks run in order, foreign mark first, then a newer format, then damage, so each refusal
  // names its own reason.
  int64_t id = db->QueryInt("PRAGMA application_id");
  if (id != kRegistryId)
    throw Error(file.string() + ": not a registry store of this system; refusing to use it");
  if (db->QueryInt("PRAGMA user_version") > kFormatVersion)
    throw Error(file.string() + ": registry store of a newer format; refusing to use it");
  // quick_check(1) stops at the first problem it finds and returns the single row "ok" when none
  // is found.
  sql::Stmt q(h(), "PRAGMA quick_check(1)");
  if (!q.Step() || q.Text(0) != "ok")
    throw Error(file.string() + ": registry store is damaged; refusing to use it");
}

Registry::Registry(const fs::path& db_file, const Profile& profile) : impl_(std::make_unique<Impl>()) {
  std::error_code ec;
  // A FIFO or a device there would hold the first read for ever.
  if (const int state = StoreFileState(db_file); state != 0 && state != ENOENT)
    throw Error(db_file.string() + ": " + ReadFailureText(state, 0) + "; refusing to use it");
  // A missing or empty file counts as fresh, and Open then makes the schema. The error code keeps
  // exists and file_size from throwing.
  bool fresh = !fs::exists(db_file, ec) || fs::file_size(db_file, ec) == 0;
  if (!fresh) {
    // Only open files that start like a database; anything else is refused untouched.
    char head[16] = {};
    // The 16 bytes are the SQLite header string with its trailing NUL. A file shorter than that
    // fails the read and is refused.
    std::ifstream in(db_file, std::ios::binary);
    in.read(head, sizeof head);
    if (!in || std::memcmp(head, "SQLite format 3", 16) != 0)
      throw Error(db_file.string() + ": not a registry store (not an SQLite database); refusing to use it");
  }
  impl_->Open(db_file, fresh, profile);
}

Registry::Registry(MemoryStore, const Profile& profile) : impl_(std::make_unique<Impl>()) {
  // An in-memory database is private to this connection and starts empty, so it is always created
  // and seeded.
  impl_->Open(":memory:", true, profile);
}

std::unique_ptr<Registry> Registry::InMemory(const Profile& profile) {
  // Each call gives a separate store of its own, seeded from the profile.
  return std::unique_ptr<Registry>(new Registry(MemoryStore{}, profile));
}

void Registry::Impl::Open(const fs::path& db_file, bool fresh, const Profile& profile) {
  file = db_file;
  is64 = profile.is_64bit;
  try {
    db = std::make_unique<sql::Db>(db_file, fresh, 60000);
    db->KeepLogAcrossConnections();
    // A database without our mark and without tables holds nothing: it is a store that this or
    // another process is creating right now, so it is made (or finished) under the write lock.
    if (db->QueryInt("PRAGMA application_id") == 0 && db->QueryInt("SELECT count(*) FROM sqlite_master") == 0) {
      try {
        // Set before Begin, since SQLite does not change the journal mode inside a transaction.
        db->Exec("PRAGMA journal_mode=WAL");
      } catch (const Error&) {
        // Busy: the creating process sets it; the store works in either mode.
      }
      Begin();
      try {
        if (db->QueryInt("SELECT count(*) FROM sqlite_master") == 0 && db->QueryInt("PRAGMA application_id") == 0) {
          CreateSchema();
          Seed(profile);
        }
        Commit();
      } catch (...) {
        Rollback();
        throw;
      }
    }
    // Runs for new stores as well, so even a store made just now passes the same three checks.
    CheckExisting();
  } catch (const Error& e) {
    std::string what = e.what();
    // Messages that already start with the file name pass unchanged. Any other message gets the
    // name and the refusal added, so every open error names the file once.
    if (what.rfind(db_file.string(), 0) == 0) throw;
    throw Error(db_file.string() + ": " + what + "; refusing to use it");
  }
}

// Replaces this store's whole content with the source's, page by page, through SQLite's online
// backup.
void Registry::CopyFrom(Registry& source) {
  if (&source == this) return;
  // scoped_lock takes both mutexes without risk of deadlock between two threads copying in
  // opposite directions.
  std::scoped_lock lock(impl_->mutex, source.impl_->mutex);
  if (impl_->depth > 0 || source.impl_->depth > 0 || impl_->reading || source.impl_->reading)
    throw Error("registry store: cannot be copied inside a transaction");
  if (impl_->is64 != source.impl_->is64)
    throw Error("registry store: a store of the other machine width cannot be copied in");
  sqlite3_backup* backup = sqlite3_backup_init(impl_->h(), "main", source.impl_->h(), "main");
  if (!backup) throw Error(impl_->file.string() + ": cannot be copied into: " + sqlite3_errmsg(impl_->h()));
  // A page count of -1 copies every page in a single step.
  int rc = sqlite3_backup_step(backup, -1);
  // Each step has waited the connection's busy time already; a store held longer is an error.
  for (int waited = 0; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < 60000; waited += 10) {
    sqlite3_sleep(10);
    rc = sqlite3_backup_step(backup, -1);
  }
  // Finished before rc is checked, so the backup object is released on every path.
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throw Error(impl_->file.string() + ": cannot be copied into: " + sqlite3_errstr(rc));
}

Registry::~Registry() = default;


std::pair<RootKey, std::string> Registry::Resolve(RootKey root, std::string_view path, View view) const {
  // Alias roots become their LocalMachine key. On a 64-bit profile, any view but Reg64 sends
  // SOFTWARE to Wow6432Node. Example: (ClassesRoot, "CLSID") in Reg32 gives (LocalMachine,
  // "SOFTWARE\Classes\Wow6432Node\CLSID"); "Software\X" in Default gives "Software\Wow6432Node\X".
  std::vector<std::string> parts = SplitKeyPath(path);
  if (root == RootKey::ClassesRoot) {
    parts.insert(parts.begin(), {"SOFTWARE", "Classes"});
    root = RootKey::LocalMachine;
  } else if (root == RootKey::CurrentConfig) {
    parts.insert(parts.begin(), {"SYSTEM", "CurrentControlSet", "Hardware Profiles", "Current"});
    root = RootKey::LocalMachine;
  }
  if (impl_->is64 && view != View::Reg64 && root == RootKey::LocalMachine && !parts.empty() &&
      EqualsNoCase(parts[0], "SOFTWARE")) {
    if (parts.size() >= 2 && EqualsNoCase(parts[1], "Classes")) {
      // Classes takes Wow6432Node after its second name, everything else under SOFTWARE after its
      // first. A path that already names Wow6432Node there is not given a second one.
      if (parts.size() == 2 || !EqualsNoCase(parts[2], "Wow6432Node"))
        parts.insert(parts.begin() + 2, "Wow6432Node");
    } else if (parts.size() == 1 || !EqualsNoCase(parts[1], "Wow6432Node")) {
      parts.insert(parts.begin() + 1, "Wow6432Node");
    }
  }
  return {root, Join(parts)};
}

std::pair<RootKey, std::string> Registry::UserClassesKey(std::string_view path) {
  // The user's classes are never redirected, so the view plays no part here.
  std::vector<std::string> parts = SplitKeyPath(path);
  parts.insert(parts.begin(), {"Software", "Classes"});
  return {RootKey::CurrentUser, Join(parts)};
}

namespace {

// The two stored keys behind an HKEY_CLASSES_ROOT path in a view, each called in the native
// view since it is resolved already.
struct ClassesKeys {
  std::string hkcrPath;  // the path under HKCR, normalised
  std::string user;      // under HKEY_CURRENT_USER
  std::string machine;   // under HKEY_LOCAL_MACHINE
};

// The user path is taken unredirected and the machine path is resolved in the caller's view, which
// is why both are later read in Reg64.
ClassesKeys ClassesKeysOf(const Registry& reg, std::string_view path, View view) {
  return {Join(SplitKeyPath(path)), Registry::UserClassesKey(path).second,
          reg.Resolve(RootKey::ClassesRoot, path, view).second};
}

}  // namespace

std::optional<RegKey> Registry::OpenKey(RootKey root, std::string_view path, View view) {
  // An HKCR key exists when either stored key does. The key returned keeps the HKCR root and the
  // caller's view, so each later call on it merges again.
  if (root == RootKey::ClassesRoot) {
    const ClassesKeys k = ClassesKeysOf(*this, path, view);
    bool found = false;
    Read([&] {
      found = KeyExists(RootKey::CurrentUser, k.user, View::Reg64) ||
              KeyExists(RootKey::LocalMachine, k.machine, View::Reg64);
    });
    if (!found) return std::nullopt;
    return RegKey(this, RootKey::ClassesRoot, k.hkcrPath, view);
  }
  // Other keys are returned with their resolved stored path; the view is kept only for
  // CreateSubkey.
  const auto resolved = Resolve(root, path, view);
  const RootKey r = resolved.first;
  const std::string& p = resolved.second;
  // The lock comes before the Reading, since the Reading's flags are shared state that the mutex
  // guards.
  std::lock_guard lock(impl_->mutex);
  Impl::Reading reading(*impl_);
  if (!impl_->Find(r, p)) return std::nullopt;
  return RegKey(this, r, p, view);
}

RegKey Registry::CreateKey(RootKey root, std::string_view path, View view) {
  if (root == RootKey::ClassesRoot) {
    const ClassesKeys k = ClassesKeysOf(*this, path, view);
    Transaction([&] {
      // Nothing is created when the user's key exists; otherwise the machine key is made. The
      // machine path is already resolved, hence Reg64.
      if (!KeyExists(RootKey::CurrentUser, k.user, View::Reg64)) CreateKey(RootKey::LocalMachine, k.machine, View::Reg64);
    });
    return RegKey(this, RootKey::ClassesRoot, k.hkcrPath, view);
  }
  const auto resolved = Resolve(root, path, view);
  const RootKey r = resolved.first;
  const std::string& p = resolved.second;
  // Every missing key along the path is created; an existing key is left as it is.
  Transaction([&] { impl_->Create(r, p); });
  return RegKey(this, r, p, view);
}

bool Registry::KeyExists(RootKey root, std::string_view path, View view) {
  return OpenKey(root, path, view).has_value();
}

std::vector<std::string> Registry::EnumSubkeys(RootKey root, std::string_view path, View view) {
  if (root == RootKey::ClassesRoot) {
    const ClassesKeys k = ClassesKeysOf(*this, path, view);
    std::vector<std::string> names;
    Read([&] {
      // The user's subkeys come first. A machine subkey is added only when no name already in the
      // list matches it without regard to case.
      names = EnumSubkeys(RootKey::CurrentUser, k.user, View::Reg64);
      for (std::string& n : EnumSubkeys(RootKey::LocalMachine, k.machine, View::Reg64))
        if (std::none_of(names.begin(), names.end(), [&](const std::string& m) { return EqualsNoCase(m, n); }))
          names.push_back(std::move(n));
    });
    // The merged list is sorted without case, the same order a single key gives below.
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
  }
  const auto resolved = Resolve(root, path, view);
  const RootKey r = resolved.first;
  const std::string& p = resolved.second;
  std::lock_guard lock(impl_->mutex);
  Impl::Reading reading(*impl_);
  std::vector<std::string> names;
  int64_t id = impl_->Find(r, p);
  if (!id) return names;
  // The mark row has parent -1, which no key id equals, so it is never listed.
  sql::CachedStmt q = impl_->db->Prepared("SELECT name FROM keys WHERE parent = ?");
  q->Bind(1, id);
  while (q->Step()) names.push_back(q->Text(0));
  std::sort(names.begin(), names.end(), LessNoCase);
  return names;
}

std::vector<RegValueEntry> Registry::EnumValues(RootKey root, std::string_view path, View view) {
  if (root == RootKey::ClassesRoot) {
    const ClassesKeys k = ClassesKeysOf(*this, path, view);
    std::vector<RegValueEntry> out;
    Read([&] {
      // The user's values come first. A machine value is added only when no user value has its
      // name; it is compared only against those first `own` entries, because one key cannot hold
      // two values of the same name.
      out = EnumValues(RootKey::CurrentUser, k.user, View::Reg64);
      const size_t own = out.size();
      for (RegValueEntry& e : EnumValues(RootKey::LocalMachine, k.machine, View::Reg64))
        if (std::none_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(own),
                         [&](const RegValueEntry& u) { return EqualsNoCase(u.name, e.name); }))
          out.push_back(std::move(e));
    });
    return out;
  }
  const auto resolved = Resolve(root, path, view);
  const RootKey r = resolved.first;
  const std::string& p = resolved.second;
  std::lock_guard lock(impl_->mutex);
  Impl::Reading reading(*impl_);
  std::vector<RegValueEntry> out;
  int64_t id = impl_->Find(r, p);
  if (!id) return out;
  // Sorted here: SQLite would sort through a sorter whose set-up costs more than the few values
  // of a key.
  std::vector<std::pair<int64_t, RegValueEntry>> rows;
  sql::CachedStmt q = impl_->db->Prepared("SELECT id, name, type, data FROM vals WHERE key = ?");
  q->Bind(1, id);
  while (q->Step()) rows.push_back({q->Int(0), {q->Text(1), RegValue::Raw(uint32_t(q->Int(2)), q->Blob(3))}});
  // Row-id order is the order of creation. Since Put keeps a value's row id when it replaces it, a
  // changed value keeps its place.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(std::move(row.second));
  return out;
}

std::optional<RegValue> Registry::GetValue(RootKey root, std::string_view path, std::string_view name,
                                           View view) {
  if (root == RootKey::ClassesRoot) {
    const ClassesKeys k = ClassesKeysOf(*this, path, view);
    std::optional<RegValue> value;
    Read([&] {
      // A user value hides a machine value of the same name, even when both keys exist.
      value = GetValue(RootKey::CurrentUser, k.user, name, View::Reg64);
      if (!value) value = GetValue(RootKey::LocalMachine, k.machine, name, View::Reg64);
    });
    return value;
  }
  const auto resolved = Resolve(root, path, view);
  const RootKey r = resolved.first;
  const std::string& p = resolved.second;
  std::lock_guard lock(impl_->mutex);
  Impl::Reading reading(*impl_);
  int64_t id = impl_->Find(r, p);
  if (!id) return std::nullopt;
  sql::CachedStmt q = impl_->db->Prepared("SELECT type, data FROM vals WHERE key = ? AND name = ?");
  q->Bind(1, id).Bind(2, name);
  if (!q->Step()) return std::nullopt;
  return RegValue::Raw(uint32_t(q->Int(0)), q->Blob(1));
}

RegStatus Registry::SetValue(RootKey root, std::string_view path, std::string_view name,
                             const RegValue& value, View view) {
  if (root == RootKey::ClassesRoot) {
    const ClassesKeys k = ClassesKeysOf(*this, path, view);
    Transaction([&] {
      // A change goes to the user's key when it exists; otherwise it goes to the machine key,
      // which SetValue creates as needed.
      if (KeyExists(RootKey::CurrentUser, k.user, View::Reg64))
        SetValue(RootKey::CurrentUser, k.user, name, value, View::Reg64);
      else
        SetValue(RootKey::LocalMachine, k.machine, name, value, View::Reg64);
    });
    return RegStatus::Ok;
  }
  const auto resolved = Resolve(root, path, view);
  const RootKey r = resolved.first;
  const std::string& p = resolved.second;
  // Create makes the key path when it is missing, so setting a value on a missing key creates the
  // key.
  Transaction([&] { impl_->Put(impl_->Create(r, p), name, value); });
  return RegStatus::Ok;
}

RegStatus Registry::DeleteValue(RootKey root, std::string_view path, std::string_view name, View view) {
  if (root == RootKey::ClassesRoot) {
    const ClassesKeys k = ClassesKeysOf(*this, path, view);
    RegStatus st = RegStatus::NotFound;
    Transaction([&] {
      // The machine value is deleted only when the user's key had no value of that name.
      st = DeleteValue(RootKey::CurrentUser, k.user, name, View::Reg64);
      if (st == RegStatus::NotFound) st = DeleteValue(RootKey::LocalMachine, k.machine, name, View::Reg64);
    });
    return st;
  }
  const auto resolved = Resolve(root, path, view);
  const RootKey r = resolved.first;
  const std::string& p = resolved.second;
  {
    // A value that is not there is answered from a read, without waiting for the store's write
    // lock; within a transaction the write lock is held already.
    std::lock_guard lock(impl_->mutex);
    Impl::Reading reading(*impl_);
    // Outside a transaction, a missing value is reported without waiting for BEGIN IMMEDIATE.
    // Inside one, the check is skipped and the delete below decides.
    if (impl_->depth == 0 && !impl_->HasValue(impl_->Find(r, p), name)) return RegStatus::NotFound;
  }
  RegStatus st = RegStatus::NotFound;
  // Checked again under the write lock, because another process may have changed the key since the
  // read. sqlite3_changes tells whether a row went.
  Transaction([&] {
    int64_t id = impl_->Find(r, p);
    if (!id) return;
    sql::CachedStmt q = impl_->db->Prepared("DELETE FROM vals WHERE key = ? AND name = ?");
    q->Bind(1, id).Bind(2, name);
    q->Run();
    if (sqlite3_changes(impl_->h()) > 0) st = RegStatus::Ok;
  });
  return st;
}

RegStatus Registry::DeleteKey(RootKey root, std::string_view path, View view) {
  if (root == RootKey::ClassesRoot) {
    const ClassesKeys k = ClassesKeysOf(*this, path, view);
    // Deleting HKCR itself is refused, just as deleting any root is.
    if (k.hkcrPath.empty()) return RegStatus::InvalidArgument;
    RegStatus st = RegStatus::NotFound;
    Transaction([&] {
      st = DeleteKey(RootKey::CurrentUser, k.user, View::Reg64);
      if (st == RegStatus::NotFound) st = DeleteKey(RootKey::LocalMachine, k.machine, View::Reg64);
    });
    return st;
  }
  const auto resolved = Resolve(root, path, view);
  const RootKey r = resolved.first;
  const std::string& p = resolved.second;
  // A path that normalises to nothing names a root, which is never deleted.
  if (SplitKeyPath(p).empty()) return RegStatus::InvalidArgument;
  RegStatus st = RegStatus::NotFound;
  Transaction([&] {
    int64_t id = impl_->Find(r, p);
    if (!id) return;
    sql::Stmt c(impl_->h(), "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    c.Bind(1, id);
    // A key with subkeys is left whole, and nothing is deleted.
    if (c.Step()) {
      st = RegStatus::HasSubkeys;
      return;
    }
    // The highest id is read before the delete, so KeepHighestRow can keep it even when the
    // deleted key was the newest.
    const int64_t highest = impl_->HighestRow();
    sql::Stmt dv(impl_->h(), "DELETE FROM vals WHERE key = ?");
    dv.Bind(1, id);
    dv.Run();
    sql::Stmt dk(impl_->h(), "DELETE FROM keys WHERE id = ?");
    dk.Bind(1, id);
    dk.Run();
    impl_->KeepHighestRow(highest);
    st = RegStatus::Ok;
  });
  return st;
}

RegStatus Registry::DeleteTree(RootKey root, std::string_view path, View view) {
  if (root == RootKey::ClassesRoot) {
    const ClassesKeys k = ClassesKeysOf(*this, path, view);
    if (k.hkcrPath.empty()) return RegStatus::InvalidArgument;
    RegStatus st = RegStatus::NotFound;
    Transaction([&] {
      st = DeleteTree(RootKey::CurrentUser, k.user, View::Reg64);
      if (st == RegStatus::NotFound) st = DeleteTree(RootKey::LocalMachine, k.machine, View::Reg64);
    });
    return st;
  }
  const auto resolved = Resolve(root, path, view);
  const RootKey r = resolved.first;
  const std::string& p = resolved.second;
  if (SplitKeyPath(p).empty()) return RegStatus::InvalidArgument;
  RegStatus st = RegStatus::NotFound;
  Transaction([&] {
    int64_t id = impl_->Find(r, p);
    if (!id) return;
    // The recursive query collects the key and all its descendants. Values are deleted first,
    // because the query walks the keys table, and once the keys are gone it would find nothing.
    const char* tree =
        "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) ";
    const int64_t highest = impl_->HighestRow();
    sql::Stmt dv(impl_->h(), std::string(tree) + "DELETE FROM vals WHERE key IN t");
    dv.Bind(1, id);
    dv.Run();
    sql::Stmt dk(impl_->h(), std::string(tree) + "DELETE FROM keys WHERE id IN t");
    dk.Bind(1, id);
    dk.Run();
    impl_->KeepHighestRow(highest);
    st = RegStatus::Ok;
  });
  return st;
}

// Gives the key's row id. Deleted ids are never handed out again, so a key deleted and created
// anew gets a different serial. HKCR resolves to the machine key only.
std::optional<int64_t> Registry::KeySerial(RootKey root, std::string_view path, View view) {
  const auto resolved = Resolve(root, path, view);
  std::lock_guard lock(impl_->mutex);
  Impl::Reading reading(*impl_);
  const int64_t id = impl_->Find(resolved.first, resolved.second);
  return id ? std::optional<int64_t>(id) : std::nullopt;
}

void Registry::Read(const std::function<void()>& body) {
  std::lock_guard lock(impl_->mutex);
  // Every call made in the body reads one state of the store, with a single BEGIN for all of them.
  Impl::Reading reading(*impl_);
  body();
}

void Registry::Transaction(const std::function<void()>& body) {
  std::lock_guard lock(impl_->mutex);
  // A nested call joins the outer transaction. Any exception rolls back and is rethrown, and
  // Commit runs only after the body returns.
  impl_->Begin();
  try {
    body();
  } catch (...) {
    impl_->Rollback();
    throw;
  }
  impl_->Commit();
}

// ---- RegKey ----

std::string RegKey::FullName() const {
  // For HKCR this is the name under HKCR, not either stored key.
  return std::string(RootKeyName(root_)) + (path_.empty() ? "" : "\\" + path_);
}

// A RegKey holds a stored path, so its calls use the native view to avoid a second redirect.
View RegKey::CallView() const { return root_ == RootKey::ClassesRoot ? view_ : View::Reg64; }
// CallView passes Reg64 for stored paths, so they are not redirected a second time. HKCR keys keep
// their view so that the merge resolves the machine key again.
std::vector<std::string> RegKey::EnumSubkeys() const { return reg_->EnumSubkeys(root_, path_, CallView()); }
std::vector<RegValueEntry> RegKey::EnumValues() const { return reg_->EnumValues(root_, path_, CallView()); }
std::optional<RegValue> RegKey::GetValue(std::string_view name) const {
  return reg_->GetValue(root_, path_, name, CallView());
}
RegStatus RegKey::SetValue(std::string_view name, const RegValue& value) {
  // A key that another process deleted stays deleted, as a handle to it would.
  RegStatus st = RegStatus::NotFound;
  // Unlike Registry::SetValue, a missing key is not re-created. Existence is checked in the same
  // transaction as the write, and a missing key gives NotFound.
  reg_->Transaction([&] {
    if (reg_->KeyExists(root_, path_, CallView())) st = reg_->SetValue(root_, path_, name, value, CallView());
  });
  return st;
}
RegStatus RegKey::DeleteValue(std::string_view name) {
  return reg_->DeleteValue(root_, path_, name, CallView());
}
RegKey RegKey::CreateSubkey(std::string_view sub) {
  // When the path is empty, the leading backslash is dropped by SplitKeyPath. The new key takes
  // this key's view, not the Reg64 that CallView may have passed.
  RegKey k = reg_->CreateKey(root_, path_ + "\\" + std::string(sub), CallView());
  k.view_ = view_;
  return k;
}

}  // namespace wyx::win
