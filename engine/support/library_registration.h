// Library registration as "Register Library" does it: a type library, a program that registers
// itself (" /regserver") or a library whose registration export is called.
#pragma once

#include <string>

#include "platform/win/root.h"

namespace wyx::support {

// By the extension of the Windows path, without letter case: ".tlb" -> RegisterTypeLibrary,
// ".exe" -> RegisterServerExe, anything else -> RegisterServerDll. Any failure gives false.
// The engine's own current folder never changes.
bool RegisterLibraryFile(win::Root& root, const std::string& path, bool doRegister);
// Type libraries are not supported by this platform: always false (a file that exists leaves
// a trace line).
bool RegisterTypeLibrary(win::Root& root, const std::string& path, bool doRegister);
// Starts the program with " /regserver" (" /unregserver") detached, in its own folder as its
// working folder, without waiting; true once started, false when it cannot be started.
bool RegisterServerExe(win::Root& root, const std::string& path, bool doRegister);
// Loads the shared object by its host path and calls "DllRegisterServer" (or
// "DllUnregisterServer") once: true when it returns a success code (>= 0). False when the
// file is missing or a folder, the library or the entry cannot be found or the call fails. The
// library is always freed.
bool RegisterServerDll(win::Root& root, const std::string& path, bool doRegister);

}  // namespace wyx::support
