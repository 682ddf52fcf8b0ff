// The installer's messages of one call: to the external UI handler and into the installer log.
#include "platform/msi/call/run_messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "platform/msi/call/executor.h"
#include "platform/win/paths.h"

namespace wyx::msi::detail {

namespace {

constexpr size_t kShortestSecret = 3;
constexpr const char* kSecretMask = "**********";

// The local time in a strftime format.
std::string LocalTime(const char* format) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[48];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

std::string DateAndTime() { return LocalTime("%m/%d/%Y  %H:%M:%S"); }

}  // namespace

std::string TimeOfDay() { return LocalTime("%H:%M:%S"); }

int OpenPrivateLog(const std::filesystem::path& host, int flags) {
  int fd = ::open(host.c_str(), flags, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint32_t Messages::OpenLog() {
  if (ui_.logFile.empty() || ui_.logMode == 0) return ERROR_SUCCESS;
  auto host = files_.ToHostPath(ui_.logFile);
  if (!host) return ERROR_INSTALL_LOG_FAILURE;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_APPEND;
  if (!(ui_.logAttributes & INSTALLLOGATTRIBUTES_APPEND)) flags |= O_TRUNC;
  logFd_ = OpenPrivateLog(*host, flags);
  if (logFd_ < 0) return ERROR_INSTALL_LOG_FAILURE;
  LogLine("=== Logging started: " + DateAndTime() + " ===");
  return ERROR_SUCCESS;
}

void Messages::CloseLog() {
  if (logFd_ < 0) return;
  LogLine("=== Logging stopped: " + DateAndTime() + " ===");
  ::close(logFd_);
  logFd_ = -1;
}

void Messages::AddSecret(std::string_view value) {
  // A value of one or two characters is in every line anyway (times, numbers); masking it would
  // show nothing of the log and hide nothing of the secret.
  if (value.size() < kShortestSecret) return;
  if (std::find(secrets_.begin(), secrets_.end(), value) != secrets_.end()) return;
  secrets_.emplace_back(value);
  std::stable_sort(secrets_.begin(), secrets_.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string Messages::Shown(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '\0') {
      out += "[~]";
      ++at;
      continue;
    }
    bool masked = false;
    for (const std::string& secret : secrets_)
      if (text.compare(at, secret.size(), secret) == 0) {
        out += kSecretMask;
        at += secret.size();
        masked = true;
        break;
      }
    if (!masked) out += text[at++];
  }
  return out;
}

void Messages::LogLine(const std::string& text) {
  if (logFd_ < 0) return;
  WriteLine(secrets_.empty() && text.find('\0') == std::string::npos ? text : Shown(text));
}

void Messages::WriteLine(const std::string& text) {
  if (logFd_ < 0) return;
  std::string line = text + "\r\n";
  const char* d = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t w = ::write(logFd_, d, left);
    if (w <= 0) return;  // a full disk costs the log, never the installation
    d += w;
    left -= static_cast<size_t>(w);
  }
}

int Messages::Notify(uint32_t type, const std::string& message) {
  // The handler is told what the log is: a secret stays inside the installer either way.
  const std::string shown = secrets_.empty() && message.find('\0') == std::string::npos ? std::string() : Shown(message);
  const std::string& text = shown.empty() ? message : shown;
  uint32_t kind = type & INSTALLMESSAGE_TYPEMASK;
  uint32_t bit = 1u << (kind >> 24);
  if (ui_.logMode & bit) {
    switch (kind) {
      case INSTALLMESSAGE_PROGRESS:
      case INSTALLMESSAGE_INITIALIZE:
      case INSTALLMESSAGE_TERMINATE:
      case INSTALLMESSAGE_SHOWDIALOG:
        break;  // these bits mean other things in a log mode
      case INSTALLMESSAGE_ACTIONSTART: WriteLine("Action start " + text); break;
      case INSTALLMESSAGE_COMMONDATA: break;
      default: WriteLine(text);
    }
  }
  if (!ui_.handler || !(ui_.filter & bit)) return 0;
  return ui_.handler(ui_.context, type, text.c_str());
}

int Messages::Send(uint32_t type, const std::string& text) {
  int answer = Notify(type, text);
  if (answer == IDCANCEL && (type & INSTALLMESSAGE_TYPEMASK) != INSTALLMESSAGE_TERMINATE) throw Cancelled{};
  return answer;
}

void Messages::ActionStart(const std::string& action, const std::string& description) {
  Send(INSTALLMESSAGE_ACTIONSTART, TimeOfDay() + ": " + action + ". " + description);
}

}  // namespace wyx::msi::detail
