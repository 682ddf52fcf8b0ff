// Major upgrades through the Upgrade table: FindRelatedProducts finds the installed products of
// each row's upgrade code and version range and puts their codes in the row's ActionProperty;
// RemoveExistingProducts removes the ones to be replaced, each in a removal of its own, before
// the new product's install begins (so a failure of the new install leaves them removed, as
// with the action scheduled after InstallValidate).
#include <fstream>
#include <sstream>

#include "platform/msi/call/session.h"
#include "platform/msi/call/steps.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

// Attribute bits of the Upgrade table.
constexpr int kMigrateFeatures = 0x1;
constexpr int kOnlyDetect = 0x2;
constexpr int kIgnoreRemoveFailure = 0x4;
constexpr int kVersionMinInclusive = 0x100;
constexpr int kVersionMaxInclusive = 0x200;
constexpr int kLanguagesExclusive = 0x400;

bool InList(const std::string& list, const std::string& item) {
  for (size_t at = 0; at <= list.size();) {
    size_t e = list.find_first_of(",;", at);
    if (e == std::string::npos) e = list.size();
    if (win::Trim(list.substr(at, e - at)) == item) return true;
    at = e + 1;
  }
  return false;
}

}  // namespace

void FindRelatedProducts(Session& s) {
  auto rows = s.Rows("SELECT `UpgradeCode`, `VersionMin`, `VersionMax`, `Language`, `Attributes`, `Remove`, `ActionProperty` FROM `Upgrade`");
  if (rows.empty()) return;
  s.messages.ActionStart("FindRelatedProducts", "Searching for related applications");
  auto& store = s.machine.store;
  for (auto& row : rows) {
    if (row.size() != 7 || row[6].empty()) continue;
    int attributes = ToInt(row[4]);
    for (auto& [code, perMachine] : store.RelatedProducts(row[0])) {
      // A product is related only to itself in another version, and only in the same context.
      if (win::EqualsNoCase(code, s.productCode) || perMachine != s.perMachine) continue;
      std::string versionText;
      store.MsiGetProductInfo(code, "VersionString", versionText);
      uint32_t version = PackVersion(versionText);
      if (!row[1].empty()) {
        uint32_t min = PackVersion(row[1]);
        if (version < min || (version == min && !(attributes & kVersionMinInclusive))) continue;
      }
      if (!row[2].empty()) {
        uint32_t max = PackVersion(row[2]);
        if (version > max || (version == max && !(attributes & kVersionMaxInclusive))) continue;
      }
      std::string language;
      store.MsiGetProductInfo(code, "Language", language);
      if (!row[3].empty() && !language.empty() && InList(row[3], language) == ((attributes & kLanguagesExclusive) != 0)) continue;
      std::string& found = s.props[row[6]];
      if (InList(found, code)) continue;
      found += (found.empty() ? "" : ";") + code;
      s.messages.Info("FindRelatedProducts: Found application: " + code);
      s.messages.Info("PROPERTY CHANGE: Adding " + row[6] + " property. Its value is '" + found + "'.");
      if (attributes & kOnlyDetect) continue;
      auto it = std::find_if(s.related.begin(), s.related.end(), [&, c = code](const RelatedProduct& r) { return r.productCode == c; });
      if (it == s.related.end()) it = s.related.insert(s.related.end(), RelatedProduct{code, false, false});
      it->migrateFeatures |= (attributes & kMigrateFeatures) != 0;
      it->ignoreRemoveFailure |= (attributes & kIgnoreRemoveFailure) != 0;
    }
  }
}

std::vector<std::string> MigratedFeatures(Session& s) {
  std::vector<std::string> features;
  for (const RelatedProduct& r : s.related) {
    if (!r.migrateFeatures) continue;
    auto host = s.machine.files.ToHostPath(CacheFolder(r.productCode) + "manifest.txt");
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec)) continue;
    std::ifstream in(*host, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (auto m = Manifest::Parse(text.str()))
      for (auto& f : m->features)
        if (std::find(features.begin(), features.end(), f) == features.end()) features.push_back(f);
  }
  return features;
}

void RemoveExistingProducts(Session& s) {
  if (s.related.empty()) return;
  s.messages.ActionStart("RemoveExistingProducts", "Removing applications");
  for (const RelatedProduct& r : s.related) {
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Application: " + r.productCode + ", Command line: REMOVE=ALL");
    uint32_t result = RemoveRelatedProduct(s, r.productCode);
    if (result == ERROR_SUCCESS || result == ERROR_SUCCESS_REBOOT_REQUIRED) continue;
    if (result == ERROR_INSTALL_USEREXIT) throw Cancelled{};
    if (r.ignoreRemoveFailure) {
      s.messages.Info("The removal of " + r.productCode + " failed (" + std::to_string(result) + "); the upgrade goes on.");
      continue;
    }
    s.Fail(1714, "The older version of " + s.productName + " (" + r.productCode + ") cannot be removed: error " +
                     std::to_string(result) + ".");
  }
}

}  // namespace wyx::msi::detail
