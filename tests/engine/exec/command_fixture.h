// Test fixture for command handlers: a fresh setup run on a private WYX_ROOT (FreshRunTest), UI
// fakes, and a runner that dispatches script lines through the command table.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/commands/file_query_commands.h"
#include "engine/support/file_routines.h"
#include "engine/script/variable_manager.h"
#include "platform/ui/fake_services.h"
#include "platform/win/folders.h"
#include "platform/win/profile.h"
#include "platform/win/root.h"
#include "run_fixture.h"
#include "script_builder.h"

namespace wyx::exec::testing {

class CommandTest : public FreshRunTest {
 protected:
  void SetUp() override {
    UseProfile(win::DefaultProfile());
    fakes_.Install();
  }

  // A fresh run on a fresh machine with this profile.
  void UseProfile(const win::Profile& p) {
    NewMachine(win::FormatProfile(p));
    Vars().SetVariable("TEMPDIR", win::GetKnownFolders(root_->profile()).temp + "\\");
    Vars().SetVariable("TITLE", "Keyrook");
  }

  SetupRun& TheRun() { return *run_; }
  EngineState& Engine() { return run_->engine; }
  script::TVariableManager& Vars() { return run_->variables; }
  support::Machine M() { return run_->Machine(); }

  // Runs one command line through the command table.
  void Run(const std::string& name, std::vector<std::string> params) {
    ScriptBuilder b;
    b.Line(name, std::move(params));
    run_->engine.Script = b.Build();
    CommandContext c(*run_, lines_, 0);
    const CommandHandler* h = Commands().Find(name);
    ASSERT_NE(h, nullptr) << name;
    (*h)(c);
  }

  std::string Var(const std::string& name) { return script::GetVariable(Vars(), name); }
  bool Has(const std::string& name) { return Vars().Exists(name); }

  std::filesystem::path C(const std::string& rel) const { return dir_ / "root" / "drive_c" / rel; }
  static void Write(const std::filesystem::path& p, const std::string& text) { wyx::test::WriteFile(p, text); }
  static std::string Read(const std::filesystem::path& p) { return wyx::test::ReadFile(p); }

  RunState lines_;
  ui::FakeServices fakes_;
};

}  // namespace wyx::exec::testing
