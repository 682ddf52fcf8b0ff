// Extraction speed of wyx.lib against bsdtar on the same 100 MB, 5,000-file 7z archive, made
// once per run in a private temporary folder (WYX_BENCH_ARCHIVE names an existing one instead),
// and on a 1 MB, 40-file archive the size of a setup's resource archive.
#include "platform/archive/wyx_archive.h"
#include "bench/archive_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using wyx::bench::MakeTextTree;
using wyx::bench::Run;

constexpr int kFiles = 5000;
constexpr size_t kFileSize = 100 * 1024 * 1024 / kFiles;  // 5,000 x ~21 KB = 100 MB

struct Fixture {
  fs::path work;
  fs::path archive;
  decltype(&ExtractArchive) extract = nullptr;

  fs::path small;

  Fixture() {
    extract = wyx::bench::LoadExtract(
        (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "platform/archive/wyx.lib").string());
    char tmpl[] = "/tmp/wyx-bench-XXXXXX";
    work = mkdtemp(tmpl);
    small = work / "small.7z";
    // Makes 40 files of exactly 26,214 bytes each (1,048,576 / 40, truncated), 10 to a folder, so
    // 4 folders. The small archive is always built, even when WYX_BENCH_ARCHIVE supplies the big
    // one, so the small benchmarks always have their input.
    MakeTextTree(work / "small-src", 40, 1024 * 1024 / 40, 1024 * 1024 / 40, 10);
    // 7z runs inside the source folder and adds ".", so the archive holds relative paths.
    if (Run({"7z", "a", "-bd", "-mx=5", small.string(), "."}, (work / "small-src").string()) != 0) {
      std::fprintf(stderr, "7z a failed\n");
      std::exit(1);
    }
    // A given archive is used as it stands, and no big tree is generated.
    if (const char* given = std::getenv("WYX_BENCH_ARCHIVE"); given && fs::exists(given)) {
      archive = given;
      return;
    }
    const fs::path src = work / "src";
    MakeTextTree(src, kFiles, kFileSize, kFileSize, 100);
    archive = work / "big.7z";
    if (Run({"7z", "a", "-bd", "-mx=5", archive.string(), "."}, src.string()) != 0) {
      std::fprintf(stderr, "7z a failed\n");
      std::exit(1);
    }
    // Only the archive is needed from here on, so its source tree is removed.
    fs::remove_all(src);
    std::fprintf(stderr, "archive: %s (%ju bytes)\n", archive.c_str(), static_cast<uintmax_t>(fs::file_size(archive)));
  }
  // Only the temporary folder is removed; an archive named by WYX_BENCH_ARCHIVE lies outside it
  // and is kept.
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
};

// The function-local static builds the fixture on the first benchmark's call, outside its timed
// loop, and destroys it at exit.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_Extract_WyxLib(benchmark::State& state) {
  Fixture& f = Shared();
  const fs::path dest = f.work / "out-wyx";
  for (auto _ : state) {
    // Clearing the previous output is untimed, so each timed pass extracts into a fresh
    // destination.
    state.PauseTiming();
    fs::remove_all(dest);
    state.ResumeTiming();
    if (f.extract(f.archive.c_str(), 1, dest.c_str(), nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, nullptr) != 1)
      state.SkipWithError("ExtractArchive failed");
  }
  // The count is uncompressed bytes: 5,000 × 20,971 = 104,855,000 per iteration. For a
  // WYX_BENCH_ARCHIVE archive this assumes the same content size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
// The count is pinned at 3 because each pass writes about 100 MB.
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
    // bsdtar's -C needs an existing folder, so it is recreated after removal; the bsdtar process's
    // start-up falls inside the timed region.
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
