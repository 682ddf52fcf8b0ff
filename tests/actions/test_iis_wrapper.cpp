// The engine's side of the IIS 7 wrapper library: written once per run into the support folder
// only where nothing is in the way, loaded from what it wrote, removed at the run's end, and no
// text handed to it beyond the bound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "actions/iis_wrapper.h"
#include "platform/iis/wrapper/ahadmin_wrapper.h"
#include "tests/engine/exec/run_fixture.h"

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;
using wyx::test::ReadFile;
using wyx::test::WriteFile;

std::vector<unsigned char> BuiltWrapper() {
  std::ifstream in(WYX_IIS_WRAPPER_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class IisWrapperRun : public exec::testing::FreshRunTest {
 protected:
  // A run on a machine with this IIS version whose SUPPORTDIR is C:\support\; the wrapper's own
  // calls find the machine through WYX_ROOT, as in a setup's process.
  void Machine(const std::string& version) {
    NewMachine("[Windows]\nIISVersion=" + version + "\n");
    fs::create_directories(Host("C:\\support"));
    run_->variables.SetValue("SUPPORTDIR", "C:\\support\\");
    run_->variables.SetValue("IISHOST", "localhost");
    ::setenv("WYX_ROOT", root_->dir().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("WYX_ROOT");
    FreshRunTest::TearDown();
  }
  fs::path File() const { return Host("C:\\support\\ahadmin_wrapper.dll"); }

  std::vector<unsigned char> image = BuiltWrapper();
};

TEST_F(IisWrapperRun, WrittenOnceLoadedAndRemovedAtTheRunsEnd) {
  Machine("7.5");
  ASSERT_FALSE(image.empty());
  IisWrapper w(image);
  EXPECT_FALSE(fs::exists(File()));
  ASSERT_TRUE(w.UseIIS7(*run_));
  ASSERT_TRUE(fs::exists(File()));
  EXPECT_EQ(fs::file_size(File()), image.size());
  struct stat first{};
  ASSERT_EQ(::stat(File().c_str(), &first), 0);
  EXPECT_EQ(first.st_mode & 0777, 0700u);
  EXPECT_EQ(w.SiteList(), "Default Web Site");
  EXPECT_EQ(w.SiteState(1), 2);
  EXPECT_EQ(w.AnonymousUser(*run_), "IUSR");

  // Asked again, the run keeps the file it wrote.
  ASSERT_TRUE(w.UseIIS7(*run_));
  struct stat again{};
  ASSERT_EQ(::stat(File().c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino);

  w.EndRun();
  EXPECT_FALSE(fs::exists(File()));
  // After the end nothing is loaded any more.
  EXPECT_EQ(w.SiteList(), "");
}

TEST_F(IisWrapperRun, OlderIisWritesNothing) {
  for (const char* version : {"6.0", "5.1", ""}) {
    Machine(version);
    IisWrapper w(image);
    EXPECT_FALSE(w.UseIIS7(*run_)) << version;
    EXPECT_FALSE(fs::exists(File())) << version;
  }
}

// The library works on this machine only: a host naming another one takes the older road (where
// it cannot be reached), and nothing is written for it.
TEST_F(IisWrapperRun, AnotherHostIsNotTheLibrarysMachine) {
  Machine("7.5");
  IisWrapper w(image);
  EXPECT_FALSE(w.UseIIS7(*run_, "farhost"));
  EXPECT_FALSE(fs::exists(File()));
  run_->variables.SetValue("IISHOST", "farhost");
  EXPECT_EQ(w.AnonymousUser(*run_), "");
  EXPECT_FALSE(fs::exists(File()));
  for (const char* local : {"localhost", "127.0.0.1", "."}) EXPECT_TRUE(w.UseIIS7(*run_, local)) << local;
  EXPECT_TRUE(fs::exists(File()));
}

// Whatever is at the library's name already stays as it was and is never loaded: the calls
// answer as for a missing library.
TEST_F(IisWrapperRun, SomethingAtTheNameIsRefusedAndLeftAlone) {
  struct Case {
    const char* what;
    bool link;
    bool targetExists;
  } cases[] = {
      {"a file", false, true},
      {"a link to a file", true, true},
      {"a dangling link", true, false},
  };
  for (const auto& c : cases) {
    Machine("7.0");
    const fs::path target = dir_ / "elsewhere.so";
    fs::remove(target);
    if (c.targetExists) WriteFile(target, "planted");
    if (c.link) fs::create_symlink(target, File());
    else WriteFile(File(), "planted");

    IisWrapper w(image);
    EXPECT_TRUE(w.UseIIS7(*run_)) << c.what;
    EXPECT_EQ(w.WrittenFile(), "") << c.what;
    EXPECT_EQ(w.SiteList(), "") << c.what;
    EXPECT_EQ(w.SiteIndex("Default Web Site"), 0) << c.what;
    EXPECT_EQ(w.SiteState(1), -1) << c.what;
    EXPECT_EQ(w.NewSiteId(), -1) << c.what;
    std::string value;
    EXPECT_FALSE(w.GetProperty(1, "", "ServerComment", value)) << c.what;
    EXPECT_EQ(value, "!ERROR!") << c.what;
    w.EndRun();
    EXPECT_EQ(fs::is_symlink(File()), c.link) << c.what;
    if (c.targetExists) EXPECT_EQ(ReadFile(c.link ? target : File()), "planted") << c.what;
    else EXPECT_FALSE(fs::exists(target)) << c.what;
  }
}

// A file put in the library's place after it was written is neither loaded nor removed.
TEST_F(IisWrapperRun, AFileSwappedInLaterIsNotTheOneLoadedOrRemoved) {
  Machine("8.5");
  IisWrapper w(image);
  ASSERT_TRUE(w.UseIIS7(*run_));
  const fs::path swap = Host("C:\\support\\swap");
  WriteFile(swap, "not a library");
  fs::rename(swap, File());
  EXPECT_EQ(w.SiteList(), "Default Web Site");
  w.EndRun();
  EXPECT_EQ(ReadFile(File()), "not a library");
}

// No text reaches the library that it could not take whole: too long, or cut short by a NUL.
TEST_F(IisWrapperRun, TextsBeyondTheBoundNeverReachTheLibrary) {
  Machine("7.5");
  IisWrapper w(image);
  ASSERT_TRUE(w.UseIIS7(*run_));
  const std::string longest(iis::kWrapperTextLimit - 1, 'y');
  const std::string tooLong(iis::kWrapperTextLimit, 'x');
  EXPECT_FALSE(w.SetProperty(1, "", "ServerComment", tooLong));
  EXPECT_FALSE(w.SetProperty(1, "", "ServerComment", std::string("cut\0short", 9)));
  std::string value;
  ASSERT_TRUE(w.GetProperty(1, "", "ServerComment", value));
  EXPECT_EQ(value, "Default Web Site");
  EXPECT_EQ(w.SiteIndex(std::string("Default Web Site\0x", 18)), 0);

  // The longest text that fits goes in and comes back whole.
  ASSERT_TRUE(w.SetProperty(1, "", "ServerComment", longest));
  ASSERT_TRUE(w.GetProperty(1, "", "ServerComment", value));
  EXPECT_EQ(value, longest);
  EXPECT_EQ(w.SiteList(), longest);
}

TEST_F(IisWrapperRun, AnEngineWithoutTheLibraryAnswersTheMissingValues) {
  Machine("7.5");
  IisWrapper w({});
  EXPECT_TRUE(w.UseIIS7(*run_));
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_EQ(w.SiteList(), "");
  EXPECT_EQ(w.AnonymousUser(*run_), "");
  EXPECT_FALSE(w.CreateSite(iis::SiteRequest{}));
}

}  // namespace
}  // namespace wyx::actions
