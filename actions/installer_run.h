// One installer operation for the executor: install, reinstall, advertise or remove the setup's
// package, or apply a patch. ApplyChanges runs on the engine's worker thread: it writes the
// variables file for the package's own actions, edits the package, writes the log header,
// installs the external UI handler, builds the property string, calls the installer (again
// while another installation holds it), unpins and pins around the call and reports its outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "actions/executor_process.h"
#include "actions/installer_ui.h"
#include "actions/package_edits.h"
#include "actions/pinning.h"
#include "engine/exec/run/ports.h"
#include "engine/script/variable_manager.h"
#include "engine/support/file_routines.h"
#include "platform/msi/msi.h"
#include "platform/win/registry.h"

namespace wyx::actions {

// The folders a run derives from its package and data and media folders.
struct InstallerPaths {
  std::string msiDirectory;    // the package's folder, trailing "\"
  std::string dataFolder;      // DataFolder as the run uses it
  std::string mediaFolder;     // MediaFolder as the run uses it
  std::string mediaDirectory;  // the data folder's parent without its drive part ("\x\")
  std::string sourceList;      // data folder ";" MSI directory, without quotes
  bool msiQuote = false;       // the MSI directory holds a blank (or has no short form)
  bool mediaQuote = false;     // the data or media folder holds a blank
};

// The installer modes of the property string.
enum class InstallerMode { Install, Advertise, AddLocalOverAdvertised, Reinstall, Remove, Patch };

// "$NAME$" references expanded, then every doubled backslash made one (a leading pair stays).
std::string NormalizeMsiPath(script::TVariableManager& vars, std::string_view path);
// The installer's text of a result code, without trailing blanks, line breaks and periods.
std::string FormatInstallerError(std::uint32_t code);
// "DOMAIN\user" of the profile's user; "" when the profile names no user.
std::string GetCurrentUserName(const win::Profile& profile);

// The busy wait of a run: 1618 (another installation in progress) asks for another try after
// the progress text "Windows Installer" with one more dot (".", "..", "...", then "." again)
// and a pause; true when the caller may stop (another code, or the user cancelled).
struct BusyWait {
  std::function<void(const std::string& text)> report;  // progress text at 100 of 100
  std::function<void()> pause;                          // 3141 ms in a run
  std::function<bool()> cancelled;                      // ZELK_thCancelled is "TRUE"
};
bool RetryWhileInstallerBusy(std::uint32_t code, std::string& dots, const BusyWait& wait);

// Every value of TempPackages whose name holds the product code (upper case) is deleted.
void RemoveTempPackages(win::Registry& registry, const std::string& productCode);
// Points the product's source lists (per user, then per machine) at this run's folders; keys
// that do not exist are left alone. `nt`: values as expandable strings, else plain ones.
void RegisterSourceList(win::Registry& registry, const std::string& productCode, const std::string& msiDirectory,
                        const std::string& dataFolder, const std::string& mediaDirectory, bool nt);

// The folders of a run; creates the data folder unless the package is a patch (".msp").
InstallerPaths DeriveInstallerPaths(const support::Machine& machine, const std::string& packagePath,
                                    const std::string& dataFolder, const std::string& mediaFolder);
InstallerMode ChooseInstallerMode(const exec::InstallerRequest& request, bool installed, bool onlyAdvertised);
// The property string of a run; every value that holds a blank or a double quote where the
// installer reads it is quoted, with its double quotes doubled, so no value adds properties.
std::string BuildPropertyString(script::TVariableManager& vars, InstallerMode mode, const std::string& targetFolder,
                                const InstallerPaths& paths);

// The variables file's text, and what it found for the UI handler.
struct VariablesFile {
  std::string text;
  bool quiet = false;
  std::string caption;
};
VariablesFile BuildVariablesFile(const support::Machine& machine, script::TVariableManager& vars,
                                 const exec::InstallerRequest& request, const InstallerPaths& paths);

// The installer layer of a process: the UI handler's state, the property queue and the package
// edits' state live as long as the program; one run at a time. A run reads nothing of the setup
// run but its request and reaches the engine only through its host.
class InstallerLayer : public exec::InstallerPort {
 public:
  // `shell` serves the pin passes; null: the emulated shell of the run's root.
  explicit InstallerLayer(std::shared_ptr<ShellApplication> shell = nullptr);

  void QueueProperty(const std::string& name, const std::string& value) override;
  void SetNewInstanceMode(bool on) override;
  std::string InstancePackagePath() override;
  void RecoverInterruptedCalls(win::Root& root) override;
  // Starts the executor's process that the next ApplyChanges takes, and has it open `root`.
  void Prepare(win::Root& root) override;
  // Has that process open the package `packageFile` (host path) for the next run's edits.
  void PreparePackage(const std::string& packageFile) override;
  exec::InstallerOutcome ApplyChanges(const exec::InstallerRequest& request, exec::InstallerHost& host) override;
  // package_assemblies.cpp
  std::optional<std::vector<exec::PackageAssembly>> ReadPackageAssemblies(win::Root& root,
                                                                         const std::string& packagePath) override;

  PackageEdits& Edits() { return edits_; }
  ExternalUiHandler& UiHandler() { return ui_; }
  // The pause between two tries while another installation is in progress (tests shorten it).
  int busyRetryMs = 3141;
  // The executor program (host path; the default is the one beside this module), and the longest
  // silence of its process while no UI message waits for an answer (tests shorten it).
  std::string executorProgram;
  int executorHangMs = 10 * 60 * 1000;
  // Runs on the installer's thread just before it looks for a cancel and calls the installer
  // (tests place a cancel there).
  std::function<void()> beforeInstallerCall;

 private:
  struct Run;
  void Execute(Run& r);
  // The package edits in the executor's process; false when the run failed there.
  bool EditPackage(Run& r, ExecutorProcess& executor);
  // The interrupted calls undone, then the product's state; nullopt when the run failed.
  std::optional<bool> ProductInstalled(Run& r, ExecutorProcess& executor);
  // The installer's call for the run's mode (again while another installation holds it), the
  // pin passes around it and its outcome.
  void CallInstaller(Run& r, ExecutorProcess& executor, bool installed, const VariablesFile& variables);
  void PinPass(Run& r, bool pin, const std::vector<std::string>& entries);

  // The executor's process Prepare started, or a new one.
  std::unique_ptr<ExecutorProcess> TakeExecutor();

  std::shared_ptr<ShellApplication> shell_;
  PackageEdits edits_;
  ExternalUiHandler ui_;
  std::mutex spareMutex_;
  std::unique_ptr<ExecutorProcess> spare_;  // started by Prepare, taken by the next run
};

}  // namespace wyx::actions
