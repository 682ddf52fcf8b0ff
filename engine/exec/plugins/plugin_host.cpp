// The worker's side of a plug-in run: the host program started by the channel's supervisor (no
// shell), its channel on descriptor 3 and the run's data cell on descriptor 4, everything else
// closed; then the request, the reports and the answer. The host ends when the engine closes the
// channel or ends itself, so it never outlives the engine.
#include "engine/exec/plugins/plugin_host.h"

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "engine/channel/child_process.h"
#include "engine/exec/plugins/plugin_channel.h"
#include "engine/exec/run/worker_wait.h"

namespace wyx::exec {

namespace {

static_assert(plugin::kChannelFd == channel::kChildChannelFd && plugin::kDataCellFd == channel::kChildChannelFd + 1,
              "the host's descriptors are the ones the supervisor gives");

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

// How the host ended, for a run it left without an answer.
std::string HostEnd(const std::string& end) {
  if (end.rfind("the signal", 0) == 0) return "the plug-in library ended its host by " + end;
  return "the plug-in host ended without an answer (" + end + ")";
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

  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.fd < 0) return fail(std::string("no channel to the plug-in host: ") + std::strerror(errno));

  // The host has neither a silence bound (a library may think as long as the user waits) nor a
  // memory bound, and no group of its own: a helper its library starts may outlive it.
  channel::ChildSpec spec;
  spec.program = call.host;
  spec.arguments = {"--parent", std::to_string(::getpid())};
  spec.passFds = {call.data->Descriptor()};  // descriptor 4, the data cell
  channel::ChildProcess host;
  std::string why;
  if (!host.Start(spec, why)) return fail("the plug-in host " + call.host + " cannot be started: " + why);

  // The cancel wakes the loop below, which passes it on; the channel stays this thread's alone.
  const int wakeFd = wake.fd;
  std::stop_callback onStop(stop, [wakeFd] {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
  });

  bool answered = false;
  if (!host.Send(plugin::kRequest, request)) {
    answer.failure = "the plug-in host took no request";
  } else {
    bool stopSent = false;
    for (;;) {
      channel::Message m;
      const channel::ChildProcess::Event event = host.Next(m, channel::kMaxPayload, stopSent ? -1 : wake.fd);
      if (event == channel::ChildProcess::Event::Woken) {
        stopSent = true;
        host.Send(plugin::kStop, {});  // a host that is gone shows at the next message
        continue;
      }
      if (event == channel::ChildProcess::Event::Ended) break;  // no answer: the host's end says why
      if (event == channel::ChildProcess::Event::Failed) {
        answer.failure = "the plug-in channel failed";
        break;
      }
      channel::PayloadReader in(m.payload);
      bool sound = event == channel::ChildProcess::Event::Message;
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
      host.End(true);
      break;
    }
  }
  // The host ends at the channel's close, whatever its library is doing.
  host.End(false);
  if (!answered && answer.failure.empty()) answer.failure = HostEnd(host.EndText());
  return answer;
}

}  // namespace wyx::exec
