// Making patch packages from two builds of a product.
#include "platform/msi/patches/patch.h"

#include <stdlib.h>

#include <libmsi.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/msi/database/cabinet.h"
#include "platform/msi/database/handles.h"
#include "platform/msi/msi.h"
#include "platform/win/files.h"
#include "platform/win/guid.h"

namespace wyx::msi {

namespace {

namespace fs = std::filesystem;

// Reads one value from the package's Property table. A failed query or an absent row gives an
// empty string, which callers treat as a missing property.
std::string Property(MSIHANDLE db, const std::string& name) {
  PMSIHANDLE view;
  PMSIHANDLE rec;
  if (ExecuteWithTexts(db, "SELECT `Value` FROM `Property` WHERE `Property` = ?", {name}, &view) != ERROR_SUCCESS ||
      MsiViewFetch(view, &rec) != ERROR_SUCCESS)
    return {};
  return MsiRecordGetString(rec, 1);
}

// Every file of a package's cabinets, extracted into `dir`: File key -> extracted file.
bool ExtractAll(MSIHANDLE db, const fs::path& packageFolder, const fs::path& dir, std::map<std::string, fs::path>& files,
                std::string& error) {
  // Each File key gets a short name "e1", "e2", ... numbered in fetch order. The map goes to
  // ExtractCabinet, and the extracted files are looked up afterwards under these names in `dir`.
  std::map<std::string, std::string> names;
  int n = 0;
  PMSIHANDLE view;
  if (ExecuteWithTexts(db, "SELECT `File` FROM `File`", {}, &view) != ERROR_SUCCESS) {
    error = "the package has no File table";
    return false;
  }
  while (true) {
    PMSIHANDLE rec;
    if (MsiViewFetch(view, &rec) != ERROR_SUCCESS) break;
    names[MsiRecordGetString(rec, 1)] = "e" + std::to_string(++n);
  }
  PMSIHANDLE media;
  if (ExecuteWithTexts(db, "SELECT `Cabinet` FROM `Media`", {}, &media) != ERROR_SUCCESS) {
    error = "the package has no Media table";
    return false;
  }
  while (true) {
    PMSIHANDLE rec;
    if (MsiViewFetch(media, &rec) != ERROR_SUCCESS) break;
    std::string cabinet = MsiRecordGetString(rec, 1);
    // A media row with an empty Cabinet column adds nothing. The first cabinet that fails stops
    // the extraction and returns false.
    if (cabinet.empty()) continue;
    if (!detail::ExtractCabinet(db, cabinet, packageFolder, dir, names, error)) return false;
  }
  // Only keys whose extracted file exists go into `files`. A File row that no cabinet produced is
  // therefore neither compared nor reported as added.
  for (auto& [key, name] : names) {
    if (win::HostFileExists(dir / name)) files[key] = dir / name;
  }
  return true;
}

// Reads both files whole into memory and compares their bytes, so only content decides and nothing
// else about the files counts.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::ostringstream sx, sy;
  sx << x.rdbuf();
  sy << y.rdbuf();
  return sx.str() == sy.str();
}

// mkdtemp fills in the XXXXXX to make a uniquely named folder. On failure `path` stays empty,
// which CreatePatch checks. The destructor deletes the whole tree and ignores any error.
struct TempFolder {
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "wyxpatch.XXXXXX").string();
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

}  // namespace

// Maps all three paths to host paths, opens both builds read-only, requires one shared
// ProductCode, extracts both builds' cabinets into a temporary folder, compares the files by
// content, packs the changed ones into one cabinet and builds the patch database around it. Once
// the temporary folder exists, every return removes it and all the extracted files with it.
uint32_t CreatePatch(const win::FileSystem& machine, std::string_view oldPackage, std::string_view newPackage,
                     std::string_view patchPath, std::string& error, std::vector<std::string>* skipped) {
  error.clear();
  fs::path oldHost = detail::MapPath(&machine, oldPackage), newHost = detail::MapPath(&machine, newPackage),
           outHost = detail::MapPath(&machine, patchPath);
  if (outHost.empty()) {
    error = "the patch path has no place on this machine";
    return ERROR_INVALID_PARAMETER;
  }
  PMSIHANDLE oldDb, newDb;
  if (detail::OpenDatabaseHost(oldHost, MSIDBOPEN_READONLY, &oldDb) != ERROR_SUCCESS ||
      detail::OpenDatabaseHost(newHost, MSIDBOPEN_READONLY, &newDb) != ERROR_SUCCESS) {
    error = "a package cannot be opened";
    return ERROR_INSTALL_PACKAGE_OPEN_FAILED;
  }
  std::string code = Property(oldDb, "ProductCode");
  // Both codes must match and be non-empty, so two packages that both lack a ProductCode are
  // refused rather than counted as one product.
  if (code.empty() || code != Property(newDb, "ProductCode")) {
    error = "the packages are builds of different products";
    return ERROR_PATCH_TARGET_NOT_FOUND;
  }
  TempFolder temp;
  if (temp.path.empty()) {
    error = "no temporary folder";
    return ERROR_INSTALL_TEMP_UNWRITABLE;
  }
  std::map<std::string, fs::path> oldFiles, newFiles;
  if (!ExtractAll(oldDb, oldHost.parent_path(), temp.path / "old", oldFiles, error) ||
      !ExtractAll(newDb, newHost.parent_path(), temp.path / "new", newFiles, error))
    return ERROR_INSTALL_FAILURE;
  std::map<std::string, fs::path> changed;
  // Only the newer build's files are walked. A key absent from the old build goes to `skipped`
  // when one is given. A key found only in the old build is never visited, so files the new build
  // drops are left out silently. Since `changed` is a std::map, files are listed and packed in key
  // order.
  for (auto& [key, file] : newFiles) {
    auto old = oldFiles.find(key);
    if (old == oldFiles.end()) {
      if (skipped) skipped->push_back(key);
      continue;
    }
    if (!SameFile(old->second, file)) changed[key] = file;
  }
  if (changed.empty()) {
    error = "the builds have no changed file";
    return ERROR_FUNCTION_FAILED;
  }
  fs::path cab = temp.path / "patch.cab";
  if (!detail::WriteCabinet(cab, changed, error)) return ERROR_INSTALL_FAILURE;

  // The patch is written beside its place and moved there whole.
  fs::path building = outHost;
  // For an output of "out.msp" the database is built as "out.msp.new". A leftover from an earlier
  // failed run is removed first so that MSIDBOPEN_CREATE starts from no file.
  building += ".new";
  std::error_code ec;
  fs::remove(building, ec);
  // `result` threads through every step below. Each step runs only while all earlier ones
  // succeeded, and the first failure code is the one reported.
  uint32_t result = ERROR_SUCCESS;
  {
    PMSIHANDLE db;
    if (detail::OpenDatabaseHost(building, MSIDBOPEN_CREATE, &db) != ERROR_SUCCESS) {
      error = "the patch cannot be created";
      return ERROR_CREATE_FAILED;
    }
    std::string patchCode = win::NewGuidString();
    // ProductVersion comes from the newer build and BaseVersion from the older one. A property a
    // build lacks is stored as an empty value.
    const std::pair<std::string, std::vector<std::string>> statements[] = {
        {"CREATE TABLE `PatchFile` (`File` CHAR(72) NOT NULL, `FileSize` LONG PRIMARY KEY `File`)", {}},
        {"CREATE TABLE `PatchProperty` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR PRIMARY KEY `Property`)", {}},
        {"INSERT INTO `PatchProperty` (`Property`, `Value`) VALUES ('ProductVersion', ?)", {Property(newDb, "ProductVersion")}},
        {"INSERT INTO `PatchProperty` (`Property`, `Value`) VALUES ('BaseVersion', ?)", {Property(oldDb, "ProductVersion")}},
        {"INSERT INTO `PatchProperty` (`Property`, `Value`) VALUES ('PatchCode', ?)", {patchCode}},
    };
    for (auto& [sql, values] : statements)
      if ((result = ExecuteWithTexts(db, sql, values)) != ERROR_SUCCESS) break;
    for (auto& [key, file] : changed) {
      // Checked at the top of the loop so that a failed table creation or insert above also skips
      // every PatchFile insert.
      if (result != ERROR_SUCCESS) break;
      // The file key is bound as a parameter. The size is spliced into the SQL text as a decimal
      // number.
      result = ExecuteWithTexts(db, "INSERT INTO `PatchFile` (`File`, `FileSize`) VALUES (?, " + std::to_string(fs::file_size(file, ec)) + ")", {key});
    }
    if (result == ERROR_SUCCESS) {
      PMSIHANDLE view;
      // Field 1 holds the stream name and field 2 is loaded from the cabinet file, so the cabinet
      // travels inside the patch as the stream "patch.cab".
      PMSIHANDLE rec = MsiCreateRecord(2);
      MsiRecordSetString(rec, 1, "patch.cab");
      result = MsiDatabaseOpenView(db, "INSERT INTO `_Streams` (`Name`, `Data`) VALUES (?, ?)", &view);
      if (result == ERROR_SUCCESS) result = libmsi_record_load_stream(detail::RecordObject(rec), 2, cab.c_str()) ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
      if (result == ERROR_SUCCESS) result = MsiViewExecute(view, rec);
    }
    if (result == ERROR_SUCCESS) {
      PMSIHANDLE si;
      // Opened with room for up to eight property updates. PID_TEMPLATE gets the product code
      // checked above, and PID_REVNUMBER gets the same fresh GUID that was stored as PatchCode.
      result = MsiGetSummaryInformation(db, {}, 8, &si);
      if (result == ERROR_SUCCESS) {
        MsiSummaryInfoSetProperty(si, PID_TEMPLATE, VT_LPSTR, 0, 0, code);
        MsiSummaryInfoSetProperty(si, PID_REVNUMBER, VT_LPSTR, 0, 0, patchCode);
        MsiSummaryInfoSetProperty(si, PID_SUBJECT, VT_LPSTR, 0, 0, "Patch of " + Property(newDb, "ProductName"));
        MsiSummaryInfoSetProperty(si, PID_TITLE, VT_LPSTR, 0, 0, "Patch");
        result = MsiSummaryInfoPersist(si);
      }
    }
    if (result == ERROR_SUCCESS) result = MsiDatabaseCommit(db);
  }
  if (result != ERROR_SUCCESS) {
    fs::remove(building, ec);
    error = "the patch cannot be written (error " + std::to_string(result) + ")";
    return result;
  }
  // std::filesystem::rename replaces a file already at the destination. An older patch at
  // `patchPath` is therefore swapped out only once the new one is complete.
  fs::rename(building, outHost, ec);
  if (ec) {
    fs::remove(building, ec);
    error = "the patch cannot be put in place";
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

}  // namespace wyx::msi
