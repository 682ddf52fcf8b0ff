// The read of a package's assembly tables, which the executor's process carries out for the
// installer layer: a damaged package that crashes the database library ends that process only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/exec/run/ports.h"

namespace wyx::actions {

// MsiAssembly's components in order, each with the values of its MsiAssemblyName rows named
// "Name" and "Version"; nullopt when the package file (host path) cannot be opened read-only or
// a query fails.
std::optional<std::vector<exec::PackageAssembly>> ReadAssemblyTables(const std::string& packageFile);

}  // namespace wyx::actions
