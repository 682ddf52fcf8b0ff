// The executor's read of a package's assemblies: MsiAssembly's components, then each
// component's MsiAssemblyName values, with the component and the name bound as parameters.
#include "actions/package_assemblies.h"

#include "platform/msi/msi.h"

namespace wyx::actions {
namespace {

// Every row's field 1 of the query, or nullopt when it cannot be opened or run. Rows are
// fetched until none is left or a fetch fails.
std::optional<std::vector<std::string>> Column(msi::MSIHANDLE database, std::string_view query,
                                               const std::vector<std::string>& values) {
  msi::PMSIHANDLE view;
  if (msi::ExecuteWithTexts(database, query, values, &view) != 0) return std::nullopt;
  std::vector<std::string> out;
  for (;;) {
    msi::PMSIHANDLE record;
    if (msi::MsiViewFetch(view, &record) != 0) break;
    out.push_back(msi::MsiRecordGetString(record, 1));
  }
  msi::MsiViewClose(view);
  return out;
}

}  // namespace

std::optional<std::vector<exec::PackageAssembly>> ReadAssemblyTables(const std::string& packageFile) {
  msi::PMSIHANDLE database;
  if (packageFile.empty() || msi::MsiOpenDatabase(packageFile, msi::MSIDBOPEN_READONLY, &database) != 0)
    return std::nullopt;
  auto components = Column(database, "SELECT `Component_` FROM `MsiAssembly`", {});
  if (!components) return std::nullopt;
  constexpr const char* kValues = "SELECT `Value` FROM `MsiAssemblyName` WHERE `Component_` = ? AND `Name` = ?";
  std::vector<exec::PackageAssembly> out;
  for (const std::string& c : *components) {
    auto names = Column(database, kValues, {c, "Name"});
    if (!names) return std::nullopt;
    auto versions = Column(database, kValues, {c, "Version"});
    if (!versions) return std::nullopt;
    out.push_back({c, std::move(*names), std::move(*versions)});
  }
  return out;
}

}  // namespace wyx::actions
