// The program runners: starts of a program as another user (with that account's logon), plainly
// with the engine's rights, or unelevated with the desktop shell's rights, and the two workers
// that run them for the script's "Run Program" and "Run Program As".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/environment.h"

namespace wyx::win {
class Root;
}

namespace wyx::actions {

// Result codes of the starting routines besides a program's own exit code.
inline constexpr std::int32_t kRunNotStarted = -1;      // no shell start, no logon start
inline constexpr std::int32_t kRunCreateFailed = -11;   // the process could not be created
inline constexpr std::int32_t kRunCancelled = -314;     // the user cancelled the wait

// The environment text of a start: name=value lines separated by CR LF. nullopt for an empty
// text (the start's default environment). A line without "=" after a name (or empty) has no
// place in a block and is left out.
std::optional<win::Environment> EnvironmentBlock(std::string_view text);

struct StartRequest {
  std::string commandLine;
  std::string workingFolder;    // Windows path; "" keeps the engine's own
  std::string environmentText;  // see EnvironmentBlock
  bool wait = true;
  std::int32_t showMode = 0;    // 0 to 4 (SW_SHOW ... SW_SHOWMINNOACTIVE); programs here show no window
};

// A plain start with the engine's rights, or with the account's logon when `user` is not empty
// on Windows NT. The exit code (259 while running when not waited for), or -11.
std::int32_t RunAsUser(win::Root& root, std::string_view domain, std::string_view user, std::string_view password,
                       const StartRequest& request);
// A start with the account's logon and profile: -11 for an account that does not exist or a
// wrong password, as for a program that cannot be created. Without an environment text the
// program gets the account's own environment.
std::int32_t RunWithLogon(win::Root& root, std::string_view domain, std::string_view user, std::string_view password,
                          const StartRequest& request);
// A start with the desktop shell's medium rights when the engine runs elevated on Windows Vista
// or later (the profile's version and elevation), else a plain start.
std::int32_t RunUnelevated(win::Root& root, const StartRequest& request);

}  // namespace wyx::actions
