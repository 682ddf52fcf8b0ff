// The machine's user accounts: an emulated account database under WYX_ROOT (accounts.db beside
// machine.ini) holding each account's domain, name and a salted password digest, never the
// password itself. Logons of the system's programs are checked against it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/environment.h"
#include "platform/win/result.h"

namespace wyx::win {

class Root;

struct Account {
  std::string domain;  // the computer name for a local account
  std::string user;
};

enum class LogonResult { Accepted, UnknownAccount, WrongPassword };

// Every call opens the store for its own transaction, so several processes may use it at once.
// Names compare without letter case; an empty domain or "." names the local machine (the
// profile's computer name), as LogonUser takes them.
class Accounts {
 public:
  explicit Accounts(const Root& root);

  // Adds the account or gives it a new password. Fails for an empty user name or one that
  // Windows refuses in user names (" / \ [ ] : ; | = , + * ? < > @, control characters, a
  // name of dots only), and for such a domain.
  Result<bool> Set(std::string_view domain, std::string_view user, std::string_view password) const;
  // False when there was no such account.
  bool Remove(std::string_view domain, std::string_view user) const;
  // Sorted by domain, then user.
  std::vector<Account> List() const;
  // The account as stored (its names' letter case).
  std::optional<Account> Find(std::string_view domain, std::string_view user) const;
  // Checks a logon's password against the stored digest.
  LogonResult LogonUser(std::string_view domain, std::string_view user, std::string_view password) const;

 private:
  const Root& root_;
};

// The environment a program started with the account's logon and profile gets by default:
// the machine's block with that account's name, domain and profile folders; the account's
// profile folders are created on the machine's drive C: (TEMP private) when missing.
Environment LogonEnvironment(const Root& root, const Account& account);

}  // namespace wyx::win
