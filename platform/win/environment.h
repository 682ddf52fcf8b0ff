// The environment block the system sees: the host environment overlaid with the Windows
// variables the profile implies, names without letter case, "%NAME%" expansion.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/profile.h"
#include "platform/win/text.h"

namespace wyx::win {

class Environment {
 public:
  Environment() = default;
  // The host environment ("NAME=VALUE" entries); of names that differ only in letter case
  // the first one wins.
  static Environment FromHost(char** envp);
  // FromHost(environ) overlaid with SystemRoot, windir, SystemDrive, ProgramFiles, ...
  // as a 32-bit program sees them on the profile's Windows.
  static Environment ForProfile(const Profile& profile);
  static Environment ForProfile(const Profile& profile, char** host_envp);

  std::optional<std::string> Get(std::string_view name) const;
  // Sets or replaces; a replaced variable keeps the letter case of its first name.
  void Set(std::string_view name, std::string_view value);
  void Unset(std::string_view name);
  // "%NAME%" of a defined variable is replaced by its value; an undefined name, an empty
  // name ("%%") and a lone "%" stay as written, and scanning goes on after them.
  std::string Expand(std::string_view text) const;
  // Every variable as "NAME=VALUE", sorted without letter case (the Windows block order).
  std::vector<std::string> Block() const;

 private:
  std::map<std::string, std::string, NoCaseLess> vars_;
};

}  // namespace wyx::win
