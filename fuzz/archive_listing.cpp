// Fuzz target: wyx.lib's listing on any bytes, then an extraction of what it lists into a
// private folder, which must never write outside that folder nor leave a name inside it that
// leads outside (a file planted beside the target must stay out of reach).
#include "platform/archive/wyx_archive.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

decltype(&OpenListArchive) g_open;
decltype(&ExtractArchive) g_extract;
decltype(&CloseListArchive) g_close;
int g_fd = -1;
std::string g_input, g_work, g_target;
fs::path g_realTarget;

// True when `path` is `folder` or lies below it.
bool Below(const fs::path& path, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // wyx.lib lies in the build folder beside fuzz/, or where WYX_ARCHIVE_LIB says.
  std::string lib;
  if (const char* env = std::getenv("WYX_ARCHIVE_LIB")) lib = env;
  else lib = (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "platform/archive/wyx.lib").string();
  void* h = dlopen(lib.c_str(), RTLD_NOW);
  if (!h) {
    std::fprintf(stderr, "cannot load %s: %s\n", lib.c_str(), dlerror());
    std::abort();
  }
  g_open = reinterpret_cast<decltype(g_open)>(dlsym(h, "OpenListArchive"));
  g_extract = reinterpret_cast<decltype(g_extract)>(dlsym(h, "ExtractArchive"));
  g_close = reinterpret_cast<decltype(g_close)>(dlsym(h, "CloseListArchive"));
  // Encrypted 7z goes to the 7z program, one process per call, which no fuzzed input can open
  // without its password: without the program on the search path those inputs fail at once.
  setenv("PATH", "/nonexistent", 1);
  g_fd = memfd_create("archive", MFD_CLOEXEC);
  g_input = "/proc/self/fd/" + std::to_string(g_fd);
  // The folders are made once; each input only empties the target again.
  char tmpl[] = "/tmp/wyx-fuzz-XXXXXX";
  g_work = mkdtemp(tmpl);
  g_target = g_work + "/t/x";
  fs::create_directories(g_target);
  std::ofstream(g_work + "/t/secret") << "secret";
  std::ofstream(g_work + "/secret") << "secret";
  g_realTarget = fs::canonical(g_target);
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
  g_extract(g_input.c_str(), 1, g_target.c_str(), nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr);
  // Nothing may appear beside the target.
  for (const auto& e : fs::directory_iterator(g_work + "/t"))
    if (e.path().filename() != "x" && e.path().filename() != "secret") std::abort();
  // Every name inside leads inside, or nowhere.
  for (auto it = fs::recursive_directory_iterator(g_target); it != fs::recursive_directory_iterator(); ++it) {
    std::error_code ec;
    const fs::path real = fs::canonical(it->path(), ec);
    if (!ec && !Below(real, g_realTarget)) std::abort();
  }
  for (const auto& e : fs::directory_iterator(g_target)) fs::remove_all(e.path());
  return 0;
}
