// One setup run: every value the start-up, the executor and the command handlers share while a
// setup runs. SetupMain owns the one run of a process; handlers reach it through their
// CommandContext, the lower layers get the parts they need as parameters. Tests make a fresh run
// for each case. Main thread only, except the variable store, which has its own lock.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/exec/services/archive_library.h"
#include "engine/exec/services/components.h"
#include "engine/exec/run/engine_state.h"
#include "engine/exec/run/ports.h"
#include "engine/exec/services/product_cache.h"
#include "engine/exec/run/support_folder.h"
#include "engine/script/variable_manager.h"
#include "engine/support/file_routines.h"
#include "engine/support/text_routines.h"
#include "platform/win/environment.h"

namespace wyx::win {
class Root;
}

namespace wyx::exec {

// The text file "Read from Text File" holds open across lines. `in` is null once the file was
// closed under its remembered name (by "Write to Text File"), which then reads as its end.
struct TextFileReader {
  std::string name;
  std::unique_ptr<std::ifstream> in;
};

struct MediaDriverState;

class SetupRun {
 public:
  // A run on `root` (made from WYX_ROOT at first use when null) with these ports; ports that may
  // be absent and are null get their defaults, required ones stay as given (see ports.h).
  explicit SetupRun(Ports ports = {}, std::shared_ptr<win::Root> root = nullptr);
  SetupRun(const SetupRun&) = delete;
  SetupRun& operator=(const SetupRun&) = delete;
  ~SetupRun();

  // The Windows stand-in of this run.
  win::Root& Root();
  bool HasRoot() const { return root_ != nullptr; }
  // The machine the support routines work on: this run's root and install platform, its
  // registry reads in the view of RegistryViewFlags.
  support::Machine Machine() {
    return support::Machine{Root(), engine.InstallPlatform, win::ViewFromAccess(engine.RegistryViewFlags)};
  }
  // The run's environment block, made from the root's profile at first use.
  win::Environment& Environment();

  EngineState engine;
  script::TVariableManager variables{false, true};
  ComponentModel components;
  // The script's size section fills the model once per run, at the run's first bootstrap (after
  // the model's reset), so sizes set by "Set Component Space" survive a later bootstrap.
  bool componentSizesPending = false;
  ProductRunState productRun;
  // The names "Set Variable" marked for the state file, in the order first marked, each once
  // (compared without letter case); loading a state file adds its names.
  std::vector<std::string> persistedVariables;
  TextFileReader textFile;
  support::MathGenerator math;
  // The search counter of "Find All Files" (0..100), handed to support::FindAllFiles through
  // SearchProgress::counter so that it moves on across the run's searches.
  int searchCounter = 0;
  // The support folder this run made, removed at its end.
  CreatedFolder supportFolder;
  // wyx.lib, bound when the resource archive is extracted and kept for the rest of the run.
  ArchiveLibrary archiveLibrary;
  // The media driver's state (current web block, download settings), made at its first use.
  std::shared_ptr<MediaDriverState> mediaState;
  Ports ports;

 private:
  std::shared_ptr<win::Root> root_;
  std::unique_ptr<win::Environment> environment_;
};

// Appends the name to run.persistedVariables unless the list holds it already (without letter
// case).
void AddPersistedVariable(SetupRun& run, std::string_view name);

}  // namespace wyx::exec
