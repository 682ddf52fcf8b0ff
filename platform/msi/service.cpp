// The installer service of one machine root: its UI and log settings, its calls (each an
// installer call of its own, see installer_call.cpp), the product queries and source lists, and
// the machine-wide lock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/msi/call/session.h"
#include "platform/msi/call/steps.h"
#include "platform/msi/database/handles.h"
#include "platform/win/text.h"

namespace wyx::msi {

namespace fs = std::filesystem;

// The mutex guards the UI and log settings, the UI level and the opened package. Settings() hands
// each call a copy, so a change made during a call does not affect that call.
struct InstallerService::Impl {
  Impl(InstallerService& owner, win::Registry& r, const win::Profile& p, fs::path root)
      : machine(owner, r, p, std::move(root)) {}

  detail::Machine machine;
  std::mutex mutex;  // guards the settings below
  detail::UiSettings ui;
  uint32_t uiLevel = INSTALLUILEVEL_DEFAULT;
  // The package database a caller handed over, and its file.
  fs::path openedHost;
  PMSIHANDLE opened;
  PackageWritten openedWritten;

  detail::UiSettings Settings() {
    std::lock_guard lock(mutex);
    return ui;
  }
};

// If the folder does not map to a host path, or cannot be created, the error is ignored and
// construction still succeeds.
InstallerService::InstallerService(win::Registry& registry, const win::Profile& profile, fs::path rootDir)
    : impl_(std::make_unique<Impl>(*this, registry, profile, std::move(rootDir))) {
  // The installer's own folder, where it caches packages, is part of every Windows machine.
  auto cache = impl_->machine.files.ToHostPath("C:\\Windows\\Installer");
  std::error_code ec;
  if (cache) fs::create_directories(*cache, ec);
}

InstallerService::~InstallerService() = default;

// The previous level is returned, so INSTALLUILEVEL_NOCHANGE only queries it.
uint32_t InstallerService::MsiSetInternalUI(uint32_t level) {
  std::lock_guard lock(impl_->mutex);
  uint32_t old = impl_->uiLevel;
  if (level != INSTALLUILEVEL_NOCHANGE) impl_->uiLevel = level;
  return old;
}

INSTALLUI_HANDLER InstallerService::MsiSetExternalUI(INSTALLUI_HANDLER handler, uint32_t filter, void* context) {
  std::lock_guard lock(impl_->mutex);
  INSTALLUI_HANDLER old = impl_->ui.handler;
  impl_->ui.handler = handler;
  // A null handler also clears the filter, so no message is routed to a missing handler.
  impl_->ui.filter = handler ? filter : 0;
  impl_->ui.context = context;
  return old;
}

// The path is mapped and the handle shared before taking the lock. An unmappable path or a zero
// handle clears the record, so passing 0 forgets the package handed over earlier.
void InstallerService::UseOpenedPackage(std::string_view packagePath, MSIHANDLE database, PackageWritten written) {
  auto host = impl_->machine.files.ToHostPath(packagePath);
  const MSIHANDLE shared = host && database ? detail::ShareDatabase(database) : 0;
  std::lock_guard lock(impl_->mutex);
  impl_->opened = shared;
  impl_->openedHost = shared ? *host : fs::path();
  impl_->openedWritten = shared ? std::move(written) : PackageWritten();
}

// The package matches by equal path or by fs::equivalent, which catches the same file under
// another name. If equivalent fails, it returns false with `ec` set, and the package does not
// match. Each match shares the stored handle again.
MSIHANDLE InstallerService::OpenedPackage(const fs::path& packageHost, PackageWritten* written) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->opened || packageHost.empty()) return 0;
  std::error_code ec;
  if (packageHost != impl_->openedHost && !fs::equivalent(packageHost, impl_->openedHost, ec)) return 0;
  if (written) *written = impl_->openedWritten;
  return detail::ShareDatabase(impl_->opened);
}

uint32_t InstallerService::MsiEnableLog(uint32_t mode, std::string_view logFile, uint32_t attributes) {
  // Either an empty file name or mode 0 turns logging off and succeeds.
  if (logFile.empty() || mode == 0) {
    std::lock_guard lock(impl_->mutex);
    impl_->ui.logMode = 0;
    impl_->ui.logFile.clear();
    return ERROR_SUCCESS;
  }
  auto host = impl_->machine.files.ToHostPath(logFile);
  if (!host) return ERROR_INSTALL_LOG_FAILURE;
  // The file must be creatable now: the call answers for a folder that is missing.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_APPEND;
  if (!(attributes & INSTALLLOGATTRIBUTES_APPEND)) flags |= O_TRUNC;
  int fd = detail::OpenPrivateLog(*host, flags);
  if (fd < 0) return ERROR_INSTALL_LOG_FAILURE;
  ::close(fd);
  std::lock_guard lock(impl_->mutex);
  impl_->ui.logMode = mode;
  impl_->ui.logFile = std::string(logFile);
  // Every later call of this setting appends: the file was started by this call.
  impl_->ui.logAttributes = attributes | INSTALLLOGATTRIBUTES_APPEND;
  return ERROR_SUCCESS;
}

uint32_t InstallerService::MsiInstallProduct(std::string_view packagePath, std::string_view commandLine) {
  return detail::InstallProduct(impl_->machine, impl_->Settings(), packagePath, commandLine);
}

uint32_t InstallerService::MsiConfigureProduct(std::string_view productCode, int installLevel, int installState) {
  (void)installLevel;
  // installLevel is ignored, and only the product code is checked before the call runs.
  if (!IsBracedGuid(productCode)) return ERROR_INVALID_PARAMETER;
  return detail::ConfigureProduct(impl_->machine, impl_->Settings(), productCode, installState);
}

int InstallerService::MsiQueryProductState(std::string_view productCode) const {
  return impl_->machine.store.MsiQueryProductState(productCode);
}

uint32_t InstallerService::MsiGetProductInfo(std::string_view productCode, std::string_view property,
                                             std::string& value) const {
  return impl_->machine.store.MsiGetProductInfo(productCode, property, value);
}

// The list is rebuilt on every call: per-machine keys first, then per-user ones. Names that do not
// unpack, and states below INSTALLSTATE_ADVERTISED such as unknown, are dropped. A product
// registered both ways counts once. Indexes therefore shift if products change between calls.
uint32_t InstallerService::MsiEnumProducts(uint32_t index, std::string& productCode) const {
  productCode.clear();
  std::vector<std::string> codes;
  for (bool machine : {true, false}) {
    win::RootKey root = machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    std::string base = ProductStore::RegistrationKey(machine, "");
    for (auto& packed : impl_->machine.registry.EnumSubkeys(root, base, win::View::Reg64)) {
      std::string code = UnpackGuid(packed);
      if (!code.empty() && impl_->machine.store.MsiQueryProductState(code) >= INSTALLSTATE_ADVERTISED &&
          std::find(codes.begin(), codes.end(), code) == codes.end())
        codes.push_back(code);
    }
  }
  if (index >= codes.size()) return ERROR_NO_MORE_ITEMS;
  productCode = codes[index];
  return ERROR_SUCCESS;
}

uint32_t InstallerService::MsiSourceListAddSource(std::string_view productCode, std::string_view userName,
                                                  uint32_t reserved, std::string_view source) {
  return impl_->machine.store.MsiSourceListAddSource(productCode, userName, reserved, source);
}

// When another holder has the lock, this returns 0 without recovering. The lock is held until the
// unique_ptr is destroyed on return.
int InstallerService::RecoverInterruptedCalls() {
  auto lock = TryLockInstaller();
  if (!lock) return 0;
  detail::Messages messages(impl_->machine.files, impl_->Settings());
  messages.OpenLog();  // without a log the recovery still runs
  return detail::RecoverInterruptedRuns(impl_->machine.rootDir, impl_->machine.registry, impl_->machine.store, messages);
}

// Closing the descriptor releases its flock lock.
InstallerService::Lock::~Lock() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<InstallerService::Lock> InstallerService::TryLockInstaller() {
  fs::path file = impl_->machine.rootDir / "installer.lock";
  // Each open creates its own file description, so a second TryLockInstaller fails even within the
  // same process. LOCK_NB makes it fail at once instead of waiting.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Lock>(new Lock(fd));
}

uint32_t InstallerService::MsiApplyPatch(std::string_view patchPackage, std::string_view installPackage,
                                         int installType, std::string_view commandLine) {
  // The patch names its product; the engine's properties (ADDLOCAL, SRCDIR, ...) change nothing
  // of a file patch.
  (void)installPackage;
  (void)installType;
  // The command line is only checked for syntax; its properties are not passed on.
  if (!ParsePropertyString(commandLine)) return ERROR_INVALID_COMMAND_LINE;
  return detail::ApplyPatchPackage(impl_->machine, impl_->Settings(), patchPackage);
}

}  // namespace wyx::msi
