// The patch: the installed product's changed files out of the patch's cabinet, its new version
// and the patch code it carries, all journalled as an install is.
#include <algorithm>

#include "platform/msi/actions/action.h"
#include "platform/msi/actions/action_files.h"
#include "platform/msi/database/cabinet.h"
#include "platform/msi/database/handles.h"
#include "platform/msi/call/steps.h"
#include "platform/win/files.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

// Opens and checks the patch, finds the first installed target, and reloads that product from its
// cached package and previous manifest. It then replaces the listed files from the patch cabinet,
// caches the patch and rewrites the manifest and registration with the new version. Problems with
// the patch itself throw Failure; later problems go through s.Fail.
uint32_t ApplyPatch(Session& s, std::string_view patchPath) {
  std::string patchWin(patchPath);
  auto host = s.machine.files.ToHostPath(patchWin);
  PMSIHANDLE patch;
  std::error_code ec;
  // A path with no host mapping, a path that is not a regular file and a database that will not
  // open all give error 1635.
  if (!host || !fs::is_regular_file(*host, ec) || OpenDatabaseHost(*host, MSIDBOPEN_READONLY, &patch) != ERROR_SUCCESS)
    throw Failure{ERROR_PATCH_PACKAGE_OPEN_FAILED, "Error 1635. The patch '" + patchWin + "' cannot be opened."};
  std::string target, patchCode;
  {
    PMSIHANDLE si;
    uint32_t type = 0;
    int iv = 0;
    uint64_t tv = 0;
    // If the summary cannot be read, `target` and `patchCode` stay empty, and the empty patch code
    // then fails the braced-GUID check below with error 1636.
    if (MsiGetSummaryInformation(patch, {}, 0, &si) == ERROR_SUCCESS) {
      MsiSummaryInfoGetProperty(si, PID_TEMPLATE, &type, &iv, &tv, target);
      MsiSummaryInfoGetProperty(si, PID_REVNUMBER, &type, &iv, &tv, patchCode);
    }
  }
  std::map<std::string, std::string> patchProps;
  for (auto& row : Rows(patch, "SELECT `Property`, `Value` FROM `PatchProperty`"))
    if (row.size() == 2) patchProps[row[0]] = row[1];
  std::vector<std::string> patchFiles;
  for (auto& row : Rows(patch, "SELECT `File` FROM `PatchFile`"))
    if (!row.empty()) patchFiles.push_back(row[0]);
  // A patch must have the PatchFile table, a non-empty ProductVersion and a braced-GUID patch
  // code. An empty PatchFile table passes and then replaces no file.
  if (!HasTable(patch, "PatchFile") || patchProps["ProductVersion"].empty() || !IsBracedGuid(patchCode))
    throw Failure{ERROR_PATCH_PACKAGE_INVALID, "Error 1636. '" + patchWin + "' is not a patch of this installer."};

  // The first target product installed here.
  std::string code;
  // Splits `target` on ';' and keeps the first code in the default install state. For "{A};{B}"
  // the loop takes "{A}", moves to 4, then takes "{B}" and ends at 8. An empty target is queried
  // once as "".
  for (size_t at = 0; at <= target.size();) {
    size_t e = target.find(';', at);
    if (e == std::string::npos) e = target.size();
    std::string c = target.substr(at, e - at);
    if (code.empty() && s.machine.store.MsiQueryProductState(c) == INSTALLSTATE_DEFAULT) code = c;
    at = e + 1;
  }
  if (code.empty()) throw Failure{ERROR_PATCH_TARGET_NOT_FOUND, "Error 1642. The product this patch updates is not installed."};
  std::string local;
  // The product is reloaded from its cached package. The previous manifest supplies the
  // directories, features and records used below.
  s.machine.store.MsiGetProductInfo(code, "LocalPackage", local);
  s.LoadPackage(local, {});
  LoadPreviousManifest(s, true);
  s.perMachine = s.previous.properties["ALLUSERS"] == "1";
  s.messages.Info("Product: " + s.productName + " -- the patch " + patchCode + " starts.");

  s.messages.Send(INSTALLMESSAGE_COMMONDATA, "1: 1 2: " + s.productName + " ");
  s.messages.ActionStart("INSTALL", "");
  s.messages.ActionStart("CostInitialize", "Computing space requirements");
  s.ResolveDirectories(&s.previous.directories);
  s.SelectFeatures(&s.previous.features);
  std::vector<FileRow> all = SelectedFiles(s);
  std::vector<FileRow> files;
  std::vector<FileRow*> wanted;
  // Only selected files named in PatchFile are replaced, and a PatchFile key the product did not
  // install is ignored. `wanted` points into `files`, which is never resized after this loop, so
  // those pointers stay valid.
  for (auto& f : all)
    if (std::find(patchFiles.begin(), patchFiles.end(), f.key) != patchFiles.end()) files.push_back(f);
  uint64_t total = 0;
  for (auto& f : files) {
    wanted.push_back(&f);
    total += f.size;
  }
  s.messages.Progress("1: 0 2: " + std::to_string(total + kTicksPerItem * 4) + " 3: 0 4: 0");
  s.messages.ActionStart("InstallInitialize", "");
  // The cabinet of the patch takes the place of the package's own.
  {
    // Each wanted file gets a fresh staged name "pN" under the work folder before extraction. The
    // '#' names the cabinet stream embedded in the patch database.
    std::map<std::string, std::string> names;
    fs::path dir = s.work.Path() / "patch";
    for (FileRow* f : wanted) {
      std::string staged = "p" + std::to_string(s.work.NextNumber());
      names[f->key] = staged;
      f->staged = dir / staged;
    }
    std::string error;
    if (!ExtractCabinet(patch, "#patch.cab", host->parent_path(), dir, names, error)) s.Fail(1335, error);
    // Every wanted file must have come out of the cabinet, or the call fails with 1335.
    for (FileRow* f : wanted)
      if (!win::HostFileExists(f->staged)) s.Fail(1335, "The patch lacks the file '" + f->key + "'.");
  }
  s.messages.ActionStart("InstallFiles", "Copying new files");
  s.messages.Progress("1: 1 2: 0 3: 0");
  for (FileRow& f : files) {
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + f.name + ",  Directory: " + win::WindowsFolderPart(f.target) +
                                            ",  Size: " + std::to_string(fs::file_size(f.staged, ec)));
    s.PlaceProductFile(f.staged, f.target);
    s.manifest.files.push_back(f.target);
    s.messages.Progress("1: 2 2: " + std::to_string(f.size));
  }
  // The patch is kept beside the cached package: a repair puts its files back, not the package's.
  std::string cachedPatch = CacheFolder(s.productCode) + PackGuid(patchCode) + ".msp";
  {
    // The copy is staged in the work area with owner-only read and write, then moved into the
    // product's cache folder by PlaceFile.
    fs::path staged = s.work.NewName("msp");
    fs::copy_file(*host, staged, ec);
    if (!ec) fs::permissions(staged, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (ec) s.Fail(1310, "Error writing to file: " + cachedPatch + " (" + ec.message() + ")");
    s.PlaceFile(staged, cachedPatch);
  }
  // Earlier rows are kept except for files this patch replaces, which are re-pointed at this
  // patch. Rows {A, old.msp} and {B, old.msp} with a patch of B become {A, old.msp} and {B, this
  // patch}.
  auto& patched = s.manifest.records["PatchFile"];
  patched = s.previous.records["PatchFile"];
  std::erase_if(patched, [&](const std::vector<std::string>& row) {
    return row.empty() || std::find(patchFiles.begin(), patchFiles.end(), row[0]) != patchFiles.end();
  });
  for (FileRow& f : files) patched.push_back({f.key, cachedPatch});
  auto& patches = s.manifest.records["Patch"];
  patches = s.previous.records["Patch"];
  // Applying a patch again replaces its own Patch row instead of adding a second one.
  std::erase_if(patches, [&](const std::vector<std::string>& row) { return row.empty() || row[0] == patchCode; });
  patches.push_back({patchCode, patchProps["ProductVersion"], cachedPatch});
  // The new version and install location are set before RegisterProduct and WriteManifest run.
  s.productVersion = patchProps["ProductVersion"];
  std::string location;
  s.machine.store.MsiGetProductInfo(code, "InstallLocation", location);
  s.props["ARPINSTALLLOCATION"] = location;
  s.packageHost = s.Host(local, "cached package");
  RegisterProduct(s, false);
  s.components.clear();
  WriteManifest(s);
  // The patch codes the product carries.
  std::string sid = s.perMachine ? kMachineSid : UserSid(s.machine.profile);
  std::string key = ProductStore::InstallPropertiesKey(sid, PackGuid(s.productCode));
  auto old = s.machine.registry.GetValue(win::RootKey::LocalMachine, key, "Patches", win::View::Reg64);
  std::string list = old && old->AsString() ? *old->AsString() : std::string();
  // Appends with ';' only when the code is absent. "" becomes "{P}", "{Q}" becomes "{Q};{P}", and
  // a list already holding {P} is left as it is.
  if (list.find(patchCode) == std::string::npos) list += (list.empty() ? "" : ";") + patchCode;
  s.SetRegistry(win::RootKey::LocalMachine, win::View::Reg64, key, "Patches", win::RegValue::Sz(list));
  s.messages.ActionStart("InstallFinalize", "");
  s.DumpProperties();
  return ERROR_SUCCESS;
}

}  // namespace wyx::msi::detail
