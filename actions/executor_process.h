// The install executor's process, as the installer run sees it: the program (wyxmsiexec,
// shipped beside wyxmsi.so) started by the channel's supervisor in a process group of its own,
// ended with the run that started it, its memory bounded. A crash, an exhausted memory bound, a damaged or
// oversized message, or a silence longer than the hang bound while the run is not answering a UI
// message ends the process, and the call fails with the installer's error 1603; the executor's
// rollback journal on disk is undone by the next installer call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "actions/executor_channel.h"
#include "engine/channel/child_process.h"

namespace wyx::actions {

// The executor program's file name beside the installer module.
inline constexpr const char* kExecutorProgramName = "wyxmsiexec";
// The memory the executor may map (address space and data): far above any real install.
inline constexpr std::uint64_t kExecutorMemoryBound = std::uint64_t(8) << 30;

// The executor program beside the image that holds this code (wyxmsi.so in the engine).
std::string DefaultExecutorProgram();

class ExecutorProcess {
 public:
  // `program`: host path of the executor; `hangMs`: the longest silence of the executor.
  ExecutorProcess(std::string program, int hangMs);
  // The destructor closes the channel and waits for the process (ending it when need be).
  ExecutorProcess(const ExecutorProcess&) = delete;
  ExecutorProcess& operator=(const ExecutorProcess&) = delete;

  // No request follows: the process ends while the run goes on, and is waited for when this goes.
  void Release() { child_.CloseChannel(); }
  // Starts the process now rather than at the first request, which then finds it ready, with the
  // machine `rootDir` (host path) open for a call. A process that cannot be started fails that
  // request, with the reason.
  void StartEarly(const std::string& rootDir);
  // After StartEarly: has the process open the package `file` (host path) that the next Edit
  // names, unless the file changes before it; nothing is answered.
  void OpenPackageEarly(const std::string& file);

  // Runs the package edits in the process (the translated Shortcut and ProgId triples, then the
  // queued properties and the summary); `edits` gets their state back and an empty queue.
  // False when the process failed (`why` says how; it is gone then) or the package could not be
  // edited (`why` says why; the process stays).
  bool Edit(PackageEdits& edits, const std::string& packageFile, const std::vector<std::string>& shortcuts,
            const std::vector<std::string>& progIds, const std::string& platform, std::string& why);
  // Undoes the interrupted calls of the machine root (a crashed executor's among them), so that
  // what the run asks of the product's state afterwards is true. False when the process failed.
  bool Recover(const std::string& rootDir, std::string& why);
  // Reads the assemblies of the package file (host path) into `list`. False when the process
  // failed (`why` says how).
  bool ReadAssemblies(const std::string& packageFile, executor::AssemblyList& list, std::string& why);
  // Reads the package file (host path) whole in the process, so that a package that crashes the
  // database library fails only this read: a tool reads it in its own process only after the
  // process has read it whole. False when the process failed (`why` says how).
  bool ReadPackage(const std::string& packageFile, executor::PackageRead& result, std::string& why);
  // One installer call; each UI message goes to `ui`, in order, whose answer goes back. Progress
  // and action data come a few at a time, already answered IDOK: a cancel answer to one of them
  // is the answer to a later one. The call's result, or 1603 when the process failed (`why` says
  // how).
  using UiRelay = std::function<int(std::uint32_t type, const std::string& text)>;
  std::uint32_t Call(const executor::ExecutorCall& call, const UiRelay& ui, std::string& why);

 private:
  bool Start(std::string& why);
  // Starts the process if need be and sends it a request; false when the process failed.
  bool Send(char kind, const std::string& request, std::string& why);
  // Sends a request and reads its reply, which must be of the kind given; false when the
  // process failed.
  bool Exchange(char kind, const std::string& request, char replyKind, std::string& reply, std::string& why);
  // Sends a request whose answer is a result number; false when the process failed.
  bool Ask(char kind, const std::string& request, std::string& why);
  bool Damaged(std::string& why) { return Fail("the installer's executor sent a damaged message", why); }
  // Waits for the next message within the hang bound; false (the process ended) otherwise.
  bool Next(char& kind, std::string& payload, std::string& why);
  bool Fail(std::string reason, std::string& why);

  std::string program_;
  int hangMs_;
  channel::ChildProcess child_;
  std::string failure_;  // why the process is gone, once it failed
};

}  // namespace wyx::actions
