// The media acquisition of web and cache setups (RunMode 2): the block "OFFLINE\" copied from the
// local data folder into the product cache, web media blocks taken from beside the setup or
// downloaded from their mirrors, then extracted into the data folder, each just before the line
// that needs it. A failed download or extraction asks through the retry forms; the abort rules
// (ABORTONERROR, ABORTEDONERROR) decide what a failure means for the run.
//
// A block is complete when its folder holds the block marker, an empty file named after
// RevisionCode; a folder without it is emptied before the next attempt, so partly extracted data
// is never taken as complete.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/exec/services/archive_library.h"
#include "engine/exec/run/command_context.h"
#include "engine/exec/run/ports.h"

namespace wyx::exec {

// The reason a block could not be made available (msgCopyMediaFailed, msgDownloadMediaFailed,
// msgExtractMediaFailed).
class MediaFetchError : public ScriptRuntimeError {
 public:
  using ScriptRuntimeError::ScriptRuntimeError;
};

// The media state of one run, kept from the first fetch to the end of the run.
struct MediaDriverState {
  // The current web media block ("Web Media Block").
  std::vector<std::string> mirrors;
  std::string archivePath;  // DataFolder + block name + ".7zip"
  std::string password;     // decoded
  // The archive's size as the setup was built, 0 when the line does not give it: a body that
  // runs far past it is no honest copy of the block.
  std::uint64_t packedSize = 0;
  // Download settings; the retry forms change them.
  bool resume = true;
  std::string proxyServer, proxyPort, proxyUser, proxyPassword;
  std::string previousDownloadFolder;       // DataFolder of the last fetch
  std::vector<std::string> usedLocalArchives;  // upper-cased paths that failed to extract
};
MediaDriverState& MediaState(SetupRun& run);

// The retry forms of one block's acquisition answer at most this many times; the next failure
// ends the acquisition as if the user had given up, so a form that answers by itself in an
// unattended run cannot keep the setup retrying for ever.
inline constexpr int kMaxMediaRetryRounds = 10;

// wyx.lib of the run, loaded from beside the engine at first use.
ArchiveLibrary& EngineArchiveLibrary(SetupRun& run);

// Makes the block available ("OFFLINE\" or a web block name with its trailing "\"); raises
// MediaFetchError with the reason. ThreadProgressActive is set meanwhile.
bool FetchMedia(CommandContext& context, const std::string& block);

// The exit code of a run that ends because its media could not be had: the installer's "fatal
// error during installation", on which chained setups and deployment tools already stop.
inline constexpr int kExitMediaUnavailable = 1603;

// The per-line fetch of a command that needs its media: in RunMode 2 and unless ABORTEDONERROR
// reads true, FetchMedia; a failure is shown in a message box (in a silent run it goes to
// LASTERROR and the trace instead, so an unattended run never waits for a click), then
// ABORTONERROR ends the run with kExitMediaUnavailable (false is returned: the line must not go
// on) or ABORTEDONERROR is set and the line goes on without its media (true), the script's own
// handling deciding what the run ends with.
bool FetchLineMedia(CommandContext& context, const std::string& block);

// The stored password of a block, decoded (see script::DecodeMediaPassword; the authoring side
// scrambles with script::ScrambleMediaPassword); the "offline" entry's when the block has none.
std::string WebBlockPassword(const script::SetupScript& script, const std::string& blockName);

// The driver as the executor's media port: a line's media from LineMedia, and any block by name
// (the installer commands ask for "OFFLINE\").
class MediaDriverPort : public MediaPort {
 public:
  void MakeLineMediaAvailable(CommandContext& context) override;
  bool MakeMediaAvailable(CommandContext& context, const std::string& block) override;
};

}  // namespace wyx::exec
