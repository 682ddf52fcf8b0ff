// The engine's run-time modules: shared objects beside its image, each opened the first time a
// run needs what it holds, so that runs which do not need it never map its libraries.
#pragma once

#include <string>

namespace wyx::stub {

// The host path of the module `name` in the folder of the engine's image.
std::string EngineModulePath(const char* name);

// Opens the module at `path` for the rest of the process (its code serves until exit) and looks
// up its entry `entry`. Null when either fails; `error` then holds the loader's reason.
void* OpenEngineModule(const std::string& path, const char* entry, std::string& error);

}  // namespace wyx::stub
