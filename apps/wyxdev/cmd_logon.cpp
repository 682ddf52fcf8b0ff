// wyxdev logon: what a user's logon does with the RunOnce entries of the registry store. Each
// entry of HKLM (on a 64-bit machine the native view, then the 32-bit one) and then of HKCU
// ...\CurrentVersion\RunOnce is deleted and its command line started without a shell, split by the
// Windows rules; wyxdev waits for each program and prints one line per entry:
// KEY<TAB>NAME<TAB>COMMAND<TAB>exit code (or "not started: reason"). A name beginning with "!"
// is deleted only after its program ran, as Windows does.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "platform/win/process.h"
#include "platform/win/root.h"

namespace {

namespace w = wyx::win;

constexpr const char* kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

void RunEntries(w::Root& root, w::RootKey key, w::View view) {
  w::Registry& reg = root.registry();
  const w::Environment env = root.MakeEnvironment();
  const std::string keyName = std::string(w::RootKeyName(key)) + "\\" + reg.Resolve(key, kRunOnce, view).second;
  for (const auto& entry : reg.EnumValues(key, kRunOnce, view)) {
    if (entry.value.type != w::REG_SZ && entry.value.type != w::REG_EXPAND_SZ) continue;
    std::string command = *entry.value.AsString();
    if (entry.value.type == w::REG_EXPAND_SZ) command = env.Expand(command);
    const bool deleteAfter = !entry.name.empty() && entry.name[0] == '!';
    // Deleted first, so that a program that restarts the machine is not started again.
    if (!deleteAfter && reg.DeleteValue(key, kRunOnce, entry.name, view) != w::RegStatus::Ok) continue;
    std::string outcome;
    auto process = w::Process::Start(root.files(), command);
    if (!process) {
      outcome = "not started: " + process.error();
    } else {
      const auto code = w::Process(std::move(process).value()).Wait();
      outcome = code ? std::to_string(*code) : "still running";
    }
    if (deleteAfter) reg.DeleteValue(key, kRunOnce, entry.name, view);
    std::printf("%s\t%s\t%s\t%s\n", keyName.c_str(), entry.name.c_str(), command.c_str(), outcome.c_str());
    std::fflush(stdout);
  }
}

int Logon(const std::vector<std::string>& a) {
  if (!a.empty()) throw wyxdev::UsageError("usage: wyxdev logon");
  auto root = w::Root::FromEnvironment();
  RunEntries(*root, w::RootKey::LocalMachine, w::View::Reg64);
  if (root->profile().is_64bit) RunEntries(*root, w::RootKey::LocalMachine, w::View::Reg32);
  RunEntries(*root, w::RootKey::CurrentUser, w::View::Reg64);
  return 0;
}

const wyxdev::Register r_logon("logon", "logon   run and delete the RunOnce entries as a user's logon does", Logon);

}  // namespace
