// The cached package: written beside the file installation, placed with the registration, and
// removed with the product.
#include "platform/msi/products/cached_package.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "platform/msi/database/handles.h"
#include "platform/msi/call/session.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

// Takes the rows out of the copy's Property table: a password or hidden property the package
// carries (one the setup queued into it) stays out of the file the product leaves behind.
bool StripProperties(MSIHANDLE copy, const std::vector<std::string>& secrets) {
  for (const std::string& name : secrets) {
    PMSIHANDLE params = MsiCreateRecord(1);
    MsiRecordSetString(params, 1, name);
    PMSIHANDLE view;
    if (MsiDatabaseOpenView(copy, "DELETE FROM `Property` WHERE `Property` = ?", &view) != ERROR_SUCCESS ||
        MsiViewExecute(view, params) != ERROR_SUCCESS)
      return false;
  }
  return true;
}

// The database's string pool keeps a deleted row's texts: each secret value left in the file is
// overwritten with as many "*" (its length in the pool stays right, no row refers to it).
bool ScrubValues(const fs::path& file, const std::vector<std::string>& values) {
  if (values.empty()) return true;
  std::string data;
  {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (!in.good() && !in.eof()) return false;
    data = all.str();
  }
  bool changed = false;
  for (const std::string& v : values)
    for (size_t at = data.find(v); !v.empty() && at != std::string::npos; at = data.find(v, at + v.size())) {
      data.replace(at, v.size(), std::string(v.size(), '*'));
      changed = true;
    }
  if (!changed) return true;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return out.good();
}

// A removal needs only the tables, a repair reads the files from the source again: the copy
// leaves the embedded cabinets out. It opens a database of its own, so it may run beside the
// reads of the call's database.
bool WritePackageWithoutStreams(const fs::path& package, const fs::path& copyPath, const std::vector<std::string>& streams,
                                const std::vector<std::string>& secrets) {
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
  return StripProperties(copy, secrets) && MsiDatabaseCommit(copy) == ERROR_SUCCESS;
}

// The copy is made and its secrets stripped (`values` are theirs); the thread's whole work.
bool WriteCachedCopy(const fs::path& package, const fs::path& copyPath, const std::vector<std::string>& streams,
                     const std::vector<std::string>& secrets, const std::vector<std::string>& values) {
  // The copy's handle is closed on the way out of the call above, so the file is whole here.
  if (!WritePackageWithoutStreams(package, copyPath, streams, secrets)) return false;
  return ScrubValues(copyPath, values);
}

// The whole package copied, for a package the copy above cannot be made of; its secrets go all
// the same, or the call fails.
bool CopyPackageWhole(const fs::path& package, const fs::path& copyPath, const std::vector<std::string>& secrets,
                      const std::vector<std::string>& values, std::error_code& ec) {
  fs::copy_file(package, copyPath, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::permissions(copyPath, fs::perms::owner_read | fs::perms::owner_write, ec);
  if (ec || secrets.empty()) return !ec;
  {
    PMSIHANDLE copy;
    if (OpenDatabaseHost(copyPath, MSIDBOPEN_TRANSACT, &copy) != ERROR_SUCCESS || !StripProperties(copy, secrets) ||
        MsiDatabaseCommit(copy) != ERROR_SUCCESS)
      return false;
  }
  return ScrubValues(copyPath, values);
}

}  // namespace

std::string PackageNotWritten(const std::string& why) { return "Error 1603. The package's changes were not written: " + why; }

void CachedPackage::Start(Session& s) {
  if (started_) return;
  started_ = true;
  std::vector<std::string> streams;
  for (auto& row : s.Rows("SELECT `Cabinet` FROM `Media`"))
    if (!row.empty() && row[0].size() >= 2 && row[0][0] == '#') streams.push_back(row[0].substr(1));
  for (auto& row : s.Rows("SELECT `Property`, `Value` FROM `Property`"))
    if (row.size() == 2 && s.IsSecret(row[0])) {
      secrets_.push_back(row[0]);
      if (!row[1].empty()) secretValues_.push_back(row[1]);
    }
  staged_ = s.work.Path() / "package.msi";
  try {
    thread_ = std::thread([this, &s, package = s.packageHost, staged = staged_, streams = std::move(streams)] {
      // Whatever the thread meets is the call's to answer: it is thrown again in Finish.
      try {
        // The copy is of the package as the call reads it: the file once it has the changes.
        s.AwaitPackageWritten();
        made_ = WriteCachedCopy(package, staged, streams, secrets_, secretValues_);
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the package is written when the product is registered.
    s.AwaitPackageWritten();
    made_ = WriteCachedCopy(s.packageHost, staged_, streams, secrets_, secretValues_);
  }
}

fs::path CachedPackage::Finish(Session& s, const std::string& localPackage) {
  Start(s);
  Join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  std::error_code ec;
  if (!made_ && !CopyPackageWhole(s.packageHost, staged_, secrets_, secretValues_, ec))
    s.Fail(1310, "Error writing to file: " + localPackage + " (" + (ec ? ec.message() : "its properties cannot be written") + ")");
  // The package is the installer's: no other user reads it.
  fs::permissions(staged_, fs::perms::owner_read | fs::perms::owner_write, ec);
  if (ec) s.Fail(1310, "Error writing to file: " + localPackage + " (" + ec.message() + ")");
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
