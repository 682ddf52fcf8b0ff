// Login digests and the stored login: salted digests, old clear values and their upgrade,
// and stored values that must never let anyone in.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "statement/core/login_digest.h"
#include "tests/statement/core/fixture.h"

namespace vtmtest {
namespace {

// Tests salted login digests of the form $pbkdf2-sha256$work$salt$key and the single stored login
// row in the User table. MatchLoginSecret gives Match, NoMatch, or MatchUpgrade when a clear value
// or weaker work factor should be rehashed. The table helpers save a login as digests, check it,
// clear it, and after a successful check of a clear value they rewrite it as a digest. kFast keeps
// hashing quick, and each stored digest records the work factor it was made with.
constexpr int kFast = 1000;  // tests use a small work factor; the stored form carries it

// A fresh salt on each call makes the two texts differ, yet both verify. The prefix records the
// scheme and the work factor, and an empty secret is rejected.
TEST(LoginDigest, SameSecretTwiceGivesTwoDigestsBothAccepted) {
  std::string a = MakeLoginDigest("s3cret", kFast);
  std::string b = MakeLoginDigest("s3cret", kFast);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("$pbkdf2-sha256$1000$", 0), 0u) << a;
  EXPECT_TRUE(IsLoginDigest(a));
  EXPECT_EQ(MatchLoginSecret("s3cret", a, kFast), SecretMatch::Match);
  EXPECT_EQ(MatchLoginSecret("s3cret", b, kFast), SecretMatch::Match);
  EXPECT_EQ(MatchLoginSecret("s3creT", a, kFast), SecretMatch::NoMatch);
  EXPECT_EQ(MatchLoginSecret("", a, kFast), SecretMatch::NoMatch);
  // Typing the stored text itself is no way in.
  EXPECT_EQ(MatchLoginSecret(a, a, kFast), SecretMatch::NoMatch);
}

// With no work factor given, 600000 is used. A digest made with fewer rounds still matches but
// asks to be rehashed.
TEST(LoginDigest, DefaultWorkFactorAndRehashOfWeakerDigests) {
  std::string strong = MakeLoginDigest("pw");
  EXPECT_EQ(strong.rfind("$pbkdf2-sha256$600000$", 0), 0u);
  EXPECT_EQ(MatchLoginSecret("pw", strong), SecretMatch::Match);
  EXPECT_EQ(MatchLoginSecret("pw", MakeLoginDigest("pw", kFast)), SecretMatch::MatchUpgrade);
}

// A stored value that is not a digest is compared as clear text, exactly and with case. A match
// asks for an upgrade, and an empty stored value never matches, not even empty input.
TEST(LoginDigest, ClearValuesOfOlderVersionsMatchOnlyExactly) {
  EXPECT_EQ(MatchLoginSecret("oldpass", "oldpass"), SecretMatch::MatchUpgrade);
  EXPECT_EQ(MatchLoginSecret("oldpas", "oldpass"), SecretMatch::NoMatch);
  EXPECT_EQ(MatchLoginSecret("OLDPASS", "oldpass"), SecretMatch::NoMatch);
  EXPECT_EQ(MatchLoginSecret("", ""), SecretMatch::NoMatch);
  EXPECT_EQ(MatchLoginSecret("x", ""), SecretMatch::NoMatch);
}

// Every variant is still recognised by IsLoginDigest, so none falls back to the clear-text
// comparison. None matches either the right secret or its own text typed in, while the intact
// digest still matches.
TEST(LoginDigest, MalformedOrForeignDigestsNeverMatch) {
  std::string good = MakeLoginDigest("pw", kFast);
  const std::string salt = good.substr(good.find('$', 20) + 1, good.rfind('$') - good.find('$', 20) - 1);
  const std::string key = good.substr(good.rfind('$') + 1);
  for (const std::string& bad : {
           std::string("$pbkdf2-sha256$"),
           "$pbkdf2-sha256$1000$" + salt,                       // no key
           "$pbkdf2-sha256$0$" + salt + "$" + key,              // no work
           "$pbkdf2-sha256$01000$" + salt + "$" + key,          // not canonical
           "$pbkdf2-sha256$99999999999$" + salt + "$" + key,    // absurd work
           "$pbkdf2-sha256$1000$" + salt + "$" + key + "$",     // trailing field
           "$pbkdf2-sha256$1000$" + salt + "$" + key.substr(1), // short key
           "$pbkdf2-sha256$1000$" + salt + "=$" + key,          // padding
           "$pbkdf2-sha256$1000$$" + key,                       // empty salt
           "$pbkdf2-sha512$1000$" + salt + "$" + key,           // a scheme we do not make
           "$PBKDF2-SHA256$1000$" + salt + "$" + key,
       }) {
    EXPECT_TRUE(IsLoginDigest(bad)) << bad;
    EXPECT_EQ(MatchLoginSecret("pw", bad, kFast), SecretMatch::NoMatch) << bad;
    EXPECT_EQ(MatchLoginSecret(bad, bad, kFast), SecretMatch::NoMatch) << bad;
  }
  EXPECT_EQ(MatchLoginSecret("pw", good, kFast), SecretMatch::Match);
}

// Reads one column of the first User row by rowid straight through SQL, so tests see what is
// actually stored rather than what the table layer shows. It returns "<no row>" when the table is
// empty.
class StoredLogin : public StatementDb {
 protected:
  Table& U() { return dm_.tblUser; }
  std::string Stored(const char* field) {
    Statement& st = dm_.db1.Prepare(std::string("SELECT ") + Database::Quote(field) +
                                    " FROM \"User\" ORDER BY rowid LIMIT 1");
    std::string out = st.Step() ? st.Text(0) : "<no row>";
    st.Reset();
    return out;
  }
};

// HasStoredLogin answers with the text Yes or No. The password and hint answer are stored only as
// digests, while the user name and question stay readable. The user name check is case-sensitive.
TEST_F(StoredLogin, SaveStoresDigestsOnlyAndChecksThem) {
  EXPECT_EQ(HasStoredLogin(U()), "No");
  ASSERT_TRUE(SaveLogin(U(), "Ann", "pw1", "What is your favorite song?", "yesterday", kFast));
  EXPECT_EQ(HasStoredLogin(U()), "Yes");
  EXPECT_EQ(CountRows("User"), 1);
  EXPECT_EQ(Stored("User"), "Ann");
  EXPECT_EQ(Stored("HintQuestion1"), "What is your favorite song?");
  EXPECT_TRUE(IsLoginDigest(Stored("Password")));
  EXPECT_TRUE(IsLoginDigest(Stored("HintAnswer1")));
  EXPECT_EQ(Stored("Password").find("pw1"), std::string::npos);
  EXPECT_EQ(StoredUserName(U()), "Ann");

  EXPECT_TRUE(CheckUserAndPassword(U(), "Ann", "pw1", kFast));
  EXPECT_FALSE(CheckUserAndPassword(U(), "ann", "pw1", kFast));  // letter case counts
  EXPECT_FALSE(CheckUserAndPassword(U(), "Ann", "pw2", kFast));
  EXPECT_TRUE(CheckHintAnswer(U(), "yesterday", kFast));
  EXPECT_FALSE(CheckHintAnswer(U(), "today", kFast));

  // A second save replaces the first row's login; it never adds a row.
  std::string before = Stored("Password");
  // Saving the same password again gives a new stored text because of a fresh salt. The replaced
  // user can no longer log in.
  ASSERT_TRUE(SaveLogin(U(), "Bob", "pw1", "Q", "a", kFast));
  EXPECT_EQ(CountRows("User"), 1);
  EXPECT_NE(Stored("Password"), before);
  EXPECT_FALSE(CheckUserAndPassword(U(), "Ann", "pw1", kFast));
  EXPECT_TRUE(CheckUserAndPassword(U(), "Bob", "pw1", kFast));
}

// A clear row written by SQL is accepted on an exact match and rewritten as a digest, while a
// failed check leaves it unchanged. The hint answer is upgraded the same way on its first
// successful check.
TEST_F(StoredLogin, ClearValuesAreAcceptedOnceThenReplacedByDigests) {
  dm_.db1.Exec("INSERT INTO \"User\" VALUES ('Ann', 'oldpw', 'Q?', 'rex')");
  U().Refresh();
  EXPECT_FALSE(CheckUserAndPassword(U(), "Ann", "oldpx", kFast));
  EXPECT_EQ(Stored("Password"), "oldpw");  // a failed attempt changes nothing
  EXPECT_TRUE(CheckUserAndPassword(U(), "Ann", "oldpw", kFast));
  std::string digest = Stored("Password");
  EXPECT_TRUE(IsLoginDigest(digest));
  EXPECT_TRUE(CheckUserAndPassword(U(), "Ann", "oldpw", kFast));
  EXPECT_EQ(Stored("Password"), digest);  // already a digest of ours: left alone

  EXPECT_TRUE(CheckHintAnswer(U(), "rex", kFast));
  EXPECT_TRUE(IsLoginDigest(Stored("HintAnswer1")));
  EXPECT_TRUE(CheckHintAnswer(U(), "rex", kFast));
}

// secure_delete is switched off first and expected to read 1 after the upgrade. The raw file bytes
// must not contain the old clear password anywhere.
TEST_F(StoredLogin, TheReplacedClearValueLeavesNoTraceInTheFile) {
  dm_.db1.Exec("PRAGMA secure_delete = OFF");  // a SQLite that does not wipe by default
  const std::string secret = "clear-Zq7v-secret-of-an-old-version";
  dm_.db1.Exec("INSERT INTO \"User\" VALUES ('Ann', '" + secret + "', 'Q?', 'rex')");
  U().Refresh();
  ASSERT_TRUE(CheckUserAndPassword(U(), "Ann", secret, kFast));
  ASSERT_TRUE(IsLoginDigest(Stored("Password")));
  Statement& st = dm_.db1.Prepare("PRAGMA secure_delete");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Text(0), "1");
  st.Reset();
  std::ifstream in(path_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(secret), std::string::npos);
}

// An empty password, a NULL hint answer, a malformed digest and an empty user name each refuse
// every login. A malformed digest that was refused is left as stored.
TEST_F(StoredLogin, RowsThatMustNotLetAnyoneIn) {
  dm_.db1.Exec("INSERT INTO \"User\" VALUES ('Ann', '', 'Q?', NULL)");
  U().Refresh();
  EXPECT_FALSE(CheckUserAndPassword(U(), "Ann", "", kFast));
  EXPECT_FALSE(CheckHintAnswer(U(), "", kFast));
  dm_.db1.Exec("UPDATE \"User\" SET \"Password\" = '$pbkdf2-sha256$1000$broken'");
  U().Refresh();
  EXPECT_FALSE(CheckUserAndPassword(U(), "Ann", "$pbkdf2-sha256$1000$broken", kFast));
  EXPECT_EQ(Stored("Password"), "$pbkdf2-sha256$1000$broken");
  // No stored user: nobody logs in, whatever the password column holds.
  dm_.db1.Exec("UPDATE \"User\" SET \"User\" = '', \"Password\" = 'pw'");
  U().Refresh();
  EXPECT_FALSE(CheckUserAndPassword(U(), "", "pw", kFast));
}

// After ClearLogin, the password is blank and HasStoredLogin says No. Neither the old credentials
// nor empty ones get in.
TEST_F(StoredLogin, ClearLoginRemovesProtection) {
  ASSERT_TRUE(SaveLogin(U(), "Ann", "pw", "Q", "a", kFast));
  ASSERT_TRUE(ClearLogin(U()));
  EXPECT_EQ(HasStoredLogin(U()), "No");
  EXPECT_EQ(Stored("Password"), "");
  EXPECT_FALSE(CheckUserAndPassword(U(), "Ann", "pw", kFast));
  EXPECT_FALSE(CheckUserAndPassword(U(), "", "", kFast));
}

}  // namespace
}  // namespace vtmtest
