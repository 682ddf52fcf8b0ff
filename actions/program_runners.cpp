// The starting routines over posix_spawn: every program is started detached, as a program with a
// console of its own that inherits no handle of the engine; the account store checks a logon.
// Passwords are only ever handed to the account store, never traced.
#include "actions/program_runners.h"

#include <memory>

#include "engine/support/shell_run.h"
#include "engine/support/trace_log.h"
#include "platform/win/accounts.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::actions {
namespace {

// A program waited for hands its whole exit code back through a file of its own; the variable
// that names it is the one entry of its environment the block did not ask for.
std::int32_t Start(win::Root& root, const StartRequest& request, win::Environment environment) {
  const std::unique_ptr<support::ExitCodeFile> codeFile = request.wait ? support::ExitCodeFile::Make(root) : nullptr;
  support::HandExitCodeFile(codeFile.get(), environment);
  win::StartOptions options;
  options.working_folder = request.workingFolder;
  options.environment = std::move(environment);
  options.detached = true;
  auto started = win::Process::Start(root.files(), request.commandLine, options);
  if (!started) {
    support::TraceIgnoredFailure("starting a program", started.error());
    return kRunCreateFailed;
  }
  return support::ExitCodeOf(std::move(started).value(), request.wait, codeFile.get());
}

}  // namespace

std::optional<win::Environment> EnvironmentBlock(std::string_view text) {
  if (text.empty()) return std::nullopt;
  win::Environment block;
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = win::WithoutTrailingCr(text.substr(i, end - i));
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && eq > 0) block.Set(line.substr(0, eq), line.substr(eq + 1));
    else if (!line.empty()) support::TraceIgnoredFailure("an environment line", "it holds no name=value pair");
    i = end + 1;
  }
  return block;
}

std::int32_t RunAsUser(win::Root& root, std::string_view domain, std::string_view user, std::string_view password,
                       const StartRequest& request) {
  if (!user.empty() && root.profile().IsNT()) return RunWithLogon(root, domain, user, password, request);
  std::optional<win::Environment> block = EnvironmentBlock(request.environmentText);
  // Without a block the program gets the engine's environment, which is the machine's.
  return Start(root, request, block ? std::move(*block) : root.MakeEnvironment());
}

std::int32_t RunWithLogon(win::Root& root, std::string_view domain, std::string_view user, std::string_view password,
                          const StartRequest& request) {
  const win::Accounts accounts(root);
  win::LogonResult logon;
  try {
    logon = accounts.LogonUser(domain, user, password);
  } catch (const win::Error& e) {  // an account store that cannot be used logs nobody on
    support::TraceIgnoredFailure("the logon of " + std::string(user), e.what());
    return kRunCreateFailed;
  }
  if (logon != win::LogonResult::Accepted) {
    support::TraceIgnoredFailure("the logon of " + std::string(user),
                                 logon == win::LogonResult::UnknownAccount ? "no such account" : "wrong password");
    return kRunCreateFailed;
  }
  const std::optional<win::Account> account = accounts.Find(domain, user);
  if (!account) return kRunCreateFailed;  // removed meanwhile
  std::optional<win::Environment> block = EnvironmentBlock(request.environmentText);
  // The logon loads the account's profile (its folders made on first use) either way.
  win::Environment own = win::LogonEnvironment(root, *account);
  return Start(root, request, block ? std::move(*block) : std::move(own));
}

std::int32_t RunUnelevated(win::Root& root, const StartRequest& request) {
  const win::Profile& p = root.profile();
  // An elevated engine on Vista or later runs at high integrity while the desktop shell runs at
  // medium: the program gets the shell's rights, which are the user's own, and their default
  // environment. Here both are the host user's: the start differs from a plain one in name only.
  if (p.IsNT() && p.major >= 6 && p.elevated) {
    std::optional<win::Environment> block = EnvironmentBlock(request.environmentText);
    return Start(root, request, block ? std::move(*block) : root.MakeEnvironment());
  }
  return RunAsUser(root, "", "", "", request);
}

}  // namespace wyx::actions
