// A private Windows root for one test: its machine.ini is what the test writes, its folder goes
// with the test; MachineIn gives the machine over it that reads the registry in one view.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/support/file_routines.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace wyx::support::testing {

class TempRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace("wyx-support");
    dir_ = temp_->path();
    std::filesystem::create_directories(dir_ / "root");
  }
  void TearDown() override {
    root_.reset();
    temp_.reset();
  }
  win::Root& MakeRoot(const std::string& ini = "") {
    if (!ini.empty()) wyx::test::WriteFile(dir_ / "root" / "machine.ini", ini);
    root_ = std::make_unique<win::Root>(dir_ / "root");
    return *root_;
  }
  // The root made last, as a setup in its first mode ("Win32") sees it, reading in `view`.
  Machine MachineIn(win::View view = win::View::Default) { return Machine{*root_, platform_, view}; }
  std::optional<wyx::test::TempDir> temp_;
  const std::string platform_ = "Win32";
  std::filesystem::path dir_;
  std::unique_ptr<win::Root> root_;
};

}  // namespace wyx::support::testing
