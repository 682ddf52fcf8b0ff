// The media acquisition driver and its port.
#include "engine/exec/services/media_driver.h"

#include <filesystem>
#include <utility>

#include "engine/exec/services/media_threads.h"
#include "engine/exec/run/setup_run.h"
#include "engine/exec/run/shown_text.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/script/message_table.h"
#include "engine/script/wizard_caption.h"
#include "engine/support/media_files.h"
#include "engine/support/trace_log.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

namespace fs = std::filesystem;
using win::AddBackslash;

// A variable the run does not hold reads as empty: v is cleared on a miss, so the result never
// depends on what TryGetValue left in it.
std::string Var(SetupRun& run, const char* name) {
  std::string v;
  if (!run.variables.TryGetValue(name, v)) v.clear();
  return v;
}
bool VarTrue(SetupRun& run, const char* name) { return script::TextToBool(Var(run, name)); }
bool Compress(SetupRun& run) { return VarTrue(run, "ZELK_COMPRESS_INSTALLER_CACHE"); }

// A Windows path with no host mapping gives an empty string, which MarkComplete tests and the
// fs::remove calls take together with an error_code.
std::string HostOf(SetupRun& run, const std::string& winPath) {
  auto p = support::HostPath(run.Machine(), winPath);
  return p ? p->string() : std::string();
}

void EmptyThrice(SetupRun& run, const std::string& folder) {
  for (int pass = 0; pass < 3; ++pass) support::EmptyFolder(run.Machine(), folder, true);
}

// Undoes a partial block: the folder is emptied and then removed. A failed removal is ignored
// through the error_code, because the next Acquire empties any folder that has no marker.
void RemoveBlockFolder(SetupRun& run, const std::string& folder) {
  EmptyThrice(run, folder);
  std::error_code ec;
  fs::remove(HostOf(run, win::RemoveBackslash(folder)), ec);
}

// The block's folder made complete: created, its compression set, the marker written.
void MarkComplete(SetupRun& run, const std::string& folder) {
  const support::Machine m = run.Machine();
  support::ForceFolders(m, folder);
  support::SetNtfsCompression(m, folder, Compress(run));
  // The marker's host path is checked first, so a folder with no host mapping fails the same way
  // as a failed write. The marker is written last, after the folder and its compression are set,
  // so a block counts as complete only once everything else is done.
  const std::string marker = HostOf(run, folder + run.engine.Script.RevisionCode);
  if (marker.empty() || !support::WriteFileAtomically(m, folder + run.engine.Script.RevisionCode, ""))
    throw MediaFetchError("the block marker cannot be written: " + folder);
}

std::string TempRoot(SetupRun& run) {
  // The engine's TempFolder, when set, is used before the TEMPDIR variable; either one gets a
  // trailing backslash.
  if (!run.engine.TempFolder.empty()) return AddBackslash(run.engine.TempFolder);
  return AddBackslash(Var(run, "TEMPDIR"));
}

ui::WindowHandle Owner(SetupRun& run) { return run.ports.dialogs->CurrentDialogHandle(); }

// Clears ThreadProgressActive on every way out of a fetch.
struct ProgressActive {
  // The flag is set on construction and cleared in the destructor, so an exception thrown out of
  // Fetch still clears it. A nested Fetch (the re-download in Web) clears it when it returns, and
  // the outer guard clears it again.
  explicit ProgressActive(EngineState& st) : st_(st) { st_.ThreadProgressActive = true; }
  ~ProgressActive() { st_.ThreadProgressActive = false; }
  EngineState& st_;
};

// The user answered a retry form with "go on" after cancelling the transfer: the choice to go
// on withdraws the cancel, or the next attempt would stop at once.
void WithdrawCancel(SetupRun& run) {
  if (VarTrue(run, "ZELK_IsCancelled"))
    script::AssignVariable(run.variables, "ZELK_IsCancelled", "FALSE", "GrabMedia Retry");
}

// One block's acquisition. Each FetchMedia call makes a new one, so retryRounds and bestHeld start
// at zero for each block. The recursive Fetch that Web makes for a re-download shares them, so the
// retry bound covers the whole acquisition.
struct Acquisition {
  CommandContext& c;
  SetupRun& run;
  MediaDriverState& ms;
  int retryRounds = 0;
  std::uint64_t bestHeld = 0;  // the most of the archive any failed round had fetched

  // The fetch shows its workers' progress for its whole duration, also between the waits.
  WorkerOutcome Wait(const WorkerWaitKind& kind, std::function<void(WorkerJob&, std::stop_token)> body) {
    const WorkerOutcome outcome = WaitForWorker(c, kind, std::move(body));
    // The flag is raised again after every wait, so it reads true between the waits as well, until
    // the ProgressActive guard in Fetch drops it.
    run.engine.ThreadProgressActive = true;
    return outcome;
  }

  // A round that brought more of the file than any before it does not count against the bound.
  bool SilentOrSpent(bool progressed = false) {
    // Silent mode always gives up, without counting. Otherwise a round that made progress skips
    // the counter. Other rounds count with a post-increment: counts 0 to 9 let the form show ten
    // times, and the next failure that made no progress, at count 10, gives up.
    return run.engine.SilentMode || (!progressed && retryRounds++ >= kMaxMediaRetryRounds);
  }

  bool CopyOffline(const std::string& folder) {
    const support::Machine m = run.Machine();
    // The block folder is prepared before the copy, which writes the offline files below the
    // target under "offline\".
    support::ForceFolders(m, folder);
    support::SetNtfsCompression(m, folder, Compress(run));
    auto job = std::make_shared<CopyMediaJob>();
    job->source = run.productRun.LocalMediaFolder;
    job->target = AddBackslash(run.engine.DataFolder);
    job->compress = Compress(run);
    // Sources are kept only when #CACHESOURCES# expands to TRUE (in any case) and the script runs
    // in RunMode 2. Otherwise RunCopyMedia may move sources out of the engine's own folder.
    job->keepSources = win::ToUpperAscii(script::ExpandCompilerVariables(run.engine.Script, "#CACHESOURCES#")) ==
                           "TRUE" &&
                       run.engine.Script.RunMode == 2;
    job->ownFolder = run.engine.SupportDir;
    job->copyWebBlock = Var(run, "COPYWEBLOCK");
    // The self-extractor is named only when both SFXPATH and SFXFILE are set.
    if (!Var(run, "SFXPATH").empty() && !Var(run, "SFXFILE").empty())
      job->selfExtractor = AddBackslash(Var(run, "SFXPATH")) + Var(run, "SFXFILE");
    // The body captures a raw pointer to the run and a shared_ptr to the job, so the job stays
    // alive for a worker that is still running after an abandoned wait.
    SetupRun* r = &run;
    const WorkerOutcome outcome = Wait(
        kMediaCopyWait, [r, job](WorkerJob& w, std::stop_token s) { RunCopyMedia(*r, *job, w, s); });
    // An abandoned copy may still be writing its outputs: only a finished one is looked at.
    if (outcome == WorkerOutcome::Abandoned || !job->success) {
      // The partial folder is removed before the throw, so the next attempt starts without it.
      RemoveBlockFolder(run, folder);
      throw MediaFetchError(script::Messages().msgCopyMediaFailed);
    }
    MarkComplete(run, folder);
    return true;
  }

  // Loops until a download finishes with the port reporting success; every other way out is a
  // MediaFetchError. Each round builds a fresh request from ms, so settings changed by a retry
  // form apply to the next round.
  void Download(const std::string& block) {
    for (;;) {
      auto request = std::make_shared<GrabRequest>();
      request->destination = ms.archivePath;
      request->mirrors = ms.mirrors;
      request->proxyHost = ms.proxyServer;
      request->proxyPort = ms.proxyPort;
      request->proxyUser = ms.proxyUser;
      request->proxyPassword = ms.proxyPassword;
      request->resume = ms.resume;
      request->packedSize = ms.packedSize;
      request->firstLine = script::Messages().msgDownloadingWebMedia + win::RemoveBackslash(block);
      // Each round gets a fresh shared counter. Its value after the wait is the amount this round
      // held, which is compared with bestHeld.
      request->held = std::make_shared<std::atomic<std::uint64_t>>(0);
      auto ok = std::make_shared<std::atomic<bool>>(false);
      std::shared_ptr<DownloadPort> port = run.ports.downloads;
      SetupRun* r = &run;
      const WorkerOutcome outcome =
          Wait(kMediaGrabWait, [r, port, request, ok](WorkerJob& w, std::stop_token s) {
            // An empty archive path makes the body return at once with ok still false, so the
            // round counts as a failed download.
            if (request->destination.empty()) return;
            support::ForceFolders(r->Machine(), support::ExtractFilePath(request->destination));
            ok->store(port->GrabMedia(r->Root(), *request, w, s));
          });
      // A cancelled download counts as a failed one.
      if (outcome == WorkerOutcome::Finished && ok->load()) return;
      // Example: with bestHeld at 0, a round holding 500 makes progress and is not counted. A
      // later round holding 300 makes none and counts toward the bound, while bestHeld stays 500.
      const std::uint64_t held = request->held->load();
      const bool progressed = held > bestHeld;
      bestHeld = std::max(bestHeld, held);
      // The two kinds of port use different forms. The lightweight one only asks about resuming;
      // the other lets the user edit the proxy settings. An answer of 2 from the first form, or 7
      // from the second, gives up.
      if (port->LightweightInUse()) {
        if (SilentOrSpent(progressed)) throw MediaFetchError(script::Messages().msgDownloadMediaFailed);
        bool resume = ms.resume;
        if (run.ports.retryForms->RetryDownloadEx(Owner(run), resume) == 2)
          throw MediaFetchError(script::Messages().msgDownloadMediaFailed);
        ms.resume = resume;
      } else {
        if (SilentOrSpent(progressed)) throw MediaFetchError(script::Messages().msgDownloadMediaFailed);
        std::string server = ms.proxyServer, portText = ms.proxyPort, user = ms.proxyUser,
                    password = ms.proxyPassword;
        if (run.ports.retryForms->RetryDownload(Owner(run), server, portText, user, password) == 7)
          throw MediaFetchError(script::Messages().msgDownloadMediaFailed);
        // The answers go back into ms, where the next round's request reads them.
        ms.proxyServer = server;
        ms.proxyPort = portText;
        ms.proxyUser = user;
        ms.proxyPassword = password;
      }
      WithdrawCancel(run);
    }
  }

  // Uses an archive beside the setup (in SFXPATH, else EXEDIR) when one with the archive's file
  // name exists and has not already failed to extract; otherwise it downloads. It then extracts
  // until success, a cancel, or the user or the retry bound gives up.
  bool Web(const std::string& block, const std::string& folder) {
    const support::Machine m = run.Machine();
    std::string localFolder = Var(run, "SFXPATH");
    if (localFolder.empty()) localFolder = Var(run, "EXEDIR");
    std::string local;
    if (!localFolder.empty() && !ms.archivePath.empty()) {
      const std::string candidate = AddBackslash(localFolder) + support::ExtractFileName(ms.archivePath);
      const std::string key = win::ToUpperAscii(candidate);
      bool used = false;
      // Keys are upper-cased so the comparison with usedLocalArchives ignores ASCII case; the scan
      // is linear.
      for (const std::string& u : ms.usedLocalArchives) used = used || u == key;
      if (!used && support::WideFileExists(m, candidate)) local = candidate;
    }
    if (local.empty()) Download(block);

    int wrongPasswords = 0;
    for (;;) {
      auto job = std::make_shared<ExtractMediaJob>();
      job->archive = local.empty() ? ms.archivePath : local;
      job->mediaFolder = AddBackslash(run.engine.DataFolder);
      job->password = ms.password;
      // A local archive is kept after a successful extraction; a downloaded one is deleted by
      // RunExtractMedia once its files are in place.
      job->keepArchive = !local.empty();
      job->firstLine = script::Messages().msgExtractingWebMedia + win::RemoveBackslash(block);
      job->offlineFiles = run.engine.Script.OfflineFiles;
      job->tempRoot = TempRoot(run);
      job->copyWebBlock = Var(run, "COPYWEBLOCK");
      job->compress = Compress(run);
      // The library is loaded here, before the extraction body uses run.archiveLibrary.
      EngineArchiveLibrary(run);
      SetupRun* r = &run;
      const WorkerOutcome outcome = Wait(
          kMediaExtractWait, [r, job](WorkerJob& w, std::stop_token s) { RunExtractMedia(*r, *job, w, s); });
      // Any outcome other than Finished, an abandoned wait among them, is treated as a cancel.
      const bool cancelled = outcome != WorkerOutcome::Finished;
      if (!cancelled && job->success) {
        MarkComplete(run, folder);
        return true;
      }
      RemoveBlockFolder(run, folder);
      // A wrong password repeats the extraction at once, with no form, for up to ten attempts in
      // all: the counter reaches 10 on the tenth failure and falls through.
      if (!cancelled && job->wrongPassword && ++wrongPasswords < 10) continue;
      if (cancelled) throw MediaFetchError(script::Messages().msgExtractMediaFailed);
      // A downloaded archive that does not extract may be joined from two versions of the file
      // (in an encrypted one that reads as a wrong password): it goes, so whichever round comes
      // next downloads it whole instead of resuming it.
      if (local.empty()) {
        std::error_code ec;
        fs::remove(HostOf(run, ms.archivePath), ec);
        ms.resume = false;
      }
      bool download = true;
      // The retry bound is checked before the form, so a silent or spent run ends with
      // ZELK_IsCancelled set to TRUE and no question asked.
      if (SilentOrSpent() || run.ports.retryForms->RetryExtract(Owner(run), download) == 2) {
        script::AssignVariable(run.variables, "ZELK_IsCancelled", "TRUE", "GrabMedia Extract Failure Cancel Trickle");
        throw MediaFetchError(script::Messages().msgExtractMediaFailed);
      }
      // RetryExtract sets download. When it is true, the block goes through a complete new Fetch.
      if (download) {
        if (!local.empty()) {
          // The local archive is marked as used, so the Web of the new Fetch passes it over and
          // downloads instead.
          ms.usedLocalArchives.push_back(win::ToUpperAscii(local));
        } else {
          std::error_code ec;
          fs::remove(HostOf(run, ms.archivePath), ec);
        }
        ms.resume = false;
        // The new Fetch repeats the cache-folder setup and Acquire. It shares this object's
        // retryRounds and bestHeld, so the bound still holds across the restart.
        return Fetch(block);
      }
    }
  }

  bool Acquire(const std::string& block) {
    // With REMOVE true, nothing is fetched and the block counts as available.
    if (VarTrue(run, "REMOVE")) return true;
    const std::string folder = AddBackslash(run.engine.DataFolder + block);
    if (support::DirExists(run.Machine(), folder)) {
      // A marker file named after RevisionCode means the block is complete. A folder without one
      // holds partial data and is emptied.
      if (support::WideFileExists(run.Machine(), folder + run.engine.Script.RevisionCode)) return true;
      EmptyThrice(run, folder);
    }
    if (block == "OFFLINE\\") return CopyOffline(folder);
    return Web(block, folder);
  }

  bool Fetch(const std::string& block) {
    ProgressActive active(run.engine);
    // In RunMode 2, DataFolder and MediaRoot point at the engine cache folder for RevisionCode,
    // below a root that ALLUSERS chooses.
    if (run.engine.Script.RunMode == 2) {
      const support::Machine m = run.Machine();
      const std::string folder = run.ports.cache->GetEngineCacheRoot(run, VarTrue(run, "ALLUSERS")) +
                                 run.engine.Script.RevisionCode + "\\";
      run.engine.DataFolder = folder;
      run.productRun.MediaRoot = folder;
      const std::string previous = ms.previousDownloadFolder;
      // When the cache folder has changed since the last fetch (compared without regard to case),
      // each subfolder of the previous folder is moved into the new one, walking the list from its
      // end.
      if (!previous.empty() && !win::EqualsNoCase(previous, folder)) {
        // Downloads made before the user changed ALLUSERS follow the cache.
        support::ForceFolders(m, folder);
        support::SetNtfsCompression(m, folder, Compress(run));
        std::vector<std::string> subfolders = support::ListFolders(m, previous, false);
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
          support::MoveFolderTree(m, *it, folder + support::ExtractFileName(*it), true);
      }
      ms.previousDownloadFolder = folder;
    }
    return Acquire(block);
  }
};

}  // namespace

// Created on first use and kept on the run, so download settings, the previous folder and the used
// local archives carry over from one block's fetch to the next.
MediaDriverState& MediaState(SetupRun& run) {
  if (!run.mediaState) run.mediaState = std::make_shared<MediaDriverState>();
  return *run.mediaState;
}

ArchiveLibrary& EngineArchiveLibrary(SetupRun& run) {
  // With an empty ProgramFolder no load is tried and the library is returned as it is.
  if (!run.archiveLibrary.Loaded() && !run.engine.ProgramFolder.empty())
    run.archiveLibrary.Load(HostOf(run, AddBackslash(run.engine.ProgramFolder) + "wyx.lib"));
  return run.archiveLibrary;
}

bool FetchMedia(CommandContext& c, const std::string& block) {
  Acquisition a{c, c.Setup(), MediaState(c.Setup())};
  return a.Fetch(block);
}

namespace {

// The failure's message box, the progress display paused meanwhile.
void ShowMediaFailure(SetupRun& run, const std::string& text) {
  DialogPort& dialogs = *run.ports.dialogs;
  // Progress is paused before the box and resumed on both the normal path and when MessageBox
  // throws, so the display is never left paused.
  dialogs.SetProgressPaused(true, true);
  try {
    dialogs.MessageBox(Owner(run), ShownText(run, text), script::WizardCaption(Var(run, "TITLE"), run.engine.ShowTitleOnly),
                       ui::MB_ICONERROR | ui::MB_OK);
  } catch (...) {
    dialogs.SetProgressPaused(false, false);
    throw;
  }
  dialogs.SetProgressPaused(false, false);
}

}  // namespace

bool FetchLineMedia(CommandContext& c, const std::string& block) {
  SetupRun& run = c.Setup();
  // Nothing is fetched for an empty block, outside RunMode 2, or after an earlier failure has set
  // ABORTEDONERROR; each of these counts as success.
  if (block.empty() || run.engine.Script.RunMode != 2 || VarTrue(run, "ABORTEDONERROR")) return true;
  try {
    // Success returns true at once. Only a MediaFetchError reaches the abort rules below; any
    // other exception passes to the caller.
    FetchMedia(c, block);
    return true;
  } catch (const MediaFetchError& e) {  // a block that cannot be had is the error box, not the line's end
    // A silent run has no one to click the box away: the error goes to LASTERROR and the trace,
    // and the abort rule follows as if the box had been answered.
    if (run.engine.SilentMode) {
      script::AssignVariable(run.variables, "LASTERROR", ShownText(run, e.what()), "Weblock Abort");
      support::WriteTraceLog(std::string("The media block ") + block + " is not available: " + e.what());
    } else {
      ShowMediaFailure(run, e.what());
    }
  }
  // ABORTONERROR is checked first: the run ends with kExitMediaUnavailable, and false stops the
  // line.
  if (VarTrue(run, "ABORTONERROR")) {
    // Ended for want of its media, the run failed, in silent and interactive runs alike.
    c.SetExitCode(kExitMediaUnavailable);
    c.EndRun();
    return false;
  }
  // Once this is set, later calls return at the first check without trying any other block.
  script::AssignVariable(run.variables, "ABORTEDONERROR", "TRUE", "Weblock Abort");
  return true;
}

std::string WebBlockPassword(const script::SetupScript& script, const std::string& blockName) {
  std::string stored = script::GetMediaPassword(script, blockName);
  // The "offline" entry serves blocks that have no password of their own.
  if (stored.empty()) stored = script::GetMediaPassword(script, "offline");
  return script::DecodeMediaPassword(stored);
}

void MediaDriverPort::MakeLineMediaAvailable(CommandContext& c) {
  const auto& media = c.Script().LineMedia;
  // A line past the end of LineMedia has no media to fetch.
  if (c.Line() < media.size()) FetchLineMedia(c, media[c.Line()]);
}

bool MediaDriverPort::MakeMediaAvailable(CommandContext& c, const std::string& block) {
  return FetchLineMedia(c, block);
}

}  // namespace wyx::exec
