// A program the engine starts on a framed channel, and the rules of its faults, for every such
// program (the plug-in host, the installer's executor): started without a shell, its channel on
// descriptor 3; a crash, an early end, a silence past its bound or a damaged message ends it and
// says how; its memory bounded; its end seen at once, though a process it started holds the
// channel.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/channel/frames.h"

namespace wyx::channel {

// The child's end of the channel; the descriptors it is given follow it (4, 5, ...).
inline constexpr int kChildChannelFd = 3;

// What a child is and the bounds it runs under: each user's own policy.
struct ChildSpec {
  std::string program;                 // host path, run without a shell
  std::vector<std::string> arguments;  // after the program's own name
  std::vector<int> passFds;            // given to the child as 4, 5, ... in this order
  std::uint64_t memoryBound = 0;       // bytes of address space and data; 0 leaves it unbounded
  int silenceMs = -1;                  // the longest wait for (the rest of) a message; -1: none
  bool ownGroup = false;               // a process group of its own, ended whole at a fault
  bool endWithParent = false;          // SIGTERM when the thread that started it ends
  // The processors it runs on; nothing: those of the process that starts it.
  std::optional<cpu_set_t> processors;
};

// Moves the calling thread onto `processors`, leaving the one it runs on at once when the set
// has another: a thread whose mask is only widened stays where it is (beside a starter bound to
// that one processor) until the scheduler moves it, which may take milliseconds. Safe after a
// fork.
void MoveToProcessors(const cpu_set_t& processors);

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // End(false)
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the child; false with the system's reason in `error` when it cannot be run.
  bool Start(const ChildSpec& spec, std::string& error);
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Sends one message; false when the child is gone (its end shows at the next Next).
  bool Send(char kind, std::string_view payload);

  enum class Event {
    Message,  // `message` holds the next one
    Woken,    // `wakeFd` became readable (it is not read)
    Ended,    // the child ended (or closed its channel) with nothing more sent
    Silent,   // nothing came within the silence bound: the child was ended
    Damaged,  // a frame cut short or longer than `limit`: the child was ended
    Failed,   // the channel itself failed: the child was ended
  };
  // Waits for the child's next message, at most `limit` bytes long. What the child sent before
  // it ended is read first. After every event but Message and Woken the child is gone and
  // EndText says how it ended.
  Event Next(Message& message, std::uint32_t limit = kMaxPayload, int wakeFd = -1);

  // How the child ended: "the signal SIGSEGV", "the status 3" ("" while it runs).
  const std::string& EndText() const { return end_; }

  // Closes the channel without waiting: a child that ends at its channel's end goes while this
  // process does something else; End (or the destructor) waits for it.
  void CloseChannel();
  // Closes the channel and waits for the child. `kill` ends it (its group, when it has one) at
  // once; otherwise a child still there two seconds after the channel's close is ended.
  void End(bool kill);

 private:
  // Waits for the child (ending it first when `kill`, or after the grace when it stays).
  void Finish(bool kill);
  void Kill();

  pid_t pid_ = -1;
  int fd_ = -1;
  int pidfd_ = -1;
  int silenceMs_ = -1;
  bool ownGroup_ = false;
  std::string end_;
};

}  // namespace wyx::channel
