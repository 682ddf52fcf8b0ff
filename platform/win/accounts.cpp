// The account store: PBKDF2-HMAC-SHA256 digests with a random salt per account, compared in
// constant time. OpenSSL's libcrypto is loaded at the first digest, so a program that never
// checks a password never maps it.
#include "platform/win/accounts.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "platform/win/sqlite_db.h"
#include "platform/win/text.h"

namespace wyx::win {
namespace {

// Each row stores its own count, and LogonUser uses the row's, so changing this leaves existing
// digests checkable.
constexpr int kIterations = 60000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kDigestBytes = 32;

std::filesystem::path StoreFile(const Root& root) { return root.dir() / "accounts.db"; }

std::unique_ptr<sql::Db> Open(const Root& root, bool create) {
  const auto file = StoreFile(root);
  std::error_code ec;
  // Without create, a missing file gives null, so reading calls never make the store.
  if (!create && !std::filesystem::exists(file, ec)) return nullptr;
  auto db = std::make_unique<sql::Db>(file, create, 10000);
  ::chmod(file.c_str(), 0600);  // digests are nobody else's business
  // COLLATE NOCASE on both key columns makes "Admin" and "admin" one account, and the primary key
  // allows one row per domain and user.
  db->Exec(
      "CREATE TABLE IF NOT EXISTS accounts(domain TEXT NOT NULL COLLATE NOCASE, user TEXT NOT NULL "
      "COLLATE NOCASE, salt BLOB NOT NULL, digest BLOB NOT NULL, iterations INTEGER NOT NULL, "
      "PRIMARY KEY(domain, user))");
  return db;
}

struct Crypto {
  int (*pbkdf2)(const char*, int, const unsigned char*, int, int, const void*, int, unsigned char*) = nullptr;
  const void* (*sha256)() = nullptr;
  int (*rand_bytes)(unsigned char*, int) = nullptr;
  int (*memcmp)(const void*, const void*, size_t) = nullptr;
};

// The lookup runs once per process, so a failed load is not retried; the check below then throws
// on every call.
const Crypto& LoadCrypto() {
  static const Crypto crypto = [] {
    Crypto c;
    // The versioned name is tried first, then the unversioned one.
    void* lib = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libcrypto.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return c;  // kept loaded for the process
    c.pbkdf2 = reinterpret_cast<decltype(c.pbkdf2)>(dlsym(lib, "PKCS5_PBKDF2_HMAC"));
    c.sha256 = reinterpret_cast<decltype(c.sha256)>(dlsym(lib, "EVP_sha256"));
    c.rand_bytes = reinterpret_cast<decltype(c.rand_bytes)>(dlsym(lib, "RAND_bytes"));
    c.memcmp = reinterpret_cast<decltype(c.memcmp)>(dlsym(lib, "CRYPTO_memcmp"));
    return c;
  }();
  if (!crypto.pbkdf2 || !crypto.sha256 || !crypto.rand_bytes || !crypto.memcmp)
    throw Error("the account store needs OpenSSL's libcrypto, which cannot be loaded");
  return crypto;
}

// Gives kDigestBytes of PBKDF2-HMAC-SHA256; failure throws rather than returning a Result.
std::vector<uint8_t> Digest(std::string_view password, const std::vector<uint8_t>& salt, int iterations) {
  const Crypto& c = LoadCrypto();
  std::vector<uint8_t> out(kDigestBytes);
  if (c.pbkdf2(password.data(), int(password.size()), salt.data(), int(salt.size()), iterations, c.sha256(),
               int(out.size()), out.data()) != 1)
    throw Error("cannot compute a password digest");
  return out;
}

}  // namespace

Accounts::Accounts(const Root& root) : root_(root) {}

namespace {
// The domain as stored: the machine's own names become its computer name.
std::string StoredDomain(const Root& root, std::string_view domain) {
  // Find(".", "bob") and Find("", "bob") both look up the row under the profile's computer name.
  if (domain.empty() || domain == ".") return root.profile().computer_name;
  return std::string(domain);
}
}  // namespace

// Names are checked before any crypto work, and each call draws a fresh salt, so setting the same
// password twice stores different digests.
Result<bool> Accounts::Set(std::string_view domain, std::string_view user, std::string_view password) const {
  if (!IsValidAccountName(user)) return Result<bool>::Fail("not a valid user name: " + std::string(user));
  const std::string d = StoredDomain(root_, domain);
  if (!IsValidAccountName(d)) return Result<bool>::Fail("not a valid domain name: " + d);
  std::vector<uint8_t> salt(kSaltBytes);
  if (LoadCrypto().rand_bytes(salt.data(), int(salt.size())) != 1) return Result<bool>::Fail("no random bytes for a salt");
  const std::vector<uint8_t> digest = Digest(password, salt, kIterations);
  auto db = Open(root_, true);
  sql::Stmt st(db->get(),
               "INSERT INTO accounts(domain, user, salt, digest, iterations) VALUES(?1, ?2, ?3, ?4, ?5) "
               "ON CONFLICT(domain, user) DO UPDATE SET salt = ?3, digest = ?4, iterations = ?5");
  st.Bind(1, d).Bind(2, user).BindBlob(3, salt).BindBlob(4, digest).Bind(5, int64_t(kIterations)).Run();
  return true;
}

bool Accounts::Remove(std::string_view domain, std::string_view user) const {
  auto db = Open(root_, false);
  if (!db) return false;
  sql::Stmt st(db->get(), "DELETE FROM accounts WHERE domain = ?1 AND user = ?2");
  st.Bind(1, StoredDomain(root_, domain)).Bind(2, user).Run();
  // sqlite3_changes counts the rows the DELETE just removed on this connection: 0 when no row
  // matched.
  return sqlite3_changes(db->get()) > 0;
}

std::vector<Account> Accounts::List() const {
  std::vector<Account> out;
  auto db = Open(root_, false);
  // No store file yet means no accounts, not an error.
  if (!db) return out;
  sql::Stmt st(db->get(), "SELECT domain, user FROM accounts ORDER BY domain, user");
  while (st.Step()) out.push_back({st.Text(0), st.Text(1)});
  return out;
}

std::optional<Account> Accounts::Find(std::string_view domain, std::string_view user) const {
  auto db = Open(root_, false);
  if (!db) return std::nullopt;
  sql::Stmt st(db->get(), "SELECT domain, user FROM accounts WHERE domain = ?1 AND user = ?2");
  st.Bind(1, StoredDomain(root_, domain)).Bind(2, user);
  if (!st.Step()) return std::nullopt;
  return Account{st.Text(0), st.Text(1)};
}

LogonResult Accounts::LogonUser(std::string_view domain, std::string_view user, std::string_view password) const {
  auto db = Open(root_, false);
  // A machine with no store knows no account.
  if (!db) return LogonResult::UnknownAccount;
  sql::Stmt st(db->get(), "SELECT salt, digest, iterations FROM accounts WHERE domain = ?1 AND user = ?2");
  st.Bind(1, StoredDomain(root_, domain)).Bind(2, user);
  if (!st.Step()) return LogonResult::UnknownAccount;
  const std::vector<uint8_t> salt = st.Blob(0), want = st.Blob(1);
  const int64_t iterations = st.Int(2);
  // A row with an iteration count outside 1..10,000,000 or a digest of the wrong length is refused
  // without hashing; the bound also keeps the int conversion in range and caps the work.
  if (iterations < 1 || iterations > 10'000'000 || want.size() != kDigestBytes) return LogonResult::WrongPassword;
  const std::vector<uint8_t> got = Digest(password, salt, int(iterations));
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  return LoadCrypto().memcmp(got.data(), want.data(), kDigestBytes) == 0 ? LogonResult::Accepted : LogonResult::WrongPassword;
}

Environment LogonEnvironment(const Root& root, const Account& account) {
  // A copy of the machine's profile with the account's names; CreateDriveC makes its folders
  // before the environment is built from it.
  Profile p = root.profile();
  p.user_name = account.user;
  p.domain = account.domain;
  CreateDriveC(root.dir(), p);
  return Environment::ForProfile(p);
}

}  // namespace wyx::win
