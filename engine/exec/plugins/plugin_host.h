// One run of a plug-in library, made by the plug-in host process (apps/wyxplug) for the worker
// thread: the host started without a shell, the request sent, its progress reports passed on,
// the user's cancel passed to the library's callback, and the bounded answer read back.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

namespace wyx::exec {

class WorkerJob;

// The 32-bit cell that every plug-in run of one setup run shares: a small memory file that each
// host maps, so what a library keeps there outlives its host. The engine never reads it.
class PluginDataCell {
 public:
  PluginDataCell();  // raises std::system_error when the memory file cannot be made
  ~PluginDataCell();
  PluginDataCell(const PluginDataCell&) = delete;
  PluginDataCell& operator=(const PluginDataCell&) = delete;
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

struct PluginCall {
  std::string host;       // host path of the wyxplug program
  std::string library;    // host path of the library
  std::int32_t window = 0;
  std::string variables;  // the input variables text
  std::string state;      // the line's stored state
  std::shared_ptr<PluginDataCell> data;
};

struct PluginAnswer {
  // The first call answered a length within the bound and the second call returned: `text` is
  // the library's result, at most that length.
  bool ok = false;
  std::int32_t length = -1;  // the first call's answer
  std::string text;
  std::string failure;       // why the run failed, for the trace
};

// Runs the library once through a new host, on the calling (worker) thread: progress goes to
// `job` (percent of 100, minimum 1); a stop request makes the callback answer 0. Returns when
// the host answered or ended; a host that crashed, ended early or sent a damaged answer makes a
// failed run. Never raises.
PluginAnswer CallPlugin(const PluginCall& call, WorkerJob& job, std::stop_token stop);

}  // namespace wyx::exec
