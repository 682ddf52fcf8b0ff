// One installer call's messages: the external UI handler's settings as the call found them, and
// the installer log the call writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msi/msi.h"

namespace wyx::win {
class FileSystem;
}

namespace wyx::msi::detail {

// The service's UI and log settings, copied when a call starts.
struct UiSettings {
  INSTALLUI_HANDLER handler = nullptr;
  uint32_t filter = 0;
  void* context = nullptr;
  uint32_t logMode = 0;
  std::string logFile;  // a Windows path
  uint32_t logAttributes = 0;
};

// Opens the installer log: a plain file (no link followed), readable by its owner only, also when
// it existed before. -1 when it cannot be opened.
int OpenPrivateLog(const std::filesystem::path& host, int flags);

// The local time of day as the installer's messages show it ("hh:mm:ss").
std::string TimeOfDay();

class Messages {
 public:
  Messages(const win::FileSystem& files, UiSettings settings) : files_(files), ui_(std::move(settings)) {}
  ~Messages() { CloseLog(); }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  // Opens the log the settings name (nothing without one); ERROR_INSTALL_LOG_FAILURE when it
  // cannot be opened.
  uint32_t OpenLog();
  void LogLine(const std::string& text);
  // Whether the log takes the property dump of the call's end.
  bool LogsProperties() const { return logFd_ >= 0 && (ui_.logMode & INSTALLLOGMODE_PROPERTYDUMP); }

  // Logs the message as its mode asks and hands it to the UI handler; a cancel answer (to any
  // message but TERMINATE) ends the call by throwing Cancelled.
  int Send(uint32_t type, const std::string& text);
  // The same for a message whose cancel answer has nothing left to stop (the error of a call
  // that fails anyway): the answer is handed back.
  int Notify(uint32_t type, const std::string& text);
  // Whether a message of the type goes anywhere (the log or the handler): a message of every
  // file is only put together when it does.
  bool Listens(uint32_t type) const {
    uint32_t bit = 1u << ((type & INSTALLMESSAGE_TYPEMASK) >> 24);
    return (ui_.logMode & bit) || (ui_.handler && (ui_.filter & bit));
  }
  void Info(const std::string& text) { Send(INSTALLMESSAGE_INFO, text); }
  void ActionStart(const std::string& action, const std::string& description);
  void Progress(const std::string& record) { Send(INSTALLMESSAGE_PROGRESS, record); }
  // Whether the log takes messages of the type itself (an error the caller would write again).
  bool Logs(uint32_t type) const { return logFd_ >= 0 && (ui_.logMode & (1u << ((type & INSTALLMESSAGE_TYPEMASK) >> 24))); }

  // A value that no message of the call may show (a password, a hidden property): every message
  // and log line carries the mask in its place from now on.
  void AddSecret(std::string_view value);
  // The text as the call shows it: secrets masked, the NULs of a multi-string value as "[~]".
  std::string Shown(std::string_view text) const;
  // What a call made inside this one starts from: the settings and the secrets.
  const UiSettings& Settings() const { return ui_; }
  void CopySecretsTo(Messages& other) const { other.secrets_ = secrets_; }

 private:
  void CloseLog();
  void WriteLine(const std::string& text);

  const win::FileSystem& files_;
  UiSettings ui_;
  int logFd_ = -1;
  std::vector<std::string> secrets_;  // longest first, so that a value inside another is never left half shown
};

}  // namespace wyx::msi::detail
