// append_language IMAGE OUT: writes OUT as a copy of the library image IMAGE with the default
// language block behind it, each line ended by CR LF. How the build makes wyx.lib.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/archive/default_language.h"
#include "platform/win/files.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "append_language: %s: %s\n", what.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: append_language IMAGE OUT\n");
    return 2;
  }
  const std::string image = argv[1], out = argv[2];
  std::ifstream in(image, std::ios::binary);
  if (!in) return Fail("cannot read " + image);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return Fail("cannot read " + image);
  for (std::string_view line : wyx::archive::kDefaultLanguageBlock) {
    bytes += line;
    bytes += "\r\n";
  }
  // Replaced whole, so a build never sees half a file.
  if (const int err = wyx::win::ReplaceHostFile(out, bytes, 0755)) {
    errno = err;
    return Fail("cannot write " + out);
  }
  return 0;
}
