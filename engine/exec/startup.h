// The life of a wyxstub process: unit start-up, SetupMain (switches, script, support folder,
// resource archive, package, dialog preload, the run, clean-up) and the end of the process with
// its exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exec/engine_state.h"
#include "platform/win/paths.h"

namespace wyx::exec {

// Exit codes of the start-up.
inline constexpr int kExitRuntimeError = 11;
inline constexpr int kExitNoScript = 13;
inline constexpr int kExitNoResource = 14;
inline constexpr int kExitResourceDecompression = 15;
inline constexpr int kExitNoPackage = 16;

// The support folder is TEMP + "wyx" + N for the first N (1..kMaxSupportFolders) whose mkdir
// succeeds; beyond that the start-up fails with a runtime error.
inline constexpr int kMaxSupportFolders = 10000;

// What the command line asks for.
struct StartupSwitches {
  std::string CommandLineTail;  // CMDLINE
  bool Silent = false;          // "s" or "qn" after "/" or "-", any case
  bool Update = false;          // "update" or "updatesetup" after "/" or "-", any case
  std::string GpoFile;          // "/g="
  std::string SfxFile;          // "/m="
  std::string LogFile;          // "/l=", else "-l="
  std::string SourcesFolder;    // "/p=", else "-p="
  std::vector<std::string> CommandLineVariables;  // pairs: upper-case name, value as given
};

// The raw command line without its program part: a leading quoted program loses everything up
// to its closing quote and one character more; otherwise everything up to the first blank.
std::string CommandLineTail(std::string_view rawCommandLine);
// Reads the switches from the parameters (program name excluded). A valued switch comes from
// the first parameter whose lower-case text contains it: that parameter, lower-cased, without
// its first three characters.
StartupSwitches ReadSwitches(std::string_view rawCommandLine, const std::vector<std::string>& parameters);

// Where the preparing form goes below a splash (all in screen pixels): left = splash left +
// splash width / 2 + 50, top = splash top + splash height + 25, then pulled back to at most
// screen height - 45 - form height and screen width - 25 - form width.
struct FormPosition {
  int left = 0;
  int top = 0;
};
FormPosition PreparingFormPosition(int splashLeft, int splashTop, int splashWidth, int splashHeight,
                                   int formWidth, int formHeight, int screenWidth, int screenHeight);

// Creates the support folder: TEMP (a Windows folder with trailing backslash) + "wyx" + N, mode
// 0700, for the first N from 1 whose mkdir succeeds; never reuses a folder that exists. Returns
// the Windows path with trailing backslash and sets `hostPath`. Raises std::runtime_error after
// `limit` numbers or when mkdir fails for another reason than an existing entry.
std::string CreateSupportFolder(const win::FileSystem& files, const std::string& tempFolder,
                                std::string& hostPath, int limit = kMaxSupportFolders);
// Empties and removes a folder: up to three passes over files, then sub-folders, recursively.
// Links are removed, never followed; a folder that is itself a link is left alone. True when
// the folder is gone.
bool RemoveFolderTree(const std::string& hostPath);

// The whole run; `argv` as main() receives it. Returns EngineExitCode (the caller ends the
// process with EndProcess).
int SetupMain(int argc, char** argv);

// Runs ExecuteScript, then tidies the engine cache (also when ExecuteScript raised, after which
// the exception goes on to the caller).
void RunScript(EngineState& state, const std::string& packagePath);

// Writes every script variable to `hostPath`, sorted by name (ASCII case ignored), one
// "NAME=value" line each, both escaped as in the UI journal (\r \n \t \\). False on failure.
bool WriteVariablesDump(const std::string& hostPath);

// Ends the process: the variables dump (WYX_VARIABLES_DUMP) and the full exit code in decimal
// (WYX_EXIT_CODE_FILE) when those name files, then exit with the code modulo 256.
[[noreturn]] void EndProcess(int exitCode);

}  // namespace wyx::exec
