// A private Windows root for one test: its machine.ini is what the test writes, its folder goes
// with the test, and the registry view flags are reset afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/support/system_info.h"
#include "platform/win/root.h"

namespace wyx::support::testing {

class TempRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wyx-support-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directories(dir_ / "root");
  }
  void TearDown() override {
    SetRegistryViewFlags(0);
    root_.reset();
    std::filesystem::remove_all(dir_);
  }
  win::Root& MakeRoot(const std::string& ini = "") {
    if (!ini.empty()) std::ofstream(dir_ / "root" / "machine.ini", std::ios::binary) << ini;
    root_ = std::make_unique<win::Root>(dir_ / "root");
    return *root_;
  }
  std::filesystem::path dir_;
  std::unique_ptr<win::Root> root_;
};

}  // namespace wyx::support::testing
