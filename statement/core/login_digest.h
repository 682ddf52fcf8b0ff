// The program's one login: salted one-way digests of its password and hint answer, and the
// stored login in the first row of the User table, with the upgrade of clear values that older
// versions wrote there.
#pragma once

#include <string>
#include <string_view>

#include "statement/core/table.h"

namespace vtm::core {

// Stored form of a digest: "$pbkdf2-sha256$" iterations "$" salt "$" key, where the salt (16
// random bytes per value) and the derived key (32 bytes of PBKDF2-HMAC-SHA-256) are written in
// unpadded standard base64. It carries everything needed to check a typed value again.
inline constexpr int kLoginDigestIterations = 600000;
// Values that begin with this marker (in any letter case) are digests, never clear values.
inline constexpr std::string_view kLoginDigestMarker = "$pbkdf2";

// A fresh digest of `secret`; throws DatabaseError when no random salt can be had.
std::string MakeLoginDigest(std::string_view secret, int iterations = kLoginDigestIterations);
bool IsLoginDigest(std::string_view stored);

enum class SecretMatch {
  NoMatch,
  Match,
  // It matched, but the stored value should be replaced by a fresh digest: a clear value of an
  // older version, or a digest made with fewer iterations than `iterations`.
  MatchUpgrade,
};
// Compares a typed value with a stored one in time that does not depend on where they differ.
// An empty typed or stored value, and a value carrying the digest marker that is not a
// well-formed digest of ours, never match.
SecretMatch MatchLoginSecret(std::string_view typed, std::string_view stored,
                             int iterations = kLoginDigestIterations);

// The stored login: the first row of the User table (tblUser).
// "Yes" when that row exists and its User is not empty, else "No".
std::string HasStoredLogin(Table& user);
// The stored user name and hint question (clear texts); empty when no row exists.
std::string StoredUserName(Table& user);
std::string StoredHintQuestion(Table& user);
// Stores the name, the password's digest, the question and the answer's digest in the first row
// (appended when the table has none). On a database error the edit is cancelled and false is
// returned, with the reason in *detail.
bool SaveLogin(Table& user, std::string_view name, std::string_view password,
               std::string_view question, std::string_view answer,
               int iterations = kLoginDigestIterations, std::string* detail = nullptr);
// Empties the four fields of the first row (protection off); false when that fails.
bool ClearLogin(Table& user, std::string* detail = nullptr);
// The name must equal the stored User exactly (letter case counts) and the password must match
// the stored Password. Nothing is written; MatchUpgrade asks for UpgradeStoredSecret.
SecretMatch MatchUserAndPassword(Table& user, std::string_view name, std::string_view password,
                                 int iterations = kLoginDigestIterations);
// The typed hint answer against the stored HintAnswer1 of a stored login.
SecretMatch MatchHintAnswer(Table& user, std::string_view answer, int iterations = kLoginDigestIterations);
// Replaces the stored `field` ("Password" or "HintAnswer1") of the first row by a fresh digest
// of `typed`, in one write. Refused, it throws DatabaseError (with the database's code) and
// leaves the stored value and the row as they were.
void UpgradeStoredSecret(Table& user, const char* field, std::string_view typed,
                         int iterations = kLoginDigestIterations);
// The match and, when it asks for one, the upgrade (which throws when refused).
bool CheckUserAndPassword(Table& user, std::string_view name, std::string_view password,
                          int iterations = kLoginDigestIterations);
bool CheckHintAnswer(Table& user, std::string_view answer, int iterations = kLoginDigestIterations);

}  // namespace vtm::core
