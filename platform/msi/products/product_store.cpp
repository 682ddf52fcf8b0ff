// The product store: registrations and installed states of products in the registry store.
#include "platform/msi/products/product_store.h"

#include <algorithm>
#include <stdexcept>

#include "platform/win/guid.h"
#include "platform/win/text.h"

namespace wyx::msi {

namespace {

using win::RootKey;
using win::View;

// Under this key each SID has its own Components and Products subkeys, all in the machine hive
// whether the install is per-user or per-machine.
constexpr const char* kUserDataKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData";

using win::AsciiUpper;

// A 32-bit FNV-1a hash whose start value is mixed with the seed. Each character is upper-cased
// first, so "pc1" and "PC1" hash alike.
uint32_t Fnv1a(std::string_view text, uint32_t seed) {
  uint32_t h = 2166136261u ^ seed;
  for (char c : text) {
    h ^= static_cast<unsigned char>(AsciiUpper(c));
    h *= 16777619u;
  }
  return h;
}

// Reverses PackVersion: the top byte, the next byte and the low 16 bits. For example, 0x01020003
// gives "1.2.3".
std::string UnpackVersion(uint32_t v) {
  return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." + std::to_string(v & 0xFFFF);
}

// Answers empty when the value is missing or does not read as a string.
std::string StringValue(win::Registry& r, RootKey root, const std::string& path, const char* name) {
  auto v = r.GetValue(root, path, name, View::Reg64);
  if (!v) return {};
  if (auto s = v->AsString()) return *s;
  return {};
}

}  // namespace

// Reads up to three dot-separated decimal parts into 8, 8 and 16 bits. For example, "10.2.300"
// gives (10<<24)|(2<<16)|300, while "1.256.0" keeps only the low byte of 256 and unpacks as
// "1.0.0".
uint32_t PackVersion(std::string_view version) {
  uint32_t parts[3] = {0, 0, 0};
  int part = 0;
  for (char c : version) {
    if (c == '.') {
      if (++part == 3) break;
    } else if (c >= '0' && c <= '9') {
      parts[part] = parts[part] * 10 + static_cast<uint32_t>(c - '0');
    } else {
      // The first other character ends the parse, so "1.2b" packs as 1.2.0.
      break;
    }
  }
  return ((parts[0] & 0xFF) << 24) | ((parts[1] & 0xFF) << 16) | (parts[2] & 0xFFFF);
}

// Only the computer name goes into the SID: three hashes with seeds 1 to 3 and the fixed ending
// 1000. Every profile on a machine of that name therefore gets the same SID.
std::string UserSid(const win::Profile& profile) {
  const std::string& machine = profile.computer_name;
  return "S-1-5-21-" + std::to_string(Fnv1a(machine, 1)) + "-" + std::to_string(Fnv1a(machine, 2)) + "-" +
         std::to_string(Fnv1a(machine, 3)) + "-1000";
}

// The registry is held by reference, so it must outlive the store. The user's SID is computed once
// here.
ProductStore::ProductStore(win::Registry& registry, const win::Profile& profile)
    : registry_(registry), userSid_(UserSid(profile)) {}

// The per-machine path is meant for the machine hive and the per-user one for the current user's
// hive; each caller picks the root to match.
std::string ProductStore::RegistrationKey(bool perMachine, std::string_view packed) {
  return std::string(perMachine ? "SOFTWARE\\Classes\\Installer\\Products\\" : "Software\\Microsoft\\Installer\\Products\\") +
         std::string(packed);
}

std::string ProductStore::ComponentKey(std::string_view sid, std::string_view packedComponent) {
  return std::string(kUserDataKey) + "\\" + std::string(sid) + "\\Components\\" + std::string(packedComponent);
}

// With an empty code the result ends in a backslash, and UnregisterProduct strips it to reach the
// parent key.
std::string ProductStore::UpgradeCodeKey(bool perMachine, std::string_view packedUpgradeCode) {
  return std::string(perMachine ? "SOFTWARE\\Classes\\Installer\\UpgradeCodes\\" : "Software\\Microsoft\\Installer\\UpgradeCodes\\") +
         std::string(packedUpgradeCode);
}

// Each value name under an upgrade-code key is a packed product code. Only installed or advertised
// products are answered, paired with whether they came from the per-machine list, so a product
// listed in both appears twice.
std::vector<std::pair<std::string, bool>> ProductStore::RelatedProducts(std::string_view upgradeCode) const {
  std::vector<std::pair<std::string, bool>> out;
  std::string packed = PackGuid(upgradeCode);
  if (packed.empty()) return out;
  for (bool machine : {true, false}) {
    RootKey root = machine ? RootKey::LocalMachine : RootKey::CurrentUser;
    for (const auto& v : registry_.EnumValues(root, UpgradeCodeKey(machine, packed), View::Reg64)) {
      std::string code = UnpackGuid(v.name);
      // A name that does not unpack gives an empty code, which is rejected by the state check and
      // by the test below.
      int state = MsiQueryProductState(code);
      if (!code.empty() && (state == INSTALLSTATE_DEFAULT || state == INSTALLSTATE_ADVERTISED)) out.emplace_back(code, machine);
    }
  }
  return out;
}

// Scans the component key under every SID, so clients of every user and of the machine are
// answered. A product registered under two SIDs appears twice.
std::vector<std::string> ProductStore::ComponentClients(std::string_view componentId) const {
  std::vector<std::string> out;
  std::string packed = PackGuid(componentId);
  if (packed.empty()) return out;
  for (const auto& sid : registry_.EnumSubkeys(RootKey::LocalMachine, kUserDataKey, View::Reg64))
    for (const auto& v : registry_.EnumValues(RootKey::LocalMachine, ComponentKey(sid, packed), View::Reg64)) {
      std::string code = UnpackGuid(v.name);
      if (!code.empty()) out.push_back(code);
    }
  return out;
}

std::string ProductStore::InstallPropertiesKey(std::string_view sid, std::string_view packed) {
  return std::string(kUserDataKey) + "\\" + std::string(sid) + "\\Products\\" + std::string(packed) + "\\InstallProperties";
}

// The per-machine registration is tried first, so it wins when both exist. The outputs are left
// unchanged when neither is found.
bool ProductStore::FindRegistration(std::string_view packed, RootKey& root, std::string& path, bool& perMachine) const {
  for (bool machine : {true, false}) {
    RootKey r = machine ? RootKey::LocalMachine : RootKey::CurrentUser;
    std::string p = RegistrationKey(machine, packed);
    if (registry_.KeyExists(r, p, View::Reg64)) {
      root = r;
      path = p;
      perMachine = machine;
      return true;
    }
  }
  return false;
}

// Adds the source to the Net list of the first registration found, machine first, under the next
// number. For example, existing names "1" and "3" give "4". A source already listed, compared
// without case, returns success with no change.
uint32_t ProductStore::MsiSourceListAddSource(std::string_view productCode, std::string_view userName,
                                              uint32_t reserved, std::string_view source) {
  // One source list a product, whichever user adds to it.
  (void)userName;
  (void)reserved;
  if (!IsBracedGuid(productCode) || source.empty()) return ERROR_INVALID_PARAMETER;
  std::string packed = PackGuid(productCode);
  for (bool machine : {true, false}) {
    win::RootKey root = machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    std::string key = ProductStore::RegistrationKey(machine, packed);
    if (!registry_.KeyExists(root, key, win::View::Reg64)) continue;
    std::string net = key + "\\SourceList\\Net";
    int highest = 0;
    // Names that are not numbers take no part in the numbering.
    for (auto& v : registry_.EnumValues(root, net, win::View::Reg64)) {
      if (v.value.AsString() && win::EqualsNoCase(*v.value.AsString(), source)) return ERROR_SUCCESS;
      if (auto n = win::TryParseInt32(v.name)) highest = std::max(highest, *n);
    }
    registry_.SetValue(root, net, std::to_string(highest + 1), win::RegValue::ExpandSz(std::string(source)),
                       win::View::Reg64);
    return ERROR_SUCCESS;
  }
  // Neither the machine nor the user registration exists.
  return ERROR_UNKNOWN_PRODUCT;
}

// DEFAULT when the registration and the owner's install properties both exist, and ADVERTISED when
// only the registration does. ABSENT when no registration is found but some SID has install
// properties, UNKNOWN otherwise, and INVALIDARG for a code that does not pack.
int ProductStore::MsiQueryProductState(std::string_view productCode) const {
  std::string packed = PackGuid(productCode);
  if (packed.empty()) return INSTALLSTATE_INVALIDARG;
  RootKey root;
  std::string path;
  bool perMachine = false;
  if (FindRegistration(packed, root, path, perMachine)) {
    std::string sid = perMachine ? kMachineSid : userSid_;
    return registry_.KeyExists(RootKey::LocalMachine, InstallPropertiesKey(sid, packed), View::Reg64)
               ? INSTALLSTATE_DEFAULT
               : INSTALLSTATE_ADVERTISED;
  }
  // Installed for someone else only.
  for (const auto& sid : registry_.EnumSubkeys(RootKey::LocalMachine, kUserDataKey, View::Reg64))
    if (registry_.KeyExists(RootKey::LocalMachine, InstallPropertiesKey(sid, packed), View::Reg64))
      return INSTALLSTATE_ABSENT;
  return INSTALLSTATE_UNKNOWN;
}

uint32_t ProductStore::MsiGetProductInfo(std::string_view productCode, std::string_view property,
                                         std::string& value) const {
  // Cleared first, so every failure leaves the value empty.
  value.clear();
  std::string packed = PackGuid(productCode);
  if (packed.empty() || property.empty()) return ERROR_INVALID_PARAMETER;
  RootKey root;
  std::string path;
  bool perMachine = false;
  if (!FindRegistration(packed, root, path, perMachine)) return ERROR_UNKNOWN_PRODUCT;
  std::string installed = InstallPropertiesKey(perMachine ? kMachineSid : userSid_, packed);
  bool isInstalled = registry_.KeyExists(RootKey::LocalMachine, installed, View::Reg64);
  if (property == "PackageCode") {
    // The package code is stored packed and is answered in its braced form.
    value = UnpackGuid(StringValue(registry_, root, path, "PackageCode"));
  } else if (property == "ProductName") {
    value = StringValue(registry_, root, path, "ProductName");
  } else if (property == "VersionString") {
    auto v = registry_.GetValue(root, path, "Version", View::Reg64);
    // A Version value that is not a DWORD leaves the value empty but still succeeds.
    if (v && v->AsDword()) value = UnpackVersion(*v->AsDword());
  } else if (property == "Language") {
    auto v = registry_.GetValue(root, path, "Language", View::Reg64);
    if (v && v->AsDword()) value = std::to_string(*v->AsDword());
  } else if (property == "AssignmentType") {
    // Derived from which registration was found, not from the stored Assignment value.
    value = perMachine ? "1" : "0";
  } else if (property == "InstallLocation" || property == "LocalPackage") {
    // These two live under the install properties, so an advertised product has neither.
    if (!isInstalled) return ERROR_UNKNOWN_PROPERTY;
    value = StringValue(registry_, RootKey::LocalMachine, installed, property == "InstallLocation" ? "InstallLocation" : "LocalPackage");
  } else {
    return ERROR_UNKNOWN_PROPERTY;
  }
  return ERROR_SUCCESS;
}

// Both GUIDs are checked before anything changes. The registration is then rebuilt from nothing
// inside one transaction, and an advertised product stops before the install properties.
void ProductStore::RegisterProduct(const ProductRegistration& product) {
  std::string packed = PackGuid(product.ProductCode);
  std::string packedPackage = PackGuid(product.PackageCode);
  if (packed.empty()) throw std::invalid_argument("not a product code: " + product.ProductCode);
  if (packedPackage.empty()) throw std::invalid_argument("not a package code: " + product.PackageCode);
  registry_.Transaction([&] {
    // Dropping the old registration first means a change from per-user to per-machine, or of
    // upgrade code, leaves no earlier key behind.
    UnregisterProduct(product.ProductCode);
    RootKey root = product.PerMachine ? RootKey::LocalMachine : RootKey::CurrentUser;
    std::string reg = RegistrationKey(product.PerMachine, packed);
    registry_.SetValue(root, reg, "ProductName", win::RegValue::Sz(product.ProductName), View::Reg64);
    registry_.SetValue(root, reg, "PackageCode", win::RegValue::Sz(packedPackage), View::Reg64);
    registry_.SetValue(root, reg, "Version", win::RegValue::Dword(PackVersion(product.ProductVersion)), View::Reg64);
    // The Language value is written only for a positive number; other text leaves it out.
    if (auto language = win::TryParseInt32(product.Language); language && *language > 0)
      registry_.SetValue(root, reg, "Language", win::RegValue::Dword(static_cast<uint32_t>(*language)), View::Reg64);
    registry_.SetValue(root, reg, "Assignment", win::RegValue::Dword(product.PerMachine ? 1 : 0), View::Reg64);
    // When there is no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is the name.
    std::string localName = product.LocalPackage.substr(product.LocalPackage.find_last_of("\\/") + 1);
    registry_.SetValue(root, reg + "\\SourceList", "PackageName", win::RegValue::Sz(localName), View::Reg64);
    registry_.CreateKey(root, reg + "\\SourceList\\Media", View::Reg64);
    registry_.CreateKey(root, reg + "\\SourceList\\Net", View::Reg64);
    if (!product.UpgradeCode.empty()) {
      std::string upgrade = PackGuid(product.UpgradeCode);
      if (upgrade.empty()) throw std::invalid_argument("not an upgrade code: " + product.UpgradeCode);
      registry_.SetValue(root, UpgradeCodeKey(product.PerMachine, upgrade), packed, win::RegValue::Sz(""), View::Reg64);
    }
    // This leaves only the lambda, so the remaining values are never written for an advertised
    // product.
    if (product.Advertised) return;
    // The install properties always go to the machine hive, keyed by the machine SID or by the
    // user's SID.
    std::string props = InstallPropertiesKey(product.PerMachine ? kMachineSid : userSid_, packed);
    auto sz = [&](const char* name, const std::string& text) {
      registry_.SetValue(RootKey::LocalMachine, props, name, win::RegValue::Sz(text), View::Reg64);
    };
    sz("DisplayName", product.ProductName);
    sz("DisplayVersion", product.ProductVersion);
    sz("InstallLocation", product.InstallLocation);
    sz("LocalPackage", product.LocalPackage);
  });
}

// A code that does not pack does nothing. Otherwise the call removes both registrations, this
// product's value under every upgrade code in both hives, and its Products subtree under every
// SID.
void ProductStore::UnregisterProduct(std::string_view productCode) {
  std::string packed = PackGuid(productCode);
  if (packed.empty()) return;
  registry_.Transaction([&] {
    registry_.DeleteTree(RootKey::LocalMachine, RegistrationKey(true, packed), View::Reg64);
    registry_.DeleteTree(RootKey::CurrentUser, RegistrationKey(false, packed), View::Reg64);
    for (bool machine : {true, false}) {
      RootKey root = machine ? RootKey::LocalMachine : RootKey::CurrentUser;
      std::string upgrades = UpgradeCodeKey(machine, "");
      upgrades.pop_back();
      for (const auto& code : registry_.EnumSubkeys(root, upgrades, View::Reg64)) {
        std::string key = upgrades + "\\" + code;
        // A key is deleted only when this call removed the product's value from it and nothing is
        // left, so upgrade codes shared with other products stay.
        if (registry_.DeleteValue(root, key, packed, View::Reg64) == win::RegStatus::Ok && registry_.EnumValues(root, key, View::Reg64).empty())
          registry_.DeleteKey(root, key, View::Reg64);
      }
    }
    for (const auto& sid : registry_.EnumSubkeys(RootKey::LocalMachine, kUserDataKey, View::Reg64))
      registry_.DeleteTree(RootKey::LocalMachine,
                           std::string(kUserDataKey) + "\\" + sid + "\\Products\\" + packed, View::Reg64);
  });
}

// True when rootDir holds a real directory, not a link, whose name starts with the work-folder
// prefix and that contains a rollback file entry; symlink_status counts even a link by that name.
// An error while listing ends the scan with false unless a match came first.
bool HasInterruptedCalls(const std::filesystem::path& rootDir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator d(rootDir, ec), end; !ec && d != end; d.increment(ec))
    if (d->path().filename().string().rfind(kWorkFolderPrefix, 0) == 0 && d->is_directory(ec) && !d->is_symlink(ec) &&
        std::filesystem::exists(std::filesystem::symlink_status(d->path() / kRollbackFileName, ec)))
      return true;
  return false;
}

}  // namespace wyx::msi
