// Script commands that restart Windows: "Reboot Computer", and "Reboot and Resume", which first
// leaves a RunOnce entry that starts the setup again with its command line after the next logon
// (the next run's start removes it again). Both end the run as "Terminate Install" does.
#include <string>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/services/shutdown_windows.h"
#include "engine/script/variable_manager.h"
#include "engine/support/secret_texts.h"
#include "engine/support/trace_log.h"
#include "platform/win/guid.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";

// The command-line tail for the resumed run. RunOnce under HKLM is readable by every user, so
// password presets are left out (a masked one would resume with a wrong password); the tail
// stays as given when it holds none.
std::string ResumedTail(const std::string& tail) { return support::CommandLineWithoutSecrets(tail); }

void RebootComputer(CommandContext& c) {
  if (!ShutdownWindows(c.Setup().Root(), win::EWX_REBOOT))
    support::TraceIgnoredFailure("restarting Windows", "the request was refused");
  c.EndRun();
}

void WriteResumeEntry(CommandContext& c) {
  const EngineState& st = c.Engine();
  const std::string& code = c.Script().ProductCode;
  // Only a braced product code gives the name that the next run's start removes again.
  if (!win::IsBracedGuid(code)) {
    support::TraceIgnoredFailure("writing the resume entry", "the product code \"" + code + "\" is not a braced GUID");
    return;
  }
  const bool allUsers = script::TextToBool(script::GetVariable(c.Variables(), "ALLUSERS"));
  const win::RootKey root = allUsers ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
  // The program is quoted: Windows splits the entry at the first blank of an unquoted path.
  std::string data = "\"" + (st.SfxFile.empty() ? st.ProgramFile : st.SfxFile) + "\"";
  if (const std::string tail = ResumedTail(st.CommandLineTail); !tail.empty()) data += " " + tail;
  try {
    c.Setup().Root().registry().SetValue(root, kRunOnceKey, code.substr(1, 8), win::RegValue::Sz(data));
  } catch (const win::Error& e) {  // the restart goes on without the entry
    support::TraceIgnoredFailure("writing the resume entry", e.what());
  }
}

void RebootAndResume(CommandContext& c) {
  WriteResumeEntry(c);
  RebootComputer(c);
}

}  // namespace

void RegisterRebootCommands(CommandRegistry& r) {
  r.Register("Reboot Computer", RebootComputer);
  r.Register("Reboot and Resume", RebootAndResume);
}

}  // namespace wyx::exec
