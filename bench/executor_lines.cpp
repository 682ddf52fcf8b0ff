// Executor throughput: a loop of Set Variable, If and GoTo Label lines run through ExecuteScript,
// bounded to 100,000 executed lines by the line callback; reports lines per second (aim: 6 M or
// more on a quiet machine).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/executor.h"
#include "engine/exec/run/setup_languages.h"
#include "engine/exec/services/product_cache.h"
#include "engine/script/variable_manager.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"

namespace {

namespace fs = std::filesystem;
using namespace wyx;

constexpr std::int64_t kLines = 100000;

struct Setup {
  fs::path dir;
  std::shared_ptr<win::Root> root;
  std::string package;

  Setup() {
    std::string tmpl = (fs::temp_directory_path() / "wyx-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    root = std::make_shared<win::Root>(dir / "root");
    const std::string temp = win::GetKnownFolders(root->profile()).temp + "\\";
    package = temp + "wyx1\\setup.msi";
    fs::create_directories(*root->ToHostPath(temp + "wyx1"));
    std::ofstream(*root->ToHostPath(package)) << "package";
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

struct Leave : exec::ProcessPort {
  void EndProcess(exec::SetupRun&, int code) override { throw exec::EndProcessRequest{code}; }
};

void Line(script::SetupScript& s, const std::string& name, std::vector<std::string> params) {
  const std::string id = "{B0000000-0000-4000-8000-" + std::to_string(100000000000 + s.CommandNames.size()) + "}";
  s.CommandNames.push_back(name);
  s.CommandIds.push_back(id);
  s.Parameters.Items.push_back(id);
  for (auto& p : params) s.Parameters.Items.push_back(std::move(p));
}

// The loop run through ExecuteScript until kLines lines ran, in the script's run mode `runMode`;
// `translated`: with a setup language in use that translates the value of the Set Variable line.
void RunLoop(benchmark::State& bench, int runMode, bool translated) {
  Setup setup;
  // The core of "Set Variable": the variable bare or as $NAME$, the value expanded.
  exec::Commands().Register("Set Variable", [](exec::CommandContext& c) {
    c.Assign(c.ResultVariable(1, true), c.Expanded(2));
  });
  if (translated)  // the value as the real command reads it: its translation, then expanded
    exec::Commands().Register("Set Variable", [](exec::CommandContext& c) {
      c.Assign(c.ResultVariable(1, true), c.Translated(2, 1));
    });
  exec::Ports ports;
  ports.cache = std::make_shared<exec::ProductCachePort>();
  ports.cacheTidier = std::make_shared<exec::ProductCacheTidier>();
  ports.process = std::make_shared<Leave>();
  if (translated) ports.language = std::make_shared<exec::SetupLanguages>(nullptr);
  exec::SetupRun run(std::move(ports), setup.root);
  exec::EngineState& state = run.engine;
  state.ProgramFolder = "C:\\setup\\";
  state.ProgramFile = "C:\\setup\\setup.exe";
  state.SilentMode = true;
  script::SetupScript& s = state.Script;
  s.RunMode = runMode;
  Line(s, "Set Variable", {"COUNT", "0"});
  Line(s, "Label", {"Top"});
  Line(s, "Set Variable", {"LAST", "$COUNT$"});
  Line(s, "If", {"LAST", "0", "never", ""});
  Line(s, "Set Variable", {"SKIPPED", "1"});
  Line(s, "Else If", {"$LAST$", "2", "9", ""});
  Line(s, "Set Variable", {"TAKEN", "1"});
  Line(s, "End", {});
  Line(s, "GoTo Label", {"TOP"});
  s.BuildIndexes();
  if (translated) {
    s.ProductTitle = "Bench";
    s.DefaultLanguage = "German";
    s.CompilerVariables = {"SINGLEINSTANCE", "FALSE"};
    state.SupportDir = win::GetKnownFolders(setup.root->profile()).temp + "\\wyx1\\";
    const std::string& id = s.CommandIds[2];  // the Set Variable line of LAST: its value
    const std::pair<const char*, std::string> lists[] = {{"Bench.mtx", id},
                                                         {"translations.Original", "$COUNT$"},
                                                         {"translations.German", "$COUNT$"},
                                                         {"translations.Map", ""}};
    for (const auto& [name, text] : lists) std::ofstream(*setup.root->ToHostPath(state.SupportDir + name)) << text << "\r\n";
  }

  std::int64_t total = 0;
  for (auto _ : bench) {
    std::int64_t lines = 0;
    exec::ExecuteScript(run, setup.package, [&](std::ptrdiff_t) { return ++lines <= kLines; });
    total += lines - 1;
  }
  bench.SetItemsProcessed(total);
  bench.counters["lines/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

void BM_ExecutorLines(benchmark::State& bench) {
  RunLoop(bench, 0, false);
  bench.SetLabel("aim: >= 6M lines/s");
}
BENCHMARK(BM_ExecutorLines)->Unit(benchmark::kMillisecond);

// The same loop in a maintenance run (run mode 3), whose refresh reads ENGINECACHE and
// UNINSTALLLINK from the product's uninstall entry before every line.
void BM_ExecutorLinesMaintenance(benchmark::State& bench) { RunLoop(bench, 3, false); }
BENCHMARK(BM_ExecutorLinesMaintenance)->Unit(benchmark::kMillisecond);

// The same loop with a setup language in use: every parameter that may be translated is looked
// up in the language's lists, and the Set Variable line of LAST takes its value from them.
void BM_ExecutorLinesTranslated(benchmark::State& bench) { RunLoop(bench, 0, true); }
BENCHMARK(BM_ExecutorLinesTranslated)->Unit(benchmark::kMillisecond);

}  // namespace
