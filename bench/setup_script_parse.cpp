// Parsing a script overlay from its file, against a plain line split of the same file (read whole,
// cut at every LF into one string per line), for scripts of 1,000 to 1,000,000 lines. Each
// iteration runs both, the one first and then the other in turn, and the "ratio" counter is the
// median of the per-iteration ratios parse / split; "ns_per_line" is the parse's median time per
// script line, which stays flat while the parse is linear, and "split_ns_per_line" the split's,
// for how much of a rise the memory's caches alone bring.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/setup_script.h"

namespace ws = wyx::script;

namespace {

// Freed memory stays in the heap, so that neither side measures the host's page faults for
// memory the other side (or the previous iteration) just gave back.
const bool kKeepHeap = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, -1);
  return true;
}();

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// A large request makes malloc merge the small blocks freed before it.
void MergeFreedBlocks() {
  void* p = std::malloc(std::size_t{1} << 20);
  benchmark::DoNotOptimize(p);
  std::free(p);
}

// An overlay file of `lines` script lines, removed again when the program ends.
struct OverlayFile {
  std::string path;
  std::size_t bytes = 0;
  ~OverlayFile() { std::remove(path.c_str()); }
};

std::string MakeOverlay(int lines) {
  ws::SetupScript s;
  const char* commands[] = {"Set Variable", "If", "Install Files", "Comment", "Write Registry", "End"};
  for (int i = 0; i < lines; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "{%08X-1234-5678-9ABC-DEF012345678}", i);
    s.CommandNames.push_back(commands[i % 6]);
    s.CommandIds.push_back(id);
    s.LineFlags.push_back(i % 17 == 0 ? "C" : "");
    s.LineMedia.push_back(i % 6 == 2 ? "OFFLINE\\" : "");
    s.SourceReferences.push_back("C:\\Projects\\Keyrook\\setup.qvs*" + std::to_string(i));
    if (i % 6 == 3 || i % 6 == 5) continue;
    s.Parameters.Items.push_back(id);
    s.Parameters.Items.push_back("VARIABLE_" + std::to_string(i));
    s.Parameters.Items.push_back(i % 10 == 0 ? "Caf\xC3\xA9 $TARGETDIR$\\bin"
                                             : "$TARGETDIR$\\bin\\file" + std::to_string(i) + ".dll");
    s.Parameters.Items.push_back(i % 2 ? "TRUE" : "$");
  }
  s.ProductCode = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";
  s.ProductTitle = "Keyrook";
  s.RunMode = 1;
  for (int i = 0; i < lines; i += 5) {
    char h[9];
    std::snprintf(h, sizeof h, "%08X", static_cast<unsigned>(i) * 7919u);
    s.CommandHeaders.push_back(h);
    s.CommandHeaders.push_back(std::to_string(i));
  }
  return ws::FormatScriptOverlay(s);
}

const OverlayFile& Overlay(int lines) {
  static std::map<int, std::unique_ptr<OverlayFile>> files;
  auto& file = files[lines];
  if (!file) {
    file = std::make_unique<OverlayFile>();
    const std::string text = MakeOverlay(lines);
    file->path = "/tmp/wyx_bench_overlay_" + std::to_string(getpid()) + "_" + std::to_string(lines) + ".ovl";
    std::ofstream(file->path, std::ios::binary) << text;
    file->bytes = text.size();
  }
  return *file;
}

// The file read whole into a buffer that is not zeroed first, as the parse reads it.
struct FileText {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

FileText ReadWhole(const std::string& path) {
  FileText text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    const auto size = static_cast<std::size_t>(std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    text.data = std::make_unique_for_overwrite<char[]>(size);
    text.size = std::fread(text.data.get(), 1, size, f);
    std::fclose(f);
  }
  return text;
}

// The reference: the file read whole and split into one string per line (without its CR LF or
// LF), the list sized once from a count of the line feeds, as the parse sizes its lists.
std::vector<std::string> SplitLines(const std::string& path) {
  const FileText file = ReadWhole(path);
  const char* text = file.data.get();
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text, text + file.size, '\n')) + 1);
  std::size_t pos = 0;
  while (pos < file.size) {
    const void* nl = std::memchr(text + pos, '\n', file.size - pos);
    const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text) : file.size;
    std::size_t len = end - pos;
    if (len > 0 && text[pos + len - 1] == '\r') --len;
    lines.emplace_back(text + pos, len);
    pos = end + 1;
  }
  return lines;
}

void BM_ParseAgainstLineSplit(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const OverlayFile& file = Overlay(lines);
  using Clock = std::chrono::steady_clock;
  // One untimed run of each first, both results held at once as in the timed runs, so that the
  // heap has grown to what both need and neither side's first timed run pays the page faults of
  // fresh memory.
  {
    const std::vector<std::string> split = SplitLines(file.path);
    const ws::SetupScript s = ws::ParseScriptOverlay(file.path);
    benchmark::DoNotOptimize(split.size() + s.LineCount());
  }
  MergeFreedBlocks();
  std::vector<double> ratios, parseTimes, splitTimes;
  bool splitFirst = true;
  for (auto _ : state) {
    // The two alternate which runs first; both results are freed outside the timed spans.
    double splitSeconds = 0, parse = 0;
    std::vector<std::string> split;
    ws::SetupScript s;
    for (int side = 0; side < 2; ++side) {
      const auto t0 = Clock::now();
      if ((side == 0) == splitFirst) {
        split = SplitLines(file.path);
        benchmark::DoNotOptimize(split.data());
        splitSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
      } else {
        s = ws::ParseScriptOverlay(file.path);
        benchmark::DoNotOptimize(s.LineCount());
        parse = std::chrono::duration<double>(Clock::now() - t0).count();
      }
    }
    splitFirst = !splitFirst;
    // Freed here, and the freed small blocks merged now, so that the side that runs first next
    // does not pay for merging what both sides freed.
    split = {};
    s = {};
    MergeFreedBlocks();
    ratios.push_back(parse / splitSeconds);
    parseTimes.push_back(parse);
    splitTimes.push_back(splitSeconds);
    state.SetIterationTime(parse);
  }
  state.counters["ratio"] = Median(ratios);
  state.counters["ns_per_line"] = Median(parseTimes) * 1e9 / lines;
  state.counters["split_ns_per_line"] = Median(splitTimes) * 1e9 / lines;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_ParseAgainstLineSplit)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// A few runs at a million lines, so that the ratio is a median and not one sample.
BENCHMARK(BM_ParseAgainstLineSplit)->Arg(1000000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
