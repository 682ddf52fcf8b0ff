// The script source as wyxpack reads it: its header directives, its script lines (with their
// includes, options, continuations and translations), and the GUIDs and header ids it generates.
//
// of the engine's image, the bare overlay, or a light-mode setup (the overlay alone as the setup
// file, with the rest of the setup beside it, for an engine that joins its own image to it).
//
// Grammar of the source (UTF-8, one statement a line):
//   source     := { blank | comment | directive } [ "script" EOL { blank | comment | include | line } ]
//   comment    := blanks "#" text EOL
//   directive  := keyword { blanks value } EOL
//   include    := "include" blanks value EOL                      (script lines of another file)
//   line       := [ "[" option { "," option } "]" ] name { blanks quoted } EOL { continuation }
//   continuation := blanks quoted { blanks quoted } EOL           (more parameters of the line above)
//   option     := "disabled" | "media" value | "id" value | "header" value | "source" value number
//   value      := quoted | bare
//   quoted     := '"' { any character but '"' | '""' } '"'
//   bare       := one or more characters other than blanks and '"'
//   name       := the command name: the text up to the first '"', blanks trimmed
//
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "apps/wyxpack/translations.h"
#include "apps/wyxpack/web_media.h"
#include "engine/script/setup_script.h"

namespace wyxpack {

// A fault of the source; its text names the file and line where one is known.
struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the source says: the script and the inputs of the setup beside it.
struct Source {
  wyx::script::SetupScript script;
  std::string supportFolder;  // as written; relative to the top source's folder
  std::string supportWhere;   // "FILE:LINE" of its directive
  std::string package;
  std::string packageWhere;
  std::vector<std::string> lineWhere;    // "FILE:LINE" of each script line, as the source names it
  std::vector<std::string> sourceFiles;  // the source and every file it includes
  std::vector<wyx::pack::WebBlock> webBlocks;
  Translations translations;
};

// Reads the source at `path` and everything it includes. Raises SourceError.
Source ReadSource(const std::string& path);

}  // namespace wyxpack
