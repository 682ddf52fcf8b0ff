// A fixture that runs scripts through ExecuteScript in-process: a fresh setup run on its own
// WYX_ROOT (FreshRunTest), support folder and package, fake UI services, and test handlers for the commands
// whose families live elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/executor.h"
#include "engine/exec/run/setup_run.h"
#include "engine/script/message_table.h"
#include "engine/script/variable_manager.h"
#include "engine/support/trace_log.h"
#include "platform/ui/fake_services.h"
#include "platform/win/clock.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "run_fixture.h"
#include "script_builder.h"

namespace wyx::exec::testing {

class ExecutorTest : public FreshRunTest {
 protected:
  void SetUp() override {
    const auto known = win::GetKnownFolders(root_->profile());
    state.TempFolder = known.temp + "\\";
    state.InstanceTempFolder = state.TempFolder;
    state.ProgramFolder = "C:\\setup\\";
    state.ProgramFile = "C:\\setup\\setup.exe";
    state.ProgramBaseName = "setup";
    state.SupportDir = state.TempFolder + "wyx1\\";
    std::filesystem::create_directories(Host(state.SupportDir));
    std::filesystem::create_directories(Host(state.ProgramFolder));
    package = state.SupportDir + "setup.msi";
    std::ofstream(Host(package)) << "package";
    savedCommands_ = Commands();
    fakes_.Install();
    RegisterTestHandlers();
  }

  void TearDown() override {
    Commands() = savedCommands_;
    support::RestartTraceLog();
    ui::SetServices({});
    FreshRunTest::TearDown();
  }

  // "Set Variable": p1 bare or $NAME$, p2 expanded. "Mathematics" records p1 in `log` (a marker
  // of which lines ran). "Display Dialog" takes its answer from `dialogAnswers`: NEXT, BACK or
  // CANCEL, records p1 in `shown` and writes the answer into the result variable p2.
  void RegisterTestHandlers() {
    Commands().Register("Set Variable", [](CommandContext& c) {
      std::string name = c.ResultVariable(1, true);
      c.Assign(name, c.Expanded(2));
    });
    Commands().Register("Mathematics", [this](CommandContext& c) { log.push_back(c.Raw(1)); });
    // A command without a handler in this table, whatever the engine's own table holds: its
    // lines fail with the runtime error of a command not built.
    Commands().RegisterPending({"Run Light Mode Setup"});
    Commands().Register("Display Dialog", [this](CommandContext& c) {
      shown.push_back(c.Raw(1));
      std::string answer = "NEXT";
      if (!dialogAnswers.empty()) {
        answer = dialogAnswers.front();
        dialogAnswers.pop_front();
      }
      c.SetResult(2, answer, true);
      auto& f = c.Run().flow;
      if (f.wizardMode) f.wizardDirection = answer == "NEXT" ? 1 : answer == "BACK" ? -1 : 0;
    });
  }

  void Run(ScriptBuilder& b, const LineCallback& onLine = {}) {
    state.Script = b.Build();
    ExecuteScript(run, package, onLine);
  }

  std::string Var(std::string_view name) { return script::GetVariable(run.variables, name); }

  std::vector<ui::FakeMessageBoxCall>& Boxes() { return fakes_.message_box->calls; }

  SetupRun& run = StartRun();
  EngineState& state = run.engine;
  std::string package;
  std::vector<std::string> log;
  std::vector<std::string> shown;
  std::deque<std::string> dialogAnswers;

 private:
  // The run every test of the fixture starts with: the default machine.
  SetupRun& StartRun() {
    NewMachine("");
    return *run_;
  }
  CommandRegistry savedCommands_;
  ui::FakeServices fakes_;
};

}  // namespace wyx::exec::testing
