// One installer call: its frame (INITIALIZE and TERMINATE, the machine-wide lock, the rollback
// of everything done when the call is cancelled or fails) and its modes: install, repair and
// advertise run the install sequence top-down, a removal runs it bottom-up.
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

#include "platform/msi/actions/action.h"
#include "platform/msi/call/session.h"
#include "platform/msi/call/steps.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

// Tables an installer package may carry; the ones no action of the sequence carries out are
// reported as skipped.
constexpr const char* kKnownTables[] = {"ServiceInstall", "ServiceControl", "Class", "ProgId", "Extension", "Verb",
                                        "TypeLib", "Font", "SelfReg", "MoveFile", "DuplicateFile", "ODBCDataSource",
                                        "PublishComponent", "MsiAssembly", "LockPermissions", "MsiServiceConfig"};

void SkipUnsupported(Session& s) {
  for (const char* t : kKnownTables)
    if (!CarriedOut(t) && HasTable(s.db, t) && !s.Rows(std::string("SELECT * FROM `") + t + "`").empty())
      s.messages.Info(std::string("The table ") + t + " is not carried out by this installer; its rows are skipped.");
  if (HasTable(s.db, "CustomAction"))
    for (auto& row : s.Rows("SELECT `Action` FROM `CustomAction`"))
      if (!row.empty()) s.messages.Info("Custom action " + row[0] + " is not carried out by this installer; it is skipped.");
}

std::vector<std::unique_ptr<Action>> NewSequence() {
  std::vector<std::unique_ptr<Action>> actions;
  for (const SequenceEntry& e : InstallSequence()) actions.push_back(e.make());
  return actions;
}

// Every folder the call may write to or delete from lies on the machine's own drives: a package
// whose Directory table or property string points anywhere else fails before anything changes.
void CheckFolders(Session& s, bool removal) {
  auto check = [&](const std::string& what, const std::string& value) {
    if (value.empty()) return;
    std::string folder = win::AddBackslash(value);
    auto host = s.machine.files.ToHostPath(folder);
    if (host && OnMachineDrives(s.machine, *host)) return;
    s.messages.LogLine("The folder " + what + " is '" + folder + "', which is not on this machine's drives.");
    s.Fail(1327, "Invalid Drive: " + folder);
  };
  for (const auto& [key, folder] : s.dirTargets) check(key, folder);
  // RemoveFile and IniFile rows name their folders by property, which need not be a Directory key.
  for (const char* sql : {"SELECT `DirProperty`, `Component_` FROM `RemoveFile`",
                          "SELECT `DirProperty`, `Component_` FROM `IniFile`"})
    for (auto& row : s.Rows(sql))
      if (row.size() == 2 && !row[0].empty() && (removal || s.components.count(row[1]))) check(row[0], s.Prop(row[0]));
}

void CommonData(Session& s) {
  s.messages.Send(INSTALLMESSAGE_COMMONDATA, "1: 0 2: " + std::to_string(s.machine.profile.language_id) + " 3: 1252 ");
  s.messages.Send(INSTALLMESSAGE_COMMONDATA, "1: 1 2: " + s.productName + " ");
}

// The call's result when it succeeded: a ScheduleReboot or ForceReboot of the execute sequence
// whose condition holds, or REBOOT=Force, asks for a restart (3010; the stand-in never restarts
// the machine itself, as with REBOOT=ReallySuppress).
uint32_t SuccessResult(Session& s) {
  if (win::ToUpperAscii(s.Prop("REBOOT")).rfind("F", 0) == 0) return ERROR_SUCCESS_REBOOT_REQUIRED;
  auto ctx = s.Context();
  for (auto& row : s.Rows("SELECT `Action`, `Condition` FROM `InstallExecuteSequence`")) {
    if (row.size() != 2 || (row[0] != "ScheduleReboot" && row[0] != "ForceReboot")) continue;
    int r = EvaluateCondition(row[1], ctx);
    if (r == MSICONDITION_TRUE || r == MSICONDITION_NONE) {
      s.messages.Info("Action " + row[0] + ": a restart is needed to complete the installation.");
      return ERROR_SUCCESS_REBOOT_REQUIRED;
    }
  }
  return ERROR_SUCCESS;
}

uint32_t DoInstall(Session& s) {
  CommonData(s);
  s.messages.ActionStart("INSTALL", "");
  s.cachedPackage.Start(s);
  s.messages.ActionStart("CostInitialize", "Computing space requirements");
  s.messages.ActionStart("FileCost", "Computing space requirements");
  s.messages.ActionStart("CostFinalize", "Computing space requirements");
  s.keepLayout = s.hadPrevious && (s.mode == Mode::Repair || s.mode == Mode::Install) && !s.previous.directories.empty() &&
                 s.machine.store.MsiQueryProductState(s.productCode) == INSTALLSTATE_DEFAULT;
  if (s.keepLayout) {
    const auto kept = s.InstalledFolders();
    s.ResolveDirectories(&kept);
  } else {
    s.ResolveDirectories(nullptr);
  }
  // A patched product keeps the version its last patch gave it.
  if (s.keepLayout || s.mode == Mode::Repair)
    if (auto& patches = s.previous.records["Patch"]; !patches.empty() && patches.back().size() >= 2) s.productVersion = patches.back()[1];
  // A maintenance call that takes features out keeps the others as they are.
  if (s.mode == Mode::Repair || (s.keepLayout && !s.removedFeatures.empty() && s.Prop("ADDLOCAL").empty())) {
    s.SelectFeatures(&s.previous.features);
  } else {
    s.SelectFeatures(nullptr);
    // Features installed before stay installed beside the newly chosen ones; so do those of the
    // products this one upgrades with their features migrated (unless ADDLOCAL names the choice).
    std::vector<std::string> before;
    if (s.keepLayout) before = s.previous.features;
    else if (s.Prop("ADDLOCAL").empty()) before = MigratedFeatures(s);
    if (!before.empty()) {
      std::vector<std::string> all(s.features.begin(), s.features.end());
      for (auto& f : before)
        if (!s.features.count(f)) all.push_back(f);
      s.SelectFeatures(&all);
    }
  }
  CheckFolders(s, false);
  std::string location = s.Prop("ARPINSTALLLOCATION");
  if (location.empty() && s.props.count("INSTALLDIR")) s.props["ARPINSTALLLOCATION"] = s.Prop("INSTALLDIR");

  auto actions = NewSequence();
  uint64_t total = kTicksPerItem * 16;
  for (auto& a : actions) total += a->Plan(s);
  s.messages.Progress("1: 0 2: " + std::to_string(total) + " 3: 0 4: 0");
  s.messages.ActionStart("InstallValidate", "Validating install");
  if (s.mode == Mode::Install && !s.keepLayout) RemoveExistingProducts(s);
  s.messages.ActionStart("InstallInitialize", "");
  SkipUnsupported(s);

  if (s.mode != Mode::Advertise) {
    for (auto& a : actions) a->Prepare(s);
    RemoveLeavingComponents(s);
    for (auto& a : actions) a->Install(s);
  }
  s.manifest.records[kComponentsRecord] = {std::vector<std::string>(s.components.begin(), s.components.end())};
  RecordComponentIds(s);
  RegisterProduct(s, s.mode == Mode::Advertise);
  WriteManifest(s);
  s.messages.ActionStart("InstallFinalize", "");
  s.DumpProperties();
  return SuccessResult(s);
}

uint32_t DoRemove(Session& s) {
  // A removal keeps what it does as it goes: the package it reads is whole first.
  s.AwaitPackageWritten();
  CommonData(s);
  s.messages.ActionStart("INSTALL", "");
  s.dirTargets = s.previous.directories;
  for (auto& [k, v] : s.dirTargets) s.props[k] = v;
  CheckLaunchConditions(s);
  s.messages.ActionStart("InstallValidate", "Validating install");
  CheckFolders(s, true);
  uint64_t total = kTicksPerItem * (s.previous.files.size() + s.previous.registry.size() + s.previous.folders.size() + 4);
  s.messages.Progress("1: 0 2: " + std::to_string(total) + " 3: 0 4: 0");
  s.messages.ActionStart("InstallInitialize", "");

  ReleaseComponents(s);
  auto actions = NewSequence();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) (*it)->Remove(s);

  s.messages.ActionStart("UnpublishProduct", "Unpublishing product information");
  s.messages.ActionStart("InstallFinalize", "");
  s.DumpProperties();
  UnregisterProduct(s);
  RemoveCacheFolder(s);
  s.journal.Keep();
  return SuccessResult(s);
}

// The package at the product's last used source (its source list), when it is there.
std::optional<std::string> LastSourcePackage(Machine& machine, std::string_view productCode) {
  std::string packed = PackGuid(productCode);
  for (bool perMachine : {true, false}) {
    win::RootKey root = perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    std::string key = ProductStore::RegistrationKey(perMachine, packed) + "\\SourceList";
    auto last = machine.registry.GetValue(root, key, "LastUsedSource", win::View::Reg64);
    auto name = machine.registry.GetValue(root, key, "PackageName", win::View::Reg64);
    if (!last || !last->AsString() || !name || !name->AsString()) continue;
    std::string folder = *last->AsString();
    folder = folder.substr(folder.rfind(';') == std::string::npos ? 0 : folder.rfind(';') + 1);
    std::string package = win::AddBackslash(folder) + *name->AsString();
    auto host = machine.files.ToHostPath(package);
    if (host && win::HostFileExists(*host)) return package;
    return std::nullopt;
  }
  return std::nullopt;
}

// A registration without a manifest (advertised by another tool): nothing to undo but it.
void NoteRegistrationOnly(Session& s) {
  if (s.hadPrevious) return;
  s.previous = Manifest{};
  s.previous.properties["ALLUSERS"] = s.perMachine ? "1" : "";
  s.hadPrevious = true;
}

// The call's frame around `body`.
uint32_t Guarded(Session& s, const std::function<uint32_t()>& body, bool nested = false) {
  uint32_t result = ERROR_SUCCESS;
  bool started = false;
  std::unique_ptr<InstallerService::Lock> lock;  // held through the rollback too
  try {
    // A call inside another is part of that one's run for the UI: no INITIALIZE or TERMINATE.
    if (!nested) s.messages.Send(INSTALLMESSAGE_INITIALIZE, "");
    started = true;
    // A call inside another runs under the lock that one holds.
    if (!nested) lock = s.machine.service.TryLockInstaller();
    if (!nested && !lock) {
      s.messages.LogLine("Another installation is in progress (error 1618).");
      s.messages.Notify(INSTALLMESSAGE_TERMINATE, "");
      return ERROR_INSTALL_ALREADY_RUNNING;
    }
    // A run that was killed left its rollback file: its changes go before this call begins. A
    // call inside another is part of that run, whose own work folder is live and not to be undone.
    if (!nested) RecoverInterruptedRuns(s.machine.rootDir, s.machine.registry, s.machine.store, s.messages);
    result = body();
    // A package read from the caller's database is the one installed only once its file has the
    // same changes: the product's records and later calls read the file.
    s.AwaitPackageWritten();
    s.journal.Keep();
  } catch (const Cancelled&) {
    s.messages.LogLine("The installation was cancelled; everything done so far is rolled back.");
    s.journal.Rollback();
    result = ERROR_INSTALL_USEREXIT;
  } catch (const Failure& f) {
    // The error message writes its own line when the log takes errors: one line, not two.
    if (!started || !s.messages.Logs(INSTALLMESSAGE_ERROR)) s.messages.LogLine(f.cause);
    // A cancel answer to the error changes nothing: the call is rolled back either way.
    if (started) s.messages.Notify(INSTALLMESSAGE_ERROR, f.cause);
    s.journal.Rollback();
    result = f.code;
  } catch (const std::exception& e) {
    // Anything else that ends the call (a store that refuses a write, no memory) fails it.
    s.messages.LogLine(std::string("Error 1603. ") + e.what());
    s.journal.Rollback();
    result = ERROR_INSTALL_FAILURE;
  }
  // No thread of the call outlives it.
  s.cachedPackage.Join();
  if (started && !nested) s.messages.Notify(INSTALLMESSAGE_TERMINATE, "");
  s.messages.LogLine("MainEngineThread is returning " + std::to_string(result));
  return result;
}

uint32_t Install(Session& s, std::string_view packagePath, std::string_view commandLine) {
  uint32_t logResult = s.messages.OpenLog();
  if (logResult != ERROR_SUCCESS) return logResult;
  auto pairs = ParsePropertyString(commandLine);
  if (!pairs) {
    // The string is not written: what it holds cannot be told apart, a password among the rest.
    s.messages.LogLine("The property string does not parse (" + std::to_string(commandLine.size()) + " characters); nothing is installed.");
    return ERROR_INVALID_COMMAND_LINE;
  }
  for (auto& [name, value] : *pairs)
    if (win::ContainsNoCase(name, "PASSWORD")) s.messages.AddSecret(value);
  return Guarded(s, [&] {
    s.LoadPackage(std::string(packagePath), *pairs);
    s.messages.Info("Product: " + s.productName + " " + s.productVersion + " -- the installation starts.");

    int state = s.machine.store.MsiQueryProductState(s.productCode);
    bool installed = state == INSTALLSTATE_DEFAULT;
    bool known = installed || state == INSTALLSTATE_ADVERTISED;
    if (known) LoadPreviousManifest(s, false);
    // The conditions of the package (a ScheduleReboot's "NOT Installed") see the product's state.
    if (installed) s.props["Installed"] = "00:00:00";

    std::string remove = s.Prop("REMOVE");
    s.mode = Mode::Install;
    if (!remove.empty()) {
      if (!known) throw Failure{ERROR_UNKNOWN_PRODUCT, "Error 1605. The product " + s.productCode + " is not installed."};
      // A list of features takes them (and the features below them) out of the installed
      // product; the product goes when none of its features is left.
      bool all = remove == "ALL";
      if (!all) {
        if (!installed || !s.hadPrevious)
          throw Failure{ERROR_INSTALL_FAILURE, "Error 1603. The features of " + s.productCode + " are not installed locally."};
        s.ReadRemovedFeatures(remove);
        all = std::all_of(s.previous.features.begin(), s.previous.features.end(),
                          [&](const std::string& f) { return s.removedFeatures.count(f) > 0; });
      }
      if (all) s.mode = Mode::Remove;
      else if (!s.Prop("REINSTALL").empty()) s.mode = Mode::Repair;
    } else if (!s.Prop("ADVERTISE").empty()) {
      s.mode = installed ? Mode::Repair : Mode::Advertise;
    } else if (!s.Prop("REINSTALL").empty()) {
      if (!installed) throw Failure{ERROR_UNKNOWN_PRODUCT, "Error 1605. The product " + s.productCode + " is not installed."};
      s.mode = Mode::Repair;
    } else if (installed) {
      std::string code;
      s.machine.store.MsiGetProductInfo(s.productCode, "PackageCode", code);
      if (!code.empty() && !win::EqualsNoCase(code, s.packageCode))
        throw Failure{ERROR_PRODUCT_VERSION, "Error 1638. Another version of this product is already installed."};
    }
    if (s.mode == Mode::Remove) NoteRegistrationOnly(s);
    else if (s.removedFeatures.empty()) FindRelatedProducts(s);
    uint32_t result = s.mode == Mode::Remove ? DoRemove(s) : DoInstall(s);
    s.messages.Info("Product: " + s.productName + " -- the installation completed successfully.");
    return result;
  });
}

}  // namespace

uint32_t InstallProduct(Machine& machine, const UiSettings& ui, std::string_view packagePath, std::string_view commandLine) {
  Session s(machine, ui);
  return Install(s, packagePath, commandLine);
}

uint32_t ConfigureProduct(Machine& machine, const UiSettings& ui, std::string_view productCode, int installState) {
  std::string local;
  if (machine.store.MsiGetProductInfo(productCode, "LocalPackage", local) != ERROR_SUCCESS) return ERROR_UNKNOWN_PRODUCT;
  if (installState != INSTALLSTATE_ABSENT && installState != INSTALLSTATE_DEFAULT && installState != INSTALLSTATE_LOCAL)
    return ERROR_INVALID_PARAMETER;
  std::optional<std::string> source = LastSourcePackage(machine, productCode);
  auto localHost = machine.files.ToHostPath(local);
  bool cached = localHost && win::HostFileExists(*localHost);
  if (installState == INSTALLSTATE_ABSENT) {
    // Without its cached package the removal reads the package from the source list.
    if (!cached && !source) return ERROR_INSTALL_SOURCE_ABSENT;
    return InstallProduct(machine, ui, cached ? local : *source, "REMOVE=ALL");
  }
  // A repair reads the files from the product's last source: the cached package has no cabinets.
  return InstallProduct(machine, ui, source ? *source : local, "REINSTALL=ALL REINSTALLMODE=omus");
}

uint32_t RemoveRelatedProduct(Session& parent, const std::string& productCode) {
  UiSettings ui = parent.messages.Settings();
  ui.logAttributes |= INSTALLLOGATTRIBUTES_APPEND;
  Session s(parent.machine, ui);
  parent.messages.CopySecretsTo(s.messages);
  if (s.messages.OpenLog() != ERROR_SUCCESS) return ERROR_INSTALL_LOG_FAILURE;
  std::string local;
  parent.machine.store.MsiGetProductInfo(productCode, "LocalPackage", local);
  auto localHost = parent.machine.files.ToHostPath(local);
  std::optional<std::string> package;
  if (localHost && win::HostFileExists(*localHost)) package = local;
  else package = LastSourcePackage(parent.machine, productCode);
  if (!package) return ERROR_INSTALL_SOURCE_ABSENT;
  return Guarded(
      s,
      [&] {
        s.LoadPackage(*package, {{"REMOVE", "ALL"}});
        if (!win::EqualsNoCase(s.productCode, productCode))
          throw Failure{ERROR_INSTALL_PACKAGE_INVALID, "Error 1620. The package of " + productCode + " names another product."};
        LoadPreviousManifest(s, false);
        s.mode = Mode::Remove;
        NoteRegistrationOnly(s);
        return DoRemove(s);
      },
      true);
}

uint32_t ApplyPatchPackage(Machine& machine, const UiSettings& ui, std::string_view patchPath) {
  Session s(machine, ui);
  uint32_t logResult = s.messages.OpenLog();
  if (logResult != ERROR_SUCCESS) return logResult;
  return Guarded(s, [&] { return ApplyPatch(s, patchPath); });
}

}  // namespace wyx::msi::detail
