// The cached package: written beside the file installation, placed with the registration, and
// removed with the product.
#include "platform/msi/cached_package.h"

#include <utility>

#include "platform/msi/handles.h"
#include "platform/msi/session.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

// A removal needs only the tables, a repair reads the files from the source again: the copy
// leaves the embedded cabinets out. It opens a database of its own, so it may run beside the
// reads of the call's database.
bool WritePackageWithoutStreams(const fs::path& package, const fs::path& copyPath, const std::vector<std::string>& streams) {
  PMSIHANDLE copy;
  if (OpenDatabaseCopy(package, copyPath, &copy) != ERROR_SUCCESS) return false;
  for (const std::string& name : streams) {
    PMSIHANDLE params = MsiCreateRecord(1);
    MsiRecordSetString(params, 1, name);
    PMSIHANDLE view;
    if (MsiDatabaseOpenView(copy, "DELETE FROM `_Streams` WHERE `Name` = ?", &view) != ERROR_SUCCESS ||
        MsiViewExecute(view, params) != ERROR_SUCCESS)
      return false;
  }
  return MsiDatabaseCommit(copy) == ERROR_SUCCESS;
}

}  // namespace

void CachedPackage::Start(Session& s) {
  if (started_) return;
  started_ = true;
  std::vector<std::string> streams;
  for (auto& row : s.Rows("SELECT `Cabinet` FROM `Media`"))
    if (!row.empty() && row[0].size() >= 2 && row[0][0] == '#') streams.push_back(row[0].substr(1));
  staged_ = s.work.Path() / "package.msi";
  try {
    thread_ = std::thread([this, package = s.packageHost, staged = staged_, streams = std::move(streams)] {
      // Whatever the thread meets is the call's to answer: it is thrown again in Finish.
      try {
        made_ = WritePackageWithoutStreams(package, staged, streams);
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the package is written when the product is registered.
    made_ = WritePackageWithoutStreams(s.packageHost, staged_, streams);
  }
}

fs::path CachedPackage::Finish(Session& s, const std::string& localPackage) {
  Start(s);
  Join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  if (!made_) {
    std::error_code ec;
    fs::copy_file(s.packageHost, staged_, fs::copy_options::overwrite_existing, ec);
    if (ec) s.Fail(1310, "Error writing to file: " + localPackage + " (" + ec.message() + ")");
  }
  return staged_;
}

void PlaceCachedPackage(Session& s, const std::string& localPackage) {
  s.MakeFolders(CacheFolder(s.productCode), nullptr);
  s.Host(localPackage, "cached package");
  s.PlaceFile(s.cachedPackage.Finish(s, localPackage), localPackage);
}

void RemoveCacheFolder(Session& s) {
  auto cache = s.machine.files.ToHostPath(CacheFolder(s.productCode));
  std::error_code ec;
  if (cache) fs::remove_all(*cache, ec);
}

}  // namespace wyx::msi::detail
