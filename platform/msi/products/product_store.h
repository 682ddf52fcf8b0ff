// The installer's record of products on this machine, kept in the registry store in the
// installer's own key layout, and the product queries the engine asks of it.
//
// Layout (every key in the native view, as the installer service keeps them shared):
//   advertised registration (per machine)  HKLM\SOFTWARE\Classes\Installer\Products\<packed>
//   advertised registration (per user)     HKCU\Software\Microsoft\Installer\Products\<packed>
//       "ProductName", "PackageCode" (packed), "Version" (DWORD), "Assignment" (DWORD 1 machine,
//       0 user), subkey SourceList ("PackageName", Media\, Net\)
//   installed state   HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Installer\UserData
//                     \<SID>\Products\<packed>\InstallProperties
//       "DisplayName", "DisplayVersion", "InstallLocation", "LocalPackage"
//   component clients HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Installer\UserData
//                     \<SID>\Components\<packed component GUID>
//       one value per client product: name its packed product code, data the component's key path
//   upgrade codes     HKLM\SOFTWARE\Classes\Installer\UpgradeCodes\<packed upgrade code> (per machine)
//                     HKCU\Software\Microsoft\Installer\UpgradeCodes\<packed upgrade code> (per user)
//       one empty value per product: its packed product code
// <SID> is S-1-5-18 for a per-machine product, else the user's SID (UserSid). A product counts as
// installed when its registration and its InstallProperties exist, as advertised when only the
// registration exists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/msi/msi.h"
#include "platform/win/guid.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"

namespace wyx::msi {

inline constexpr const char* kMachineSid = "S-1-5-18";

// The installer's packed GUIDs name the store's keys (platform/win/guid.h).
using win::IsBracedGuid;
using win::PackGuid;
using win::UnpackGuid;

// A product version "a.b.c" as the installer keeps it in a DWORD: a in the top byte, b in the
// next, c in the low word (a fourth field is not kept).
uint32_t PackVersion(std::string_view version);

// The SID the stand-in gives the profile's user: a fixed machine part derived from the
// computer name and the relative id 1000.
std::string UserSid(const win::Profile& profile);

// What the install executor records of an installed or advertised product (and what tests
// register directly).
struct ProductRegistration {
  std::string ProductCode;  // braced GUID
  std::string PackageCode;  // braced GUID (the package's revision number)
  std::string ProductName;
  std::string ProductVersion;  // "a.b.c"
  std::string InstallLocation;
  std::string UpgradeCode;  // braced GUID, or empty
  std::string Language;     // the ProductLanguage (a decimal LCID), or empty
  std::string LocalPackage;  // the cached package file
  bool PerMachine = true;
  bool Advertised = false;  // registered without being installed
};

class ProductStore {
 public:
  ProductStore(win::Registry& registry, const win::Profile& profile);

  // INSTALLSTATE_DEFAULT installed (per machine or for this user), INSTALLSTATE_ADVERTISED,
  // INSTALLSTATE_ABSENT installed for another user only, INSTALLSTATE_UNKNOWN not known,
  // INSTALLSTATE_INVALIDARG for a text that is not a braced GUID.
  int MsiQueryProductState(std::string_view productCode) const;
  // Properties: "PackageCode" (braced GUID), "ProductName", "VersionString", "Language", "AssignmentType"
  // ("1" machine, "0" user), "InstallLocation", "LocalPackage" (the last two only once
  // installed). ERROR_UNKNOWN_PRODUCT for a product neither installed nor advertised here.
  uint32_t MsiGetProductInfo(std::string_view productCode, std::string_view property, std::string& value) const;

  // Adds `source` to the network sources of the product's source list (per machine first) unless
  // it is there: ERROR_UNKNOWN_PRODUCT when the product is registered neither way.
  uint32_t MsiSourceListAddSource(std::string_view productCode, std::string_view userName, uint32_t reserved,
                                  std::string_view source);

  // Records a product (replacing an earlier record of the same code) in one transaction.
  // Throws std::invalid_argument for codes that are not braced GUIDs.
  void RegisterProduct(const ProductRegistration& product);
  // Removes every record of the product (both assignments, every SID).
  void UnregisterProduct(std::string_view productCode);

  // The products installed or advertised here with the upgrade code (braced, upper case), and
  // whether each is per machine.
  std::vector<std::pair<std::string, bool>> RelatedProducts(std::string_view upgradeCode) const;
  // The products that keep a component (braced component GUID) installed, for every SID.
  std::vector<std::string> ComponentClients(std::string_view componentId) const;

  // Key paths of the layout above.
  static std::string RegistrationKey(bool perMachine, std::string_view packed);
  static std::string InstallPropertiesKey(std::string_view sid, std::string_view packed);
  static std::string ComponentKey(std::string_view sid, std::string_view packedComponent);
  static std::string UpgradeCodeKey(bool perMachine, std::string_view packedUpgradeCode);
  // The SID whose records an installation of the assignment keeps.
  std::string SidOf(bool perMachine) const { return perMachine ? kMachineSid : userSid_; }

 private:
  // The registration key that holds the product for this user: per machine first.
  bool FindRegistration(std::string_view packed, win::RootKey& root, std::string& path, bool& perMachine) const;

  win::Registry& registry_;
  std::string userSid_;
};

// An installer call's work folder in the machine root ("msi-work." and a unique part) and the
// rollback file in it that holds the undo of every change made so far.
inline constexpr const char* kWorkFolderPrefix = "msi-work.";
inline constexpr const char* kRollbackFileName = "rollback";
// Whether a call of this machine root left its rollback file: one that ended without finishing
// (killed), or one that runs at this moment. The installer service's next call undoes the first
// kind before anything else; a caller that asks about products first lets it do so.
bool HasInterruptedCalls(const std::filesystem::path& rootDir);

}  // namespace wyx::msi
