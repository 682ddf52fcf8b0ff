// The package of a setup as wyxpack writes it: its package code is the script's revision code
// (a cached engine then sees its own package installed and runs as maintenance), and its files
// lie loose under data\ beside the setup, in the package's source tree, with the product marker
// data\<ProductCode>, as every installer run of the engine reads them (uncompressed sources).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace wyx::pack {

// Makes the package file `package` the one a setup ships: its package code (the summary's
// revision number) is `packageCode`, and its files are uncompressed sources (its cabinets left
// out, the Media rows without them, the files and the word count no longer compressed), since
// LayOutSources lays them out loose. Throws std::runtime_error when the package cannot be opened
// or written.
void PrepareShippedPackage(const std::filesystem::path& package, const std::string& packageCode);

// The loose source file of every File row: (File key, path relative to the data folder, with
// "/" between its folders), in the File table's order. Throws for a package that cannot be read.
std::vector<std::pair<std::string, std::string>> SourceLayout(const std::filesystem::path& package);

// Writes the package's files from its cabinets under `dataFolder` as SourceLayout places them,
// then the empty marker file named `productCode`. Throws std::runtime_error for a package that
// cannot be read, a cabinet that is damaged or missing, or a file the cabinets lack.
void LayOutSources(const std::filesystem::path& package, const std::filesystem::path& dataFolder,
                   const std::string& productCode);

}  // namespace wyx::pack
