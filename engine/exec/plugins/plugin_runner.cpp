// The executor's side of a plug-in line: locating the library, the wait for its run, and the
// variables replaced by its answer (or kept, when the run failed).
#include "engine/exec/plugins/plugin_runner.h"

#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/exec/run/command_context.h"
#include "engine/exec/commands/install_commands.h"
#include "engine/exec/plugins/plugin_host.h"
#include "engine/exec/run/setup_run.h"
#include "engine/script/message_table.h"
#include "engine/script/wizard_caption.h"
#include "engine/support/file_routines.h"
#include "engine/support/trace_log.h"
#include "platform/ui/services.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

// What a failed or cancelled run does not take back from the input variables: the cancel and
// the abort that the wait recorded, so that the next wait does not ask again.
constexpr const char* kKeptOnFailure[] = {"ZELK_IsCancelled", "ABORT", "ABORTEDONERROR"};

bool VarTrue(SetupRun& run, std::string_view name) {
  return script::TextToBool(script::GetVariable(run.variables, name));
}

bool Exists(SetupRun& run, const std::string& path) { return support::WideFileExists(run.Machine(), path); }

// The first installation's sources of a patch setup, for a library that is not under the media
// root: the uninstall entry's folder, the sources switch, the data folder when it holds the
// marker, and last the user's choice. `library` forms the path again from the media root.
void LocateFirstInstallSources(CommandContext& c, const std::function<std::string()>& library) {
  SetupRun& run = c.Setup();
  EngineState& st = run.engine;
  std::string candidate = PreviousSourcesFolder(run);
  if (!st.SourcesFolder.empty()) candidate = win::AddBackslash(st.SourcesFolder);
  if (HasProductMarker(run, st.DataFolder)) candidate = st.DataFolder;
  st.DataFolder = candidate;
  run.productRun.MediaRoot = candidate;
  if (Exists(run, library())) return;
  if (LocateSources(c)) return;
  if (VarTrue(run, "ABORTONERROR")) throw ScriptRuntimeError(script::Messages().msgSourcesNotFound);
}

std::string LibraryPath(CommandContext& c) {
  SetupRun& run = c.Setup();
  const auto& media = c.Script().LineMedia;
  const std::string folder = c.Line() < media.size() ? media[c.Line()] : std::string();
  const std::string& file = c.Raw(2);
  if (folder.empty()) return run.engine.SupportDir + support::ExtractFileName(file);
  auto underMedia = [&run, &folder, &file] { return run.productRun.MediaRoot + folder + file; };
  if (c.Script().RunMode == 3 && !Exists(run, underMedia())) LocateFirstInstallSources(c, underMedia);
  return underMedia();
}

void ShowMissingLibrary(CommandContext& c) {
  SetupRun& run = c.Setup();
  DialogPort& dialogs = *run.ports.dialogs;
  dialogs.SetProgressPaused(true, false);
  try {
    dialogs.MessageBox(dialogs.CurrentDialogHandle(), kPluginMissingText,
                       script::WizardCaption(script::GetVariable(run.variables, "TITLE"), run.engine.ShowTitleOnly),
                       ui::MB_ICONERROR | ui::MB_OK);
  } catch (...) {
    dialogs.SetProgressPaused(false, false);
    throw;
  }
  dialogs.SetProgressPaused(false, false);
}

// The answer of a failed or cancelled run, with the kept variables at their values of now.
std::string KeepingCancelAndAbort(SetupRun& run, const std::string& text) {
  const std::vector<std::string> entries = script::SplitCommaText(text);
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
    bool kept = false;
    for (const char* name : kKeptOnFailure) kept = kept || win::EqualsNoCase(entries[i], name);
    if (!kept) out.insert(out.end(), {entries[i], entries[i + 1]});
  }
  for (const char* name : kKeptOnFailure) {
    std::string value;
    if (run.variables.TryGetValue(name, value)) out.insert(out.end(), {name, value});
  }
  return script::JoinCommaText(out);
}

}  // namespace

PluginRunner::PluginRunner(std::string host, int watchdogMs) : host_(std::move(host)), watchdogMs_(watchdogMs) {}

PluginRunner::~PluginRunner() = default;

void PluginRunner::RunPlugin(CommandContext& c) {
  SetupRun& run = c.Setup();
  const std::string library = LibraryPath(c);
  const std::string variables = script::VariablesToText(run.variables);
  if (!Exists(run, library)) {
    ShowMissingLibrary(c);
    return;
  }

  std::string host = host_;
  if (host.empty()) {
    auto beside = run.Root().ToHostPath(win::AddBackslash(run.engine.ProgramFolder) + kPluginHostName);
    if (beside) host = beside->string();
  }
  if (host.empty() || !win::HostFileExists(host))
    throw ScriptRuntimeError("The plug-in host " + std::string(kPluginHostName) + " is missing beside the engine");
  if (!data_) {
    try {
      data_ = std::make_shared<PluginDataCell>();
    } catch (const std::system_error& e) {
      throw ScriptRuntimeError(e.what());
    }
  }

  auto answer = std::make_shared<PluginAnswer>();
  WorkerOutcome outcome = WorkerOutcome::Finished;
  {
    // The library is loaded with redirection off, as the executor sees files during the wait.
    // The registry view needs no switching here: the host reaches no registry of the engine.
    support::Wow64RedirectionOff redirection(run.Machine(), false);
    PluginCall call;
    call.host = host;
    if (auto mapped = support::HostPath(run.Machine(), library)) call.library = mapped->string();
    call.window = std::int32_t(run.ports.dialogs->CurrentDialogHandle());
    call.variables = variables;
    call.state = c.Raw(1);
    call.data = data_;
    outcome = WorkerWait(
        c, kPluginWait,
        [call = std::move(call), answer](WorkerJob& job, std::stop_token stop) {
          *answer = CallPlugin(call, job, stop);
        },
        watchdogMs_);
  }

  const bool failed = outcome == WorkerOutcome::Abandoned || !answer->ok;
  if (outcome == WorkerOutcome::Abandoned)
    support::WriteTraceLog("The plug-in " + library + " did not return after the cancel and was given up");
  else if (!answer->ok)
    support::WriteTraceLog("The plug-in " + library + " failed: " + answer->failure);
  const std::string result = failed ? variables : answer->text;
  if (result.empty() && VarTrue(run, "ABORTONERROR")) throw ScriptRuntimeError(script::Messages().msgGeneralFailure);
  if (result.empty()) return;
  script::VariablesFromText(run.variables, failed || outcome != WorkerOutcome::Finished
                                               ? KeepingCancelAndAbort(run, result)
                                               : result);
}

}  // namespace wyx::exec
