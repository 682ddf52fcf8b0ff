// Test helper: a fresh setup run (FreshRunTest) on a non-administrator profile for the product
// Keyrook.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/exec/services/components.h"
#include "engine/exec/run/engine_state.h"
#include "engine/exec/services/product_cache.h"
#include "engine/exec/run/setup_run.h"
#include "engine/exec/commands/variable_commands.h"
#include "engine/script/variable_manager.h"
#include "platform/msi/products/product_store.h"
#include "platform/win/root.h"
#include "run_fixture.h"

namespace wyx::exec::test {

// Product code that SetUp writes into the script and that RegisterInstalled registers, so a
// registration always matches the running script's product.
inline constexpr const char* kProduct = "{11111111-2222-3333-4444-555555555555}";
// Written as the script's revision code in SetUp; passing it to RegisterInstalled registers the
// same package that is running.
inline constexpr const char* kRevision = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
inline constexpr const char* kOtherRevision = "{99999999-8888-7777-6666-555555555555}";

class CacheFixture : public exec::testing::FreshRunTest {
 protected:
  // NewMachine comes first because it resets run_ and builds a new run; the engine fields below
  // are then filled on that new run, as if setup had started from C:\Setup\.
  void SetUp() override {
    NewMachine(ProfileText());
    EngineState& state = run_->engine;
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
  // Virtual so that a derived fixture can return another profile before SetUp hands it to
  // NewMachine; by default the user is not an administrator.
  virtual std::string ProfileText() { return "[User]\nAdministrator=false\nUserName=tester\nComputerName=TESTPC\n"; }

  std::filesystem::path HostOf(const std::string& winPath) { return Host(winPath); }
  void Write(const std::string& winPath, const std::string& text) { wyx::test::WriteFile(HostOf(winPath), text); }
  std::string Read(const std::string& winPath) { return wyx::test::ReadFile(HostOf(winPath)); }
  bool Exists(const std::string& winPath) { return std::filesystem::exists(HostOf(winPath)); }
  std::string Var(const char* name) { return script::GetVariable(run_->variables, name); }
  EngineState& State() { return run_->engine; }

  // The user's own cache root of this profile.
  std::string UserCache() { return "C:\\Users\\tester\\AppData\\Local\\"; }
  std::string MachineCache() { return "C:\\ProgramData\\"; }

  // Each call writes a per-user registration of kProduct with `packageCode` through a product
  // store on the fixture machine's registry and profile; `advertised` is passed through unchanged.
  void RegisterInstalled(const std::string& packageCode, bool advertised = false) {
    msi::ProductStore store(root_->registry(), root_->profile());
    msi::ProductRegistration p;
    p.ProductCode = kProduct;
    p.PackageCode = packageCode;
    p.ProductName = "Keyrook";
    p.ProductVersion = "1.0.0";
    p.PerMachine = false;
    p.Advertised = advertised;
    store.RegisterProduct(p);
  }

  // Windows path of the package that tests hand to the run; SetUp only sets the string and creates
  // no file there.
  std::string package;
};

}  // namespace wyx::exec::test
