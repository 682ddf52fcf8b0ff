// The installer run's side of the executor process: starting it, the bounded and timed channel,
// and the end of a process that crashed, hung or sent damage.
#include "actions/executor_process.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "engine/channel/child_process.h"
#include "platform/msi/msi.h"
#include "platform/win/process.h"

namespace wyx::actions {

// If the executor's descriptor and the supervisor's ever differ, this stops the build instead of
// leaving the executor listening on a descriptor nothing writes to.
static_assert(executor::kChannelFd == channel::kChildChannelFd, "the executor's channel is the one the supervisor gives");

// Finds the file that holds this function through dladdr, resolves it with canonical, and puts the
// program name beside it; either lookup failing gives "", which Start reports as "no folder".
std::string DefaultExecutorProgram() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&DefaultExecutorProgram), &info) == 0 || !info.dli_fname) return "";
  std::error_code ec;
  std::filesystem::path image = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) return "";
  return (image.parent_path() / kExecutorProgramName).string();
}

// Nothing starts here: the first Send, or StartEarly, calls Start.
ExecutorProcess::ExecutorProcess(std::string program, int hangMs) : program_(std::move(program)), hangMs_(hangMs) {}

// Once Fail has set failure_, every later Start gives that same reason back and never starts the
// program again, so a process that failed stays gone for the life of this object.
bool ExecutorProcess::Start(std::string& why) {
  if (child_.Running()) return true;
  if (!failure_.empty()) {
    why = failure_;
    return false;
  }
  // The executable check gives a message that names the missing program, rather than a start error
  // from the supervisor.
  if (program_.empty() || ::access(program_.c_str(), X_OK) != 0)
    return Fail("the installer's executor " + std::string(kExecutorProgramName) + " is missing beside the installer (" +
                    (program_.empty() ? std::string("no folder") : program_) + ")",
                why);
  channel::ChildSpec spec;
  spec.program = program_;
  spec.memoryBound = kExecutorMemoryBound;
  spec.silenceMs = hangMs_;
  spec.ownGroup = true;
  // The run's death is a signal the executor answers by rolling its call back.
  spec.endWithParent = true;
  // The executor stands for the installer's service, which the engine's binding to one processor
  // does not reach: it runs on the processors the engine was given before it bound itself, so the
  // install does not share the engine's one processor, and a user's own limit still holds.
  spec.processors = win::ProcessorsBeforeBinding();
  std::string error;
  if (!child_.Start(spec, error)) return Fail("the installer's executor cannot be started: " + error, why);
  return true;
}

// The outcome is dropped here: a failure is kept in failure_, and the next request's Start reports
// it.
void ExecutorProcess::StartEarly(const std::string& rootDir) {
  std::string why;
  Send(executor::kOpenMachine, executor::EncodeText(rootDir), why);
}

// As with StartEarly, a failed send shows only in the next request.
void ExecutorProcess::OpenPackageEarly(const std::string& file) {
  std::string why;
  Send(executor::kOpenPackage, executor::EncodeText(file), why);
}

// Always returns false, so callers can return its result directly; keeping the reason in failure_
// is what makes Start refuse later.
bool ExecutorProcess::Fail(std::string reason, std::string& why) {
  child_.End(true);
  failure_ = reason;
  why = std::move(reason);
  return false;
}

// Woken and Ended both fall through to the message built from how the process ended.
bool ExecutorProcess::Next(char& kind, std::string& payload, std::string& why) {
  channel::Message m;
  switch (child_.Next(m, executor::kMaxReply)) {
    case channel::ChildProcess::Event::Message:
      kind = m.kind;
      payload = std::move(m.payload);
      return true;
    case channel::ChildProcess::Event::Silent:
      return Fail("the installer's executor sent nothing for " + std::to_string(hangMs_) + " ms and was ended", why);
    case channel::ChildProcess::Event::Damaged:
      return Damaged(why);
    case channel::ChildProcess::Event::Failed:
      return Fail("the installer's channel failed", why);
    case channel::ChildProcess::Event::Woken:
    case channel::ChildProcess::Event::Ended:
      break;
  }
  // The process ended without its answer: how it ended says why.
  return Fail("the installer's executor ended by " + child_.EndText(), why);
}

bool ExecutorProcess::Send(char kind, const std::string& request, std::string& why) {
  if (!Start(why)) return false;
  if (!child_.Send(kind, request)) return Fail("the installer's executor took no request", why);
  return true;
}

// A reply of any other kind counts as damage: Damaged ends the process and returns false, so the
// || yields true only when the kinds match.
bool ExecutorProcess::Exchange(char kind, const std::string& request, char replyKind, std::string& reply,
                               std::string& why) {
  if (!Send(kind, request, why)) return false;
  char got = 0;
  if (!Next(got, reply, why)) return false;
  return got == replyKind || Damaged(why);
}

// The state and the emptied queue are taken even when the executor reports a failure text, and
// that failure does not go through Fail, so the process stays running for later requests.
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
  // Codes outside 0 to 2 are refused before the cast, so `result` only ever holds a named
  // PackageRead.
  if (!code || *code < 0 || *code > std::int32_t(executor::PackageRead::QueryFailed)) return Damaged(why);
  result = executor::PackageRead(*code);
  return true;
}

// The number itself is dropped; only a reply of the right kind that decodes counts as success.
bool ExecutorProcess::Ask(char kind, const std::string& request, std::string& why) {
  std::string reply;
  if (!Exchange(kind, request, executor::kResult, reply, why)) return false;
  return executor::DecodeNumber(reply) || Damaged(why);
}

// Reads messages until a result arrives: each UI message gets exactly one answer (0 when `ui` is
// empty), notice batches get no reply unless one is cancelled, and any other kind or undecodable
// payload ends the process with 1603.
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
        if (!child_.Send(executor::kAnswer, executor::EncodeNumber(answer))) {
          Fail("the installer's executor took no answer", why);
          return msi::ERROR_INSTALL_FAILURE;
        }
        continue;
      }
    } else if (kind == executor::kNotices) {
      if (auto notices = executor::DecodeNotices(payload)) {
        // The executor answered each already; only a cancel goes back, for it to answer a later one.
        for (const executor::UiMessage& m : *notices)
          if (ui && ui(m.type, m.text) == msi::IDCANCEL && !child_.Send(executor::kCancel, "")) {
            Fail("the installer's executor took no answer", why);
            return msi::ERROR_INSTALL_FAILURE;
          }
        continue;
      }
    } else if (kind == executor::kResult) {
      // The result is the executor's int32 read back as unsigned, the same cast ReadUnsigned
      // makes.
      if (auto code = executor::DecodeNumber(payload)) return std::uint32_t(*code);
    }
    Damaged(why);
    return msi::ERROR_INSTALL_FAILURE;
  }
}

}  // namespace wyx::actions
