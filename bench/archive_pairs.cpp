// Extraction through wyx.lib against `bsdtar -xf` of the same archive, in pairs that alternate
// which of the two goes first: zip archives of 1,000, 10,000 and 100,000 small files and a 7z
// archive of 10,000 files (about 150 MB). Each benchmark reports wyx.lib's time and the median
// of the per-pair ratios (counter "ratio"; aim <= 1.05). The archives are made once per run in a
// private temporary folder, removed at exit. Like wyxstub, the program sets TZ at start when it is
// unset; bsdtar inherits the same environment. WYX_ARCHIVE_LIB names another wyx.lib to measure.
#include "platform/archive/wyx_archive.h"
#include "bench/archive_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using wyx::bench::MakeTextTree;
using wyx::bench::Run;

struct Work {
  fs::path dir;
  decltype(&ExtractArchive) extract = nullptr;
  std::map<std::string, fs::path> archives;

  Work() {
    extract = wyx::bench::LoadExtract(WYX_ARCHIVE_LIB);
    char tmpl[] = "/tmp/wyx-bench-pairs-XXXXXX";
    if (!mkdtemp(tmpl)) std::exit(1);
    dir = tmpl;
  }
  ~Work() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The archive of `files` files in `format` ("zip" or "7z"), made on first use.
  const fs::path& Archive(const std::string& format, int files, size_t minSize, size_t maxSize) {
    const std::string name = std::to_string(files) + "." + format;
    auto it = archives.find(name);
    if (it != archives.end()) return it->second;
    const fs::path src = dir / ("src-" + name);
    MakeTextTree(src / "data", files, minSize, maxSize, 100);
    const fs::path archive = dir / name;
    const int rc = format == "zip" ? Run({"bsdtar", "-cf", archive.string(), "--format", "zip", "data"}, src.string())
                                   : Run({"7z", "a", "-bd", "-mx=5", archive.string(), "data"}, src.string());
    if (rc != 0) {
      std::fprintf(stderr, "making %s failed\n", name.c_str());
      std::exit(1);
    }
    fs::remove_all(src);
    std::fprintf(stderr, "%s: %ju bytes\n", name.c_str(), static_cast<uintmax_t>(fs::file_size(archive)));
    return archives[name] = archive;
  }
};

Work& Shared() {
  static Work w;
  return w;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One pair per iteration, the order swapped every iteration; wyx.lib's time is the iteration's.
void Paired(benchmark::State& state, const std::string& format, int files, size_t minSize, size_t maxSize) {
  Work& w = Shared();
  const fs::path& archive = w.Archive(format, files, minSize, maxSize);
  const fs::path wyxOut = w.dir / "out-wyx";
  const fs::path tarOut = w.dir / "out-bsdtar";
  std::vector<double> ratios, wyxTimes, tarTimes;
  bool wyxFirst = true;
  for (auto _ : state) {
    fs::remove_all(wyxOut);
    fs::remove_all(tarOut);
    fs::create_directories(tarOut);
    double wyx = 0, tar = 0;
    for (int k = 0; k < 2; ++k) {
      const bool runWyx = (k == 0) == wyxFirst;
      const auto t0 = Clock::now();
      if (runWyx) {
        if (w.extract(archive.c_str(), 1, wyxOut.c_str(), nullptr, 0, "", nullptr, nullptr, nullptr, nullptr,
                      nullptr) != 1)
          state.SkipWithError("ExtractArchive failed");
        wyx = Seconds(t0, Clock::now());
      } else {
        if (Run({"bsdtar", "-xf", archive.string(), "-C", tarOut.string()}) != 0) state.SkipWithError("bsdtar failed");
        tar = Seconds(t0, Clock::now());
      }
    }
    wyxFirst = !wyxFirst;
    state.SetIterationTime(wyx);
    wyxTimes.push_back(wyx);
    tarTimes.push_back(tar);
    ratios.push_back(wyx / tar);
  }
  fs::remove_all(wyxOut);
  fs::remove_all(tarOut);
  state.counters["ratio"] = Median(ratios);
  state.counters["wyx_ms"] = Median(wyxTimes) * 1e3;
  state.counters["bsdtar_ms"] = Median(tarTimes) * 1e3;
}

void BM_Zip1k(benchmark::State& s) { Paired(s, "zip", 1000, 500, 4000); }
void BM_Zip10k(benchmark::State& s) { Paired(s, "zip", 10000, 500, 4000); }
void BM_Zip100k(benchmark::State& s) { Paired(s, "zip", 100000, 500, 4000); }
void BM_SevenZip10k(benchmark::State& s) { Paired(s, "7z", 10000, 10000, 20000); }

BENCHMARK(BM_Zip1k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);
BENCHMARK(BM_Zip10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_Zip100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SevenZip10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  // As in wyxstub: the zone glibc would use, named so that it is read once (before any thread).
  if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
