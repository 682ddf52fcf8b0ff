// The one place that fills the command table: every command family's registration function is
// called from here. A family not built yet registers its names as pending, so a script that uses
// one of them fails loudly with a runtime error naming the command instead of doing nothing.
#include "engine/exec/run/command_registry.h"

namespace wyx::exec {

void RegisterAllCommands(CommandRegistry& r) {
  // Lines that do nothing.
  r.RegisterNoOp({"Comment", "Ignore"});
  // Labels, If blocks, wizard loops.
  RegisterControlFlowCommands(r);
  // Dialog commands.
  RegisterDialogCommands(r);
  // Variable and text commands.
  RegisterVariableCommands(r);
  // File and path query commands.
  RegisterFileQueryCommands(r);
  // System query commands.
  RegisterSystemQueryCommands(r);
  // Message, tray and termination commands.
  RegisterMessageCommands(r);
  // Registry commands and 64-bit mode.
  RegisterRegistryCommands(r);
  // Shares and access control.
  RegisterShareCommands(r);
  // Service and process commands.
  RegisterServiceCommands(r);
  RegisterTerminateProgramCommand(r);
  // File, folder, INI and environment commands.
  RegisterFileCommands(r);
  // Scheduled task commands.
  RegisterTaskCommands(r);
  // .NET, ODBC and library registration commands.
  RegisterDotNetCommands(r);
  RegisterLibraryCommands(r);
  // The installer-tracked commands of the families above (registry, services, file types and
  // shortcuts, files, folders, INI and environment, assemblies and ODBC).
  RegisterTrackedCommands(r);
  // Reboot commands.
  RegisterRebootCommands(r);
  // Component (feature) model.
  RegisterComponentCommands(r);
  // Media acquisition and archive calls.
  RegisterMediaCommands(r);
  // Installing from the executor.
  RegisterInstallCommands(r);
  // IIS configuration, program runners and the light-mode setup run: their handlers live beside
  // the installation actions (actions/iis_commands.h, program_commands.h, light_mode.h) and
  // replace these in apps/wyxstub, so a table without that wiring still fails loudly.
  r.RegisterPending({"Get IIS Site List", "Get IIS Site Index", "Get IIS Property", "Set IIS Property",
                     "Create IIS Site", "Create Virtual Folder", "Delete IIS Site", "Delete Virtual Folder",
                     "Control IIS Site", "IIS Anonymous User"});
  r.RegisterPending({"Run Program", "Run Program As", "Run Light Mode Setup"});
}

}  // namespace wyx::exec
