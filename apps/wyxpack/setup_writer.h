// The setup wyxpack writes from a read source: the engine's image with the script overlay
// behind it (or the overlay alone, or a light-mode setup), and beside it the resource archive,
// the package with its loose sources, the web blocks, wyx.lib and the engine's modules.
#pragma once

#include <string>

#include "apps/wyxpack/source_reader.h"

namespace wyxpack {

struct SetupOptions {
  std::string source;  // the script source's path as given
  std::string out;
  std::string engine;  // empty with overlayOnly
  std::string wyxLib;  // empty: none
  bool overlayOnly = false;
  bool light = false;
};

// Writes the setup of `src` as `options` say. Every check that can refuse it happens before
// anything is written; each output is replaced whole or not at all. Raises std::runtime_error
// (SourceError for a fault of the source).
void WriteSetup(Source& src, const SetupOptions& options);

}  // namespace wyxpack
