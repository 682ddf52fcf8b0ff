// The installer log's header block: what a run was asked, written at the end of the trace log
// before the installer appends its own log to the same file.
#pragma once

#include <string>

#include "actions/installer_run.h"

namespace wyx::actions {

// The local date and time in the system's short date and long time format.
std::string InstallerLogDateTime();
// The header block (before the UTF-16 conversion); secret values are shown as asterisks.
std::string BuildLogHeader(const std::string& caption, const std::string& dateTime,
                           const exec::InstallerRequest& request, const InstallerPaths& paths);
// Writes the header into the log file (its folder made first): appended when the file exists
// and the trace log was written in this process, else into an emptied file; UTF-16LE on NT,
// 8-bit text otherwise; the file is the user's alone. Clears the trace log's first-write flag.
// A log that cannot be opened breaks only the header.
void WriteLogHeader(const support::Machine& machine, const std::string& logFile, const std::string& header, bool nt);

}  // namespace wyx::actions
