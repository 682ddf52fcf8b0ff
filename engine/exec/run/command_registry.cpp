// The command registry: the built-in names, the handler table and the dispatch rule.
#include "engine/exec/run/command_registry.h"

#include <stdexcept>
#include <string>
#include <unordered_map>


namespace wyx::exec {

const std::array<std::string_view, kBuiltinCommandCount>& BuiltinCommandNames() {
  // The position of each name is its index into handlers_ and pending_. Adding a name means
  // raising kBuiltinCommandCount, because more initializers than the array's size do not compile.
  static constexpr std::array<std::string_view, kBuiltinCommandCount> names = {
      "Web Media Block",
      "GoTo Label",
      "Create Share",
      "Set Access Control",
      "Delete Share",
      "Check Process",
      "Check Service",
      "Delete Registry",
      "Is MSI Setup Installed",
      "Write Registry",
      "Create File Type",
      "Advertised File Type",
      "Terminate Program",
      "Create Folder",
      "Create Shortcut",
      "Advertised Shortcut",
      "Copy/Move Local Files",
      "Delete Files",
      "Edit INI File",
      "Set Environment",
      "Delete Scheduled Task",
      "Schedule Task",
      "Install Files",
      "Install Assembly",
      "Control Service",
      "Create ODBC DSN",
      "Install ODBC Driver",
      "Install Service",
      "Generate Native Images",
      "Run .NET Installer Class",
      "Register Assembly",
      "Set 64 Bit Mode",
      "Transform Instance",
      "Save Feature Selections",
      "Load Feature Selections",
      "Apply Changes",
      "Apply Patch",
      "Comment",
      "Ignore",
      "Get Environment",
      "Get IIS Site List",
      "Get IIS Site Index",
      "Get File Version",
      "Get IIS Property",
      "Set IIS Property",
      "Get Temporary File",
      "Set Variable",
      "Localization Variable",
      "Does File/Folder Exist",
      "Run Program As",
      "Extract 7Zip Archive",
      "Run Light Mode Setup",
      "Run Program",
      "Convert Path",
      "Convert Case",
      "Replace String",
      "Check Disk Space",
      "Delete Files Recursive",
      "Find All Files",
      "Extract Path",
      "Get INI File Settings",
      "Create IIS Site",
      "Create Virtual Folder",
      "Delete IIS Site",
      "Delete Virtual Folder",
      "Control IIS Site",
      "Read Registry",
      "Check Registry",
      "Get OS or SP Level",
      "Get System Settings",
      "Check File Version",
      "Parse String",
      "Read from Text File",
      "Write to Text File",
      "Mathematics",
      "Get Folder Location",
      "End",
      "Else",
      "Else If",
      "Get Component Space",
      "Get Component State",
      "IIS Anonymous User",
      "Set Component State",
      "Set Component Space",
      "Set Component Choice",
      "Set Component Visibility",
      "Delete Component",
      "Define Component",
      "If",
      "Wizard Loop",
      "Evaluate Expression",
      "Register Library",
      "System Tray",
      "MessageBox",
      "MessageBalloon",
      "Terminate Install",
      "Remove Assemblies",
      "Terminate with Exit Code",
      "Reboot Computer",
      "Reboot and Resume",
      "Display Dialog",
      "Hide Dialog",
  };
  return names;
}

int BuiltinCommandIndex(std::string_view name) {
  // The map is built once, on the first call. Its keys are views into the static array above, so
  // they stay valid for the whole program; look-up is exact and case-sensitive, so "set variable"
  // gives -1.
  static const std::unordered_map<std::string_view, int> index = [] {
    std::unordered_map<std::string_view, int> m;
    const auto& names = BuiltinCommandNames();
    for (std::size_t i = 0; i < names.size(); ++i) m.emplace(names[i], int(i));
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? -1 : it->second;
}

CommandRegistry::CommandRegistry() = default;

void CommandRegistry::Register(std::string_view name, CommandHandler handler) {
  int i = BuiltinCommandIndex(name);
  // An unknown name throws before either array is touched, so a misspelt registration changes
  // nothing.
  if (i < 0) throw std::invalid_argument("not a built-in command name: \"" + std::string(name) + "\"");
  handlers_[std::size_t(i)] = std::move(handler);
  // A real handler clears the pending mark, so a later registration from outside the engine makes
  // IsPending false for that name.
  pending_[std::size_t(i)] = false;
}

void CommandRegistry::RegisterPending(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    // Register clears the pending flag and the next line sets it again, so that order must stay.
    // The index look-up there is always valid, because Register already threw for an unknown name.
    Register(name, [](CommandContext& c) {
      throw ScriptRuntimeError("Command not available in this build: " + c.Name());
    });
    pending_[std::size_t(BuiltinCommandIndex(name))] = true;
  }
}

bool CommandRegistry::IsPending(std::string_view name) const {
  int i = BuiltinCommandIndex(name);
  return i >= 0 && pending_[std::size_t(i)];
}

void CommandRegistry::RegisterNoOp(std::initializer_list<std::string_view> names) {
  // The handler is empty rather than absent, so Find returns it and ResolveLine gives Builtin
  // rather than None.
  for (std::string_view name : names) Register(name, [](CommandContext&) {});
}

const CommandHandler* CommandRegistry::Find(std::string_view name) const {
  return FindByIndex(BuiltinCommandIndex(name));
}

const CommandHandler* CommandRegistry::FindByIndex(int index) const {
  // This check also covers the -1 that BuiltinCommandIndex gives for an unknown name.
  if (index < 0 || std::size_t(index) >= handlers_.size()) return nullptr;
  const CommandHandler& h = handlers_[std::size_t(index)];
  // A built-in name that was never registered holds an empty std::function, and that is reported
  // as nullptr.
  return h ? &h : nullptr;
}

CommandRegistry& Commands() {
  // The lambda runs once, on the first call. If RegisterAllCommands throws, the static stays
  // uninitialized and the next call runs it again.
  static CommandRegistry registry = [] {
    CommandRegistry r;
    RegisterAllCommands(r);
    return r;
  }();
  return registry;
}

LineDispatch ResolveLine(const CommandRegistry& registry, const script::SetupScript& script,
                         std::size_t line) {
  const std::string& name = script.CommandNames[line];
  // The plug-in check comes first, so a plug-in command that shares a built-in name never reaches
  // the table.
  if (script.IsPluginCommand(name)) return {DispatchKind::Plugin, nullptr};
  if (const CommandHandler* h = registry.Find(name)) return {DispatchKind::Builtin, h};
  // The default LineDispatch is kind None with no handler.
  return {};
}

void DispatchLine(const LineDispatch& dispatch, CommandContext& context) {
  switch (dispatch.kind) {
    case DispatchKind::Builtin:
      (*dispatch.handler)(context);
      break;
    case DispatchKind::Plugin:
      // Line media is made available only when the script's RunMode is 2 and the line names media;
      // in every other case the plug-in runs at once.
      if (context.Script().RunMode == 2 && !context.Script().LineMedia[context.Line()].empty())
        context.Port().media->MakeLineMediaAvailable(context);
      // A failed fetch under ABORTONERROR ended the run: the plug-in does not run without its media.
      if (context.Run().endRequested) break;
      context.Port().plugins->RunPlugin(context);
      break;
    case DispatchKind::None:
      break;
  }
}

}  // namespace wyx::exec
