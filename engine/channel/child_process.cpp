// The supervisor of the engine's child programs: fork and exec with only the calls that are safe
// after fork in a threaded process, the channel watched together with the child's own end (a
// pidfd), and every fault ending the child the same way.
#include "engine/channel/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wyx::channel {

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

// How long a child may stay after its channel closed before it is ended.
constexpr int kGraceMs = 2000;

std::string EndTextOf(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    return std::string("the signal SIG") + (name ? name : "?");
  }
  return "the status " + std::to_string(WEXITSTATUS(status));
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ChildProcess::~ChildProcess() { End(false); }

void MoveToProcessors(const cpu_set_t& processors) {
  const int here = ::sched_getcpu();
  if (here >= 0 && CPU_ISSET(here, &processors) && CPU_COUNT(&processors) > 1) {
    cpu_set_t others = processors;
    CPU_CLR(here, &others);
    ::sched_setaffinity(0, sizeof others, &others);
  }
  ::sched_setaffinity(0, sizeof processors, &processors);
}

bool ChildProcess::Start(const ChildSpec& spec, std::string& error) {
  End(true);
  end_.clear();
  // Every descriptor the child gets is first copied above the numbers it gets them at, so that
  // no dup2 in the child lands on a source still to be copied.
  const int high = kChildChannelFd + 1 + int(spec.passFds.size()) + 8;
  std::vector<int> copies;  // the child's channel end, the passed descriptors, the error pipe
  auto closeCopies = [&copies] {
    for (int& fd : copies) CloseFd(fd);
  };
  auto systemError = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
    closeCopies();
    return false;
  };

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return systemError("no channel");
  int mine = pair[0];
  copies.push_back(::fcntl(pair[1], F_DUPFD_CLOEXEC, high));
  ::close(pair[1]);
  for (int fd : spec.passFds) copies.push_back(::fcntl(fd, F_DUPFD_CLOEXEC, high));
  // The exec's failure comes back on this pipe; its close at the exec says the program runs.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(mine);
    return systemError("no channel");
  }
  copies.push_back(::fcntl(report[1], F_DUPFD_CLOEXEC, high));
  ::close(report[1]);
  if (std::find(copies.begin(), copies.end(), -1) != copies.end()) {
    ::close(mine);
    ::close(report[0]);
    return systemError("no channel");
  }
  const int reportFd = copies.back();

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const std::string& a : spec.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::uint64_t bound = kBoundMemory ? spec.memoryBound : 0;
  const pid_t parent = ::getpid();
  const int passCount = int(spec.passFds.size());
  const std::optional<cpu_set_t> processors = spec.processors;

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe after fork in a threaded process, up to the exec.
    if (spec.ownGroup) ::setpgid(0, 0);
    if (processors) MoveToProcessors(*processors);
    if (spec.endWithParent) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
    }
    if (bound > 0) {
      const rlimit limit{bound, bound};
      ::setrlimit(RLIMIT_AS, &limit);
      ::setrlimit(RLIMIT_DATA, &limit);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0 && null != 0) ::dup2(null, 0);
    for (int i = 0; i <= passCount; ++i)
      if (::dup2(copies[std::size_t(i)], kChildChannelFd + i) < 0) ::_exit(127);
    // Nothing else of the parent's reaches the program; the report pipe lives until the exec.
    ::close_range(unsigned(kChildChannelFd + passCount + 1), ~0u, CLOSE_RANGE_CLOEXEC);
    // The starting thread may block signals; the child starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv.data());
    const int e = errno;
    [[maybe_unused]] ssize_t n = ::write(reportFd, &e, sizeof e);
    ::_exit(127);
  }
  const int forkError = errno;
  closeCopies();
  if (pid < 0) {
    ::close(mine);
    ::close(report[0]);
    error = std::strerror(forkError);
    return false;
  }
  if (spec.ownGroup) ::setpgid(pid, pid);  // as the child does, whichever comes first
  int execError = 0;
  ssize_t got;
  while ((got = ::read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == ssize_t(sizeof execError)) {
    ::close(mine);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    error = std::strerror(execError);
    return false;
  }
  pid_ = pid;
  fd_ = mine;
  ownGroup_ = spec.ownGroup;
  // The child's end is watched itself, not only through the channel: a process it started may
  // hold the channel open long after the child is gone.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  silenceMs_ = spec.silenceMs;
  if (silenceMs_ > 0) {
    // A message begun and then left unfinished counts as silence too.
    const timeval wait{silenceMs_ / 1000, (silenceMs_ % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  return true;
}

bool ChildProcess::Send(char kind, std::string_view payload) {
  return fd_ >= 0 && SendMessage(fd_, kind, payload);
}

ChildProcess::Event ChildProcess::Next(Message& message, std::uint32_t limit, int wakeFd) {
  if (fd_ < 0) {
    Finish(false);
    return Event::Ended;
  }
  auto fault = [this](Event event) {
    CloseFd(fd_);
    Finish(true);
    return event;
  };
  for (;;) {
    pollfd fds[3] = {{fd_, POLLIN, 0}, {pidfd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int n = ::poll(fds, wakeFd >= 0 ? 3 : 2, silenceMs_ > 0 ? silenceMs_ : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fault(Event::Failed);
    }
    if (n == 0) return fault(Event::Silent);
    if (wakeFd >= 0 && (fds[2].revents & POLLIN)) return Event::Woken;
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      // The child ended: what it sent before is read first; with nothing left, it is over.
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        pollfd pending{fd_, POLLIN, 0};
        if (::poll(&pending, 1, 0) <= 0 || !(pending.revents & POLLIN)) {
          CloseFd(fd_);
          Finish(false);
          return Event::Ended;
        }
      }
      continue;
    }
    switch (ReadMessage(fd_, message, limit)) {
      case ReadStatus::Ok:
        return Event::Message;
      case ReadStatus::Damaged:
        return fault(Event::Damaged);
      case ReadStatus::Closed:
        CloseFd(fd_);
        Finish(false);
        return Event::Ended;
    }
  }
}

void ChildProcess::CloseChannel() { CloseFd(fd_); }

void ChildProcess::End(bool kill) {
  CloseFd(fd_);
  Finish(kill);
}

void ChildProcess::Finish(bool kill) {
  if (pid_ <= 0) return;
  if (kill) {
    Kill();
  } else if (pidfd_ >= 0) {
    pollfd gone{pidfd_, POLLIN, 0};
    int n;
    while ((n = ::poll(&gone, 1, kGraceMs)) < 0 && errno == EINTR) {
    }
    if (n == 0) Kill();
  } else {
    for (int waited = 0; waited < kGraceMs; waited += 10) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        end_ = EndTextOf(status);
        pid_ = -1;
        return;
      }
      ::usleep(10000);
    }
    Kill();
  }
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  end_ = done == pid_ ? EndTextOf(status) : "an end that could not be read";
  CloseFd(pidfd_);
  pid_ = -1;
}

void ChildProcess::Kill() {
  // Not yet waited for, so the number is still the child's (and its group's).
  ::kill(ownGroup_ ? -pid_ : pid_, SIGKILL);
}

}  // namespace wyx::channel
