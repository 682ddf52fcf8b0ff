// The set-up the whole-program tests of installer-tracked lines share: a machine of the user
// "tester", who is no administrator, the test package tollmark.msi and a support folder beside the
// script source, the script header that names them, and reads of the machine afterwards.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/win/root.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {

class TrackedSetup : public ::testing::Test {
 protected:
  static constexpr const char* kProduct = "{E2E0C0DE-1111-4222-8333-444455556666}";  // data/tollmark.wxs
  static constexpr const char* kRevision = "{7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";

  SetupFolder f;

  void SetUp() override {
    fs::create_directories(f.RootDir());
    std::ofstream(f.RootDir() / "machine.ini") << "[User]\nAdministrator=false\nUserName=tester\nComputerName=TESTPC\n";
    f.WriteFile("support/readme.txt", "support file\n");
    fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark.msi", f.SourceDir() / "tollmark.msi");
  }
  // The script source up to and including its line "script" (eight lines).
  static std::string Header() {
    return std::string("product-code \"") + kProduct + "\"\nrevision-code \"" + kRevision +
           "\"\ntitle \"Tollmark\"\ncompany \"Brenlow\"\nversion \"2.5.1\"\nsupport-folder \"support\"\n"
           "package \"tollmark.msi\"\nscript\n";
  }
  fs::path C(const std::string& rel) const { return f.RootDir() / "drive_c" / rel; }
  // The product cache of the installed setup (its engine is "setup" there).
  fs::path Cache() const { return f.RootDir() / "drive_c/Users/tester/AppData/Local" / kRevision; }
  // A text or number value of the registry's 64-bit view.
  std::optional<std::string> Reg(win::RootKey hive, const std::string& key, const std::string& name) {
    win::Root root(f.RootDir());
    auto v = root.registry().GetValue(hive, key, name, win::View::Reg64);
    if (!v) return std::nullopt;
    if (auto s = v->AsString()) return *s;
    if (auto d = v->AsDword()) return std::to_string(*d);
    return std::nullopt;
  }
};

}  // namespace wyx::e2e
