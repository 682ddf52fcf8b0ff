// The worker's side of a plug-in run: the host program started with posix_spawn (no shell), its
// channel a socket pair on descriptor 3 and the run's data cell on descriptor 4, everything
// else closed; then the request, the reports and the answer. The host ends when the engine
// closes the channel or ends itself, so it never outlives the engine.
#include "engine/exec/plugins/plugin_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

#include "engine/exec/plugins/plugin_channel.h"
#include "engine/exec/run/worker_wait.h"

extern char** environ;

namespace wyx::exec {

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// A copy at a number above the host's fixed ones, so no dup2 of the spawn lands on itself.
int HighCopy(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 10); }

// Starts the host; its pid, or -1 with `why` set.
pid_t StartHost(const std::string& host, int channel, int cell, std::string& why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, channel, plugin::kChannelFd);
  posix_spawn_file_actions_adddup2(&actions, cell, plugin::kDataCellFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, plugin::kDataCellFd + 1);
  // The worker thread may block signals; the host starts with none blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const std::string parent = std::to_string(::getpid());
  std::vector<char*> argv = {const_cast<char*>(host.c_str()), const_cast<char*>("--parent"),
                             const_cast<char*>(parent.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, host.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    why = "the plug-in host " + host + " cannot be started: " + std::strerror(rc);
    return -1;
  }
  return pid;
}

// How the host ended, for a run it left without an answer.
std::string HostEnd(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return "the plug-in host ended without an answer";
  if (WIFSIGNALED(status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    return std::string("the plug-in library ended its host by the signal SIG") + (name ? name : "?");
  }
  return "the plug-in host ended without an answer (status " + std::to_string(WEXITSTATUS(status)) + ")";
}

}  // namespace

PluginDataCell::PluginDataCell() {
  fd_ = ::memfd_create("wyx-plugin-data", MFD_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "the plug-in data cell");
  if (::ftruncate(fd_, sizeof(std::int32_t)) != 0) {
    const int e = errno;
    ::close(fd_);
    throw std::system_error(e, std::generic_category(), "the plug-in data cell");
  }
}

PluginDataCell::~PluginDataCell() {
  if (fd_ >= 0) ::close(fd_);
}

PluginAnswer CallPlugin(const PluginCall& call, WorkerJob& job, std::stop_token stop) {
  PluginAnswer answer;
  auto fail = [&answer](std::string why) {
    answer.ok = false;
    answer.failure = std::move(why);
    return answer;
  };
  const std::string request = channel::PayloadWriter()
                                  .Int32(call.window)
                                  .Text(call.library)
                                  .Text(call.variables)
                                  .Text(call.state)
                                  .Bytes();
  if (request.size() > channel::kMaxPayload) return fail("the variables are too long to hand to a plug-in");

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return fail(std::string("no channel to the plug-in host: ") + std::strerror(errno));
  Fd mine(pair[0]);
  Fd theirs(HighCopy(pair[1]));
  ::close(pair[1]);
  Fd cell(HighCopy(call.data->Descriptor()));
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (theirs.fd < 0 || cell.fd < 0 || wake.fd < 0)
    return fail(std::string("no channel to the plug-in host: ") + std::strerror(errno));

  std::string why;
  const pid_t pid = StartHost(call.host, theirs.fd, cell.fd, why);
  if (pid < 0) return fail(why);
  ::close(theirs.fd);
  theirs.fd = -1;

  // The cancel wakes the loop below, which passes it on; the channel stays this thread's alone.
  const int wakeFd = wake.fd;
  std::stop_callback onStop(stop, [wakeFd] {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
  });

  // The host's end is watched itself, not only through the channel: a process the library
  // started may hold the channel open long after the host is gone.
  Fd hostEnd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  bool answered = false;
  if (!channel::SendMessage(mine.fd, plugin::kRequest, request)) {
    answer.failure = "the plug-in host took no request";
  } else {
    bool stopSent = false;
    for (;;) {
      pollfd fds[3] = {{mine.fd, POLLIN, 0}, {hostEnd.fd, POLLIN, 0}, {wake.fd, POLLIN, 0}};
      if (::poll(fds, stopSent ? 2 : 3, -1) < 0) {
        if (errno == EINTR) continue;
        answer.failure = std::string("the plug-in channel failed: ") + std::strerror(errno);
        break;
      }
      if (!stopSent && (fds[2].revents & POLLIN)) {
        stopSent = true;
        channel::SendMessage(mine.fd, plugin::kStop, {});  // a host that is gone shows below
      }
      if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        // The host ended: what it sent before is read above first; with nothing left, no answer.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
          pollfd pending{mine.fd, POLLIN, 0};
          if (::poll(&pending, 1, 0) <= 0 || !(pending.revents & POLLIN)) break;
        }
        continue;
      }
      channel::Message m;
      const channel::ReadStatus status = channel::ReadMessage(mine.fd, m);
      if (status == channel::ReadStatus::Closed) break;  // no answer: the host's end says why
      channel::PayloadReader in(m.payload);
      bool sound = status == channel::ReadStatus::Ok;
      if (sound && m.kind == plugin::kProgress) {
        std::int32_t percent = 0;
        std::string text;
        if (in.Int32(percent) && in.Text(text) && in.AtEnd()) {
          try {
            job.Report(text, percent, 100, 1);
          } catch (const std::exception&) {
            // A "$ZELK$" report over worker variables that hold no number moves nothing.
          }
          continue;
        }
        sound = false;
      } else if (sound && m.kind == plugin::kResult) {
        sound = in.Int32(answer.length) && in.Text(answer.text) && in.AtEnd() &&
                std::int64_t(answer.text.size()) <= std::max<std::int64_t>(answer.length, 0);
        if (sound) {
          answered = true;
          if (answer.length < 0 || answer.length > plugin::kMaxResultLength) {
            answer.failure = "the plug-in library answered the length " + std::to_string(answer.length);
            answer.text.clear();
          } else {
            answer.ok = true;
          }
          break;
        }
      } else if (sound && m.kind == plugin::kFailure) {
        sound = in.Text(answer.failure) && in.AtEnd();
        if (sound) {
          answered = true;
          break;
        }
      }
      answer.failure = "the plug-in host sent a damaged message";
      answered = true;
      break;
    }
  }
  // The host ends at the channel's close, whatever its library is doing.
  ::close(mine.fd);
  mine.fd = -1;
  const std::string end = HostEnd(pid);
  if (!answered && answer.failure.empty()) answer.failure = end;
  return answer;
}

}  // namespace wyx::exec
