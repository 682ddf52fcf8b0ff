// The command line of a setup run: its tail after the program part and the switches read from
// its parameters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wyx::exec {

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

}  // namespace wyx::exec
