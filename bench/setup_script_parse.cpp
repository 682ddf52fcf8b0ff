// Parsing a 20,000-line script overlay from its file, against reading the same file line by line
// with std::getline; both report bytes per second (time per MB).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/script/setup_script.h"

namespace ws = wyx::script;

namespace {

// The overlay file, removed again when the program ends.
struct TempFile {
  std::string path;
  ~TempFile() { std::remove(path.c_str()); }
};

const std::string& OverlayFile() {
  static const TempFile file{[] {
    ws::SetupScript s;
    const char* commands[] = {"Set Variable", "If", "Install Files", "Comment", "Write Registry", "End"};
    for (int i = 0; i < 20000; ++i) {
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
      s.Parameters.Items.push_back(i % 10 == 0 ? "Caf\xC3\xA9 $TARGETDIR$\\bin" : "$TARGETDIR$\\bin\\file" + std::to_string(i) + ".dll");
      s.Parameters.Items.push_back(i % 2 ? "TRUE" : "$");
    }
    s.ProductCode = "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}";
    s.ProductTitle = "Keyrook";
    s.RunMode = 1;
    for (int i = 0; i < 20000; i += 5) {
      char h[9];
      std::snprintf(h, sizeof h, "%08X", i * 7919);
      s.CommandHeaders.push_back(h);
      s.CommandHeaders.push_back(std::to_string(i));
    }
    std::string text = ws::FormatScriptOverlay(s);
    std::string file = "/tmp/wyx_bench_overlay_" + std::to_string(getpid()) + ".ovl";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }()};
  return file.path;
}

std::size_t FileSize() {
  std::ifstream in(OverlayFile(), std::ios::binary | std::ios::ate);
  return static_cast<std::size_t>(in.tellg());
}

void BM_ParseScriptOverlay(benchmark::State& state) {
  const std::string& file = OverlayFile();
  for (auto _ : state) {
    ws::SetupScript s = ws::ParseScriptOverlay(file);
    benchmark::DoNotOptimize(s.LineCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize()));
}
BENCHMARK(BM_ParseScriptOverlay)->Unit(benchmark::kMillisecond);

void BM_GetlineBaseline(benchmark::State& state) {
  const std::string& file = OverlayFile();
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::size_t lines = 0;
    while (std::getline(in, line)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize()));
}
BENCHMARK(BM_GetlineBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
