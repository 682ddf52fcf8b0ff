// The engine's side of an installer operation: the request filled from the run, the call run
// as a worker job while the wizard stays alive, and the host through which the installer layer
// reports progress, shows its boxes and hears the user's cancel.
#pragma once

#include "engine/exec/run/command_context.h"
#include "engine/exec/run/ports.h"

namespace wyx::exec {

// The request's parts that come from the run rather than from the command: the machine, the
// dialog on screen, the caption, the temporary folder, the log, the platform, the revision code,
// every variable, the queued properties, the folders, the pins and whether the product was only
// advertised (the advertising run's marker in its cache folder).
InstallerRequest MakeInstallerRequest(CommandContext& context, bool patch, bool install, bool advertise);

// Runs the request through the installer port on a worker thread and waits for it:
// ZELK_thFinished and ZELK_thCancelled are "FALSE" before and ZELK_thFinished "TRUE" after;
// a cancel reaches the installer only through ZELK_thCancelled (no watchdog ends this wait).
InstallerOutcome RunInstallerCall(CommandContext& context, const InstallerRequest& request);

// The installer's progress routine: writes ZELK_thProgress := position, ZELK_thMax := total,
// ZELK_thMin := minimum and ZELK_thProgressText := text through the store and answers whether
// ZELK_thCancelled is exactly "FALSE".
bool ReportInstallerProgress(script::TVariableManager& vars, const std::string& text, std::int64_t position,
                             std::int64_t total, std::int64_t minimum);

}  // namespace wyx::exec
