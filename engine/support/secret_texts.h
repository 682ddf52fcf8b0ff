// What no log, dump or saved command line may show in the clear: the one rule for secret names,
// and the command line with its password presets masked or left out.
#pragma once

#include <string>
#include <string_view>

namespace wyx::support {

// What a shown secret value is replaced by.
inline constexpr const char* kSecretMask = "**********";

// Whether a variable or property holds a secret: its name holds "PASSWORD" (any letter case).
bool IsSecretName(std::string_view name);

// Whether one command-line argument presets a secret variable: "NAME=value", not a switch (no
// leading "/" or "-"), whose NAME (the text before the first "=") is a secret name.
bool IsSecretPreset(std::string_view argument);

// A command line's arguments (CMDLINE: the tail after the program part) as a log shows them:
// every secret preset becomes NAME=kSecretMask; everything else stays as written, byte for byte.
std::string MaskedCommandLine(std::string_view tail);

// The same arguments without the secret presets, for a command line that is stored to be run
// again: the kept arguments as written, one blank apart; the text unchanged when it holds none.
std::string CommandLineWithoutSecrets(std::string_view tail);

// A variable's value as a log or dump shows it: kSecretMask for a secret name, CMDLINE's value
// with its presets masked, any other value as it is.
std::string ShownVariableValue(std::string_view name, std::string_view value);

}  // namespace wyx::support
