// The ports a test run gets: a product cache and a tidier that do nothing (a test that looks at
// them puts its own in), and a process end that leaves ExecuteScript by throwing, so a test can
// look at what happened.
#pragma once

#include <memory>
#include <string>

#include "engine/exec/executor.h"
#include "engine/exec/ports.h"

namespace wyx::exec::testing {

class NoCache : public CachePort {
 public:
  void BootStrap(SetupRun&) override {}
  std::string GetEngineCacheRoot(SetupRun&, bool) override { return {}; }
  void LoadStateFile(SetupRun&, const std::string&) override {}
  void ExitScript(SetupRun&, RunState&) override {}
};

class NoTidier : public CacheTidier {
 public:
  void RemoveCachedSources(SetupRun&) override {}
  void SaveCacheState(SetupRun&) override {}
};

class ThrowingProcess : public ProcessPort {
 public:
  void EndProcess(SetupRun&, int code) override { throw EndProcessRequest{code}; }
};

inline Ports TestPorts() {
  Ports p;
  p.cache = std::make_shared<NoCache>();
  p.cacheTidier = std::make_shared<NoTidier>();
  p.process = std::make_shared<ThrowingProcess>();
  return p;
}

}  // namespace wyx::exec::testing
