// The shell's start of a file (ShellExecuteEx): a program is started as it is; a document (or a
// folder) through its association in the registry's HKEY_CLASSES_ROOT: the extension's ProgId,
// then the ProgId's (or the extension's own) shell\VERB\command line with %1 for the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win/process.h"
#include "platform/win/result.h"

namespace wyx::win {

class Root;

struct ShellExecuteRequest {
  std::string verb;        // "open"; "" for the file's default verb
  std::string file;        // a Windows path (a bare name is looked for in `folder`, then on PATH)
  std::string parameters;  // the program's arguments (%* of a document's command)
  std::string folder;      // the working folder; "" keeps the caller's
  bool show = true;        // SW_SHOW or SW_HIDE: programs here have no window to show
  std::optional<Environment> environment;  // nullopt: the caller's own
};

// Whether the shell starts a file of this name as a program: the extensions Windows runs
// (.exe, .com, .bat, .cmd, .pif, .scr) and, for the host's programs reachable through Z:,
// names without an extension.
bool IsProgramName(std::string_view file_name);

// The command line the association gives for `file` and `verb` ("" for the default verb: the
// shell key's default value, else "open", else its first verb); fails when there is none.
Result<std::string> AssociatedCommand(Root& root, std::string_view file, std::string_view verb,
                                      std::string_view parameters);

// Starts the file as the shell does, detached from this process (StartOptions::detached). Fails
// with the reason: a missing file, a program that cannot be run, a document or folder without
// an association for the verb.
Result<Process> ShellExecute(Root& root, const ShellExecuteRequest& request);

}  // namespace wyx::win
