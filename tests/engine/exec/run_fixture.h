// The ports a test run gets: a product cache and a tidier that do nothing (a test that looks at
// them puts its own in), and a process end that leaves ExecuteScript by throwing, so a test can
// look at what happened; and the fixture of every test that needs a fresh setup run on a private
// WYX_ROOT.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/exec/run/executor.h"
#include "engine/exec/run/ports.h"
#include "engine/exec/run/setup_run.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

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

// The commits of the machine's attribute store since its write-ahead log began: the log's frames
// of its current salt that end a transaction (those with the database's size in their header).
inline std::uint32_t AttributeStoreCommits(const std::filesystem::path& machine) {
  const std::string log = wyx::test::ReadFile(machine / "attributes.db-wal");
  auto word = [&log](std::size_t at) {
    std::uint32_t n = 0;
    for (std::size_t i = at; i < at + 4; ++i) n = n << 8 | static_cast<unsigned char>(log[i]);
    return n;
  };
  if (log.size() < 32) return 0;
  const std::size_t frame = 24 + std::size_t(word(8));
  std::uint32_t commits = 0;
  for (std::size_t at = 32; at + frame <= log.size(); at += frame) {
    if (word(at + 8) != word(16) || word(at + 12) != word(20)) break;
    commits += word(at + 4) != 0;
  }
  return commits;
}

inline Ports TestPorts() {
  Ports p;
  p.cache = std::make_shared<NoCache>();
  p.cacheTidier = std::make_shared<NoTidier>();
  p.process = std::make_shared<ThrowingProcess>();
  return p;
}

// A fresh setup run on a private machine: WYX_ROOT is dir_ / "root", removed with the test (its
// read-only folders too). NewMachine starts over on a new machine, NewRun on the same one.
class FreshRunTest : public ::testing::Test {
 protected:
  // A new machine whose machine.ini holds `profileText` (none when empty: the default profile),
  // and a new run on it.
  void NewMachine(const std::string& profileText, Ports ports = TestPorts()) {
    run_.reset();
    root_.reset();
    std::filesystem::remove_all(dir_ / "root");
    std::filesystem::create_directories(dir_ / "root");
    if (!profileText.empty()) wyx::test::WriteFile(dir_ / "root" / "machine.ini", profileText);
    root_ = std::make_shared<win::Root>(dir_ / "root");
    NewRun(std::move(ports));
  }
  void NewRun(Ports ports = TestPorts()) { run_ = std::make_unique<SetupRun>(std::move(ports), root_); }
  void TearDown() override {
    run_.reset();
    root_.reset();
  }

  std::filesystem::path Host(const std::string& winPath) const { return root_->ToHostPath(winPath).value(); }

  wyx::test::TempDir tempDir_{"wyxrun"};
  const std::filesystem::path dir_ = tempDir_.path();
  std::shared_ptr<win::Root> root_;
  std::unique_ptr<SetupRun> run_;
};

}  // namespace wyx::exec::testing
