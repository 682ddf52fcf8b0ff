// The wizard's costs headless: one Next through a 10-page Wizard Loop (unbind the page before,
// bind, show modal, answer), and a busy worker's progress reports seen from the main thread.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/worker_wait.h"
#include "platform/ui/event_loop.h"
#include "platform/win/root.h"
#include "wizard/dialog_engine.h"

namespace {

namespace fs = std::filesystem;

struct Wizard {
  fs::path dir = fs::temp_directory_path() / ("wyx-bench-wizard-" + std::to_string(getpid()));
  std::shared_ptr<wyx::win::Root> root = std::make_shared<wyx::win::Root>(dir);
  std::shared_ptr<wyx::wizard::DialogEngine> engine = std::make_shared<wyx::wizard::DialogEngine>();
  std::unique_ptr<wyx::exec::SetupRun> run;

  Wizard() {
    wyx::exec::Ports ports;
    ports.dialogs = engine;
    run = std::make_unique<wyx::exec::SetupRun>(ports, root);
    fs::create_directories(*root->files().ToHostPath("C:\\Support"));
    engine->InitDialogs(*run, "C:\\Support\\");
    for (int i = 0; i < 10; ++i) {
      const std::string path = "C:\\Support\\P" + std::to_string(i) + ".dfm";
      std::string text = "object P" + std::to_string(i) + ": TPoolTemplate\n  Caption = 'Page $N$'\n";
      for (int k = 0; k < 12; ++k)
        text += "  object L" + std::to_string(k) + ": TLabel\n    Caption = 'Line $N$ of $PRODUCTNAME$'\n  end\n";
      text += "  object Next: TButton\n    Tag = 1\n    Default = True\n    OnClick = Button1Click\n  end\nend\n";
      auto host = *root->files().ToHostPath(path);
      FILE* f = std::fopen(host.c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      std::fclose(std::fopen((host.string() + ".wyxf").c_str(), "wb"));  // no rules
      engine->LoadDialog(std::to_string(i), path);
    }
  }
  ~Wizard() {
    engine->FreeDialogs();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_NextThroughATenPageWizard(benchmark::State& state) {
  Wizard w;
  int page = 0;
  std::string bound, clicked;
  for (auto _ : state) {
    const std::string key = std::to_string(page);
    if (!bound.empty()) w.engine->UnbindDialog(bound);
    w.engine->BindDialog(key);
    // The user's Next, waiting in the queue as a click would.
    wyx::ui::EventLoop::Main().Post([&w, key] { w.engine->Find(key)->DialogResult = 6; });
    benchmark::DoNotOptimize(w.engine->ShowDialog(key, clicked, true));
    bound = key;
    page = (page + 1) % 10;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextThroughATenPageWizard)->Unit(benchmark::kMicrosecond);

// The main thread's wait step while a worker reports 1,000 times a second: the time one step
// takes beside it is the latency the reports add.
void BM_WaitStepBesideABusyWorker(benchmark::State& state) {
  Wizard w;
  wyx::exec::WorkerJob job(w.run->variables);
  std::atomic<bool> stop{false};
  wyx::exec::PublishThreadProgress(w.run->variables, "starting", 0, 100, 0);
  std::string clicked;
  w.engine->ShowDialog("0", clicked, false);  // the page whose controls the refresh writes
  std::thread worker([&] {
    for (std::int64_t i = 0; !stop; ++i) {
      job.Report("copying", i % 100, 100, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (auto _ : state) {
    w.engine->WaitThreadStep();
    w.engine->RefreshProgress("$ZELK$", false, 0, 0, 0);
  }
  stop = true;
  worker.join();
}
BENCHMARK(BM_WaitStepBesideABusyWorker)->Unit(benchmark::kMicrosecond);

}  // namespace
