// Script commands that ask about the machine: "Get Folder Location" (a well-known folder),
// "Get OS or SP Level" (Windows version name or service pack) and "Get System Settings" (one of
// 81 numbered facts).
#pragma once

#include <functional>
#include <string>

#include "engine/exec/run/command_context.h"
#include "engine/support/system_info.h"

namespace wyx::exec {

// The answers of the three commands for the run's machine: the registry read in the view of the
// script's mode (support::InModeView), files in the redirection state of the calling thread. Numbers outside the tables give "". Folders end in "\"; failures
// give "".
std::string FolderLocation(SetupRun& run, int number, bool allUsers);
// "NT4", "2000", "XP", "2003", "2008", "VISTA", "SEVEN", "95", "98", "98SE", "ME" or "UNKNOWN".
std::string OSLevelName(const support::OSVersion& version, bool server);
// "TRUE"/"FALSE", a number or a text.
// Setting 59, the IIS anonymous account, comes from the run's IIS port.
std::string SystemSetting(SetupRun& run, int number);

}  // namespace wyx::exec
