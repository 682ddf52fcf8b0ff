// The places where the start-up hands work to the wizard (start-up forms, dialog preload) and to
// the product cache (tidying after the run). Each is an interface whose default does nothing, so
// the engine starts and ends the same way before those modules are wired in apps/wyxstub.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/services.h"

namespace wyx::exec {

struct EngineState;

// TSetupSplash and TSetupInit: shown only in interactive runs that are not update runs.
class StartupForms {
 public:
  virtual ~StartupForms() = default;
  // Creates both forms. With a splash picture (host path; "" when "setup.bmp" is missing) the
  // splash is shown centred and the preparing form placed below it (PreparingFormPosition);
  // without one the preparing form is centred. Then the preparing form is shown.
  virtual void Show(const std::string& splashPicture) {}
  // The preparing form's window, owner of the start-up's message boxes; 0 when not created.
  virtual ui::WindowHandle PreparingForm() const { return 0; }
  // The progress bar before the preload (minimum, maximum, position), then one step per dialog.
  virtual void SetProgress(int minimum, int maximum, int position) {}
  virtual void StepProgress() {}
  // Hides and frees both forms (the splash only when it was shown).
  virtual void Close() {}
};

// The dialog engine's start and preload.
class DialogPreloader {
 public:
  virtual ~DialogPreloader() = default;
  // Starts the dialog engine on the support folder (Windows path, trailing backslash).
  virtual void InitDialogs(const std::string& supportDir) {}
  // Loads one dialog under `name` (the line index as decimal text) from its designer file
  // (Windows path). A designer file that cannot be loaded raises; the start-up reports it.
  virtual void LoadDialog(const std::string& name, const std::string& designerFile) {}
};

// The product cache's part of RunScript, run after the executor returned or raised.
class CacheTidier {
 public:
  virtual ~CacheTidier() = default;
  // Called only when "#CACHESOURCES#" is "FALSE" (any case) and RunMode is 2: empties and
  // removes every sub-folder of the product's cache folder other than "OFFLINE". Errors are
  // ignored by the caller.
  virtual void RemoveCachedSources(EngineState& state) {}
  // Unless the run marked its cache as removed: hides the cache folder, sets its compression
  // from ZELK_COMPRESS_INSTALLER_CACHE and saves the state file when variables are persisted.
  // Errors are ignored by the caller.
  virtual void SaveCacheState(EngineState& state) {}
};

struct StartupHooks {
  std::shared_ptr<StartupForms> forms;
  std::shared_ptr<DialogPreloader> dialogs;
  std::shared_ptr<CacheTidier> cache;
};

// The hooks of this process; null members are replaced by the do-nothing defaults.
void SetStartupHooks(StartupHooks hooks);
StartupHooks& CurrentStartupHooks();

}  // namespace wyx::exec
