// Fuzz target: wyx.lib's listing on any bytes, then an extraction of what it lists into a
// private folder, which must never write outside that folder.
#include "platform/archive/wyx_archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

decltype(&OpenListArchive) g_open;
decltype(&ExtractArchive) g_extract;
decltype(&CloseListArchive) g_close;
int g_fd = -1;
std::string g_input, g_work;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // wyx.lib lies in the build folder beside fuzz/, or where WYX_ARCHIVE_LIB says.
  std::string lib;
  if (const char* env = std::getenv("WYX_ARCHIVE_LIB")) lib = env;
  else lib = (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "platform/archive/wyx.lib").string();
  void* h = dlopen(lib.c_str(), RTLD_NOW);
  if (!h) {
    std::fprintf(stderr, "cannot load %s: %s\n", lib.c_str(), dlerror());
    std::abort();
  }
  g_open = reinterpret_cast<decltype(g_open)>(dlsym(h, "OpenListArchive"));
  g_extract = reinterpret_cast<decltype(g_extract)>(dlsym(h, "ExtractArchive"));
  g_close = reinterpret_cast<decltype(g_close)>(dlsym(h, "CloseListArchive"));
  g_fd = memfd_create("archive", MFD_CLOEXEC);
  g_input = "/proc/self/fd/" + std::to_string(g_fd);
  char tmpl[] = "/tmp/wyx-fuzz-XXXXXX";
  g_work = mkdtemp(tmpl);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const TSZW_ARCHIVEENTRY* first = nullptr;
  uint32_t count = 0;
  WyxListHandle list = g_open(g_input.c_str(), 0, nullptr, 0, 0, 0, "", &first, &count, nullptr);
  if (!list) return 0;
  size_t total = 0;
  for (uint32_t i = 0; i < count; ++i) total += std::string(first[i].path).size();
  g_close(list);
  if (count == 0 || count > 64 || total == 0) return 0;
  const std::string target = g_work + "/t/x";
  g_extract(g_input.c_str(), 1, target.c_str(), nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
  // Nothing may appear beside the target.
  for (const auto& e : std::filesystem::directory_iterator(g_work + "/t"))
    if (e.path().filename() != "x") std::abort();
  std::filesystem::remove_all(g_work + "/t");
  return 0;
}
