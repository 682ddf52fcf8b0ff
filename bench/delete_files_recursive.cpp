// "Delete Files Recursive" over a tree of 2,000 and 20,000 matching files (a read-only one in
// every ten) in 100 folders: the files are made outside the timing, the command's whole run is
// timed; reports files per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/services/product_cache.h"
#include "engine/exec/run/setup_run.h"
#include "platform/win/root.h"

namespace {

namespace fs = std::filesystem;
using namespace wyx;

struct Machine {
  fs::path dir;
  std::shared_ptr<win::Root> root;

  Machine() {
    std::string tmpl = (fs::temp_directory_path() / "wyx-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    root = std::make_shared<win::Root>(dir / "root");
    // The attribute store exists, as on any machine that ran a setup before.
    std::ofstream(dir / "root/drive_c/seen.txt") << "x";
    root->files().SetAttributes("C:\\seen.txt", win::FILE_ATTRIBUTE_HIDDEN);
  }
  ~Machine() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void MakeTree(const fs::path& tree, std::int64_t files) {
  for (std::int64_t i = 0; i < files; ++i) {
    const fs::path folder = tree / ("d" + std::to_string(i % 100));
    if (i < 100) fs::create_directories(folder);
    const fs::path file = folder / ("f" + std::to_string(i) + ".tmp");
    std::ofstream(file) << "x";
    if (i % 10 == 0) chmod(file.c_str(), 0444);
  }
}

void BM_DeleteFilesRecursive(benchmark::State& bench) {
  Machine m;
  exec::Ports ports;
  ports.cache = std::make_shared<exec::ProductCachePort>();
  ports.cacheTidier = std::make_shared<exec::ProductCacheTidier>();
  exec::SetupRun run(std::move(ports), m.root);
  script::SetupScript& s = run.engine.Script;
  const std::string id = "{B0000000-0000-4000-8000-100000000000}";
  s.CommandNames.push_back("Delete Files Recursive");
  s.CommandIds.push_back(id);
  s.Parameters.Items = {id, "C:\\Tree\\*.tmp"};
  s.BuildIndexes();
  const exec::CommandHandler* handler = exec::Commands().Find("Delete Files Recursive");
  exec::RunState lines;
  const fs::path tree = m.dir / "root/drive_c/Tree";
  for (auto _ : bench) {
    bench.PauseTiming();
    MakeTree(tree, bench.range(0));
    bench.ResumeTiming();
    exec::CommandContext c(run, lines, 0);
    (*handler)(c);
    bench.PauseTiming();
    if (fs::exists(tree / "d0")) bench.SkipWithError("the tree was not deleted");
    bench.ResumeTiming();
  }
  bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_DeleteFilesRecursive)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
