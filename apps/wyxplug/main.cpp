// wyxplug: the plug-in host of the setup engine. The engine starts it for one plug-in line; it
// loads the library, makes the two calls of RunTimeExecute and sends the answer back, so that a
// crash or a hang of the library never ends or blocks the engine. It ends as soon as its
// channel closes, and with the engine that started it.
//
// usage: wyxplug --parent PID   (channel on descriptor 3, the run's data cell on descriptor 4)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "engine/exec/plugins/plugin_channel.h"
#include "wyx_plugin.h"

namespace {

namespace plugin = wyx::exec::plugin;
namespace channel = wyx::channel;

std::atomic<bool> stopRequested{false};
std::mutex sendLock;  // the library may report from several threads

void Send(char kind, const channel::PayloadWriter& payload) {
  std::lock_guard<std::mutex> lock(sendLock);
  // The engine is gone: nobody is left to answer, and the library's work is no one's.
  if (!channel::SendMessage(plugin::kChannelFd, kind, payload.Bytes())) std::_Exit(0);
}

[[noreturn]] void Fail(const std::string& why) {
  Send(plugin::kFailure, channel::PayloadWriter().Text(why));
  std::_Exit(0);
}

std::uint8_t Progress(std::int32_t percent, const char* text) {
  std::string_view t = text ? std::string_view(text) : std::string_view();
  if (t.size() > plugin::kMaxProgressText) t = t.substr(0, plugin::kMaxProgressText);
  Send(plugin::kProgress, channel::PayloadWriter().Int32(percent).Text(t));
  return stopRequested.load() ? 0 : 1;
}

// Reads what the engine sends while the library runs: the stop, and the channel's end, which
// ends the host (the engine ended, or gave up on the library).
void WatchChannel() {
  for (;;) {
    channel::Message m;
    if (channel::ReadMessage(plugin::kChannelFd, m) != channel::ReadStatus::Ok) std::_Exit(0);
    if (m.kind == plugin::kStop) stopRequested.store(true);
  }
}

// The library's export; the library is opened through its descriptor, after the check that it
// is a plain file, so that a FIFO or a device never blocks the open.
wyx_plugin_entry OpenLibrary(const std::string& path, void*& handle) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail("the plug-in library cannot be opened: " + std::string(std::strerror(errno)));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail("the plug-in library is not a plain file");
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
  handle = ::dlopen(byDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(fd);
  if (!handle) {
    const char* why = ::dlerror();
    Fail(std::string("the plug-in library cannot be loaded: ") + (why ? why : "unknown reason"));
  }
  ::dlerror();
  void* entry = ::dlsym(handle, WYX_PLUGIN_EXPORT_NAME);
  if (!entry) Fail("the plug-in library has no export " WYX_PLUGIN_EXPORT_NAME);
  return reinterpret_cast<wyx_plugin_entry>(entry);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--parent") != 0) {
    std::fprintf(stderr, "usage: wyxplug --parent PID (started by the setup engine)\n");
    return 2;
  }
  // Never outlive the engine: the signal covers its end from now on, the check its end before.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (std::to_string(::getppid()) != argv[2]) return 1;
  ::signal(SIGPIPE, SIG_IGN);
  // Programs the library starts must not hold the channel open after the host ended.
  ::fcntl(plugin::kChannelFd, F_SETFD, FD_CLOEXEC);
  ::fcntl(plugin::kDataCellFd, F_SETFD, FD_CLOEXEC);

  channel::Message request;
  if (channel::ReadMessage(plugin::kChannelFd, request) != channel::ReadStatus::Ok || request.kind != plugin::kRequest)
    return 1;
  std::int32_t id = 0;
  std::string library, variables, state;
  channel::PayloadReader in(request.payload);
  if (!in.Int32(id) || !in.Text(library) || !in.Text(variables) || !in.Text(state) || !in.AtEnd()) return 1;

  void* mapped = ::mmap(nullptr, sizeof(std::int32_t), PROT_READ | PROT_WRITE, MAP_SHARED, plugin::kDataCellFd, 0);
  if (mapped == MAP_FAILED) Fail("the run's data cell cannot be mapped: " + std::string(std::strerror(errno)));
  auto* data = static_cast<std::int32_t*>(mapped);

  std::thread(WatchChannel).detach();
  void* handle = nullptr;
  const wyx_plugin_entry entry = OpenLibrary(library, handle);
  const std::int32_t length = entry(id, variables.c_str(), state.c_str(), Progress, data, nullptr);
  std::string result;
  if (length >= 0 && length <= plugin::kMaxResultLength) {
    // Zero-filled, so a library that writes less than it announced still ends at a NUL.
    char* buffer = static_cast<char*>(std::calloc(std::size_t(length) + 1, 1));
    if (!buffer) Fail("no memory for the plug-in's result");
    entry(id, variables.c_str(), state.c_str(), Progress, data, buffer);
    result.assign(buffer, ::strnlen(buffer, std::size_t(length)));
    std::free(buffer);
  }
  ::dlclose(handle);
  // What the library printed goes out first: the engine's close of the channel after the answer
  // ends the host at once.
  std::fflush(nullptr);
  Send(plugin::kResult, channel::PayloadWriter().Int32(length).Text(result));
  std::_Exit(0);
}
