// Test helper: a private WYX_ROOT with a non-administrator profile and a fresh setup run on it
// for the product Keyrook.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/exec/components.h"
#include "engine/exec/engine_state.h"
#include "engine/exec/product_cache.h"
#include "engine/exec/setup_run.h"
#include "engine/exec/variable_commands.h"
#include "engine/script/variable_manager.h"
#include "platform/msi/product_store.h"
#include "platform/win/root.h"
#include "run_fixture.h"

namespace wyx::exec::test {

inline constexpr const char* kProduct = "{11111111-2222-3333-4444-555555555555}";
inline constexpr const char* kRevision = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
inline constexpr const char* kOtherRevision = "{99999999-8888-7777-6666-555555555555}";

class CacheFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "wyxcache.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    std::filesystem::create_directories(dir / "root");
    std::ofstream(dir / "root" / "machine.ini") << ProfileText();
    root = std::make_shared<win::Root>(dir / "root");
    run = std::make_unique<SetupRun>(exec::testing::TestPorts(), root);
    EngineState& state = run->engine;
    state.Script.ProductCode = kProduct;
    state.Script.RevisionCode = kRevision;
    state.Script.ProductTitle = "Keyrook";
    state.ProgramFile = "C:\\Setup\\keyrook.exe";
    state.ProgramFolder = "C:\\Setup\\";
    state.ProgramBaseName = "keyrook";
    state.TempFolder = "C:\\Users\\tester\\AppData\\Local\\Temp\\";
    state.DataFolder = "C:\\Setup\\data\\";
    package = "C:\\Setup\\keyrook.msi";
  }
  void TearDown() override {
    run.reset();
    root.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  virtual std::string ProfileText() { return "[User]\nAdministrator=false\nUserName=tester\nComputerName=TESTPC\n"; }

  std::filesystem::path HostOf(const std::string& winPath) { return root->ToHostPath(winPath).value(); }
  void Write(const std::string& winPath, const std::string& text) {
    auto p = HostOf(winPath);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string Read(const std::string& winPath) {
    std::ifstream in(HostOf(winPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& winPath) { return std::filesystem::exists(HostOf(winPath)); }
  std::string Var(const char* name) { return script::GetVariable(run->variables, name); }
  EngineState& State() { return run->engine; }

  // The user's own cache root of this profile.
  std::string UserCache() { return "C:\\Users\\tester\\AppData\\Local\\"; }
  std::string MachineCache() { return "C:\\ProgramData\\"; }

  void RegisterInstalled(const std::string& packageCode, bool advertised = false) {
    msi::ProductStore store(root->registry(), root->profile());
    msi::ProductRegistration p;
    p.ProductCode = kProduct;
    p.PackageCode = packageCode;
    p.ProductName = "Keyrook";
    p.ProductVersion = "1.0.0";
    p.PerMachine = false;
    p.Advertised = advertised;
    store.RegisterProduct(p);
  }

  std::filesystem::path dir;
  std::shared_ptr<win::Root> root;
  std::unique_ptr<SetupRun> run;
  std::string package;
};

}  // namespace wyx::exec::test
