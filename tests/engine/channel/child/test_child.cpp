// A child program for the supervisor's tests: each mode (its first argument) is one way a child
// behaves or fails, with the channel on descriptor 3.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/channel/frames.h"

namespace {

constexpr int kChannel = 3;

[[noreturn]] void Crash() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);  // no core file of a crash on purpose
  ::raise(SIGSEGV);
  std::_Exit(1);
}

[[noreturn]] void Idle() {
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace wyx::channel;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "echo") {
    Message m;
    while (ReadMessage(kChannel, m) == ReadStatus::Ok) SendMessage(kChannel, m.kind, m.payload);
    return 0;
  }
  if (mode == "exit") return std::atoi(argv[2]);
  if (mode == "crash") Crash();
  if (mode == "silent") Idle();
  if (mode == "sent-then-crash") {
    SendMessage(kChannel, 'r', "last words");
    Crash();
  }
  if (mode == "oversized") {
    SendMessage(kChannel, 'r', std::string(4096, 'x'));
    Idle();
  }
  if (mode == "cut-short") {
    const char half[3] = {'r', 9, 0};
    [[maybe_unused]] ssize_t n = ::write(kChannel, half, sizeof half);
    return 0;
  }
  if (mode == "memory") {
    // Reserved, not touched: only a bound on the address space refuses it.
    void* block = std::malloc(std::size_t(1) << 30);
    SendMessage(kChannel, 'm', block ? "granted" : "refused");
    Idle();
  }
  if (mode == "descriptors") {
    std::string open;
    for (int fd = 0; fd < 64; ++fd)
      if (::fcntl(fd, F_GETFD) >= 0) open += (open.empty() ? "" : " ") + std::to_string(fd);
    SendMessage(kChannel, 'd', open);
    return 0;
  }
  if (mode == "helper-then-crash") {
    // The helper inherits the channel and keeps it open long after this process is gone.
    const pid_t helper = ::fork();
    if (helper == 0) {
      ::sleep(60);
      std::_Exit(0);
    }
    SendMessage(kChannel, 'p', std::to_string(helper));
    Crash();
  }
  if (mode == "closes-and-stays") {
    ::close(kChannel);
    Idle();
  }
  return 100;
}
