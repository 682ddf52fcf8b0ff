// The archive and copy threads' bodies.
#include "engine/exec/services/media_threads.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/script/message_table.h"
#include "engine/support/media_files.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

namespace fs = std::filesystem;
using win::AddBackslash;

std::string HostOf(const support::Machine& m, const std::string& winPath) {
  auto p = support::HostPath(m, winPath);
  return p ? p->string() : std::string();
}

// The private temporary folder of one extraction: made with mkdtemp (mode 0700) under the
// system temporary folder, removed with everything in it when the extraction ends.
class PrivateTempFolder {
 public:
  // Made() stays false when the root has no host path or the owned folder cannot be created;
  // RunExtractMedia then fails before extracting.
  PrivateTempFolder(const support::Machine& m, const std::string& tempRoot) {
    support::ForceFolders(m, tempRoot);
    const std::string root = HostOf(m, win::RemoveBackslash(tempRoot));
    if (root.empty()) return;
    win::RemoveAbandonedFolders(root, kPrivateTempPrefix);  // left by killed extractions
    host_ = win::MakeOwnedFolder(root, kPrivateTempPrefix);
    if (host_.empty()) return;
    // The Windows view is tempRoot plus the host folder's own name, so both paths name the same
    // folder.
    win_ = AddBackslash(tempRoot) + fs::path(host_).filename().string() + "\\";
  }
  ~PrivateTempFolder() {
    if (host_.empty()) return;
    // The whole tree goes on every exit from the extraction, success or failure.
    win::RemoveHostTree(host_);
  }
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
  bool Made() const { return !host_.empty(); }
  const std::string& Host() const { return host_; }
  const std::string& Win() const { return win_; }

 private:
  std::string host_, win_;
};

// A folder entry's name ends with its separator: the line keeps naming the last file.
bool NamesAFile(const std::string& name) { return !name.empty() && name.back() != '/' && name.back() != '\\'; }

}  // namespace

int ArchivePercent(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done >= total) return 100;
  // The multiplication is done in 128 bits, so done * 100 cannot overflow. Because done is below
  // total, the quotient is at most 99 and the +1 keeps the result within 1 to 100. Example: 150 of
  // 200 gives 75 + 1 = 76, and 0 of 200 gives 1.
  return static_cast<int>(static_cast<unsigned __int128>(done) * 100 / total + 1);
}

std::string ArchiveProgressLine(const std::string& fileName, int percent) {
  std::string name = fileName;
  // Both separators are cut, so "a/b\c.dat" shows as "c.dat".
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name + ", " + std::to_string(percent) + script::Messages().msgPercentComplete;
}

void RunDirectExtractMedia(SetupRun& run, DirectExtractJob& job, WorkerJob& worker, std::stop_token stop) {
  const support::Machine m = run.Machine();
  // Redirection stays off for the whole body, held by this guard until the function returns.
  support::Wow64RedirectionOff redirection(m, true);
  support::ForceFolders(m, job.destination);
  ArchiveCallbacks callbacks;
  std::string shownFile;  // a report that names no file (the closing one, a folder's) keeps the last one named
  callbacks.progress = [&](const std::string& file, std::uint64_t done, std::uint64_t total) {
    const int percent = ArchivePercent(done, total);
    if (NamesAFile(file)) shownFile = file;
    worker.Report(ArchiveProgressLine(shownFile, percent), percent, 100, 0);
    // Returning false tells the library to stop once the stop token has been requested.
    return !stop.stop_requested();
  };
  const std::string archive = HostOf(m, job.archive), destination = HostOf(m, win::RemoveBackslash(job.destination));
  job.success = run.archiveLibrary.ExtractFromArchive(archive, job.password, destination, job.keepFolders,
                                                      job.overwrite, job.error, nullptr, callbacks);
}

void RunExtractMedia(SetupRun& run, ExtractMediaJob& job, WorkerJob& worker, std::stop_token stop) {
  const support::Machine m = run.Machine();
  // The outputs are cleared first, so every early return leaves success false.
  job.success = job.wrongPassword = false;
  support::ForceFolders(m, job.mediaFolder);
  PrivateTempFolder temp(m, job.tempRoot);
  if (!temp.Made()) {
    job.error = "the temporary folder for the extraction cannot be made";
    return;
  }
  ArchiveCallbacks callbacks;
  std::string shownFile;  // a report that names no file (the closing one, a folder's) keeps the last one named
  callbacks.progress = [&](const std::string& file, std::uint64_t done, std::uint64_t total) {
    const int percent = ArchivePercent(done, total);
    if (NamesAFile(file)) shownFile = file;
    worker.Report(job.firstLine + "\r" + ArchiveProgressLine(shownFile, percent), percent, 100, 0);
    return !stop.stop_requested();
  };
  // The archive is extracted into the private folder with folders kept and overwrite on, so
  // nothing reaches the media folder while the library runs.
  const bool ok = run.archiveLibrary.ExtractFromArchive(HostOf(m, job.archive), job.password, temp.Host(), true,
                                                        true, job.error, nullptr, callbacks);
  // Only the library's cannot-open text counts as a wrong password, and Web retries on that.
  job.wrongPassword = !ok && job.error == kArchiveCannotOpenText;
  if (!ok) return;

  if (!job.copyWebBlock.empty())
    support::CacheCopyFile(m, job.archive, AddBackslash(job.copyWebBlock) + support::ExtractFileName(job.archive),
                           job.compress);

  // The files the offline-file triples place elsewhere; a packed file named by two triples is
  // copied from where the first one put it.
  const std::string block = support::ExtractFileBaseName(job.archive);
  // Each placed file is recorded by its lower-cased temporary path, so a later triple naming the
  // same packed file copies it from the first target.
  std::vector<std::pair<std::string, std::string>> moved;  // lower-case source, target
  // The test i + 2 < size walks whole triples only, so a trailing incomplete triple is ignored.
  // Triples that belong to other blocks are skipped.
  for (std::size_t i = 0; i + 2 < job.offlineFiles.size(); i += 3) {
    if (!win::EqualsNoCase(win::RemoveBackslash(job.offlineFiles[i]), block)) continue;
    const std::string& relative = job.offlineFiles[i + 1];
    const std::string targetFolder = AddBackslash(job.mediaFolder + job.offlineFiles[i + 2]);
    support::ForceFolders(m, targetFolder);
    const std::string target = targetFolder + support::ExtractFileName(relative);
    const std::string source = temp.Win() + block + "\\" + relative;
    const std::string key = win::ToLowerAscii(source);
    bool done = false;
    // A missing source was either already moved by an earlier triple or is not in the archive; the
    // second case ends the job with an error.
    if (!support::WideFileExists(m, source)) {
      auto earlier = std::find_if(moved.begin(), moved.end(), [&](const auto& p) { return p.first == key; });
      if (earlier == moved.end()) {
        job.error = "a file of the block is missing: " + relative;
        return;
      }
      done = support::ReplaceFile(m, earlier->second, target, false);
    } else {
      done = support::ReplaceFile(m, source, target, true);
    }
    if (!done) {
      job.error = "a file of the block cannot be moved into place: " + target;
      return;
    }
    moved.emplace_back(key, target);
  }
  // What remains of the block's tree is merged into mediaFolder plus the block name.
  if (!support::MoveFolderTree(m, temp.Win() + block, job.mediaFolder + block, true)) {
    job.error = "the block's files cannot be moved into place";
    return;
  }
  // Only now is the download no longer needed: a failure above keeps it for another attempt.
  if (!job.keepArchive) {
    std::error_code ec;
    fs::remove(HostOf(m, job.archive), ec);
  }
  job.success = true;
}

void RunCopyMedia(SetupRun& run, CopyMediaJob& job, WorkerJob& worker, std::stop_token stop) {
  const support::Machine m = run.Machine();
  job.success = false;
  worker.Report("$IGNORE$", 0, 100, 0);
  std::string source = AddBackslash(job.source);
  // A source with neither offline nor mergemod below it is replaced by its parent folder, where
  // they are looked for instead.
  if (!support::DirExists(m, source + "offline") && !support::DirExists(m, source + "mergemod"))
    source = support::ExtractFilePath(win::RemoveBackslash(source));
  const std::string offlineRoot = source + "offline\\", mergeRoot = source + "mergemod\\";
  const std::string own = job.ownFolder.empty() ? std::string() : AddBackslash(job.ownFolder);
  // Moving is allowed only when sources need not be kept and the source lies below the engine's
  // own folder, judged by a case-insensitive prefix test.
  const bool move = !job.keepSources && !own.empty() && source.size() >= own.size() &&
                    win::EqualsNoCase(std::string_view(source).substr(0, own.size()), own);
  std::vector<std::string> files = support::FindFiles(m, offlineRoot + "*", true);
  // The offline files come first in the list; offlineCount marks where the mergemod files begin.
  const std::size_t offlineCount = files.size();
  for (std::string& f : support::FindFiles(m, mergeRoot + "*", true)) files.push_back(std::move(f));

  const std::size_t n = files.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Example: with n 4, files 0 to 3 show 1, 26, 51 and 76. An empty list skips the loop, so n is
    // never used as a zero divisor.
    const int percent = static_cast<int>(std::min<std::size_t>(i * 100 / n + 1, 100));
    const std::string& file = files[i];
    worker.Report(support::ExtractFileName(file) + ", " + std::to_string(percent) +
                      script::Messages().msgPercentComplete,
                  percent, 100, 0);
    // A stop leaves success false; files already placed stay where they are.
    if (stop.stop_requested()) return;
    const bool offline = i < offlineCount;
    const std::string& root = offline ? offlineRoot : mergeRoot;
    const std::string folder = support::ExtractFilePath(file);
    const std::string relative = folder.size() > root.size() ? folder.substr(root.size()) : std::string();
    // Offline files keep their "offline\" prefix under the target; mergemod files go straight
    // under it.
    const std::string targetFolder = AddBackslash(job.target) + (offline ? "offline\\" : "") + relative;
    support::ForceFolders(m, targetFolder);
    const std::string target = targetFolder + support::ExtractFileName(file);
    // Existing targets are left as they are. When moving is allowed, ReplaceFile with true is
    // tried first; otherwise, or if that fails, ReplaceFile with false is used.
    if (!support::WideFileExists(m, target)) {
      if (!move || !support::ReplaceFile(m, file, target, true)) support::ReplaceFile(m, file, target, false);
      if (job.compress) support::SetNtfsCompression(m, target, true);
    }
    // A target that is still missing ends the job with success false.
    if (!support::WideFileExists(m, target)) return;
  }
  if (!job.copyWebBlock.empty() && !job.selfExtractor.empty())
    support::CacheCopyFile(m, job.selfExtractor,
                           AddBackslash(job.copyWebBlock) + support::ExtractFileName(job.selfExtractor), job.compress);
  job.success = true;
}

}  // namespace wyx::exec
