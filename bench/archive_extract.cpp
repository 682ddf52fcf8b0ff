// Extraction speed of wyx.lib against bsdtar on the same 100 MB, 5,000-file 7z archive, made
// once per run in a private temporary folder (WYX_BENCH_ARCHIVE names an existing one instead),
// and on a 1 MB, 40-file archive the size of a setup's resource archive.
#include "platform/archive/wyx_archive.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 5000;
constexpr size_t kFileSize = 100 * 1024 * 1024 / kFiles;  // 5,000 x ~21 KB = 100 MB

int Run(std::vector<std::string> args, const std::string& cwd = "") {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 0x1 /*O_WRONLY*/, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Fixture {
  fs::path work;
  fs::path archive;
  decltype(&ExtractArchive) extract = nullptr;

  fs::path small;

  // Text-like content (words of a small vocabulary) so that LZMA has real work to undo.
  static void MakeTree(const fs::path& src, int files, size_t size, int perFolder) {
    static const char* words[] = {"setup ", "engine ", "archive ", "wizard ", "dialog ", "install ",
                                  "package ", "media ", "cache ", "script ", "value\r\n", "42 "};
    std::mt19937 rng(1234);
    for (int i = 0; i < files; ++i) {
      const fs::path dir = src / ("folder" + std::to_string(i / perFolder));
      fs::create_directories(dir);
      std::string data;
      data.reserve(size + 16);
      while (data.size() < size) {
        if (rng() % 8 == 0) data += std::to_string(rng());
        data += words[rng() % 12];
      }
      data.resize(size);
      std::ofstream(dir / ("file" + std::to_string(i) + ".txt"), std::ios::binary) << data;
    }
  }

  Fixture() {
    std::string lib = std::getenv("WYX_ARCHIVE_LIB") ? std::getenv("WYX_ARCHIVE_LIB")
                      : (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "platform/archive/wyx.lib").string();
    void* h = dlopen(lib.c_str(), RTLD_NOW);
    if (!h) {
      std::fprintf(stderr, "cannot load %s\n", lib.c_str());
      std::exit(1);
    }
    extract = reinterpret_cast<decltype(extract)>(dlsym(h, "ExtractArchive"));
    char tmpl[] = "/tmp/wyx-bench-XXXXXX";
    work = mkdtemp(tmpl);
    small = work / "small.7z";
    MakeTree(work / "small-src", 40, 1024 * 1024 / 40, 10);
    if (Run({"7z", "a", "-bd", "-mx=5", small.string(), "."}, (work / "small-src").string()) != 0) {
      std::fprintf(stderr, "7z a failed\n");
      std::exit(1);
    }
    if (const char* given = std::getenv("WYX_BENCH_ARCHIVE"); given && fs::exists(given)) {
      archive = given;
      return;
    }
    const fs::path src = work / "src";
    MakeTree(src, kFiles, kFileSize, 100);
    archive = work / "big.7z";
    if (Run({"7z", "a", "-bd", "-mx=5", archive.string(), "."}, src.string()) != 0) {
      std::fprintf(stderr, "7z a failed\n");
      std::exit(1);
    }
    fs::remove_all(src);
    std::fprintf(stderr, "archive: %s (%ju bytes)\n", archive.c_str(), static_cast<uintmax_t>(fs::file_size(archive)));
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_Extract_WyxLib(benchmark::State& state) {
  Fixture& f = Shared();
  const fs::path dest = f.work / "out-wyx";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    state.ResumeTiming();
    if (f.extract(f.archive.c_str(), 1, dest.c_str(), nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr) != 1)
      state.SkipWithError("ExtractArchive failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_Extract_WyxLib)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExtractSmall_WyxLib(benchmark::State& state) {
  Fixture& f = Shared();
  const fs::path dest = f.work / "small-wyx";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    state.ResumeTiming();
    if (f.extract(f.small.c_str(), 1, dest.c_str(), nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr) != 1)
      state.SkipWithError("ExtractArchive failed");
  }
}
BENCHMARK(BM_ExtractSmall_WyxLib)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractSmall_Bsdtar(benchmark::State& state) {
  Fixture& f = Shared();
  const fs::path dest = f.work / "small-bsdtar";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    fs::create_directories(dest);
    state.ResumeTiming();
    if (Run({"bsdtar", "-xf", f.small.string(), "-C", dest.string()}) != 0) state.SkipWithError("bsdtar failed");
  }
}
BENCHMARK(BM_ExtractSmall_Bsdtar)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Extract_Bsdtar(benchmark::State& state) {
  Fixture& f = Shared();
  const fs::path dest = f.work / "out-bsdtar";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    fs::create_directories(dest);
    state.ResumeTiming();
    if (Run({"bsdtar", "-xf", f.archive.string(), "-C", dest.string()}) != 0) state.SkipWithError("bsdtar failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_Extract_Bsdtar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
