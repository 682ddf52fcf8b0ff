// wyxdev language-file: writes the default language block built from the message table;
// with --image the block goes behind a copy of a library image (how wyx.lib is made).
#include "apps/wyxdev/command.h"
#include "engine/script/message_table.h"
#include "platform/win/files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

int LanguageFile(const std::vector<std::string>& a) {
  std::string image, out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--image" && i + 1 < a.size()) image = a[++i];
    else if (out.empty() && a[i].rfind("--", 0) != 0) out = a[i];
    else throw wyxdev::UsageError("usage: wyxdev language-file [--image LIBRARY] [FILE]");
  }
  if (!image.empty() && out.empty()) throw wyxdev::UsageError("--image needs an output FILE");
  std::string bytes;
  if (!image.empty()) {
    bytes = wyxdev::ReadInput(image);
  }
  bytes += wyx::script::WriteLanguageBlock(wyx::script::TMessageTable{});
  if (out.empty()) {
    std::cout << bytes;
    return 0;
  }
  // Replaced whole, so a build never sees half a file.
  if (wyx::win::ReplaceHostFile(out, bytes, image.empty() ? wyx::win::NewFileMode() : 0755) != 0)
    throw wyxdev::UsageError("cannot write " + out);
  return 0;
}

wyxdev::Register r("language-file",
                   "language-file [--image LIBRARY] [FILE]  write the default language block "
                   "(behind a copy of LIBRARY; stdout without FILE)",
                   LanguageFile);

}  // namespace
