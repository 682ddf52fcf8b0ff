// wyxdev subcommands of the installer stand-in: package facts (read whole first in the install
// executor's process), install and removal of a package through that process, the products this machine knows, patches made and applied. The exit status is the
// installer's result code as msiexec ends with it (the host passes on its low 8 bits; the full
// code is printed).
#include <cstdio>
#include <string>
#include <vector>

#include "actions/executor_process.h"
#include "apps/wyxdev/command.h"
#include "platform/msi/msi.h"
#include "platform/msi/patches/patch.h"
#include "platform/msi/products/product_store.h"
#include "platform/win/root.h"

namespace {

using Args = std::vector<std::string>;
using namespace wyx::msi;
namespace executor = wyx::actions::executor;

#ifndef WYXDEV_EXECUTOR
// The executor program's path can be set when building; both ExecutorProcess constructions below
// pass it on as they find it.
#define WYXDEV_EXECUTOR ""
#endif

// The executor's longest silence: an install of any real size sends far more often.
constexpr int kExecutorHangMs = 10 * 60 * 1000;

// Serves both as the text of every UsageError this command throws and as its registered help line.
// The -q and -l LOG options must come before PKG, since options are read only up to the first
// argument not starting with '-'.
constexpr const char* kUsage =
    "usage: wyxdev msi info PKG | msi install [-q] [-l LOG] PKG [PROPERTY=VALUE ...] | "
    "msi remove [-q] [-l LOG] PKG|{PRODUCTCODE} [PROPERTY=VALUE ...] | msi products | "
    "msi patch OLDPKG NEWPKG OUT.msp | msi apply [-q] PATCH.msp";

// Masks off the flag bits so only the message type picks the case. Action starts go to stdout;
// errors, fatal exits and warnings go to stderr; every other type is dropped. Every message is
// answered IDOK, so the installer goes on.
int PrintMessages(void*, uint32_t type, const char* message) {
  switch (type & INSTALLMESSAGE_TYPEMASK) {
    case INSTALLMESSAGE_ACTIONSTART: std::printf("Action %s\n", message); break;
    case INSTALLMESSAGE_ERROR:
    case INSTALLMESSAGE_FATALEXIT:
    case INSTALLMESSAGE_WARNING: std::fprintf(stderr, "%s\n", message); break;
    default: break;
  }
  return IDOK;
}

// Binds the property name to the ? marker. An empty string comes back on any failure, so a
// property missing from the Property table prints the same as one with an empty value.
std::string Query(MSIHANDLE db, const std::string& property) {
  PMSIHANDLE view;
  PMSIHANDLE params = MsiCreateRecord(1);
  MsiRecordSetString(params, 1, property);
  if (MsiDatabaseOpenView(db, "SELECT `Value` FROM `Property` WHERE `Property` = ?", &view) != ERROR_SUCCESS) return {};
  if (MsiViewExecute(view, params) != ERROR_SUCCESS) return {};
  PMSIHANDLE rec;
  if (MsiViewFetch(view, &rec) != ERROR_SUCCESS) return {};
  return MsiRecordGetString(rec, 1);
}

int Info(const wyx::win::Root& root, const std::string& package) {
  // Read whole first in the executor's process, as the engine reads packages: one that crashes
  // the database library ends that process, not this one.
  const auto host = root.files().ToHostPath(package);
  // Stays NoDatabase when the path has no host mapping. Such a package then skips the executor and
  // is refused below as no installer package.
  executor::PackageRead read = executor::PackageRead::NoDatabase;
  std::string why;
  if (host) {
    wyx::actions::ExecutorProcess process(WYXDEV_EXECUTOR, kExecutorHangMs);
    // A failed call and a QueryFailed read are both reported as unreadable. A generic reason is
    // printed when the executor gave none.
    if (!process.ReadPackage(host->string(), read, why) || read == executor::PackageRead::QueryFailed) {
      std::fprintf(stderr, "wyxdev msi: %s is not a readable package (%s)\n", package.c_str(),
                   why.empty() ? "a table or its summary cannot be read" : why.c_str());
      // The exit status is only the low byte of the installer code, as Finish also returns it.
      return static_cast<int>(ERROR_INSTALL_PACKAGE_INVALID & 0xFF);
    }
  }
  PMSIHANDLE db;
  // Only a Whole read lets the database be opened here, in this process.
  if (read != executor::PackageRead::Whole || MsiOpenDatabase(root.files(), package, MSIDBOPEN_READONLY, &db) != ERROR_SUCCESS) {
    std::fprintf(stderr, "wyxdev msi: %s is no installer package\n", package.c_str());
    return static_cast<int>(ERROR_INSTALL_PACKAGE_INVALID & 0xFF);
  }
  // Each property prints as Name=value, with nothing after '=' when Query found no value.
  for (const char* p : {"ProductCode", "ProductName", "ProductVersion", "Manufacturer", "UpgradeCode", "ALLUSERS"})
    std::printf("%s=%s\n", p, Query(db, p).c_str());
  PMSIHANDLE si;
  // The PID_REVNUMBER text is printed as the package code. Both summary lines are left out when
  // the summary information cannot be opened.
  if (MsiGetSummaryInformation(db, {}, 0, &si) == ERROR_SUCCESS) {
    uint32_t type = 0;
    int iv = 0;
    uint64_t tv = 0;
    std::string text;
    MsiSummaryInfoGetProperty(si, PID_REVNUMBER, &type, &iv, &tv, text);
    std::printf("PackageCode=%s\n", text.c_str());
    MsiSummaryInfoGetProperty(si, PID_TEMPLATE, &type, &iv, &tv, text);
    std::printf("Template=%s\n", text.c_str());
  }
  PMSIHANDLE view;
  if (MsiDatabaseOpenView(db, "SELECT `Feature`, `Level` FROM `Feature`", &view) == ERROR_SUCCESS &&
      MsiViewExecute(view, 0) == ERROR_SUCCESS) {
    while (true) {
      PMSIHANDLE rec;
      if (MsiViewFetch(view, &rec) != ERROR_SUCCESS) break;
      std::printf("Feature=%s level %d\n", MsiRecordGetString(rec, 1).c_str(), MsiRecordGetInteger(rec, 2));
    }
  }
  // Only counts rows. A File table that cannot be queried gives Files=0.
  int files = 0;
  PMSIHANDLE fileView;
  if (MsiDatabaseOpenView(db, "SELECT `File` FROM `File`", &fileView) == ERROR_SUCCESS && MsiViewExecute(fileView, 0) == ERROR_SUCCESS) {
    while (true) {
      PMSIHANDLE rec;
      if (MsiViewFetch(fileView, &rec) != ERROR_SUCCESS) break;
      ++files;
    }
  }
  std::printf("Files=%d\n", files);
  return 0;
}

// Prints the full code and its system text without trailing line breaks, but returns only the low
// 8 bits: a result of 1603 gives exit status 67.
int Finish(uint32_t result) {
  std::string text = FormatSystemMessage(result);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::printf("Result %u: %s\n", result, text.c_str());
  return static_cast<int>(result & 0xFF);
}

// a[0] is the verb, so parsing starts at index 1. For `install -q -l x.log a.msi A=1 B=2`, quiet
// is set, log is x.log, the target is a.msi and the properties are `A=1 B=2`.
int Run(const Args& a, bool remove) {
  size_t i = 1;
  bool quiet = false;
  std::string log;
  for (; i < a.size() && !a[i].empty() && a[i][0] == '-'; ++i) {
    if (a[i] == "-q") {
      quiet = true;
    } else if (a[i] == "-l" && i + 1 < a.size()) {
      log = a[++i];
    } else {
      throw wyxdev::UsageError(kUsage);
    }
  }
  // Options alone, with no PKG after them, are a usage error.
  if (i >= a.size()) throw wyxdev::UsageError(kUsage);
  std::string target = a[i++];
  std::string properties;
  for (; i < a.size(); ++i) properties += (properties.empty() ? "" : " ") + a[i];

  auto root = wyx::win::Root::FromEnvironment();
  constexpr std::uint32_t kShown = INSTALLLOGMODE_ACTIONSTART | INSTALLLOGMODE_ERROR | INSTALLLOGMODE_WARNING | INSTALLLOGMODE_FATALEXIT;
  // A braced product code is removed in this process through the installer service; any other
  // target is taken as a package path and handed to the executor.
  if (remove && IsBracedGuid(target)) {
    if (!properties.empty()) throw wyxdev::UsageError("a removal by product code takes no properties");
    InstallerService service(root->registry(), root->profile(), root->dir());
    // No dialogs are shown. Messages reach the console only through the external handler, and only
    // when not quiet.
    service.MsiSetInternalUI(INSTALLUILEVEL_NONE);
    if (!quiet) service.MsiSetExternalUI(PrintMessages, kShown, nullptr);
    // A log that cannot be enabled stops the run before the product is touched.
    if (!log.empty() && service.MsiEnableLog(0x3FDF, root->ToWindowsPath(log), 0) != ERROR_SUCCESS)
      return Finish(ERROR_INSTALL_LOG_FAILURE);
    return Finish(service.MsiConfigureProduct(target, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT));
  }
  // A package goes to the installer in the executor's process, as the engine's runs do: a
  // package that crashes the database library fails the call with 1603, not this process.
  executor::ExecutorCall call;
  call.rootDir = root->dir().string();
  call.packagePath = target;
  // A removal by package puts REMOVE=ALL first: `remove a.msi X=1` sends `REMOVE=ALL X=1`.
  call.properties = remove ? "REMOVE=ALL" + (properties.empty() ? "" : " " + properties) : properties;
  if (!log.empty()) {
    call.logMode = 0x3FDF;
    call.logFile = root->ToWindowsPath(log);
  }
  call.uiLevel = INSTALLUILEVEL_NONE;
  // kShown selects action starts, errors, warnings and fatal exits for PrintMessages; quiet passes
  // a filter of 0 instead.
  call.uiFilter = quiet ? 0 : kShown;
  wyx::actions::ExecutorProcess process(WYXDEV_EXECUTOR, kExecutorHangMs);
  std::string why;
  const std::uint32_t result = process.Call(
      call, [](std::uint32_t type, const std::string& text) { return PrintMessages(nullptr, type, text.c_str()); }, why);
  if (!why.empty()) std::fprintf(stderr, "wyxdev msi: %s\n", why.c_str());
  return Finish(result);
}

// Enumerates by index until MsiEnumProducts stops succeeding, printing code, state, version and
// name tab-separated. Every state other than INSTALLSTATE_DEFAULT is printed as advertised.
int Products() {
  auto root = wyx::win::Root::FromEnvironment();
  InstallerService service(root->registry(), root->profile(), root->dir());
  std::string code;
  for (uint32_t i = 0; service.MsiEnumProducts(i, code) == ERROR_SUCCESS; ++i) {
    std::string name, version;
    service.MsiGetProductInfo(code, "ProductName", name);
    service.MsiGetProductInfo(code, "VersionString", version);
    int state = service.MsiQueryProductState(code);
    std::printf("%s\t%s\t%s\t%s\n", code.c_str(), state == INSTALLSTATE_DEFAULT ? "installed" : "advertised", version.c_str(),
                name.c_str());
  }
  return 0;
}

int MakePatch(const Args& a) {
  auto root = wyx::win::Root::FromEnvironment();
  std::string error;
  std::vector<std::string> skipped;
  // Msi calls this only with four arguments, so a[1], a[2] and a[3] are OLDPKG, NEWPKG and
  // OUT.msp.
  uint32_t result = CreatePatch(root->files(), a[1], a[2], a[3], error, &skipped);
  // Skipped files are reported even when the patch is made.
  for (auto& key : skipped) std::fprintf(stderr, "wyxdev msi: the file %s is new in the newer build; a patch cannot carry it\n", key.c_str());
  if (result != ERROR_SUCCESS) std::fprintf(stderr, "wyxdev msi: %s\n", error.c_str());
  return Finish(result);
}

int ApplyPatch(const Args& a) {
  // Accepts `apply PATCH` or `apply -q PATCH`; in both forms a.back() is the patch.
  bool quiet = a.size() == 3 && a[1] == "-q";
  if (a.size() != 2 && !quiet) throw wyxdev::UsageError(kUsage);
  auto root = wyx::win::Root::FromEnvironment();
  InstallerService service(root->registry(), root->profile(), root->dir());
  if (!quiet) service.MsiSetExternalUI(PrintMessages, INSTALLLOGMODE_ACTIONSTART | INSTALLLOGMODE_ERROR | INSTALLLOGMODE_WARNING | INSTALLLOGMODE_FATALEXIT, nullptr);
  return Finish(service.MsiApplyPatch(a.back(), "", 0, ""));
}

// Argument counts are checked here for info, products and patch; install, remove and apply check
// their own.
int Msi(const Args& a) {
  if (a.empty()) throw wyxdev::UsageError(kUsage);
  if (a[0] == "info" && a.size() == 2) {
    auto root = wyx::win::Root::FromEnvironment();
    return Info(*root, a[1]);
  }
  if (a[0] == "install") return Run(a, false);
  if (a[0] == "remove") return Run(a, true);
  if (a[0] == "products" && a.size() == 1) return Products();
  if (a[0] == "patch" && a.size() == 4) return MakePatch(a);
  if (a[0] == "apply") return ApplyPatch(a);
  throw wyxdev::UsageError(kUsage);
}

const wyxdev::Register kMsi("msi", kUsage, Msi);

}  // namespace
