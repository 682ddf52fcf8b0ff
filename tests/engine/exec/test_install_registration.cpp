// The product's registration: the cache it writes after an install (whole, and with one commit
// of the attribute store), which cache folders a removal may take, and the version numbers of
// the uninstall entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cache_fixture.h"
#include "engine/exec/run/command_context.h"
#include "engine/exec/run/engine_modules.h"
#include "engine/exec/services/install_registration.h"
#include "platform/win/registry.h"

namespace wyx::exec {
namespace {

class RegisterInstalledProductTest : public test::CacheFixture {
 protected:
  void SetUp() override {
    CacheFixture::SetUp();
    run_->ports.installer = std::make_shared<InstallerPort>();
    script::DefineVariable(run_->variables, "TITLE", "Keyrook", "t");
    script::DefineVariable(run_->variables, "ZELK_COMPRESS_INSTALLER_CACHE", "TRUE", "t");
    script::DefineVariable(run_->variables, "TARGETDIR", "C:\\Program Files\\Keyrook\\", "t");
    for (const char* name : {"keyrook.exe", "keyrook.msi", "keyrook.res", "wyx.lib"}) Write(std::string("C:\\Setup\\") + name, name);
    for (const char* module : kEngineModules) Write(std::string("C:\\Setup\\") + module, module);
  }
  void Register(CacheStaging* staged = nullptr) {
    CommandContext c(*run_, lines_, 0);
    RegisterInstalledProduct(c, false, staged);
  }
  StagedCopies Stage() {
    CommandContext c(*run_, lines_, 0);
    return StageSetupCopies(c);
  }
  std::string Cache() { return UserCache() + test::kRevision + "\\"; }
  std::vector<std::string> CacheNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(HostOf(Cache()))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  RunState lines_;
};

// The cache holds the whole setup and its state once the entries name it, with no temporary file
// left; a second registration (a repair or modify) replaces the copies. All the attributes a
// registration sets in the cache are one commit of the attribute store (not one a file), the
// making of the store on a new machine included.
TEST_F(RegisterInstalledProductTest, TheCacheIsWrittenWholeWithOneAttributeCommit) {
  ASSERT_EQ(testing::AttributeStoreCommits(dir_ / "root"), 0u);
  Register();
  EXPECT_EQ(testing::AttributeStoreCommits(dir_ / "root"), 1u) << "a store made by the registration in its one commit";
  std::vector<std::string> expected = {"instance.dat", "keyrook.dat", "keyrook.exe", "keyrook.lnk", "keyrook.msi",
                                       "keyrook.par", "keyrook.res", "wyx.lib"};
  for (const char* module : kEngineModules) expected.push_back(module);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(CacheNames(), expected);
  EXPECT_EQ(Read(Cache() + "keyrook.exe"), "keyrook.exe");
  EXPECT_EQ(Read(Cache() + "wyxmsiexec"), "wyxmsiexec");
  auto entry = root_->registry().GetValue(win::RootKey::CurrentUser,
                                          "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Keyrook", "ModifyPath");
  ASSERT_TRUE(entry && entry->AsString());
  EXPECT_EQ(*entry->AsString(), Cache() + "keyrook.exe");

  Write("C:\\Setup\\keyrook.exe", "the repaired engine");
  const std::uint32_t before = testing::AttributeStoreCommits(dir_ / "root");
  Register();
  EXPECT_EQ(testing::AttributeStoreCommits(dir_ / "root") - before, 1u) << "one commit for the cache, not one per file";
  EXPECT_EQ(Read(Cache() + "keyrook.exe"), "the repaired engine");
  EXPECT_EQ(CacheNames(), expected);
}

constexpr const char* kCode = "{E2E0C0DE-1111-4222-8333-444455556666}";
constexpr const char* kRoot = "C:\\Users\\tester\\AppData\\Local\\";

// The copies made while the installer runs show in the cache only when the registration takes
// them: an install that failed (the copies dropped) leaves a first cache folder unmade and an
// existing cache as it was, without a temporary file.
TEST_F(RegisterInstalledProductTest, CopiesMadeDuringTheInstallShowOnlyWhenTaken) {
  Stage().reset();
  EXPECT_FALSE(Exists(Cache()));

  StagedCopies staged = Stage();
  ASSERT_TRUE(staged);
  Register(staged.get());
  staged.reset();
  const std::vector<std::string> installed = CacheNames();
  EXPECT_EQ(installed.size(), 8u + std::size(kEngineModules));
  EXPECT_EQ(Read(Cache() + "keyrook.exe"), "keyrook.exe");
  EXPECT_EQ(Read(Cache() + "wyxqt.so"), "wyxqt.so");

  Write("C:\\Setup\\keyrook.exe", "a newer engine");
  Stage().reset();
  EXPECT_EQ(Read(Cache() + "keyrook.exe"), "keyrook.exe");
  EXPECT_EQ(CacheNames(), installed);

  staged = Stage();
  Register(staged.get());
  staged.reset();
  EXPECT_EQ(Read(Cache() + "keyrook.exe"), "a newer engine");
  EXPECT_EQ(CacheNames(), installed);
}

TEST(CacheFolderRefusal, OnlyABracedGuidFolderInsideTheRootWithATitle) {
  struct Case {
    const char* root;
    const char* revision;
    const char* product;
    const char* title;
    bool allowed;
  };
  const Case cases[] = {
      {kRoot, kCode, kCode, "Tollmark", true},
      {kRoot, "", kCode, "Tollmark", false},                  // the cache root itself
      {kRoot, "..", kCode, "Tollmark", false},                // out of the root
      {kRoot, "{E2E0C0DE-1111}", kCode, "Tollmark", false},   // not a whole GUID
      {kRoot, "E2E0C0DE-1111-4222-8333-444455556666", kCode, "Tollmark", false},  // no braces
      {kRoot, "{E2E0C0DE-1111-4222-8333-44445555666G}", kCode, "Tollmark", false},
      {kRoot, kCode, "{not a guid}", "Tollmark", false},
      {kRoot, kCode, kCode, "", false},
      {kRoot, kCode, kCode, "\\\\", false},                   // the Uninstall key itself
      {"", kCode, kCode, "Tollmark", false},                  // no drive
  };
  for (const auto& c : cases)
    EXPECT_EQ(CacheFolderRefusal(c.root, c.revision, c.product, c.title).empty(), c.allowed)
        << c.root << " " << c.revision << " " << c.product << " '" << c.title << "'";
}

TEST(VersionPart, NumbersOrZero) {
  struct Case {
    const char* version;
    int index;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"2.5.1", 0, 2},  {"2.5.1", 1, 5},  {"2.5.1", 2, 1}, {"2", 1, 0},       {"", 0, 0},
      {"2.x.1", 1, 0},  {"x.5", 0, 0},    {"2.5b", 1, 0},  {"-1.2", 0, 0},    {"99999999999.1", 0, 0},
      {"10.04", 1, 4},  {"2..1", 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionPart(c.version, c.index), c.expected) << c.version << " " << c.index;
}

}  // namespace
}  // namespace wyx::exec
