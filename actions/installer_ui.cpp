// The external UI handler of an installer run and its progress routine.
#include "actions/installer_ui.h"

#include "engine/script/message_table.h"

namespace wyx::actions {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Grammar of a progress record, read from its start:
//   record = { group }          (at most four groups)
//   group  = ( "1" | "2" | "3" | "4" ) ":" " " digits any-character
// The digit before the colon is not an index: the fields are filled in order of appearance.
std::array<std::int64_t, 4> ParseProgressRecord(std::string_view m) {
  std::array<std::int64_t, 4> fields{0, 0, 0, 0};
  std::size_t i = 0;
  for (std::size_t field = 0; field < 4; ++field) {
    if (i + 2 >= m.size() || m[i] < '1' || m[i] > '4' || m[i + 1] != ':' || m[i + 2] != ' ') break;
    i += 3;
    std::uint64_t value = 0;
    while (i < m.size() && IsDigit(m[i])) value = value * 10 + std::uint64_t(m[i++] - '0');
    fields[field] = std::int64_t(value);
    if (i < m.size()) ++i;  // the separator
  }
  return fields;
}

void ExternalUiHandler::BeginRun(bool quiet, std::string caption, ui::WindowHandle owner) {
  quiet_ = quiet;
  caption_ = std::move(caption);
  owner_ = owner;
  lastError_.clear();
}

// pausedMode: 0 the progress mode stays, 1 "PAUSE" while the box is up, 2 "ERROR".
int ExternalUiHandler::ShowBox(const std::string& text, unsigned flags, unsigned icon, int pausedMode) {
  if (!host_.messageBox) return 0;
  if (pausedMode && host_.setProgressPaused) host_.setProgressPaused(true, pausedMode == 2);
  int answer = 0;
  try {
    answer = host_.messageBox(owner_, text, caption_, flags | icon);
  } catch (...) {
    answer = 0;  // a box that cannot be shown gives the installer its failure value
  }
  if (pausedMode && host_.setProgressPaused) host_.setProgressPaused(false, false);
  return answer;
}

void ExternalUiHandler::ApplyProgress(const std::string& message) {
  auto f = ParseProgressRecord(message);
  switch (f[0]) {
    case 0:  // reset
      minimum_ = 0;
      if (f[1] != 0) total_ = f[1];
      position_ = 0;
      step_ = 0;
      if (f[2] == 0) direction_ = 1;
      else if (f[2] == 1) direction_ = -1;
      break;
    case 1:  // action info
      if (f[2] == 0) step_ = 0;
      else if (f[2] == 1) step_ = std::int32_t(std::uint32_t(std::uint64_t(f[1]) & 0xFFFFFFFFu));
      break;
    case 2:  // progress report
      position_ += std::int64_t(direction_) * f[1];
      break;
    case 3:  // total addition
      total_ += f[1];
      break;
    default:
      break;
  }
}

int ExternalUiHandler::Handle(const InstallerProgress* progress, std::uint32_t messageType, const std::string& message) {
  const std::uint32_t kind = messageType & 0xFF000000u;
  const unsigned flags = messageType & 0x00FFFFFFu;
  const script::TMessageTable& texts = script::Messages();
  int answer = 0;
  switch (kind) {
    case INSTALLMESSAGE_FATALEXIT:
      lastError_ = message;
      answer = quiet_ ? 0 : ShowBox(texts.msgCaptionFatalError + "\r\r" + message, flags, ui::MB_ICONHAND, 2);
      break;
    case INSTALLMESSAGE_ERROR:
      lastError_ = message;
      answer = quiet_ ? 1 : ShowBox(texts.msgCaptionError + "\r\r" + message, flags, ui::MB_ICONHAND, 0);
      break;
    case INSTALLMESSAGE_WARNING:
      answer = quiet_ ? 1 : ShowBox(texts.msgCaptionWarning + "\r\r" + message, flags, ui::MB_ICONEXCLAMATION, 1);
      break;
    case INSTALLMESSAGE_USER:
      answer = quiet_ ? 1 : ShowBox(message, flags, ui::MB_ICONQUESTION, 1);
      break;
    case INSTALLMESSAGE_OUTOFDISKSPACE:
      answer = quiet_ ? 1 : ShowBox(texts.msgCaptionOutOfDiskSpace + "\r\r" + message, flags, ui::MB_ICONHAND, 2);
      break;
    case INSTALLMESSAGE_INFO:
      answer = 1;
      break;
    case INSTALLMESSAGE_RESOLVESOURCE:
      answer = 0;
      break;
    case INSTALLMESSAGE_ACTIONSTART: {
      std::size_t dot = message.find('.');
      actionText_ = dot == std::string::npos ? message : message.substr(std::min(message.size(), dot + 2));
      answer = 1;
      break;
    }
    case INSTALLMESSAGE_ACTIONDATA:
      actionText_ = message;
      position_ += step_;
      answer = 1;
      break;
    case INSTALLMESSAGE_PROGRESS:
      if (!message.empty()) ApplyProgress(message);
      answer = 1;
      break;
    case INSTALLMESSAGE_COMMONDATA:
    case INSTALLMESSAGE_INITIALIZE:
    case INSTALLMESSAGE_TERMINATE:
    case INSTALLMESSAGE_SHOWDIALOG:
      answer = 1;
      break;
    default:
      answer = 0;
      break;
  }
  if (progress && *progress && !(*progress)(actionText_, position_, total_, minimum_)) answer = ui::IDCANCEL;
  return answer;
}

}  // namespace wyx::actions
