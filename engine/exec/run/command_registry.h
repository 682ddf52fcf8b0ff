// The command registry: the executor's table from the built-in command names to their handlers,
// and the dispatch rule that picks a line's handler.
//
// How a command family registers:
//   1. Write the handlers in the family's own file (engine/exec/cmd_<family>.cpp), each a
//      `void Name(CommandContext&)`, and one registration function for the family:
//        void RegisterVariableCommands(CommandRegistry& r) {
//          r.Register("Set Variable", SetVariable);
//          r.Register("Mathematics", Mathematics);
//        }
//   2. Declare it below and, in command_families.cpp (RegisterAllCommands, the one place that
//      calls every family), replace the family's RegisterPending line by a call to it.
//   A family that lives outside engine/exec (wizard/, actions/) gets its handlers into the table
//   from the wiring in apps/wyxstub: Register replaces a handler already there, so it is called
//   on Commands() after RegisterAllCommands has run.
// Register accepts only the 102 built-in names, spelled exactly; a plug-in command never goes
// through the table (the dispatch rule sends it to the plug-in port first). A whole-program test
// that needs a family may ask Commands().IsPending(name) and skip while that family is missing.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "engine/exec/run/command_context.h"

namespace wyx::exec {

using CommandHandler = std::function<void(CommandContext&)>;

inline constexpr std::size_t kBuiltinCommandCount = 102;

// The built-in command names, each spelled exactly as the executor compares them.
const std::array<std::string_view, kBuiltinCommandCount>& BuiltinCommandNames();
// Position in BuiltinCommandNames() of an exactly equal name (case-sensitive); -1 for any other.
int BuiltinCommandIndex(std::string_view name);

class CommandRegistry {
 public:
  // Every built-in name starts without a handler: dispatching it does nothing.
  CommandRegistry();

  // Sets (or replaces) the handler of a built-in name. Any other name raises
  // std::invalid_argument, so a misspelt registration fails at start, not in a script.
  void Register(std::string_view name, CommandHandler handler);
  // Registers, for each name, a handler that raises ScriptRuntimeError
  // "Command not available in this build: " + name (for families not built yet).
  void RegisterPending(std::initializer_list<std::string_view> names);
  // Registers handlers that do nothing ("Comment", "Ignore").
  void RegisterNoOp(std::initializer_list<std::string_view> names);

  // The handler of an exactly equal built-in name; nullptr for any other name and for a built-in
  // name without handler.
  const CommandHandler* Find(std::string_view name) const;
  const CommandHandler* FindByIndex(int index) const;
  // True while a built-in name has only its pending handler (its family is not built yet).
  bool IsPending(std::string_view name) const;

 private:
  std::array<CommandHandler, kBuiltinCommandCount> handlers_;
  std::array<bool, kBuiltinCommandCount> pending_{};
};

// The process's table, filled by RegisterAllCommands on first use.
CommandRegistry& Commands();

// Calls the registration function of every command family (command_families.cpp).
void RegisterAllCommands(CommandRegistry& registry);

// --- the registration functions of the families, one each ---
void RegisterControlFlowCommands(CommandRegistry& registry);  // If, Else If, Else, End, Wizard Loop, GoTo Label
void RegisterVariableCommands(CommandRegistry& registry);  // variable_commands.h
void RegisterFileQueryCommands(CommandRegistry& registry);    // Does File/Folder Exist ... Write to Text File
void RegisterSystemQueryCommands(CommandRegistry& registry);  // Get Folder Location, Get OS or SP Level, Get System Settings
void RegisterDialogCommands(CommandRegistry& registry);      // Display Dialog, Hide Dialog
void RegisterMessageCommands(CommandRegistry& registry);      // MessageBox, MessageBalloon, System Tray, Terminate ...
void RegisterRegistryCommands(CommandRegistry& registry);     // Read/Check/Delete Registry, Set 64 Bit Mode
void RegisterRebootCommands(CommandRegistry& registry);       // Reboot Computer, Reboot and Resume
void RegisterComponentCommands(CommandRegistry& registry);    // the eight component commands
void RegisterMediaCommands(CommandRegistry& registry);        // Web Media Block, Extract 7Zip Archive
void RegisterServiceCommands(CommandRegistry& registry);      // Check Process, Check Service
void RegisterFileCommands(CommandRegistry& registry);         // Find All Files, Delete Files Recursive, Get INI File Settings
void RegisterTrackedCommands(CommandRegistry& registry);      // the installer-tracked commands but Install Files
void RegisterInstallCommands(CommandRegistry& registry);      // Apply Changes ... Load Feature Selections
void RegisterTerminateProgramCommand(CommandRegistry& registry);  // Terminate Program
void RegisterDotNetCommands(CommandRegistry& registry);       // Generate Native Images ... Remove Assemblies
void RegisterLibraryCommands(CommandRegistry& registry);      // Register Library
void RegisterShareCommands(CommandRegistry& registry);        // Create Share, Delete Share, Set Access Control
void RegisterTaskCommands(CommandRegistry& registry);         // Schedule Task, Delete Scheduled Task

// The dispatch rule for one line. A name in the script's PluginCommands (ignoring case) goes to
// the plug-in port, even when it is also a built-in name; otherwise the exactly equal built-in
// name's handler; a name that equals none ("Label", "Code Folding Region", a name in another
// letter case) has no handler. Disabled lines are never dispatched; the executor does not ask.
enum class DispatchKind { None, Builtin, Plugin };
struct LineDispatch {
  DispatchKind kind = DispatchKind::None;
  const CommandHandler* handler = nullptr;  // the built-in handler (kind Builtin)
};
LineDispatch ResolveLine(const CommandRegistry& registry, const script::SetupScript& script,
                         std::size_t line);

// Runs a line as its dispatch says: the built-in handler, the plug-in port, or nothing.
void DispatchLine(const LineDispatch& dispatch, CommandContext& context);

}  // namespace wyx::exec
