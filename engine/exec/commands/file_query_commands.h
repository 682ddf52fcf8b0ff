// Script commands that inspect files, folders, paths, disks and the environment, and read and
// write text files line by line ("Does File/Folder Exist" ... "Write to Text File").
#pragma once

#include <string>
#include <string_view>

#include "engine/exec/run/command_context.h"

namespace wyx::exec {

// The result of "Extract Path" for a value (already taken as a path) and a part number 0..6;
// any other number gives the value unchanged.
std::string ExtractPathPart(std::string_view value, int part);

// The one text file that "Read from Text File" keeps open across lines. The end of a run closes
// it and forgets its name (a later run starts again from the first line).
void CloseTextFileReader(SetupRun& run);
// The name it was opened by ("" when none).
std::string OpenTextFileName(const SetupRun& run);

}  // namespace wyx::exec
