// Subcommand registry of wyxdev: each cmd_*.cpp registers its subcommands at static
// initialisation, so a new family of subcommands is one new file.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/files.h"

namespace wyxdev {

// Raised by a subcommand for a failure that ends the run with exit code 2 and one line.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The most an input file of a subcommand may hold.
inline constexpr std::size_t kInputLimit = std::size_t{1} << 30;

// An input file's bytes, read as the engine reads its inputs (a FIFO or a device refused, never
// waited on) and no larger than kInputLimit; a UsageError naming the file and why otherwise.
inline std::string ReadInput(const std::string& file) {
  std::string bytes;
  if (const int err = wyx::win::ReadRegularFile(file, kInputLimit, bytes))
    throw UsageError(file + ": cannot be read (" + wyx::win::ReadFailureText(err, kInputLimit) + ")");
  return bytes;
}

// A subcommand gets its own arguments (without "wyxdev NAME") and returns the exit code.
using Command = std::function<int(const std::vector<std::string>& args)>;

struct CommandInfo {
  Command run;
  std::string usage;  // one line, shown by "wyxdev help"
};

inline std::map<std::string, CommandInfo>& Commands() {
  static std::map<std::string, CommandInfo> commands;
  return commands;
}

struct Register {
  Register(const std::string& name, std::string usage, Command run) {
    Commands()[name] = CommandInfo{std::move(run), std::move(usage)};
  }
};

}  // namespace wyxdev
