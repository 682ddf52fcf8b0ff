// What a command handler sees of the run: its line, the parameter helpers every command family
// shares, the result-variable rule, the setup run it belongs to, and the ways to end the run or
// jump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exec/run/engine_state.h"
#include "engine/exec/run/setup_run.h"
#include "engine/script/setup_script.h"
#include "engine/script/variable_manager.h"

namespace wyx::exec {

// An error of a script line: the executor catches it (and every other exception a handler
// raises) and reports it as the runtime error of that line.
class ScriptRuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A parameter that should hold a whole number and does not: "'abc' is not a valid integer value".
class ConversionError : public ScriptRuntimeError {
 public:
  explicit ConversionError(std::string_view text);
};

// Whole numbers of command parameters, in the one number grammar of win::TryParseInt32 (32 bits;
// "$FFFFFFFF" is -1): the number, or ConversionError, which fails the line.
std::int32_t ParseNumber(std::string_view text);

// The control-flow state of one run (labels, If blocks, wizard loops).
struct ControlFlowState {
  enum class Skip { None, FalseBranch, ToEnd };
  Skip skip = Skip::None;
  std::vector<std::size_t> openBlocks;  // line index of each If entered and not yet closed
  bool wizardMode = false;
  int wizardDirection = 0;             // +1 forward, -1 backward, 0 leave the loop
  bool leftWizard = false;             // the End about to be dispatched closes a Wizard Loop
  // The line about to be dispatched is the stop line of a skip (an Else, Else If or End that the
  // scan landed on), not a line reached by running the lines before it.
  bool arrivedBySkip = false;
  std::ptrdiff_t wizardLoopLine = -1;  // the Wizard Loop line being walked
  std::ptrdiff_t wizardLoopEnd = -1;   // its End, found when the walk first needs it
  void Reset() { *this = ControlFlowState{}; }
};

// The executor's state for one run.
struct RunState {
  // Position of the current line (zero-based); -1 before the first line.
  std::ptrdiff_t programCounter = -1;
  ControlFlowState flow;
  // Set by a handler: the line to continue with, dispatched next without the normal advance.
  std::optional<std::size_t> jumpTarget;
  bool endRequested = false;           // a handler ended the run normally
  std::string boundDialog;             // line index (as text) of the dialog to unbind next
  std::string displayedDialog;         // line index (as text) of the dialog last displayed
  std::string lastProgressText;
  std::int32_t lastProgress = 0;
  std::vector<std::string> WebMedia;     // media blocks met in this run
  std::vector<std::string> AdvertisedShortcuts;
  std::vector<std::string> AdvertisedFileTypes;
  std::vector<std::string> PinRequests;  // pin entries of this run (a patch run loads the old ones)
};

// One object per dispatched line.
class CommandContext {
 public:
  // actionContext: the line's ActionContext() when the caller made it already (the executor does,
  // once per run); it must outlive the context.
  CommandContext(SetupRun& setup, RunState& run, std::size_t line, const std::string* actionContext = nullptr);

  // --- the line ---
  std::size_t Line() const { return line_; }
  const std::string& Name() const;        // the command name as written
  const std::string& LineId() const;      // parameter 0, the line's GUID
  std::size_t ParameterCount() const;

  // --- parameters (numbered from 1; a parameter beyond the line's count is "") ---
  const std::string& Raw(std::size_t k) const;
  std::string Expanded(std::size_t k) const;   // "$NAME$" references replaced (ExpandVariables)
  std::string Path(std::size_t k) const;       // expanded, doubled backslashes collapsed
  bool Truth(std::size_t k) const;             // TextToBool of the raw parameter
  std::int32_t Number(std::size_t k) const;    // ParseNumber of the expanded parameter
  // A translatable parameter: its translation with `index` when a setup language is in use (the
  // parameter itself otherwise), then expanded, or (TranslatedPath) taken as a path.
  std::string Translated(std::size_t k, int index) const;
  std::string TranslatedPath(std::size_t k, int index) const;

  // --- results ---
  // The context text of this command's results: the command name followed by " Action".
  const std::string& ActionContext() const;
  // The result variable named by parameter k: bare, or also "$NAME$" where the command allows that
  // form (allowDollarForm; a text not of that form is then the bare name). When it is not defined
  // yet it is defined empty under its upper-cased name. "" for an empty parameter.
  std::string ResultVariable(std::size_t k, bool allowDollarForm) const;
  // Stores through AssignVariable with ActionContext(); an empty name stores nothing.
  void Assign(std::string_view name, std::string_view value) const;
  // ResultVariable(k) then Assign: the usual way to publish one result.
  void SetResult(std::size_t k, std::string_view value, bool allowDollarForm) const;

  // --- the run ---
  SetupRun& Setup() const { return setup_; }
  EngineState& Engine() const { return setup_.engine; }
  const script::SetupScript& Script() const { return setup_.engine.Script; }
  script::TVariableManager& Variables() const { return setup_.variables; }
  Ports& Port() const { return setup_.ports; }
  support::Machine Machine() const { return setup_.Machine(); }
  RunState& Run() const { return run_; }
  // Ends the run normally once this handler returns (as "Terminate Install" does).
  void EndRun() const { run_.endRequested = true; }
  // Sets the process exit code and marks it as chosen by the script.
  void SetExitCode(int code) const;
  // Continues with the Label line of that name (upper-cased look-up in ScriptLabels) and resets
  // the control-flow state. A name that is not a label raises ScriptRuntimeError.
  void GoTo(std::string_view label) const;

 private:
  SetupRun& setup_;
  RunState& run_;
  std::size_t line_;
  const std::string* actionContext_;
  mutable std::string ownActionContext_;  // made on first use when none was given
};

// What CommandContext::ActionContext() gives for a command name.
std::string ActionContextOf(std::string_view commandName);

}  // namespace wyx::exec
