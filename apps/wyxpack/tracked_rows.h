// The package rows of a setup's installer-tracked lines: each line's registry value, folder,
// shortcut, INI entry, environment string, removed files, installed files, service, file type,
// file copy, assembly, ODBC driver or data source, in a component of its own that installs only
// when the line ran (A<header>="TRUE") and reads the line's run-time values from the properties
// P<header>_n.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/wyxpack/web_media.h"
#include "engine/script/setup_script.h"

namespace wyxpack {

// A tracked line the package cannot take as written (named by its source file and line), or a
// package that cannot be changed.
class TrackedRowsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row: its table and its fields, each a text or, when `numbers` marks it, a whole number
// (the text is then its decimal form); an empty text is a null field.
struct TrackedRow {
  std::string table;
  std::vector<std::string> fields;
  std::vector<bool> numbers;
};

struct TrackedFile {
  std::string key;                 // the File row's key and the cabinet entry's name
  std::filesystem::path source;    // the file on this machine
  bool loose = false;              // a web block's file: in no cabinet, installed from the block
};

class TrackedRows {
 public:
  // The rows of every tracked line of `script` (disabled lines too: the script may enable its
  // rows only by running the line), the files of Install Files lines found below
  // `sourceFolder`. Raises TrackedRowsError for a line the package cannot take.
  // A mask or a folder of Install Files leaves out what lies at or under one of `leftOut` (the
  // setup's own sources and outputs, as real paths), so "*.*" never packs the script, its
  // package, the support folder or the built setup into the product.
  // The files of an Install Files line that takes its media from a web block lie in that block's
  // folder and are in no cabinet: the package finds them under the block's folder beside it,
  // where the engine puts the block it fetched.
  static TrackedRows Plan(const wyx::script::SetupScript& script, const std::filesystem::path& sourceFolder,
                          const std::vector<std::filesystem::path>& leftOut = {},
                          const std::vector<wyx::pack::WebBlock>& webBlocks = {});

  bool Empty() const { return rows_.empty(); }
  const std::vector<TrackedRow>& Rows() const { return rows_; }
  const std::vector<TrackedFile>& Files() const { return files_; }

  // Writes the rows (and a cabinet of the files) into the package, creating the tables it lacks,
  // in one commit: the package is changed whole or not at all. Raises TrackedRowsError.
  void Write(const std::filesystem::path& package) const;

 private:
  std::vector<TrackedRow> rows_;    // Directory_ of "" stands for the package's root folder
  std::vector<TrackedFile> files_;  // in sequence order, after the package's own files
  std::vector<std::string> hidden_;  // properties the package keeps out of its logs (passwords)
};

}  // namespace wyxpack
