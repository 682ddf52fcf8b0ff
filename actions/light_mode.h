// Light-mode setups: a setup file that carries only what an engine carries behind its image (the
// script and its data) is made runnable for one run by joining the running engine's image in
// front of it, with wyx.lib beside it, and put back as it was afterwards.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace wyx::exec {
class CommandRegistry;
}

namespace wyx::actions {

// The names a light-mode file F takes beside it while it runs.
inline constexpr const char* kJoinedSuffix = ".to";   // the joined file being written
inline constexpr const char* kSavedSuffix = ".nox";   // F under its saved name
// A wyx.lib that already lay in F's folder, kept aside for the run.
inline constexpr const char* kSavedLibrarySuffix = ".nox";

// The joined file in F's place: the file this process created, known by its identity, so that
// only that file is ever deleted.
struct JoinedFile {
  dev_t device = 0;
  ino_t inode = 0;
};

// Writes F.to as the first `imageSize` bytes of `engine` followed by the whole of F (created
// exclusively, never through a link, with the execute bit), then renames F to F.nox and F.to to
// F, each rename checked and neither replacing a file. On any failure everything is as it was
// (F.to removed, F under its own name) and `why` says what failed. All paths are host paths.
std::optional<JoinedFile> PrependStub(const std::filesystem::path& engine, std::uint64_t imageSize,
                                      const std::filesystem::path& file, std::string& why);

// The files of one light-mode run: F joined with the engine's image and the engine's wyx.lib
// beside it, until Restore puts the folder back as it was.
class LightModeFiles {
 public:
  // Refuses (nullopt, `why` set, nothing changed) when F.to, F.nox or a kept-aside wyx.lib of an
  // earlier run is still there, when F is not a readable regular file, or when the engine's image
  // cannot be measured. A wyx.lib already in F's folder (other than the engine's own) is moved
  // aside; the engine's is copied there (a failed copy is traced, not fatal: the setup started
  // then reports what it lacks).
  static std::optional<LightModeFiles> Prepare(const std::filesystem::path& engine,
                                               const std::filesystem::path& library,
                                               const std::filesystem::path& file, std::string& why);
  // Deletes the copied wyx.lib and puts a kept-aside one back; deletes F when it is still the
  // joined file made by Prepare and renames F.nox back to F. What cannot be done is traced and
  // left as it is, so the user's file is never lost: it is then F.nox.
  void Restore();

 private:
  LightModeFiles() = default;
  std::filesystem::path file_, library_;
  JoinedFile joined_;
  bool libraryCopied_ = false, libraryKeptAside_ = false;
};

// Registers "Run Light Mode Setup" in the executor's command table (apps/wyxstub calls it).
void RegisterLightModeCommand(exec::CommandRegistry& registry);

}  // namespace wyx::actions
