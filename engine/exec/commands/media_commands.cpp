// The media commands: "Web Media Block" names the block the next fetches download, "Extract
// 7Zip Archive" unpacks an archive on a worker thread with progress and cancel.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/services/media_driver.h"
#include "engine/exec/services/media_threads.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/support/file_routines.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

// The mirror addresses of the block, one a line; blank lines and surrounding blanks are dropped.
std::vector<std::string> MirrorLines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : win::SplitLines(text))
    if (std::string_view address = win::Trim(line); !address.empty()) out.emplace_back(address);
  return out;
}

// The archive's packed size that a setup builder may add as parameter 3: decimal bytes, else none.
std::uint64_t PackedSize(const std::string& text) {
  const std::optional<std::int64_t> n = win::TryParseInt64(text);
  return n && *n > 0 && text.find_first_not_of("0123456789") == std::string::npos ? static_cast<std::uint64_t>(*n) : 0;
}

void WebMediaBlock(CommandContext& c) {
  MediaDriverState& ms = MediaState(c.Setup());
  const std::string block = win::RemoveBackslash(c.Raw(1));
  ms.mirrors = MirrorLines(c.Expanded(2));
  ms.archivePath = win::AddBackslash(c.Engine().DataFolder) + block + ".7zip";
  ms.password = WebBlockPassword(c.Script(), block);
  ms.packedSize = PackedSize(c.Raw(3));
}

void Extract7ZipArchive(CommandContext& c) {
  SetupRun& run = c.Setup();
  auto job = std::make_shared<DirectExtractJob>();
  job->archive = c.Path(1);
  job->destination = c.Path(2);
  job->password = c.Expanded(4);
  job->overwrite = c.Truth(5);
  job->keepFolders = c.Truth(6);
  const support::Machine machine = c.Machine();
  support::Wow64RedirectionOff redirection(machine, false);
  EngineArchiveLibrary(run);
  SetupRun* r = &run;
  const WorkerOutcome outcome = WorkerWait(
      c, kExtractWait, [r, job](WorkerJob& w, std::stop_token s) { RunDirectExtractMedia(*r, *job, w, s); });
  if (c.Raw(3).empty()) return;
  // An abandoned thread may still be writing its outputs; it was stopped by the cancel.
  std::string result;
  if (outcome == WorkerOutcome::Abandoned) result = ArchiveErrorText(WYX_ARCHIVE_CANCELLED);
  else result = job->success ? "SUCCESS" : job->error;
  c.SetResult(3, result, false);
}

}  // namespace

void RegisterMediaCommands(CommandRegistry& r) {
  r.Register("Web Media Block", WebMediaBlock);
  r.Register("Extract 7Zip Archive", Extract7ZipArchive);
}

}  // namespace wyx::exec
