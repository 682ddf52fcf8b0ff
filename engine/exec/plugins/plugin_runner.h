// The plug-in runner: the executor's side of a line whose command is one of the script's
// plug-in commands. It locates the library (under the line's media folder, else in SUPPORTDIR;
// a patch setup looks for the first installation's sources), runs it on a worker through the
// plug-in host while the wizard shows its progress, and replaces the variables by its answer.
#pragma once

#include <memory>
#include <string>

#include "engine/exec/run/ports.h"
#include "engine/exec/run/worker_wait.h"

namespace wyx::exec {

class PluginDataCell;

// The name of the plug-in host program beside the engine.
inline constexpr const char* kPluginHostName = "wyxplug";
// The message of a line whose library is missing.
inline constexpr const char* kPluginMissingText =
    "Unable to load plug-in library. Please rebuild your project and make sure all required plug-ins are "
    "installed.\r\rAction skipped";

class PluginRunner : public PluginPort {
 public:
  // `host` is the host path of the host program; empty: kPluginHostName in the engine's folder.
  // `watchdogMs` is the watchdog's period after a cancel (tests shorten it).
  explicit PluginRunner(std::string host = {}, int watchdogMs = kWatchdogMs);
  ~PluginRunner() override;
  void RunPlugin(CommandContext& context) override;

 private:
  std::string host_;
  int watchdogMs_;
  std::shared_ptr<PluginDataCell> data_;  // the run's shared cell, made at its first plug-in line
};

}  // namespace wyx::exec
