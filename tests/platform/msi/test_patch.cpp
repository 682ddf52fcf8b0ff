// Patches: made from two builds of the test product, applied to the installed product, refused
// for a product that is not installed or a file that is no patch; a cancel puts the old files back.
#include <gtest/gtest.h>

#include "msi_fixture.h"
#include "platform/msi/patches/patch.h"
#include "platform/msi/products/product_store.h"

namespace wyx::msi {
namespace {

using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kCode = testing::kMachineCode;
constexpr const char* kApp = "C:\\Program Files\\Orrin\\Tally\\app.txt";

class PatchTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    old = Package("machine");
    std::string newer = Package("machine2");
    std::string error;
    ASSERT_EQ(CreatePatch(root->files(), old, newer, "C:\\setup\\update.msp", error), ERROR_SUCCESS) << error;
  }
  // Asks for the installed product's VersionString. When the query fails, v stays empty, which
  // matches no expected version.
  std::string Version() {
    std::string v;
    service->MsiGetProductInfo(kCode, "VersionString", v);
    return v;
  }
  std::string old;
};

TEST_F(PatchTest, CarriesTheChangedFilesOnly) {
  PMSIHANDLE db;
  ASSERT_EQ(MsiOpenDatabase(root->files(), "C:\\setup\\update.msp", MSIDBOPEN_READONLY, &db), ERROR_SUCCESS);
  // Only app.txt differs between the two builds, so the PatchFile table holds that one file. The
  // template summary field names the product the patch targets.
  EXPECT_EQ(testing::Column(db, "SELECT `File` FROM `PatchFile`"), std::vector<std::string>{"app.txt"});
  EXPECT_EQ(testing::Column(db, "SELECT `Value` FROM `PatchProperty` WHERE `Property` = 'ProductVersion'"),
            std::vector<std::string>{"1.0.1"});
  EXPECT_EQ(testing::SummaryText(db, PID_TEMPLATE), kCode);

  std::string error;
  // Two identical builds give the patch nothing to carry, so the call fails and leaves no file
  // behind. A build of another product ("user") is refused as a target mismatch.
  EXPECT_EQ(CreatePatch(root->files(), old, old, "C:\\setup\\same.msp", error), ERROR_FUNCTION_FAILED);
  EXPECT_FALSE(fs::exists(Host("C:\\setup\\same.msp")));
  EXPECT_EQ(CreatePatch(root->files(), old, Package("user"), "C:\\setup\\other.msp", error), ERROR_PATCH_TARGET_NOT_FOUND);
}

TEST_F(PatchTest, ApplyingUpdatesFilesAndVersionAndRemovalStillCleans) {
  ASSERT_EQ(service->MsiInstallProduct(old, ""), ERROR_SUCCESS);
  // The readme is read before the patch so its unchanged text can be compared afterwards.
  std::string readme = ReadFile(Host("C:\\Program Files\\Orrin\\Tally\\readme.txt"));
  ASSERT_EQ(service->MsiApplyPatch("C:\\setup\\update.msp", "", 0, "ADDLOCAL=ALL"), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(Host(kApp)), "main program, patched\n");
  EXPECT_EQ(ReadFile(Host("C:\\Program Files\\Orrin\\Tally\\readme.txt")), readme);
  EXPECT_EQ(Version(), "1.0.1");
  EXPECT_EQ(*root->registry().GetValue(win::RootKey::LocalMachine,
                                       std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kCode,
                                       "DisplayVersion")->AsString(),
            "1.0.1");
  // Applying it again changes nothing and succeeds.
  EXPECT_EQ(service->MsiApplyPatch("C:\\setup\\update.msp", "", 0, ""), ERROR_SUCCESS);
  // The removal runs with the unpatched package's path and still takes out the vendor folder,
  // including the patched file.
  ASSERT_EQ(service->MsiInstallProduct(old, "REMOVE=ALL"), ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(Host("C:\\Program Files\\Orrin")));
}

// A patched product repairs to its patched state: a lost or changed patched file comes back
// patched, the version stays the patch's, and the removal takes the kept patch along.
TEST_F(PatchTest, ARepairAfterThePatchPutsThePatchedFileBack) {
  ASSERT_EQ(service->MsiInstallProduct(old, ""), ERROR_SUCCESS);
  ASSERT_EQ(service->MsiApplyPatch("C:\\setup\\update.msp", "", 0, ""), ERROR_SUCCESS);
  fs::remove(Host("C:\\setup\\update.msp"));  // the repair needs no copy of its own
  // The second pass runs after the first repair has restored the file, so it overwrites a file
  // that is present with other text.
  for (bool removed : {true, false}) {
    SCOPED_TRACE(removed ? "the file removed" : "the file changed");
    if (removed) fs::remove(Host(kApp));
    else WriteFile(Host(kApp), "damaged\n");
    // Each repair writes its log to the test folder, so a failed repair prints that log with the
    // assertion.
    service->MsiEnableLog(0x7FFF, root->ToWindowsPath(dir / "repair.log"), 0);
    ASSERT_EQ(service->MsiConfigureProduct(kCode, 0, INSTALLSTATE_DEFAULT), ERROR_SUCCESS) << ReadFile(dir / "repair.log");
    EXPECT_EQ(ReadFile(Host(kApp)), "main program, patched\n");
    EXPECT_EQ(Version(), "1.0.1");
  }
  ASSERT_EQ(service->MsiConfigureProduct(kCode, 0, INSTALLSTATE_ABSENT), ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(Host("C:\\Program Files\\Orrin")));
  // The cached copy under C:\Windows\Installer, named by the packed product code, goes with the
  // removal as well.
  EXPECT_FALSE(fs::exists(Host("C:\\Windows\\Installer\\" + PackGuid(kCode))));
}

TEST_F(PatchTest, RefusesWhatItCannotPatch) {
  // Before the product is installed, the patch has no target. After installing, a missing file and
  // a text file both fail to open, and a package that does open fails as no patch. None of these
  // refusals change the installed file or the version.
  EXPECT_EQ(service->MsiApplyPatch("C:\\setup\\update.msp", "", 0, ""), ERROR_PATCH_TARGET_NOT_FOUND);
  ASSERT_EQ(service->MsiInstallProduct(old, ""), ERROR_SUCCESS);
  EXPECT_EQ(service->MsiApplyPatch("C:\\setup\\none.msp", "", 0, ""), ERROR_PATCH_PACKAGE_OPEN_FAILED);
  EXPECT_EQ(service->MsiApplyPatch(old, "", 0, ""), ERROR_PATCH_PACKAGE_INVALID) << "a package is no patch";
  WriteFile(Host("C:\\setup\\text.msp"), "text");
  EXPECT_EQ(service->MsiApplyPatch("C:\\setup\\text.msp", "", 0, ""), ERROR_PATCH_PACKAGE_OPEN_FAILED);
  EXPECT_EQ(ReadFile(Host(kApp)), "main program\n");
  EXPECT_EQ(Version(), "1.0.0");
}

struct Canceller {
  // Cancels only at the action-data message that names app.txt and answers OK to every other
  // message. The run therefore gets partway, up to that file, before it ends.
  static int Handler(void*, uint32_t type, const char* message) {
    return (type & INSTALLMESSAGE_TYPEMASK) == INSTALLMESSAGE_ACTIONDATA && std::string(message).find("app.txt") != std::string::npos
               ? IDCANCEL
               : IDOK;
  }
};

TEST_F(PatchTest, CancelKeepsTheOldFiles) {
  ASSERT_EQ(service->MsiInstallProduct(old, ""), ERROR_SUCCESS);
  service->MsiSetExternalUI(&Canceller::Handler, 0x7FDF | INSTALLLOGMODE_PROGRESS, nullptr);
  // The cancel ends the apply with the user-exit code, and both the file and the version read as
  // they did before.
  EXPECT_EQ(service->MsiApplyPatch("C:\\setup\\update.msp", "", 0, ""), ERROR_INSTALL_USEREXIT);
  EXPECT_EQ(ReadFile(Host(kApp)), "main program\n");
  EXPECT_EQ(Version(), "1.0.0");
}

}  // namespace
}  // namespace wyx::msi
