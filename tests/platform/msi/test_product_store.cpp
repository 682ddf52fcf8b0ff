// The product store: packed codes, registration and the installer's product queries.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/msi/products/product_store.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace wyx::msi {
namespace {

constexpr const char* kProduct = "{12345678-ABCD-EF01-2345-6789ABCDEF01}";
constexpr const char* kPackage = "{AAAAAAAA-1111-2222-3333-444444444444}";

// Packing reverses the first three groups character by character and swaps the two characters of
// each byte in the last two groups. So 12345678 becomes 87654321, ABCD becomes DCBA, EF01 becomes
// 10FE and 2345 becomes 3254. Lower-case input packs to the same upper-case text.
TEST(PackGuid, PacksAndUnpacks) {
  EXPECT_EQ(PackGuid(kProduct), "87654321DCBA10FE32547698BADCFE10");
  EXPECT_EQ(PackGuid("{12345678-abcd-ef01-2345-6789abcdef01}"), "87654321DCBA10FE32547698BADCFE10");
  EXPECT_EQ(UnpackGuid("87654321DCBA10FE32547698BADCFE10"), kProduct);
  // Each of these packs to empty text: no braces, a non-hex character, a misplaced hyphen, or a
  // missing closing brace.
  for (const char* bad : {"", "12345678-ABCD-EF01-2345-6789ABCDEF01", "{12345678-ABCD-EF01-2345-6789ABCDEF0G}",
                          "{12345678ABCD-EF01-2345-6789ABCDEF01-}", "{12345678-ABCD-EF01-2345-6789ABCDEF01"})
    EXPECT_EQ(PackGuid(bad), "") << bad;
  // A packed code of 31 characters, or one with a non-hex character, unpacks to empty text.
  EXPECT_EQ(UnpackGuid("87654321DCBA10FE32549876BADCFE1"), "");
  EXPECT_EQ(UnpackGuid("87654321DCBA10FE32549876BADCFE1X"), "");
}

class ProductStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::make_unique<win::Root>(dir);
    store = std::make_unique<ProductStore>(root->registry(), root->profile());
  }
  // The store is released before the root, the reverse of the order SetUp made them in, since it
  // was built on the root's registry and profile.
  void TearDown() override {
    store.reset();
    root.reset();
  }
  // One product with fixed codes and texts. Only the per-machine and advertised flags vary between
  // calls, and the tests register it again with other flags over an earlier registration.
  ProductRegistration Product(bool perMachine, bool advertised) {
    ProductRegistration p;
    p.ProductCode = kProduct;
    p.PackageCode = kPackage;
    p.ProductName = "Keyrook";
    p.ProductVersion = "2.5.1234";
    p.InstallLocation = "C:\\Program Files\\Keyrook\\";
    p.LocalPackage = "C:\\Windows\\Installer\\1a2b.msi";
    p.PerMachine = perMachine;
    p.Advertised = advertised;
    return p;
  }
  test::TempDir temp{"wyxmsi"};
  std::filesystem::path dir = temp.path();
  std::unique_ptr<win::Root> root;
  std::unique_ptr<ProductStore> store;
};

TEST_F(ProductStoreTest, StatesOfUnknownAdvertisedAndInstalledProducts) {
  // A code that is not a GUID is an invalid argument. A well-formed code that was never registered
  // is unknown.
  EXPECT_EQ(store->MsiQueryProductState("not a guid"), INSTALLSTATE_INVALIDARG);
  EXPECT_EQ(store->MsiQueryProductState(kProduct), INSTALLSTATE_UNKNOWN);
  // Both installation scopes are checked. Unregistering at the end of each pass leaves the store
  // empty for the next one.
  for (bool perMachine : {true, false}) {
    store->RegisterProduct(Product(perMachine, true));
    EXPECT_EQ(store->MsiQueryProductState(kProduct), INSTALLSTATE_ADVERTISED) << perMachine;
    store->RegisterProduct(Product(perMachine, false));
    EXPECT_EQ(store->MsiQueryProductState(kProduct), INSTALLSTATE_DEFAULT) << perMachine;
    // Letter case of the code does not matter.
    EXPECT_EQ(store->MsiQueryProductState("{12345678-abcd-ef01-2345-6789abcdef01}"), INSTALLSTATE_DEFAULT);
    store->UnregisterProduct(kProduct);
    EXPECT_EQ(store->MsiQueryProductState(kProduct), INSTALLSTATE_UNKNOWN) << perMachine;
  }
}

TEST_F(ProductStoreTest, InstalledForAnotherUserIsAbsent) {
  std::string packed = PackGuid(kProduct);
  // Only the install properties under another user's SID are written. The product is then reported
  // absent rather than unknown.
  root->registry().SetValue(win::RootKey::LocalMachine, ProductStore::InstallPropertiesKey("S-1-5-21-1-2-3-1001", packed),
                            "DisplayName", win::RegValue::Sz("Keyrook"), win::View::Reg64);
  EXPECT_EQ(store->MsiQueryProductState(kProduct), INSTALLSTATE_ABSENT);
}

TEST_F(ProductStoreTest, ProductInfo) {
  std::string v;
  EXPECT_EQ(store->MsiGetProductInfo(kProduct, "PackageCode", v), ERROR_UNKNOWN_PRODUCT);
  EXPECT_EQ(store->MsiGetProductInfo("x", "PackageCode", v), ERROR_INVALID_PARAMETER);
  store->RegisterProduct(Product(false, false));
  struct Case {
    const char* property;
    const char* value;
  } cases[] = {{"PackageCode", kPackage},
               {"ProductName", "Keyrook"},
               {"VersionString", "2.5.1234"},
               {"AssignmentType", "0"},
               {"InstallLocation", "C:\\Program Files\\Keyrook\\"},
               {"LocalPackage", "C:\\Windows\\Installer\\1a2b.msi"}};
  for (const auto& c : cases) {
    EXPECT_EQ(store->MsiGetProductInfo(kProduct, c.property, v), ERROR_SUCCESS) << c.property;
    EXPECT_EQ(v, c.value) << c.property;
  }
  EXPECT_EQ(store->MsiGetProductInfo(kProduct, "Nonsense", v), ERROR_UNKNOWN_PROPERTY);
  // The package code is stored packed, as the installer keeps it.
  auto raw = root->registry().GetValue(win::RootKey::CurrentUser, ProductStore::RegistrationKey(false, PackGuid(kProduct)),
                                       "PackageCode", win::View::Reg64);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw->AsString(), PackGuid(kPackage));
  // Registered again as per-machine and advertised, the product reports no install location. Its
  // assignment type becomes "1", where the per-user registration read "0".
  store->RegisterProduct(Product(true, true));
  EXPECT_EQ(store->MsiGetProductInfo(kProduct, "InstallLocation", v), ERROR_UNKNOWN_PROPERTY);
  EXPECT_EQ(store->MsiGetProductInfo(kProduct, "AssignmentType", v), ERROR_SUCCESS);
  EXPECT_EQ(v, "1");
}

TEST_F(ProductStoreTest, RegistrationRefusesBadCodesAndLeavesTheSourceListKeys) {
  auto p = Product(true, false);
  p.PackageCode = "nope";
  // A package code that is not a GUID throws, and the product stays unknown, so nothing of the
  // failed registration is left.
  EXPECT_THROW(store->RegisterProduct(p), std::invalid_argument);
  EXPECT_EQ(store->MsiQueryProductState(kProduct), INSTALLSTATE_UNKNOWN);
  store->RegisterProduct(Product(true, false));
  // The installer run updates these keys and never creates them.
  std::string packed = PackGuid(kProduct);
  EXPECT_TRUE(root->registry().KeyExists(win::RootKey::ClassesRoot, "Installer\\Products\\" + packed + "\\SourceList\\Net",
                                         win::View::Reg64));
}

// Two profiles that differ only in computer name must give different SIDs. rfind with start 0
// checks that the SID begins with the "S-1-5-21-" prefix.
TEST(UserSid, StableForAComputer) {
  win::Profile a, b;
  a.computer_name = "HOST1";
  b.computer_name = "HOST2";
  EXPECT_EQ(UserSid(a), UserSid(a));
  EXPECT_NE(UserSid(a), UserSid(b));
  EXPECT_EQ(UserSid(a).rfind("S-1-5-21-", 0), 0u);
}

}  // namespace
}  // namespace wyx::msi
