// Fuzz target of validation and the executor: random scripts made of the real command names and a
// small vocabulary of parameters go through CompileScript and a run bounded by the line callback.
// Every outcome is a normal end, a runtime error or the validation exit; never a crash or a hang.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/compile_script.h"
#include "engine/exec/run/executor.h"
#include "engine/exec/services/product_cache.h"
#include "engine/script/variable_manager.h"
#include "platform/ui/fake_services.h"
#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"

namespace {

namespace fs = std::filesystem;
using namespace wyx;

constexpr int kMaxLines = 2000;

const char* const kExtraNames[] = {"Label", "Ignore", "If", "Else If", "Else", "End", "Wizard Loop",
                                   "GoTo Label", "Display Dialog", "set variable", "Code Folding Region"};
const char* const kWords[] = {"A", "$A$", "B", "$B$", "TITLE", "0", "1", "2", "3", "4", "5", "6", "7",
                              "TRUE", "-1", "FALSE", "x.1", "1.10", "$10", "0x1F", "L1", "L2", "l1",
                              "$A$$B$", "$", "", "NEXT", "BACK", "CANCEL", "PROGRESS", "SILENT", "half",
                              "C:\\\\a\\\\b", "$ZELK$ZELK$TRUE", "A$ZELK$ZELK$TRUE", "#SINGLEINSTANCE#"};

// The process must not end: the run is left instead.
struct Leave : exec::ProcessPort {
  void EndProcess(exec::SetupRun&, int code) override { throw exec::EndProcessRequest{code}; }
};

struct World {
  fs::path dir;
  std::shared_ptr<win::Root> root;
  std::string package;
  ui::FakeServices fakes;
  World() {
    // A run's folder holds a whole machine; one that a crash or a kill left, untouched for ten
    // minutes, has no run behind it.
    const std::string temp = fs::temp_directory_path().string();
    win::RemoveAbandonedFolders(temp, "wyx-fuzz-", 10 * 60);
    dir = win::MakeOwnedFolder(temp, "wyx-fuzz-");
    if (dir.empty()) abort();
    root = std::make_shared<win::Root>(dir / "root");
    root->UseRegistry(win::Registry::InMemory(root->profile()));
    const std::string tempFolder = win::GetKnownFolders(root->profile()).temp + "\\";
    package = tempFolder + "wyx1\\setup.msi";
    fs::create_directories(*root->ToHostPath(tempFolder + "wyx1"));
    std::ofstream(*root->ToHostPath(package)) << "package";
    fakes.Install();
    // Families built elsewhere: handlers that use the context helpers the real ones use.
    for (auto name : exec::BuiltinCommandNames()) {
      const exec::CommandHandler* h = exec::Commands().Find(name);
      if (name == "Comment" || name == "Ignore" || name == "If" || name == "Else If" || name == "Else" ||
          name == "End" || name == "Wizard Loop" || name == "GoTo Label" || !h)
        continue;
      exec::Commands().Register(name, [](exec::CommandContext& c) {
        (void)c.Path(1);
        c.SetResult(2, c.Expanded(3), true);
        if (c.Raw(4) == "7") (void)c.Number(5);
        if (c.Raw(4) == "TRUE" && c.Raw(5) == "TRUE") c.EndRun();
      });
    }
    exec::Commands().Register("Display Dialog", [](exec::CommandContext& c) {
      const std::string& answer = c.Raw(3);
      c.SetResult(2, answer, true);
      auto& f = c.Run().flow;
      if (f.wizardMode) f.wizardDirection = answer == "NEXT" ? 1 : answer == "BACK" ? -1 : 0;
    });
  }
  ~World() {
    root.reset();
    win::RemoveHostTree(dir);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = TheWorld();
  std::size_t pos = 0;
  auto next = [&]() -> std::uint8_t { return pos < size ? data[pos++] : 0; };

  script::SetupScript s;
  const auto& names = exec::BuiltinCommandNames();
  const std::size_t nameCount = names.size() + std::size(kExtraNames);
  while (pos < size && s.CommandNames.size() < 200) {
    std::uint8_t pick = next();
    std::uint8_t shape = next();
    std::string name = pick % nameCount < names.size() ? std::string(names[pick % nameCount])
                                                       : kExtraNames[pick % nameCount - names.size()];
    const std::string id = "{F0000000-0000-4000-8000-" + std::to_string(100000000000 + s.CommandNames.size()) + "}";
    s.CommandNames.push_back(name);
    s.CommandIds.push_back(id);
    s.LineFlags.push_back((shape & 0x80) ? "C" : "");
    s.Parameters.Items.push_back(id);
    for (int k = 0, n = shape & 7; k < n; ++k) s.Parameters.Items.push_back(kWords[next() % std::size(kWords)]);
    s.SourceReferences.push_back((shape & 0x40) ? "C:\\src\\setup.wys*" + std::to_string(pick) : "");
  }
  if (next() & 1) s.CompilerVariables = {"SINGLEINSTANCE", "TRUE"};
  if (next() & 1) s.PluginCommands = {"mathematics"};
  s.RevisionCode = "{FUZZ}";
  try {
    s.BuildIndexes();
  } catch (const script::DamagedScriptError&) {
    return 0;
  }

  // Validation alone, then a bounded run, each on a fresh run.
  std::string message;
  {
    script::TVariableManager vars(false, true);
    (void)exec::CompileScript(s, vars, message);
  }

  exec::Ports ports;
  ports.cache = std::make_shared<exec::ProductCachePort>();
  ports.cacheTidier = std::make_shared<exec::ProductCacheTidier>();
  ports.process = std::make_shared<Leave>();
  exec::SetupRun run(std::move(ports), w.root);
  exec::EngineState& state = run.engine;
  state.ProgramFolder = "C:\\setup\\";
  state.ProgramFile = "C:\\setup\\setup.exe";
  state.TempFolder = win::GetKnownFolders(w.root->profile()).temp + "\\";
  state.Script = std::move(s);
  int lines = 0;
  try {
    exec::ExecuteScript(run, w.package, [&](std::ptrdiff_t pc) {
      if (pc < 0 || std::size_t(pc) >= state.Script.LineCount()) abort();
      return ++lines < kMaxLines;
    });
  } catch (const exec::EndProcessRequest& e) {
    if (e.code != 314 && e.code != state.EngineExitCode) abort();
  }
  w.fakes.message_box->calls.clear();
  return 0;
}
