// Test fixture for command handlers: a fresh setup run on a private WYX_ROOT, UI fakes, and a
// runner that dispatches script lines through the command table.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/exec/command_registry.h"
#include "engine/exec/file_query_commands.h"
#include "engine/support/file_routines.h"
#include "engine/script/variable_manager.h"
#include "platform/ui/fake_services.h"
#include "platform/win/folders.h"
#include "platform/win/profile.h"
#include "platform/win/root.h"
#include "run_fixture.h"
#include "script_builder.h"

namespace wyx::exec::testing {

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (std::filesystem::temp_directory_path() / "wyxcmd.XXXXXX").string();
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    dir_ = t;
    UseProfile(win::DefaultProfile());
    fakes_.Install();
  }
  void TearDown() override {
    run_.reset();
    root_.reset();
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
      if (!e.is_symlink())
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  // A fresh run on a fresh machine with this profile.
  void UseProfile(const win::Profile& p) {
    run_.reset();
    root_.reset();
    std::filesystem::remove_all(dir_ / "root");
    Write(dir_ / "root" / "machine.ini", win::FormatProfile(p));
    root_ = std::make_shared<win::Root>(dir_ / "root");
    run_ = std::make_unique<SetupRun>(TestPorts(), root_);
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
  static void Write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
  std::shared_ptr<win::Root> root_;
  std::unique_ptr<SetupRun> run_;
  RunState lines_;
  ui::FakeServices fakes_;
};

}  // namespace wyx::exec::testing
