// The installer log's header block and its writing.
#include "actions/installer_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "actions/package_edits.h"
#include "engine/support/comma_text.h"
#include "engine/support/secret_texts.h"
#include "engine/support/text_routines.h"
#include "engine/support/trace_log.h"

namespace wyx::actions {

namespace {


// Comma text with every value as a log shows it: secrets masked, CMDLINE's presets too.
std::string MaskedCommaText(const std::string& text) {
  // Items alternate name and value. The i + 1 bound skips a trailing name with no value, which is
  // kept as it stands.
  auto items = support::SplitCommaText(text);
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) items[i + 1] = support::ShownVariableValue(items[i], items[i + 1]);
  return support::JoinCommaText(items);
}

}  // namespace

std::string InstallerLogDateTime() {
  // United States formats: the machine's locale.
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  // 12-hour clock: hour 0 shows as 12 AM, 12 as 12 PM, and 13 as 1 PM.
  int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  // tm_mon counts from 0 and tm_year from 1900, so both are shifted back to calendar numbers.
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900, hour,
                tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
  return buf;
}

std::string BuildLogHeader(const std::string& caption, const std::string& dateTime, const exec::InstallerRequest& r,
                           const InstallerPaths& p) {
  // Each part is followed by a blank CRLF line, and one more CRLF closes the whole block.
  std::string h = "=== " + caption + ": Applying Changes @" + dateTime + " ===\r\n\r\n";
  auto section = [&](const char* title, const std::string& value) { h += std::string(title) + "\r\n" + value + "\r\n\r\n"; };
  section("*** Variables ***", MaskedCommaText(r.variables));
  section("*** Properties ***", MaskedCommaText(r.properties));
  section("*** MSI Database ***", r.packagePath);
  section("*** GUID ***", r.productCode);
  section("*** Data Directory ***", p.dataFolder);
  section("*** Media Directory ***", p.mediaDirectory);
  section("*** MSI Directory ***", p.msiDirectory);
  return h + "\r\n";
}

void WriteLogHeader(const support::Machine& machine, const std::string& logFile, const std::string& header, bool nt) {
  support::ForceFolders(machine, support::ExtractFilePath(logFile));
  auto host = support::HostPath(machine, logFile);
  // A log with no host place gets no header, and the first-write flag stays pending.
  if (!host) return;
  struct stat st{};
  const bool exists = ::lstat(host->c_str(), &st) == 0;
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  // Appends only when the file exists and the trace log has already written to it in this process.
  // Otherwise the file is truncated, so a log left by an earlier process is emptied.
  flags |= exists && !support::TraceLogFirstWritePending() ? O_APPEND : O_TRUNC;
  int fd = ::open(host->c_str(), flags, 0600);
  // An open failure returns before the flag is cleared.
  if (fd < 0) return;
  ::fchmod(fd, 0600);  // the log may carry the run's paths and names: the user's alone
  // On NT the header goes out as UTF-16LE. The write's result is ignored, so a short write goes
  // unreported.
  if (nt) {
    const std::string wide = support::ToUtf16le(header);
    (void)!::write(fd, wide.data(), wide.size());
  } else {
    (void)!::write(fd, header.data(), header.size());
  }
  ::close(fd);
  // Cleared after the header, so later writes to the log append to it.
  support::ClearTraceLogFirstWrite();
}

}  // namespace wyx::actions
