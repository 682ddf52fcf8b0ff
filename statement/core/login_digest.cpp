// Login digests over OpenSSL's PBKDF2-HMAC-SHA-256 and the stored login of the User table.
#include "statement/core/login_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <charconv>
#include <optional>
#include <vector>

namespace vtm::core {
namespace {

// Exact, case-sensitive head that Parse requires. IsLoginDigest only looks for the shorter marker
// in any letter case, so a value such as "$PBKDF2-SHA256$..." counts as a digest, yet it fails
// Parse and never matches.
constexpr std::string_view kPrefix = "$pbkdf2-sha256$";
constexpr int kSaltBytes = 16;
// Derived key length, the SHA-256 output size. Parse demands exactly this many key bytes, which
// the CRYPTO_memcmp in MatchLoginSecret relies on.
constexpr int kKeyBytes = 32;
// Bounds on what a stored digest may ask for: a value outside them is not one of ours, and an
// absurd count must not let a crafted row stall the program.
constexpr int kMinIterations = 1;
constexpr int kMaxIterations = 10'000'000;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs each group of up to three bytes into a 24-bit value and emits one character per six bits,
// with no '=' padding. A tail of one byte gives two characters, and a tail of two bytes gives
// three, so the 16-byte salt becomes 22 characters and the 32-byte key becomes 43.
std::string Base64(const unsigned char* data, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; i += 3) {
    unsigned v = data[i] << 16;
    if (i + 1 < n) v |= data[i + 1] << 8;
    if (i + 2 < n) v |= data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (i + 1 < n) out += kAlphabet[(v >> 6) & 63];
    if (i + 2 < n) out += kAlphabet[v & 63];
  }
  return out;
}

// Strict unpadded base64: nullopt for any other character, a dangling sextet or stray low bits.
std::optional<std::vector<unsigned char>> UnBase64(std::string_view text) {
  // Shifts bits into acc six at a time and emits a byte once eight or more are pending; only the
  // low pending bits of acc are ever read. Example: 22 characters carry 132 bits, which gives 16
  // bytes with 4 bits left over.
  std::vector<unsigned char> out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    const char* p = nullptr;
    for (const char* a = kAlphabet; *a; ++a)
      if (*a == c) p = a;
    // '=' is not in the alphabet, so padded text is refused as well.
    if (!p) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(p - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
    }
  }
  // Six or more leftover bits mean a character that completes no byte. Leftover bits that are not
  // zero mean the text is not what Base64 would have written.
  if (bits >= 6 || (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

bool Derive(std::string_view secret, const unsigned char* salt, size_t saltLen, int iterations,
            unsigned char* key) {
  return PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt,
                           static_cast<int>(saltLen), iterations, EVP_sha256(), kKeyBytes, key) == 1;
}

struct ParsedDigest {
  int Iterations = 0;
  std::vector<unsigned char> Salt, Key;
};

// Accepts only the prefix followed by count, salt and key, separated by exactly two more '$', as
// in "$pbkdf2-sha256$600000$" + 22 salt characters + "$" + 43 key characters; any other shape
// gives nullopt. Salts of 8 to 64 bytes are accepted, not only the 16 that new digests use.
std::optional<ParsedDigest> Parse(std::string_view stored) {
  if (stored.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view rest = stored.substr(kPrefix.size());
  size_t d1 = rest.find('$');
  if (d1 == std::string_view::npos) return std::nullopt;
  size_t d2 = rest.find('$', d1 + 1);
  if (d2 == std::string_view::npos || rest.find('$', d2 + 1) != std::string_view::npos) return std::nullopt;
  std::string_view count = rest.substr(0, d1);
  ParsedDigest p;
  // At most nine digits with no leading zero keeps the count within int before from_chars runs;
  // "0600000" and "" are refused.
  if (count.empty() || count.size() > 9 || count[0] == '0') return std::nullopt;
  auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), p.Iterations);
  if (ec != std::errc() || end != count.data() + count.size()) return std::nullopt;
  if (p.Iterations < kMinIterations || p.Iterations > kMaxIterations) return std::nullopt;
  auto salt = UnBase64(rest.substr(d1 + 1, d2 - d1 - 1));
  auto key = UnBase64(rest.substr(d2 + 1));
  if (!salt || salt->size() < 8 || salt->size() > 64 || !key || key->size() != kKeyBytes)
    return std::nullopt;
  p.Salt = std::move(*salt);
  p.Key = std::move(*key);
  return p;
}

// Lowers only the ASCII capitals of the stored text and compares them with the marker as written,
// which is lowercase; text shorter than the marker never matches.
bool StartsWithMarker(std::string_view s) {
  if (s.size() < kLoginDigestMarker.size()) return false;
  for (size_t i = 0; i < kLoginDigestMarker.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kLoginDigestMarker[i]) return false;
  }
  return true;
}

// Equal-length digests of both sides compared with CRYPTO_memcmp, so neither the place of the
// first difference nor the stored value's length shows in the time taken.
bool ClearEquals(std::string_view a, std::string_view b) {
  unsigned char da[SHA256_DIGEST_LENGTH], db[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(a.data()), a.size(), da);
  SHA256(reinterpret_cast<const unsigned char*>(b.data()), b.size(), db);
  return CRYPTO_memcmp(da, db, sizeof da) == 0;
}

// The first row of the User table, or false when there is none (or the table is closed).
bool FirstRow(Table& user) {
  // Leaves the cursor on the first row, which every caller reads or edits next; a closed table
  // counts as having no row.
  if (!user.Active()) return false;
  user.CheckBrowseMode();
  user.First();
  return !user.IsEmpty();
}

// Returns empty both when there is no row and when the field is empty; HasStoredLogin treats the
// two cases alike.
std::string Read(Table& user, const char* field) {
  return FirstRow(user) ? user.FieldByName(field).AsString() : std::string();
}

SecretMatch MatchStored(Table& user, const char* field, std::string_view typed, int iterations) {
  if (!FirstRow(user)) return SecretMatch::NoMatch;
  return MatchLoginSecret(typed, user.FieldByName(field).AsString(), iterations);
}

// Match and MatchUpgrade both count as success. An upgrade that is refused throws out of here
// instead of returning false.
bool CheckAndUpgrade(Table& user, const char* field, std::string_view typed, int iterations) {
  SecretMatch m = MatchStored(user, field, typed, iterations);
  if (m == SecretMatch::MatchUpgrade) UpgradeStoredSecret(user, field, typed, iterations);
  return m != SecretMatch::NoMatch;
}

}  // namespace

// Checks the range before any work. Each call draws a fresh salt, so two digests of the same
// secret differ while both still match it.
std::string MakeLoginDigest(std::string_view secret, int iterations) {
  if (iterations < kMinIterations || iterations > kMaxIterations)
    throw DatabaseError("Digest iterations out of range");
  std::array<unsigned char, kSaltBytes> salt{};
  if (RAND_bytes(salt.data(), kSaltBytes) != 1) throw DatabaseError("No random salt available");
  std::array<unsigned char, kKeyBytes> key{};
  if (!Derive(secret, salt.data(), salt.size(), iterations, key.data()))
    throw DatabaseError("Digest could not be made");
  return std::string(kPrefix) + std::to_string(iterations) + "$" + Base64(salt.data(), salt.size()) +
         "$" + Base64(key.data(), key.size());
}

bool IsLoginDigest(std::string_view stored) { return StartsWithMarker(stored); }

// Order matters here. Empty sides never match. A value without the marker is compared as clear
// text and, when equal, is reported as MatchUpgrade so that it gets replaced. A marked value that
// does not parse never falls back to the clear comparison.
SecretMatch MatchLoginSecret(std::string_view typed, std::string_view stored, int iterations) {
  if (typed.empty() || stored.empty()) return SecretMatch::NoMatch;
  if (!IsLoginDigest(stored))
    return ClearEquals(typed, stored) ? SecretMatch::MatchUpgrade : SecretMatch::NoMatch;
  auto parsed = Parse(stored);
  if (!parsed) return SecretMatch::NoMatch;
  std::array<unsigned char, kKeyBytes> key{};
  if (!Derive(typed, parsed->Salt.data(), parsed->Salt.size(), parsed->Iterations, key.data()))
    return SecretMatch::NoMatch;
  if (CRYPTO_memcmp(key.data(), parsed->Key.data(), kKeyBytes) != 0) return SecretMatch::NoMatch;
  // A digest stored with 100000 iterations and checked against 600000 asks for an upgrade; one
  // stored with as many or more is a plain Match.
  return parsed->Iterations < iterations ? SecretMatch::MatchUpgrade : SecretMatch::Match;
}

std::string HasStoredLogin(Table& user) { return Read(user, "User").empty() ? "No" : "Yes"; }
std::string StoredUserName(Table& user) { return Read(user, "User"); }
std::string StoredHintQuestion(Table& user) { return Read(user, "HintQuestion1"); }

bool SaveLogin(Table& user, std::string_view name, std::string_view password,
               std::string_view question, std::string_view answer, int iterations,
               std::string* detail) {
  try {
    // Both digests are made before the row is touched, so a failure leaves it as it was.
    std::string passwordDigest = MakeLoginDigest(password, iterations);
    std::string answerDigest = MakeLoginDigest(answer, iterations);
    // The login lives in the first row only; an empty table gets that row appended here.
    if (FirstRow(user)) user.Edit();
    else user.Append();
    user.FieldByName("User").SetAsString(name);
    user.FieldByName("Password").SetAsString(passwordDigest);
    user.FieldByName("HintQuestion1").SetAsString(question);
    user.FieldByName("HintAnswer1").SetAsString(answerDigest);
    user.Post();
    return true;
  } catch (const DatabaseError& e) {
    if (detail) *detail = DatabaseErrorReport(e);
    // Only a database error is caught; the pending edit or append is cancelled when the table is
    // open.
    if (user.Active()) user.Cancel();
    return false;
  }
}

bool ClearLogin(Table& user, std::string* detail) {
  try {
    if (!FirstRow(user)) return true;
    user.Edit();
    for (const char* f : {"User", "Password", "HintQuestion1", "HintAnswer1"})
      user.FieldByName(f).SetAsString("");
    user.Post();
    return true;
  } catch (const DatabaseError& e) {
    if (detail) *detail = DatabaseErrorReport(e);
    if (user.Active()) user.Cancel();
    return false;
  }
}

SecretMatch MatchUserAndPassword(Table& user, std::string_view name, std::string_view password,
                                 int iterations) {
  if (!FirstRow(user)) return SecretMatch::NoMatch;
  std::string stored = user.FieldByName("User").AsString();
  // Checks the name first, by digest comparison and with letter case counting; an empty stored
  // name refuses every login before any key derivation.
  if (stored.empty() || !ClearEquals(name, stored)) return SecretMatch::NoMatch;
  return MatchStored(user, "Password", password, iterations);
}

SecretMatch MatchHintAnswer(Table& user, std::string_view answer, int iterations) {
  if (HasStoredLogin(user) != "Yes") return SecretMatch::NoMatch;
  return MatchStored(user, "HintAnswer1", answer, iterations);
}

void UpgradeStoredSecret(Table& user, const char* field, std::string_view typed, int iterations) {
  try {
    // A missing row returns without writing, and the fresh digest is made before the row is put
    // into edit, so a failure there changes nothing.
    if (!FirstRow(user)) return;
    std::string fresh = MakeLoginDigest(typed, iterations);
    // The clear value must not stay readable in the file's free space after the update,
    // whatever this build of SQLite does by default.
    user.GetDatabase().Exec("PRAGMA secure_delete = ON");
    user.Edit();
    user.FieldByName(field).SetAsString(fresh);
    user.Post();  // one UPDATE: the digest replaces the old value, or nothing changes
  } catch (const DatabaseError& e) {
    if (user.Active()) user.Cancel();
    // The rethrown message says which secret was right, calling any field other than "Password"
    // the hint answer; the database's code is passed on.
    throw DatabaseError(std::string("The ") + (std::string_view(field) == "Password" ? "password" : "hint answer") +
                            " is right, but its stored form of an older version could not be replaced by a "
                            "digest: " + e.what(),
                        e.Code());
  }
}

bool CheckUserAndPassword(Table& user, std::string_view name, std::string_view password,
                          int iterations) {
  // The name and password are checked here, and then CheckAndUpgrade matches the password again to
  // learn whether to upgrade, so a success runs the key derivation twice.
  if (MatchUserAndPassword(user, name, password, iterations) == SecretMatch::NoMatch) return false;
  return CheckAndUpgrade(user, "Password", password, iterations);
}

bool CheckHintAnswer(Table& user, std::string_view answer, int iterations) {
  // With no stored user name there is no hint check at all, even if HintAnswer1 holds a value.
  if (HasStoredLogin(user) != "Yes") return false;
  return CheckAndUpgrade(user, "HintAnswer1", answer, iterations);
}

}  // namespace vtm::core
