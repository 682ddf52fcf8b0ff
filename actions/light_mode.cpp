// "Run Light Mode Setup": the light-mode file joined with the running engine's image, wyx.lib
// beside it, run as "Run Program" runs a program, and the folder put back as it was. The setup
// started is an engine, so its full exit code comes back through an exit-code file of its own
// rather than the process status, which keeps only eight bits.
#include "actions/light_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "actions/program_commands.h"
#include "actions/program_runners.h"
#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/run_machine.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/script/setup_script.h"
#include "engine/support/file_routines.h"
#include "engine/support/shell_run.h"
#include "engine/support/trace_log.h"
#include "platform/win/environment.h"
#include "platform/win/files.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

extern char** environ;

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;

std::string Reason(const fs::path& path, int err) { return path.string() + ": " + std::strerror(err); }

// Any entry at all, a dangling link included: a name that is taken.
bool Taken(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// MoveFile without MOVEFILE_REPLACE_EXISTING: fails when `to` exists. 0 or the errno.
int MoveNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    return err;
  }
  return 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return true;
}

// Copies `limit` bytes of `in` (all of it with no limit) to `out`: 0 or the errno (EIO for a file
// shorter than asked).
int CopyBytes(int in, int out, std::optional<std::uint64_t> limit) {
  std::vector<char> buffer(1 << 16);
  std::uint64_t left = limit.value_or(UINT64_MAX);
  while (left > 0) {
    const ssize_t r = ::read(in, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return limit ? EIO : 0;
    if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(r))) return errno ? errno : EIO;
    left -= static_cast<std::uint64_t>(r);
  }
  return 0;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The read-only opening of a regular file (a FIFO never holds the open).
int OpenRegular(const fs::path& path, Fd& f, std::string& why) {
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st{};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
    why = Reason(path, errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    why = path.string() + ": not a regular file";
    return -1;
  }
  ::fcntl(f.fd, F_SETFL, 0);
  return 0;
}

fs::path WithSuffix(const fs::path& path, const char* suffix) { return fs::path(path.string() + suffix); }

}  // namespace

std::optional<JoinedFile> PrependStub(const fs::path& engine, std::uint64_t imageSize, const fs::path& file,
                                      std::string& why) {
  const fs::path joined = WithSuffix(file, kJoinedSuffix), saved = WithSuffix(file, kSavedSuffix);
  Fd image, source;
  if (OpenRegular(engine, image, why) != 0 || OpenRegular(file, source, why) != 0) return std::nullopt;
  JoinedFile result;
  {
    Fd out;
    // Read back too: its first bytes decide its mode.
    out.fd = ::open(joined.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (out.fd < 0) {
      why = Reason(joined, errno);
      return std::nullopt;
    }
    struct stat st{};
    int err = CopyBytes(image.fd, out.fd, imageSize);
    if (err == 0) err = CopyBytes(source.fd, out.fd, std::nullopt);
    // The engine's image in front makes it a program, runnable as every program a setup installs.
    if (err == 0) err = win::ApplyInstalledFileMode(out.fd);
    if (err == 0 && ::fstat(out.fd, &st) != 0) err = errno;
    if (err != 0) {
      why = Reason(joined, err);
      ::unlink(joined.c_str());
      return std::nullopt;
    }
    result.device = st.st_dev;
    result.inode = st.st_ino;
  }
  if (const int err = MoveNoReplace(file, saved)) {
    why = Reason(saved, err);
    ::unlink(joined.c_str());
    return std::nullopt;
  }
  if (const int err = MoveNoReplace(joined, file)) {
    why = Reason(file, err);
    if (const int back = MoveNoReplace(saved, file))
      support::TraceIgnoredFailure("putting " + file.string() + " back", Reason(saved, back));
    ::unlink(joined.c_str());
    return std::nullopt;
  }
  return result;
}

std::optional<LightModeFiles> LightModeFiles::Prepare(const fs::path& engine, const fs::path& library,
                                                      const fs::path& file, std::string& why) {
  LightModeFiles files;
  files.file_ = file;
  files.library_ = file.parent_path() / "wyx.lib";
  const fs::path keptLibrary = WithSuffix(files.library_, kSavedLibrarySuffix);
  // Files of an earlier run that did not end: running over them would rename the wrong file
  // over the user's.
  for (const fs::path& stale : {WithSuffix(file, kJoinedSuffix), WithSuffix(file, kSavedSuffix), keptLibrary}) {
    if (Taken(stale)) {
      why = stale.string() + ": left by an earlier run";
      return std::nullopt;
    }
  }
  std::uint64_t imageSize = 0;
  try {
    imageSize = script::GetStubSize(engine.string());
  } catch (const std::exception& e) {  // an engine that cannot be measured joins nothing
    why = engine.string() + ": " + e.what();
    return std::nullopt;
  }
  std::error_code ec;
  // The light-mode file beside the engine already has the engine's wyx.lib.
  const bool ownLibrary = fs::equivalent(library, files.library_, ec);
  if (!ownLibrary && Taken(files.library_)) {
    if (const int err = MoveNoReplace(files.library_, keptLibrary)) {
      why = Reason(keptLibrary, err);
      return std::nullopt;
    }
    files.libraryKeptAside_ = true;
  }
  auto joined = PrependStub(engine, imageSize, file, why);
  if (!joined) {
    if (files.libraryKeptAside_)
      if (const int err = MoveNoReplace(keptLibrary, files.library_))
        support::TraceIgnoredFailure("putting wyx.lib back", Reason(files.library_, err));
    return std::nullopt;
  }
  files.joined_ = *joined;
  if (!ownLibrary) {
    if (const int err = win::CopyHostFile(library, files.library_, 0755, win::Durability::Unflushed))
      support::TraceIgnoredFailure("copying wyx.lib beside the light-mode file", Reason(files.library_, err));
    else
      files.libraryCopied_ = true;
  }
  return files;
}

void LightModeFiles::Restore() {
  if (libraryCopied_ && ::unlink(library_.c_str()) != 0)
    support::TraceIgnoredFailure("deleting the copied wyx.lib", Reason(library_, errno));
  if (libraryKeptAside_)
    if (const int err = MoveNoReplace(WithSuffix(library_, kSavedLibrarySuffix), library_))
      support::TraceIgnoredFailure("putting wyx.lib back", Reason(library_, err));
  struct stat st{};
  if (::lstat(file_.c_str(), &st) != 0 || st.st_dev != joined_.device || st.st_ino != joined_.inode) {
    // Something else took F's place during the run: it stays, and the user's file stays F.nox.
    support::TraceIgnoredFailure("putting the light-mode file back", file_.string() + " is no longer the joined file");
    return;
  }
  if (::unlink(file_.c_str()) != 0) {
    support::TraceIgnoredFailure("deleting the joined file", Reason(file_, errno));
    return;
  }
  if (const int err = MoveNoReplace(WithSuffix(file_, kSavedSuffix), file_))
    support::TraceIgnoredFailure("putting the light-mode file back", Reason(file_, err));
}

namespace {

using exec::CommandContext;

void RunLightModeSetup(CommandContext& c) {
  exec::RunMachine machine(c);
  const std::string file = c.Path(1);
  const std::string parameters = c.Path(3);
  const bool wait = c.Truth(4);
  const support::Machine m = c.Machine();
  auto refuse = [&](const std::string& why) {
    support::TraceIgnoredFailure("Run Light Mode Setup", why);
    if (!c.Raw(2).empty()) c.SetResult(2, "-1", false);
  };
  const auto fileHost = support::HostPath(m, file);
  const auto engineHost = support::HostPath(m, c.Engine().ProgramFile);
  const auto libraryHost = support::HostPath(m, c.Engine().ProgramFolder + "wyx.lib");
  if (!fileHost || !engineHost || !libraryHost) return refuse(file + ": no such path on this machine");
  std::string why;
  auto prepared = LightModeFiles::Prepare(*engineHost, *libraryHost, *fileHost, why);
  if (!prepared) return refuse(why);
  // Put back by the run itself once the program ended, also when a cancel gave up waiting for it
  // and the script goes on: the joined file and wyx.lib go only once nothing starts from them.
  auto files = std::make_shared<LightModeFiles>(std::move(*prepared));

  // Also unwaited, the worker waits for the setup before it puts the files back.
  std::shared_ptr<const support::ExitCodeFile> codeFile = support::ExitCodeFile::Make(m.root);
  win::Environment environment = win::Environment::FromHost(environ);
  support::HandExitCodeFile(codeFile.get(), environment);

  win::Root* root = &m.root;
  const std::string folder = win::AddBackslash(win::WindowsFolderPart(file));
  auto code = std::make_shared<std::atomic<std::int32_t>>(kRunCancelled);
  const bool goOn = WaitForProgramRun(c, exec::kLightModeWait, code, [=]() -> std::int32_t {
    auto started = support::ShellStart(*root, file, parameters, folder, true, environment);
    if (!started) {
      files->Restore();
      return kRunNotStarted;
    }
    win::Process process = std::move(started).value();
    const bool endedAtOnce = process.Wait(0).has_value();
    // Even unwaited, the run ends only with the program.
    const std::int32_t full = support::ExitCodeOf(std::move(process), true, codeFile.get());
    files->Restore();
    return wait || endedAtOnce ? full : support::kStillActive;
  });
  // A cancel that ended the whole run before the program did leaves the files as they are; the
  // user's file is then F.nox.
  if (!goOn) return;
  if (!c.Raw(2).empty()) c.SetResult(2, std::to_string(code->load()), false);
}

}  // namespace

void RegisterLightModeCommand(exec::CommandRegistry& registry) {
  registry.Register("Run Light Mode Setup", RunLightModeSetup);
}

}  // namespace wyx::actions
