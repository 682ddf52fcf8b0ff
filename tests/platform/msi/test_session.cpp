// Two machines in one process: each database call and each installer call works on the machine
// it is given, never on another one's root.
#include <gtest/gtest.h>

#include "msi_fixture.h"
#include "platform/msi/patches/patch.h"

namespace wyx::msi {
namespace {

namespace fs = std::filesystem;

class TwoMachinesTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    other = std::make_unique<win::Root>(otherDir.path());
    fs::create_directories(other->ToHostPath("C:\\setup").value());
  }
  void TearDown() override {
    other.reset();
    ServiceTest::TearDown();
  }
  test::TempDir otherDir{"wyxmsi2"};
  std::unique_ptr<win::Root> other;
};

TEST_F(TwoMachinesTest, APathNamesTheFileOfTheMachineGiven) {
  std::string pkg = Package("machine");
  PMSIHANDLE db;
  EXPECT_EQ(MsiOpenDatabase(other->files(), pkg, MSIDBOPEN_READONLY, &db), ERROR_OPEN_FAILED);
  EXPECT_EQ(MsiOpenDatabase(root->files(), pkg, MSIDBOPEN_READONLY, &db), ERROR_SUCCESS);
  PMSIHANDLE si;
  EXPECT_EQ(MsiGetSummaryInformation(other->files(), pkg, 0, &si), ERROR_INSTALL_PACKAGE_OPEN_FAILED);
  // A patch is written onto the machine it is made on.
  std::string error;
  ASSERT_EQ(CreatePatch(root->files(), pkg, Package("machine2"), "C:\\setup\\update.msp", error), ERROR_SUCCESS) << error;
  EXPECT_TRUE(Exists("C:\\setup\\update.msp"));
  EXPECT_FALSE(fs::exists(other->ToHostPath("C:\\setup\\update.msp").value()));
}

TEST_F(TwoMachinesTest, AnInstallOnOneMachineLeavesTheOtherAsItWas) {
  std::string pkg = Package("machine");
  InstallerService second(other->registry(), other->profile(), otherDir.path());
  // The package lies on the first machine only: the second one has nothing to install.
  EXPECT_EQ(second.MsiInstallProduct(pkg, ""), ERROR_INSTALL_PACKAGE_OPEN_FAILED);
  ASSERT_EQ(service->MsiInstallProduct(pkg, ""), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(std::string(testing::kAppDir) + "app.txt"));
  EXPECT_FALSE(fs::exists(other->ToHostPath(std::string(testing::kAppDir) + "app.txt").value()));
  EXPECT_EQ(second.MsiQueryProductState(testing::kMachineCode), INSTALLSTATE_UNKNOWN);
  EXPECT_EQ(service->MsiQueryProductState(testing::kMachineCode), INSTALLSTATE_DEFAULT);
}

}  // namespace
}  // namespace wyx::msi
