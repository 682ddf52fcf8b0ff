// The supervisor of the engine's child programs: each way a child can end or fail (a crash, an
// exit, a silence, a damaged frame, a memory bound, a helper that holds the channel, a parent
// that dies) seen once and said, with the child gone afterwards.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/channel/child_process.h"

namespace wyx::channel {
namespace {

using Event = ChildProcess::Event;

ChildSpec Child(std::vector<std::string> arguments) {
  ChildSpec spec;
  spec.program = WYX_TEST_CHILD;
  spec.arguments = std::move(arguments);
  return spec;
}

// Whether a process that is no child of this one ends within `ms`.
bool EndsWithin(pid_t pid, int ms) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // already gone
  pollfd p{fd, POLLIN, 0};
  const bool ended = ::poll(&p, 1, ms) == 1;
  ::close(fd);
  return ended;
}

TEST(ChildProcess, TheChildGetsTheChannelAndThePassedDescriptorsAndNothingElse) {
  int spare[2];
  ASSERT_EQ(::pipe(spare), 0);  // open in this process, not passed: the child never sees it
  ChildSpec spec = Child({"descriptors"});
  spec.passFds = {spare[0]};
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(spec, error)) << error;
  Message m;
  ASSERT_EQ(child.Next(m), Event::Message);
  EXPECT_EQ(m.payload, "0 1 2 3 4");
  EXPECT_EQ(child.Next(m), Event::Ended);
  EXPECT_EQ(child.EndText(), "the status 0");
  ::close(spare[0]);
  ::close(spare[1]);
}

TEST(ChildProcess, MessagesGoBothWaysUntilTheChannelCloses) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Child({"echo"}), error)) << error;
  for (const std::string& text : std::vector<std::string>{"one", "", std::string(100000, 'z')}) {
    ASSERT_TRUE(child.Send('e', text));
    Message m;
    ASSERT_EQ(child.Next(m), Event::Message);
    EXPECT_EQ(m.kind, 'e');
    EXPECT_EQ(m.payload, text);
  }
  child.End(false);
  EXPECT_FALSE(child.Running());
  EXPECT_EQ(child.EndText(), "the status 0");
}

TEST(ChildProcess, AProgramThatCannotRunFailsTheStartWithTheSystemsReason) {
  ChildSpec spec = Child({});
  spec.program = "/nonexistent/program";
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Start(spec, error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(child.Running());
}

// How a child ends without the message it owes, and what the supervisor says of it. What it
// sent before its end is read first.
TEST(ChildProcess, AnEndIsSeenAndSaid) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> before;  // the messages read before the end
    Event event;
    std::string end;
  };
  const Case cases[] = {
      {{"exit", "3"}, {}, Event::Ended, "the status 3"},
      {{"crash"}, {}, Event::Ended, "the signal SIGSEGV"},
      {{"sent-then-crash"}, {"last words"}, Event::Ended, "the signal SIGSEGV"},
      // A frame cut short is damage, however the child ended after it.
      {{"cut-short"}, {}, Event::Damaged, "the status 0"},
  };
  for (const Case& c : cases) {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(Child(c.arguments), error)) << error;
    Message m;
    for (const std::string& text : c.before) {
      ASSERT_EQ(child.Next(m), Event::Message) << c.arguments[0];
      EXPECT_EQ(m.payload, text);
    }
    EXPECT_EQ(child.Next(m), c.event) << c.arguments[0];
    EXPECT_FALSE(child.Running()) << c.arguments[0];
    // A child killed for its damage may have ended by itself first.
    if (c.event == Event::Ended) {
      EXPECT_EQ(child.EndText(), c.end) << c.arguments[0];
    }
  }
}

TEST(ChildProcess, AFaultEndsTheChild) {
  struct Case {
    std::vector<std::string> arguments;
    int silenceMs;
    std::uint32_t limit;
    Event event;
  };
  const Case cases[] = {
      {{"silent"}, 200, kMaxPayload, Event::Silent},
      {{"oversized"}, -1, 1024, Event::Damaged},  // the length alone is damage: no wait for it
  };
  for (const Case& c : cases) {
    ChildSpec spec = Child(c.arguments);
    spec.silenceMs = c.silenceMs;
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(spec, error)) << error;
    Message m;
    EXPECT_EQ(child.Next(m, c.limit), c.event) << c.arguments[0];
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.EndText(), "the signal SIGKILL") << c.arguments[0];
  }
}

TEST(ChildProcess, TheMemoryBoundRefusesWhatPassesIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "under the sanitizers the memory is not bounded";
#endif
  for (const auto& [bound, answer] : {std::pair<std::uint64_t, const char*>{std::uint64_t(256) << 20, "refused"},
                                      {0, "granted"}}) {
    ChildSpec spec = Child({"memory"});
    spec.memoryBound = bound;
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(spec, error)) << error;
    Message m;
    ASSERT_EQ(child.Next(m), Event::Message);
    EXPECT_EQ(m.payload, answer) << bound;
    child.End(true);
  }
}

// A helper the child started inherits the channel: the child's crash is still its end, at once.
TEST(ChildProcess, AChildThatCrashesEndsThoughItsHelperHoldsTheChannel) {
  ChildSpec spec = Child({"helper-then-crash"});
  spec.silenceMs = 20000;  // a wait for the helper ends here, as silence, not as the crash
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(spec, error)) << error;
  Message m;
  ASSERT_EQ(child.Next(m), Event::Message);
  const pid_t helper = std::stoi(m.payload);
  EXPECT_EQ(child.Next(m), Event::Ended);
  EXPECT_EQ(child.EndText(), "the signal SIGSEGV");
  EXPECT_FALSE(EndsWithin(helper, 0)) << "the helper is no part of the child's end";
  ::kill(helper, SIGKILL);
}

// A group of its own is ended whole at a fault: the helper goes with the child.
TEST(ChildProcess, AFaultEndsTheChildsGroupWhenItHasOne) {
  ChildSpec spec = Child({"helper-then-crash"});
  spec.ownGroup = true;
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(spec, error)) << error;
  Message m;
  ASSERT_EQ(child.Next(m), Event::Message);
  const pid_t helper = std::stoi(m.payload);
  child.End(true);
  EXPECT_TRUE(EndsWithin(helper, 5000));
  ::kill(helper, SIGKILL);
}

TEST(ChildProcess, AChildThatClosesItsChannelButStaysIsEndedAfterTheGrace) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Child({"closes-and-stays"}), error)) << error;
  Message m;
  EXPECT_EQ(child.Next(m), Event::Ended);
  EXPECT_FALSE(child.Running());
  EXPECT_EQ(child.EndText(), "the signal SIGKILL");
}

TEST(ChildProcess, TheWakeDescriptorInterruptsTheWait) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(Child({"echo"}), error)) << error;
  int wake[2];
  ASSERT_EQ(::pipe(wake), 0);
  ASSERT_EQ(::write(wake[1], "x", 1), 1);
  Message m;
  EXPECT_EQ(child.Next(m, kMaxPayload, wake[0]), Event::Woken);
  EXPECT_TRUE(child.Running());
  ::close(wake[0]);
  ::close(wake[1]);
}

// The process that started the child dies without a word: a child asked to end with it gets
// SIGTERM. This process takes in the orphan so that it can read how it ended.
TEST(ChildProcess, AChildEndsWithAParentThatDies) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ChildSpec spec = Child({"silent"});
    spec.endWithParent = true;
    ChildProcess child;
    std::string error;
    pid_t pid = child.Start(spec, error) ? child.Pid() : -1;
    [[maybe_unused]] ssize_t n = ::write(report[1], &pid, sizeof pid);
    ::_exit(0);  // no destructor: the child is left behind
  }
  ::close(report[1]);
  pid_t pid = -1;
  ASSERT_EQ(::read(report[0], &pid, sizeof pid), ssize_t(sizeof pid));
  ::close(report[0]);
  ::waitpid(parent, nullptr, 0);
  ASSERT_GT(pid, 0);
  const bool ended = EndsWithin(pid, 5000);
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
}  // namespace wyx::channel
