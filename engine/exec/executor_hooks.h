// The executor's calls into the layers that other modules build: product cache and bootstrap,
// component model, language choice, dialogs and progress, worker waits, the installer property
// queue, plug-ins and the start-up's tidying. Each is a small interface whose default does
// nothing (or, for plug-ins, refuses); a module installs its own through Hooks().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/exec/command_context.h"
#include "engine/exec/engine_state.h"

namespace wyx::exec {

// Product cache, state file, instance file.
class CacheHooks {
 public:
  virtual ~CacheHooks() = default;
  // Start-of-run decision between first installation, maintenance and upgrade; defines
  // PRODUCTCODE, REVISIONCODE, UNINSTALLLINK, ENGINECACHE, DATADIR, NEEDSUPGRADE, MAINTENANCE.
  virtual void BootStrap(EngineState&) {}
  // The cache root (ends in "\"); the flag asks for the all-users location. "" when unknown.
  virtual std::string GetEngineCacheRoot(EngineState&, bool allUsers) { return {}; }
  // Loads an installed product's state file (a patch run finds it through the uninstall entry).
  virtual void LoadStateFile(EngineState&, const std::string& statePath) {}
  // End-of-run release besides the single-instance marker, which the executor removes itself:
  // an open text file, the loaded dialogs, the tray icon.
  virtual void ExitScript(EngineState&, RunState&) {}
  // The cache upkeep the start-up does after a run, needed when the setup medium is gone.
  virtual void SaveCacheState(EngineState&, RunState&) {}
};

// The component (feature) model.
class ComponentHooks {
 public:
  virtual ~ComponentHooks() = default;
  virtual void ResetComponents() {}
  virtual void DefinePredefinedComponent() {}  // "ZELK-PREDEF-COMPONENT"
  virtual void AddSelectedSizesToTotal() {}
};

// Setup language choice and script translations.
class LanguageHooks {
 public:
  virtual ~LanguageHooks() = default;
  // Chooses the language and defines LANGUAGE; false when the user cancelled the choice.
  virtual bool LoadSetupLanguages(EngineState&) { return true; }
  // Before every line, with CurrentLanguage just set from LANGUAGE: loads the translations when
  // that language is not the loaded one (CurrentLanguage := "" on failure). The executor then
  // defines LANGUAGE := CurrentLanguage.
  virtual void ReloadTranslations(EngineState&) {}
  // The translation of a line's parameter, or `value` itself when no language is in use.
  virtual std::string LocalizeValue(std::string_view lineId, int index, const std::string& value) {
    return value;
  }
};

// Dialogs, progress display and the window-message pump.
class DialogHooks {
 public:
  virtual ~DialogHooks() = default;
  // Lets pending window messages be processed once.
  virtual void ProcessMessages() {}
  // Publishes progress to the dialog on screen (worker variables and the display).
  virtual void SetThreadProgress(const std::string& text, std::int32_t position, std::int32_t maximum,
                                 std::int32_t minimum) {}
  // One pass of a worker wait without a thread: one window message.
  virtual void WaitThreadStep() {}
  // Marks the progress display as paused or failed (the runtime-error path).
  virtual void SetProgressPaused(bool paused, bool error) {}
};

// The installer property queue of the next installer run.
class InstallerHooks {
 public:
  virtual ~InstallerHooks() = default;
  // Clears the run flags of the installation and media layers (cache removed / to be saved...).
  virtual void ResetRunFlags(EngineState&) {}
  virtual void QueueProperty(const std::string& name, const std::string& value) {}
};

// Plug-in commands and their media.
class PluginHooks {
 public:
  virtual ~PluginHooks() = default;
  // Runs the line's plug-in. The default raises ScriptRuntimeError
  // "plug-in commands are not available in this build".
  virtual void RunPlugin(CommandContext& context);
  // Makes a line's media available before its plug-in runs (web or cache setups).
  virtual void MakeLineMediaAvailable(CommandContext&) {}
};

// The start-up's tidying, for the end of a run whose setup medium was removed.
class StartupHooks {
 public:
  virtual ~StartupHooks() = default;
  // The engine's own medium (the drive of EXEDIR) was taken out; the default tests the drive
  // type and the program folder through the Windows stand-in.
  virtual bool IsRemovableMediaGone(EngineState& state);
  // Frees the script lists and removes the support folder as the start-up does.
  virtual void RemoveSupportFolder(EngineState&) {}
};

struct ExecutorHooks {
  std::shared_ptr<CacheHooks> cache = std::make_shared<CacheHooks>();
  std::shared_ptr<ComponentHooks> components = std::make_shared<ComponentHooks>();
  std::shared_ptr<LanguageHooks> language = std::make_shared<LanguageHooks>();
  std::shared_ptr<DialogHooks> dialogs = std::make_shared<DialogHooks>();
  std::shared_ptr<InstallerHooks> installer = std::make_shared<InstallerHooks>();
  std::shared_ptr<PluginHooks> plugins = std::make_shared<PluginHooks>();
  std::shared_ptr<StartupHooks> startup = std::make_shared<StartupHooks>();
};

// The process's hooks; replace a member to plug a layer in (main thread, before a run).
ExecutorHooks& Hooks();

}  // namespace wyx::exec
