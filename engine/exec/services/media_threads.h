// The work of the engine's three archive and copy threads: TDirectExtractMedia (an archive
// unpacked for "Extract 7Zip Archive"), TExtractMedia (a web media block unpacked and moved into
// the media folder) and TCopyMedia (the "offline" and "mergemod" trees copied or moved into the
// engine cache). Each runs as a WorkerWait body: its inputs and outputs live in its job struct,
// which the starter fills before the wait and reads after it; it reports through the worker job
// and stops early once its stop token is requested.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace wyx::exec {

class SetupRun;
class WorkerJob;

// Archive progress: done * 100 / total + 1, at most 100 (100 when the total is 0).
int ArchivePercent(std::uint64_t done, std::uint64_t total);
// "<file name without folder>, <percent>" + msgPercentComplete.
std::string ArchiveProgressLine(const std::string& fileName, int percent);

struct DirectExtractJob {
  // inputs (Windows paths)
  std::string archive, destination, password;
  bool keepFolders = true, overwrite = true;
  // outputs
  bool success = false;
  std::string error;
};
// The destination is created with its parents, then every entry extracted into it; WOW64
// redirection is off for the thread meanwhile.
void RunDirectExtractMedia(SetupRun& run, DirectExtractJob& job, WorkerJob& worker, std::stop_token stop);

struct ExtractMediaJob {
  // inputs (Windows paths, folders with a trailing "\")
  std::string archive;      // the block's archive, named after the block
  std::string mediaFolder;  // DataFolder
  std::string password;
  bool keepArchive = false;  // a local archive beside the setup is kept
  std::string firstLine;     // the progress text's first line
  std::vector<std::string> offlineFiles;  // triples block / path in block / target sub-folder
  std::string tempRoot;      // the system temporary folder
  std::string copyWebBlock;  // COPYWEBLOCK: where a copy of the archive goes, "" for none
  bool compress = false;     // ZELK_COMPRESS_INSTALLER_CACHE
  // outputs
  bool success = false;
  bool wrongPassword = false;  // the library could not open the archive
  std::string error;
};
// The start of the names of the private temporary folders below.
inline constexpr const char* kPrivateTempPrefix = "zelk";

// Extracts into a private temporary folder (made afresh, mode 0700, named "zelk" and a unique
// tail), moves the files named by the offline-file triples and then the rest of the block's tree
// into the media folder, and removes the temporary folder on every way out. The downloaded
// archive is deleted only once everything is in place.
void RunExtractMedia(SetupRun& run, ExtractMediaJob& job, WorkerJob& worker, std::stop_token stop);

struct CopyMediaJob {
  // inputs (Windows paths, folders with a trailing "\")
  std::string source;  // the local media source ("data\" beside the engine)
  std::string target;  // DataFolder in the engine cache
  bool compress = false;
  bool keepSources = false;   // "#CACHESOURCES#" TRUE in web/cache mode: copy, never move
  // The engine's own support folder (SUPPORTDIR): only sources below it, which the engine itself
  // extracted, may be moved; any other source is the distributed setup and is copied.
  std::string ownFolder;
  std::string copyWebBlock;   // COPYWEBLOCK
  std::string selfExtractor;  // SFXPATH + SFXFILE, copied into COPYWEBLOCK when both are set
  // outputs
  bool success = false;
};
// Copies (or, from the engine's own folder, moves) each file that is not in the target yet; a
// setup folder is never changed by it.
void RunCopyMedia(SetupRun& run, CopyMediaJob& job, WorkerJob& worker, std::stop_token stop);

}  // namespace wyx::exec
