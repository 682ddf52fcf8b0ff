// The installer run's side of the executor process: starting it, the bounded and timed channel,
// and the end of a process that crashed, hung or sent damage.
#include "actions/executor_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/channel/frames.h"
#include "platform/msi/msi.h"

namespace wyx::actions {

namespace {


// Address sanitizers map terabytes of shadow memory: under them the memory bound stays off.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kBoundMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kBoundMemory = false;
#else
constexpr bool kBoundMemory = true;
#endif
#else
constexpr bool kBoundMemory = true;
#endif

// How a process ended, for the trace.
std::string EndText(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    return std::string("the signal SIG") + (name ? name : "?");
  }
  return "the status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::string DefaultExecutorProgram() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&DefaultExecutorProgram), &info) == 0 || !info.dli_fname) return "";
  std::error_code ec;
  std::filesystem::path image = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) return "";
  return (image.parent_path() / kExecutorProgramName).string();
}

ExecutorProcess::ExecutorProcess(std::string program, int hangMs) : program_(std::move(program)), hangMs_(hangMs) {}

ExecutorProcess::~ExecutorProcess() { End(false); }

bool ExecutorProcess::Start(std::string& why) {
  if (pid_ > 0) return true;
  if (!failure_.empty()) {
    why = failure_;
    return false;
  }
  if (program_.empty() || ::access(program_.c_str(), X_OK) != 0)
    return Fail("the installer's executor " + std::string(kExecutorProgramName) + " is missing beside the installer (" +
                    (program_.empty() ? std::string("no folder") : program_) + ")",
                why);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return Fail(std::string("no channel to the installer's executor: ") + std::strerror(errno), why);
  // The child's end above the fixed numbers, so that its dup2 never lands on itself.
  const int theirs = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  ::close(pair[1]);
  if (theirs < 0) {
    ::close(pair[0]);
    return Fail(std::string("no channel to the installer's executor: ") + std::strerror(errno), why);
  }
  const pid_t parent = ::getpid();
  const char* argv[] = {program_.c_str(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe after fork in a threaded process, up to the exec.
    ::setpgid(0, 0);
    // The run's death is a signal the executor answers by rolling its call back.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    if (kBoundMemory) {
      const rlimit bound{kExecutorMemoryBound, kExecutorMemoryBound};
      ::setrlimit(RLIMIT_AS, &bound);
      ::setrlimit(RLIMIT_DATA, &bound);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    if (::dup2(theirs, executor::kChannelFd) < 0) ::_exit(127);
    ::close_range(executor::kChannelFd + 1, ~0u, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  const int forkError = errno;
  ::close(theirs);
  if (pid < 0) {
    ::close(pair[0]);
    return Fail(std::string("the installer's executor cannot be started: ") + std::strerror(forkError), why);
  }
  ::setpgid(pid, pid);  // as the child does, whichever comes first
  pid_ = pid;
  fd_ = pair[0];
  // A message begun and then left unfinished counts as silence too.
  const timeval bound{hangMs_ / 1000, (hangMs_ % 1000) * 1000};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  return true;
}

bool ExecutorProcess::Fail(std::string reason, std::string& why) {
  End(true);
  failure_ = reason;
  why = std::move(reason);
  return false;
}

void ExecutorProcess::End(bool kill) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ <= 0) return;
  if (kill) ::kill(-pid_, SIGKILL);
  // The channel's close ends a sound executor at once; one that lingers for two seconds is ended.
  for (int tries = 0;; ++tries) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, kill ? 0 : WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) break;
    if (done != 0) continue;
    if (tries < 200) {
      ::usleep(10000);
    } else {
      ::kill(-pid_, SIGKILL);
      kill = true;
    }
  }
  pid_ = -1;
}

bool ExecutorProcess::Next(char& kind, std::string& payload, std::string& why) {
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, hangMs_);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0)
      return Fail("the installer's executor sent nothing for " + std::to_string(hangMs_) + " ms and was ended", why);
    if (n < 0) return Fail(std::string("the installer's channel failed: ") + std::strerror(errno), why);
    break;
  }
  channel::Message m;
  const channel::ReadStatus status = channel::ReadMessage(fd_, m, executor::kMaxReply);
  if (status == channel::ReadStatus::Ok) {
    kind = m.kind;
    payload = std::move(m.payload);
    return true;
  }
  if (status == channel::ReadStatus::Damaged) return Damaged(why);
  // The process ended without its answer: how it ended says why.
  ::close(fd_);
  fd_ = -1;
  int st = 0;
  while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return Fail("the installer's executor ended by " + EndText(st), why);
}

bool ExecutorProcess::Send(char kind, const std::string& request, std::string& why) {
  if (!Start(why)) return false;
  if (!channel::SendMessage(fd_, kind, request)) return Fail("the installer's executor took no request", why);
  return true;
}

bool ExecutorProcess::Exchange(char kind, const std::string& request, char replyKind, std::string& reply,
                               std::string& why) {
  if (!Send(kind, request, why)) return false;
  char got = 0;
  if (!Next(got, reply, why)) return false;
  return got == replyKind || Damaged(why);
}

bool ExecutorProcess::Edit(PackageEdits& edits, const std::string& packageFile, const std::vector<std::string>& shortcuts,
                           const std::vector<std::string>& progIds, const std::string& platform, std::string& why) {
  std::string reply;
  const executor::EditRequest request{packageFile, platform, edits.state, edits.Pending(), shortcuts, progIds};
  if (!Exchange(executor::kEdit, executor::Encode(request), executor::kEdited, reply, why))
    return false;
  auto edited = executor::DecodeEditReply(reply);
  if (!edited) return Damaged(why);
  edits.state = edited->state;
  edits.ReplacePending({});
  if (edited->failure.empty()) return true;
  why = "the package was not edited: " + edited->failure;
  return false;
}

bool ExecutorProcess::Recover(const std::string& rootDir, std::string& why) {
  return Ask(executor::kRecover, executor::EncodeText(rootDir), why);
}

bool ExecutorProcess::ReadAssemblies(const std::string& packageFile, executor::AssemblyList& list, std::string& why) {
  std::string reply;
  if (!Exchange(executor::kAssemblies, executor::EncodeText(packageFile), executor::kAssemblyList, reply, why)) return false;
  auto read = executor::DecodeAssemblyList(reply);
  if (!read) return Damaged(why);
  list = std::move(*read);
  return true;
}

bool ExecutorProcess::ReadPackage(const std::string& packageFile, executor::PackageRead& result, std::string& why) {
  std::string reply;
  if (!Exchange(executor::kReadPackage, executor::EncodeText(packageFile), executor::kResult, reply, why)) return false;
  const auto code = executor::DecodeNumber(reply);
  if (!code || *code < 0 || *code > std::int32_t(executor::PackageRead::QueryFailed)) return Damaged(why);
  result = executor::PackageRead(*code);
  return true;
}

bool ExecutorProcess::Ask(char kind, const std::string& request, std::string& why) {
  std::string reply;
  if (!Exchange(kind, request, executor::kResult, reply, why)) return false;
  return executor::DecodeNumber(reply) || Damaged(why);
}

std::uint32_t ExecutorProcess::Call(const executor::ExecutorCall& call, const UiRelay& ui, std::string& why) {
  if (!Send(executor::kCall, executor::Encode(call), why)) return msi::ERROR_INSTALL_FAILURE;
  for (;;) {
    char kind = 0;
    std::string payload;
    if (!Next(kind, payload, why)) return msi::ERROR_INSTALL_FAILURE;
    if (kind == executor::kUiMessage) {
      if (auto m = executor::DecodeUiMessage(payload)) {
        // The wait for the user's answer is no silence of the executor's.
        const int answer = ui ? ui(m->type, m->text) : 0;
        if (!channel::SendMessage(fd_, executor::kAnswer, executor::EncodeNumber(answer))) {
          Fail("the installer's executor took no answer", why);
          return msi::ERROR_INSTALL_FAILURE;
        }
        continue;
      }
    } else if (kind == executor::kNotices) {
      if (auto notices = executor::DecodeNotices(payload)) {
        // The executor answered each already; only a cancel goes back, for it to answer a later one.
        for (const executor::UiMessage& m : *notices)
          if (ui && ui(m.type, m.text) == msi::IDCANCEL && !channel::SendMessage(fd_, executor::kCancel, "")) {
            Fail("the installer's executor took no answer", why);
            return msi::ERROR_INSTALL_FAILURE;
          }
        continue;
      }
    } else if (kind == executor::kResult) {
      if (auto code = executor::DecodeNumber(payload)) return std::uint32_t(*code);
    }
    Damaged(why);
    return msi::ERROR_INSTALL_FAILURE;
  }
}

}  // namespace wyx::actions
