// Test fixture for the archive calls, the media threads and the media driver: a command test
// with wyx.lib of the build loaded, a product cache at C:\Cache\, and 7z archives made with the
// 7z program from a table of files.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

#include "command_fixture.h"
#include "engine/exec/services/archive_library.h"
#include "engine/exec/run/setup_run.h"

namespace wyx::exec::testing {

inline constexpr const char* kRevision = "{11111111-2222-3333-4444-555555555555}";

// The cache root every run of these tests uses.
class FixedCache : public NoCache {
 public:
  std::string GetEngineCacheRoot(SetupRun&, bool allUsers) override {
    return allUsers ? "C:\\AllCache\\" : "C:\\Cache\\";
  }
};

class MediaTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Fresh();
  }
  // A new run on the same machine, its ports from `ports` (the cache one is set here).
  void Fresh(Ports ports = TestPorts()) {
    ports.cache = std::make_shared<FixedCache>();
    run_ = std::make_unique<SetupRun>(ports, root_);
    ASSERT_TRUE(run_->archiveLibrary.Load(WYX_ARCHIVE_LIB));
    Vars().SetVariable("TEMPDIR", "C:\\Temp\\");
    Vars().SetVariable("TITLE", "Keyrook");
    Engine().Script.RevisionCode = kRevision;
  }

  // A 7z archive at the host path of `winPath` holding `files` (relative paths with "/").
  void Make7z(const std::string& winPath, const std::map<std::string, std::string>& files,
              const std::string& switches = "") {
    const std::filesystem::path src = dir_ / ("src" + std::to_string(++archives_));
    std::filesystem::remove_all(src);
    for (const auto& [name, text] : files) Write(src / name, text);
    const std::filesystem::path archive = Host(winPath);
    std::filesystem::create_directories(archive.parent_path());
    std::filesystem::remove(archive);
    const std::string cmd = "cd '" + src.string() + "' && 7z a -t7z -bd -y " + switches + " '" + archive.string() +
                            "' . >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::filesystem::path Host(const std::string& winPath) { return *root_->files().ToHostPath(winPath); }
  bool Exists(const std::string& winPath) { return std::filesystem::exists(Host(winPath)); }
  std::string ReadWin(const std::string& winPath) { return Read(Host(winPath)); }
  void WriteWin(const std::string& winPath, const std::string& text) { Write(Host(winPath), text); }

  int archives_ = 0;
};

}  // namespace wyx::exec::testing
