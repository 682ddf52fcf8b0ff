// Shared set-up of the installer tests: a private machine root, the test packages copied onto
// its drive C:, and a recorder of the installer's messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/msi/msi.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace wyx::msi::testing {

inline std::filesystem::path PackageSource(const std::string& name) {
  return std::filesystem::path(WYX_MSI_PACKAGES) / (name + ".msi");
}

// Whole-file reads and writes of the shared test helper, under the names these tests use.
using test::ReadFile;
using test::WriteFile;

// Runs one statement with texts bound to its `?` markers.
inline uint32_t Exec(MSIHANDLE db, const std::string& sql, const std::vector<std::string>& values = {}) {
  return ExecuteWithTexts(db, sql, values);
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::make_unique<win::Root>(dir);
    std::filesystem::create_directories(Host("C:\\setup"));
  }
  void TearDown() override {
    MsiCloseAllHandles();
    root.reset();
  }
  std::filesystem::path Host(const std::string& win) { return root->ToHostPath(win).value(); }
  // Copies a test package to C:\setup\<as> and answers its Windows path.
  std::string Package(const std::string& name, const std::string& as = "") {
    std::string file = as.empty() ? name + ".msi" : as;
    std::filesystem::copy_file(PackageSource(name), Host("C:\\setup\\" + file),
                               std::filesystem::copy_options::overwrite_existing);
    return "C:\\setup\\" + file;
  }
  // The whole content of a stream of a package ("" when it has none).
  std::string ReadStream(const std::string& winPath, const std::string& name) {
    PMSIHANDLE db;
    if (MsiOpenDatabase(root->files(), winPath, MSIDBOPEN_READONLY, &db) != ERROR_SUCCESS) return {};
    PMSIHANDLE view;
    PMSIHANDLE rec;
    std::string data;
    if (ExecuteWithTexts(db, "SELECT `Data` FROM `_Streams` WHERE `Name` = ?", {name}, &view) == ERROR_SUCCESS &&
        MsiViewFetch(view, &rec) == ERROR_SUCCESS)
      MsiRecordReadStream(rec, 1, data);
    return data;
  }
  // Changes a package file through the database calls.
  void EditPackage(const std::string& winPath, const std::vector<std::pair<std::string, std::vector<std::string>>>& statements) {
    PMSIHANDLE db;
    ASSERT_EQ(MsiOpenDatabase(root->files(), winPath, MSIDBOPEN_TRANSACT, &db), ERROR_SUCCESS);
    for (auto& [sql, values] : statements) ASSERT_EQ(Exec(db, sql, values), ERROR_SUCCESS) << sql;
    ASSERT_EQ(MsiDatabaseCommit(db), ERROR_SUCCESS);
  }

  test::TempDir temp{"wyxmsi"};
  std::filesystem::path dir = temp.path();
  std::unique_ptr<win::Root> root;
};

// The test product's facts (data/app.wxs).
inline constexpr const char* kMachineCode = "{C0C0C0C0-1111-2222-3333-444444444444}";
inline constexpr const char* kUserCode = "{D0D0D0D0-1111-2222-3333-444444444444}";
inline constexpr const char* kAppDir = "C:\\Program Files\\Orrin\\Tally\\";

// A machine with an installer service.
class ServiceTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    service = std::make_unique<InstallerService>(root->registry(), root->profile(), dir);
  }
  void TearDown() override {
    service.reset();
    MachineTest::TearDown();
  }
  bool Exists(const std::string& win) {
    auto h = root->ToHostPath(win);
    return h && std::filesystem::exists(*h);
  }
  std::unique_ptr<InstallerService> service;
};

// A text property of a database's summary information ("" when unset).
inline std::string SummaryText(MSIHANDLE db, uint32_t property) {
  PMSIHANDLE si;
  if (MsiGetSummaryInformation(db, {}, 0, &si) != ERROR_SUCCESS) return {};
  uint32_t type = 0;
  int iv = 0;
  uint64_t tv = 0;
  std::string text;
  MsiSummaryInfoGetProperty(si, property, &type, &iv, &tv, text);
  return text;
}

// The first field of every row of a query.
inline std::vector<std::string> Column(MSIHANDLE db, const std::string& sql, const std::vector<std::string>& values = {}) {
  std::vector<std::string> out;
  PMSIHANDLE view;
  if (ExecuteWithTexts(db, sql, values, &view) != ERROR_SUCCESS) return {view ? "<execute failed>" : "<bad query>"};
  while (true) {
    PMSIHANDLE rec;
    if (MsiViewFetch(view, &rec) != ERROR_SUCCESS) break;
    out.push_back(MsiRecordGetString(rec, 1));
  }
  return out;
}

}  // namespace wyx::msi::testing
