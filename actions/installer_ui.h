// The installer's external user interface during a run: errors, warnings and questions become
// message boxes owned by the dialog on screen (none when the run is quiet), the last error text
// is kept for the run's result, and action and progress messages become a running position,
// total and action text that the progress routine publishes as the worker progress variables.
// Once the user has cancelled, every message is answered with IDCANCEL, which makes the
// installer roll back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/script/variable_manager.h"
#include "platform/msi/msi.h"
#include "platform/ui/services.h"

namespace wyx::actions {

// Message kinds: the high byte of a message type; the low 24 bits are message-box flags.
using msi::INSTALLMESSAGE_ACTIONDATA;
using msi::INSTALLMESSAGE_ACTIONSTART;
using msi::INSTALLMESSAGE_COMMONDATA;
using msi::INSTALLMESSAGE_ERROR;
using msi::INSTALLMESSAGE_FATALEXIT;
using msi::INSTALLMESSAGE_FILESINUSE;
using msi::INSTALLMESSAGE_INFO;
using msi::INSTALLMESSAGE_INITIALIZE;
using msi::INSTALLMESSAGE_OUTOFDISKSPACE;
using msi::INSTALLMESSAGE_PROGRESS;
using msi::INSTALLMESSAGE_RESOLVESOURCE;
using msi::INSTALLMESSAGE_SHOWDIALOG;
using msi::INSTALLMESSAGE_TERMINATE;
using msi::INSTALLMESSAGE_USER;
using msi::INSTALLMESSAGE_WARNING;

// The message kinds a run asks for (every kind above but files-in-use) and the log modes of
// its installer log (the same without PROGRESS, INITIALIZE, TERMINATE and SHOWDIALOG, with
// PROPERTYDUMP, VERBOSE and EXTRADEBUG).
inline constexpr std::uint32_t kExternalUiFilter = 0x7FDF;
inline constexpr std::uint32_t kLogModes = 0x3FDF;

// Up to four unsigned decimal fields of a progress message ("1: 0 2: 500 3: 0 "), filled in the
// order they appear; the rest stay 0. Reading stops at anything that does not start a group.
std::array<std::int64_t, 4> ParseProgressRecord(std::string_view message);

// The progress routine: action text, position, total, minimum; false once the user cancelled
// (the engine's ReportInstallerProgress, through the run's host).
using InstallerProgress =
    std::function<bool(const std::string& text, std::int64_t position, std::int64_t total, std::int64_t minimum)>;

// What the handler shows through: a message box (returns the pressed button, 0 when it could not
// be shown) and the progress mode while a box is up; the run's host shows both on the main thread.
struct InstallerUiHost {
  std::function<int(ui::WindowHandle owner, const std::string& text, const std::string& caption, unsigned style)>
      messageBox;
  std::function<void(bool paused, bool error)> setProgressPaused;
};

// The handler's state lives from one message to the next and from one run to the next: a run
// resets only its quiet flag, caption, owner and last error; the installer's first progress
// reset starts the numbers anew.
class ExternalUiHandler {
 public:
  explicit ExternalUiHandler(InstallerUiHost host) : host_(std::move(host)) {}

  // What the boxes are shown through from now on.
  void SetHost(InstallerUiHost host) { host_ = std::move(host); }
  // The start of a run: the last error message is cleared.
  void BeginRun(bool quiet, std::string caption, ui::WindowHandle owner);
  // One installer message; the answer is a dialog-box result (IDOK, IDCANCEL, ...) or 0.
  int Handle(const InstallerProgress* progress, std::uint32_t messageType, const std::string& message);

  const std::string& LastErrorMessage() const { return lastError_; }
  void ClearLastErrorMessage() { lastError_.clear(); }
  const std::string& ActionText() const { return actionText_; }
  std::int64_t Position() const { return position_; }
  std::int64_t Total() const { return total_; }
  std::int64_t Minimum() const { return minimum_; }

 private:
  int ShowBox(const std::string& text, unsigned flags, unsigned icon, int pausedMode);
  void ApplyProgress(const std::string& message);

  InstallerUiHost host_;
  std::string actionText_;
  std::int64_t position_ = 0, total_ = 0, minimum_ = 0;
  std::int32_t step_ = 0, direction_ = 0;
  bool quiet_ = false;
  std::string caption_;
  ui::WindowHandle owner_ = 0;
  std::string lastError_;
};

}  // namespace wyx::actions
