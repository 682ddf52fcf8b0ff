// The package code and the loose source layout of a setup's package.
#include "apps/wyxpack/package_layout.h"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <system_error>

#include "platform/msi/database/cabinet.h"
#include "platform/msi/msi.h"
#include "platform/win/files.h"

namespace wyx::pack {

namespace fs = std::filesystem;

namespace {

// Runs a query and returns each fetched record as its fields' strings, field 1 first. A query that
// fails to execute, such as one on a table the package lacks, gives no rows instead of an error,
// so callers treat a missing table as an empty one.
std::vector<std::vector<std::string>> Rows(msi::MSIHANDLE db, const std::string& query) {
  std::vector<std::vector<std::string>> rows;
  msi::PMSIHANDLE view;
  if (msi::ExecuteWithTexts(db, query, {}, &view) != msi::ERROR_SUCCESS) return rows;
  for (;;) {
    msi::PMSIHANDLE record;
    // Fetching stops at the first status other than success, which ends the loop after the view's
    // last row.
    if (msi::MsiViewFetch(view, &record) != msi::ERROR_SUCCESS) break;
    std::vector<std::string> row;
    const std::uint32_t n = msi::MsiRecordGetFieldCount(record);
    for (std::uint32_t i = 1; i <= n; ++i) row.push_back(msi::MsiRecordGetString(record, i));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A package that cannot be opened in the given mode throws with its path; release() passes the
// open database on to the returned wrapper.
msi::PMSIHANDLE OpenPackage(const fs::path& package, int mode) {
  msi::PMSIHANDLE db;
  if (msi::MsiOpenDatabase(package.string(), mode, &db) != msi::ERROR_SUCCESS)
    throw std::runtime_error(package.string() + ": not a package that can be read");
  return db.release();
}

// The long form of a "short|long" name.
std::string LongName(const std::string& name) {
  // E.g. "PROGRA~1|Program Files" gives "Program Files"; a name without "|" is its own long form.
  auto bar = name.find('|');
  return bar == std::string::npos ? name : name.substr(bar + 1);
}

// A name the installer takes as one folder or file level.
bool IsPlainName(const std::string& name) {
  // E.g. "Bin" and "." pass, while "a\b", "C:" and ".." are refused; "." is sorted out by the
  // caller.
  if (name.empty() || name == "..") return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// Each Directory key's source folder relative to the package's root folder ("" for the root,
// else ending in "/"), as the installer follows the source names from SourceDir down.
std::map<std::string, std::string> SourceFolders(msi::MSIHANDLE db) {
  // parent is empty for a root row, one with no parent or with itself as its parent.
  struct Dir {
    std::string parent, source;
  };
  std::map<std::string, Dir> table;
  for (auto& row : Rows(db, "SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`")) {
    if (row.size() != 3) continue;
    const std::string& def = row[2];
    auto colon = def.find(':');
    // DefaultDir is "target:source" or a single name for both; e.g. "APP|Application:SRC|Source"
    // gives the source name "Source", and "APP|Application" gives "Application".
    std::string source = LongName(colon == std::string::npos ? def : def.substr(colon + 1));
    table[row[0]] = Dir{row[1] == row[0] ? std::string() : row[1], source};
  }
  std::map<std::string, std::string> out;
  std::map<std::string, int> visiting;
  // Memoised depth-first resolution: a key's folder is its parent's folder plus its own source
  // name and "/". E.g. TARGETDIR (root) gives "", ProgramFilesFolder under it with "." gives "",
  // and APPDIR under that with "App" gives "App/". A "." or non-plain name adds no level, and a
  // parent missing from the table makes the key act as a root. visiting counts entries, so a key
  // reached again before its folder is stored is a loop and throws.
  auto resolve = [&](auto& self, const std::string& key) -> std::string {
    if (auto it = out.find(key); it != out.end()) return it->second;
    if (visiting[key]++) throw std::runtime_error("the Directory table has a loop at '" + key + "'");
    const Dir& d = table[key];
    std::string folder;
    if (!d.parent.empty() && table.count(d.parent)) {
      folder = self(self, d.parent);
      if (d.source != "." && IsPlainName(d.source)) folder += d.source + "/";
    }
    return out[key] = folder;
  };
  // Resolving every key fills out for the whole Directory table, roots included.
  for (auto& [key, d] : table) resolve(resolve, key);
  return out;
}

}  // namespace

// All edits go into a database opened in transacted mode and are committed only by the last step,
// after the summary is persisted; each failing step throws through fail with the package's path.
void PrepareShippedPackage(const fs::path& package, const std::string& packageCode) {
  msi::PMSIHANDLE db = OpenPackage(package, msi::MSIDBOPEN_TRANSACT);
  auto fail = [&](const std::string& what) { throw std::runtime_error(package.string() + ": " + what + " cannot be written"); };
  // The embedded cabinets hold what now lies loose under data\: a package that keeps them would
  // be carried whole through every copy an installation makes (its edits, the product cache).
  for (auto& row : Rows(db, "SELECT `Cabinet` FROM `Media`"))
    if (!row.empty() && row[0].size() > 1 && row[0][0] == '#' &&
        msi::ExecuteWithTexts(db, "DELETE FROM `_Streams` WHERE `Name` = ?", {row[0].substr(1)}) != msi::ERROR_SUCCESS)
      fail("the cabinet " + row[0]);
  // The Media rows are updated only when there are any; a Cabinet name starting with "#" is a
  // stream of the package, which the loop above deleted by the name after the "#".
  if (!Rows(db, "SELECT `DiskId` FROM `Media`").empty() &&
      msi::ExecuteWithTexts(db, "UPDATE `Media` SET `Cabinet` = ''", {}) != msi::ERROR_SUCCESS)
    fail("the Media table");
  constexpr int kFileCompressed = 0x4000;
  for (auto& row : Rows(db, "SELECT `File`, `Attributes` FROM `File`")) {
    // An empty Attributes field has no bits set, so there is nothing to clear.
    if (row.size() != 2 || row[1].empty()) continue;
    const int attributes = std::atoi(row[1].c_str());
    if (!(attributes & kFileCompressed)) continue;
    // Only the compressed bit is cleared: e.g. 16386 (0x4000 | 2) becomes 2.
    if (msi::ExecuteWithTexts(db, "UPDATE `File` SET `Attributes` = " + std::to_string(attributes & ~kFileCompressed) +
                                      " WHERE `File` = ?",
                              {row[0]}) != msi::ERROR_SUCCESS)
      fail("the file " + row[0]);
  }
  msi::PMSIHANDLE summary;
  std::uint32_t type = 0;
  int wordCount = 0;
  std::uint64_t time = 0;
  std::string unused;
  // The count 2 is the number of summary properties this handle will change, the revision number
  // and the word count.
  if (msi::MsiGetSummaryInformation(db, "", 2, &summary) != msi::ERROR_SUCCESS) fail("the summary");
  // The word count is read so that its other bits survive; if it cannot be read it stays 0.
  msi::MsiSummaryInfoGetProperty(summary, msi::PID_WORDCOUNT, &type, &wordCount, &time, unused);
  // The revision number becomes the package code, and the word count loses its value-2 bit
  // (compressed): e.g. 2 becomes 0 and 3 becomes 1. The summary is persisted before the commit so
  // that the commit writes it too.
  if (msi::MsiSummaryInfoSetProperty(summary, msi::PID_REVNUMBER, msi::VT_LPSTR, 0, 0, packageCode) != msi::ERROR_SUCCESS ||
      msi::MsiSummaryInfoSetProperty(summary, msi::PID_WORDCOUNT, msi::VT_I4, wordCount & ~2, 0, "") != msi::ERROR_SUCCESS ||
      msi::MsiSummaryInfoPersist(summary) != msi::ERROR_SUCCESS || msi::MsiDatabaseCommit(db) != msi::ERROR_SUCCESS)
    fail("the package code");
}

// Joins File to Component to that component's Directory folder: e.g. a File "f1" with FileName
// "APP~1.EXE|app.exe" in a component of APPDIR ("App/") gives ("f1", "App/app.exe"). A file with a
// non-plain name, an unknown component or an unknown folder throws.
std::vector<std::pair<std::string, std::string>> SourceLayout(const fs::path& package) {
  msi::PMSIHANDLE db = OpenPackage(package, msi::MSIDBOPEN_READONLY);
  const auto folders = SourceFolders(db);
  std::map<std::string, std::string> componentFolder;
  for (auto& row : Rows(db, "SELECT `Component`, `Directory_` FROM `Component`"))
    if (row.size() == 2) componentFolder[row[0]] = row[1];
  std::vector<std::pair<std::string, std::string>> layout;
  for (auto& row : Rows(db, "SELECT `File`, `Component_`, `FileName` FROM `File`")) {
    if (row.size() != 3) continue;
    const std::string name = LongName(row[2]);
    auto dir = componentFolder.find(row[1]);
    if (!IsPlainName(name) || dir == componentFolder.end() || !folders.count(dir->second))
      throw std::runtime_error(package.string() + ": the file '" + row[0] + "' has no place in the package's folders");
    layout.emplace_back(row[0], folders.at(dir->second) + name);
  }
  return layout;
}

// The layout is computed first, so a file with no place throws before any folder is made; the
// database is then opened again for the cabinets. Cabinet entries are written under the paths of
// the File keys they are named by, placed records those keys, and the remaining files are copied
// loose.
void LayOutSources(const fs::path& package, const fs::path& dataFolder, const std::string& productCode) {
  const auto layout = SourceLayout(package);
  msi::PMSIHANDLE db = OpenPackage(package, msi::MSIDBOPEN_READONLY);
  std::map<std::string, std::string> place(layout.begin(), layout.end());
  // The marker goes in whether or not the package has files of its own.
  fs::create_directories(dataFolder);
  // Each file's folder exists before extraction, so the cabinets and the copies write only files.
  for (const auto& [key, relative] : layout) fs::create_directories((dataFolder / relative).parent_path());
  std::map<std::string, bool> placed;
  for (auto& row : Rows(db, "SELECT `Cabinet` FROM `Media`")) {
    if (row.empty() || row[0].empty()) continue;
    std::string error;
    const bool ok = msi::detail::ExtractCabinet(
        db, row[0], package.parent_path(), dataFolder,
        [&](std::string_view entry) -> const char* {
          auto it = place.find(std::string(entry));
          // An entry that no File row names gets no path.
          if (it == place.end()) return nullptr;
          placed[it->first] = true;
          // The pointer points into place, which lives until this function returns.
          return it->second.c_str();
        },
        error);
    if (!ok) throw std::runtime_error(package.string() + ": the cabinet " + row[0] + " cannot be read: " + error);
  }
  // A file no cabinet carries is already loose beside the package, in the same tree.
  for (const auto& [key, relative] : layout) {
    if (placed.count(key)) continue;
    // E.g. for /src/app.msi and "App/app.exe" the loose source is /src/App/app.exe.
    const fs::path loose = package.parent_path() / relative;
    std::error_code ec;
    if (!fs::is_regular_file(loose, ec))
      throw std::runtime_error(package.string() + ": the file '" + key + "' is in no cabinet and not beside the package");
    // Copies with mode 0644; a nonzero result is an error number, reported through its message.
    if (int err = win::CopyHostFile(loose, dataFolder / relative, 0644))
      throw std::runtime_error((dataFolder / relative).string() + ": " + std::generic_category().message(err));
  }
  // The marker is an empty file named after the product code, at the top of the data folder.
  if (int err = win::ReplaceHostFile(dataFolder / productCode, "", 0644))
    throw std::runtime_error((dataFolder / productCode).string() + ": " + std::generic_category().message(err));
}

}  // namespace wyx::pack
