// Shared routines of the script commands: texts, GUIDs, source references, registry reads by
// path, processes, services, file sizes, version parts, removed media and library registration.
#include "engine/support/library_registration.h"
#include "engine/support/media_checks.h"
#include "engine/support/process_queries.h"
#include "engine/support/registry_values.h"
#include "engine/support/script_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "engine/support/system_info.h"
#include "engine/support/text_routines.h"
#include "platform/win/guid.h"
#include "platform/win/services.h"
#include "tests/engine/support/temp_root.h"

using namespace wyx::support;
namespace win = wyx::win;
namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so the bytes come back unchanged. A file that cannot be
// opened yields an empty string, which the log checks below rely on.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A private WYX_ROOT with an optional machine.ini.
using RootFixture = wyx::support::testing::TempRoot;

}  // namespace

// SplitAtFirst cuts at the first separator only, so later separators stay in the second part. A
// text without the separator, or ending in it, gives the whole text and an empty rest. Separators
// may be longer than one character.
TEST(Texts, SplitAtFirst) {
  EXPECT_EQ(SplitAtFirst("a=b=c", "="), (SplitResult{"a", "b=c"}));
  EXPECT_EQ(SplitAtFirst("abc", "="), (SplitResult{"abc", ""}));
  EXPECT_EQ(SplitAtFirst("abc=", "="), (SplitResult{"abc", ""}));
  EXPECT_EQ(SplitAtFirst("a::b", "::"), (SplitResult{"a", "b"}));
  EXPECT_EQ(SplitAtFirst("", "="), (SplitResult{"", ""}));
}

TEST(Texts, LastCharPosAndFileNames) {
  // LastCharPos is 1-based: the last backslash in "C:\a\b" sits at index 4, so the answer is 5. A
  // character that does not occur gives 0.
  EXPECT_EQ(LastCharPos('\\', "C:\\a\\b"), 5);
  EXPECT_EQ(LastCharPos('x', "abc"), 0);
  EXPECT_EQ(LastCharPos('a', "a"), 1);
  EXPECT_TRUE(IsValidFileName("C:\\dir\\file name.txt"));
  // A drive colon also ends the folder part, so "file.txt" is the name checked here.
  EXPECT_TRUE(IsValidFileName("D:file.txt"));
  EXPECT_TRUE(IsValidFileName("C:\\dir?\\file.txt"));  // only the name part counts
  // Each entry carries one forbidden character in the name part. "a/b" shows that a forward slash
  // is not taken as a separator. Streaming the text names the failing case.
  for (const char* bad : {"C:\\dir\\a*b", "a?", "x\"y", "a<b", "a>b", "a|b", "a/b"})
    EXPECT_FALSE(IsValidFileName(bad)) << bad;
  // The folder already ends in a backslash and none is added, so the folder, the name and ".dfm"
  // are simply joined.
  EXPECT_EQ(DialogFileName("C:\\Temp\\wyx1\\", "Welcome"), "C:\\Temp\\wyx1\\Welcome.dfm");
}

// The pattern wants braces, upper-case hex, version digit 4 and a variant digit of 8 to B. Fifty
// draws with no repeat show the values are not fixed.
TEST(Guids, NewGuidIsRandomVersion4InRegistryForm) {
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string g = win::NewGuidString();
    EXPECT_TRUE(std::regex_match(g, form)) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Guids, NewGuidsPack) {
  const std::string p = win::PackGuid(win::NewGuidString());
  // A 38-character GUID text loses its two braces and four dashes, which leaves 32 hex digits.
  EXPECT_EQ(p.size(), 32u);
  EXPECT_EQ(p.find_first_of("{}-"), std::string::npos);
}

// A reference is a path, a "*" and a line number. The file part is the name without folder and
// without its last extension only, so "my.setup.src" gives "my.setup".
TEST(SourceReferences, FileAndLine) {
  EXPECT_EQ(SourceReferenceFile("C:\\Projects\\Keyrook\\setup.wyxs*12"), "setup");
  EXPECT_EQ(SourceReferenceLine("C:\\Projects\\Keyrook\\setup.wyxs*12"), 12);
  EXPECT_EQ(SourceReferenceFile("setup*3"), "setup");
  EXPECT_EQ(SourceReferenceFile("/home/u/my.setup.src*3"), "my.setup");
  EXPECT_EQ(SourceReferenceFile("C:\\x\\setup.wyxs"), "");
  EXPECT_EQ(SourceReferenceLine("C:\\x\\setup.wyxs"), 0);
  EXPECT_EQ(SourceReferenceLine("setup*"), 0);
  EXPECT_EQ(SourceReferenceLine("setup*abc"), 0);
  // The first "*" separates them: a name with a "*" of its own gives no line number.
  EXPECT_EQ(SourceReferenceFile("C:\\dir\\fi*le.qvs*7"), "fi");
  EXPECT_EQ(SourceReferenceLine("C:\\dir\\fi*le.qvs*7"), 0);
  // The line must be all digits after the first "*". "7*9" fails that, yet the file part is still
  // cut at the first "*".
  EXPECT_EQ(SourceReferenceFile("a*7*9"), "a");
  EXPECT_EQ(SourceReferenceLine("a*7*9"), 0);
  EXPECT_EQ(SourceReferenceLine("a*7*x"), 0);
}

// The values are written straight into the root's registry and then read back through a Machine.
// The last part of each path is taken as the value name.
TEST_F(RootFixture, RegistryValuesByPath) {
  win::Root& root = MakeRoot();
  auto& reg = root.registry();
  const std::string key = "SOFTWARE\\Brenlow\\Test";
  reg.SetValue(win::RootKey::LocalMachine, key, "Multi", win::RegValue::MultiSz({"one", "two"}));
  reg.SetValue(win::RootKey::LocalMachine, key, "Empty", win::RegValue::Raw(win::REG_MULTI_SZ, {}));
  reg.SetValue(win::RootKey::LocalMachine, key, "Bin", win::RegValue::Binary({0x00, 0xFF, 0x10}));
  reg.SetValue(win::RootKey::LocalMachine, key, "Text", win::RegValue::Sz("hello"));

  const Machine machine = MachineIn();
  // REG_SZ raw data keeps its terminating NUL, hence six bytes for "hello".
  EXPECT_EQ(ReadRegistryValueRaw(machine, win::RootKey::LocalMachine, key + "\\Text", win::REG_SZ),
            std::string("hello\0", 6));
  // Asking for another type than the stored one gives no result, the same as a missing value or
  // key.
  EXPECT_FALSE(ReadRegistryValueRaw(machine, win::RootKey::LocalMachine, key + "\\Text", win::REG_BINARY));
  EXPECT_FALSE(ReadRegistryValueRaw(machine, win::RootKey::LocalMachine, key + "\\Missing", win::REG_SZ));
  EXPECT_FALSE(ReadRegistryValueRaw(machine, win::RootKey::LocalMachine, "SOFTWARE\\Nope\\Text", win::REG_SZ));
  // A path without a backslash has no key part, so nothing is read.
  EXPECT_FALSE(ReadRegistryValueRaw(machine, win::RootKey::LocalMachine, "NoBackslash", win::REG_SZ));

  // Each string keeps its own NUL, so "one" and "two" give eight bytes.
  EXPECT_EQ(ReadRegistryMultiString(machine, win::RootKey::LocalMachine, key + "\\Multi"), std::string("one\0two\0", 8));
  EXPECT_EQ(ReadRegistryMultiString(machine, win::RootKey::LocalMachine, key + "\\Empty"), "");
  // Unlike the raw reader, the typed readers answer "" for a value of the wrong type rather than
  // no result.
  EXPECT_EQ(ReadRegistryMultiString(machine, win::RootKey::LocalMachine, key + "\\Text"), "");
  EXPECT_EQ(ReadRegistryBinary(machine, win::RootKey::LocalMachine, key + "\\Bin"), std::string("\0\xFF\x10", 3));
  EXPECT_EQ(ReadRegistryBinary(machine, win::RootKey::LocalMachine, key + "\\Multi"), "");
}

TEST_F(RootFixture, RegistryReadsFollowTheMachinesView) {
  // The machine.ini marks the machine as 64-bit, and the same value is then stored with different
  // data in the 64-bit and 32-bit views.
  win::Root& root = MakeRoot("[Windows]\nIs64Bit=true\n");
  auto& reg = root.registry();
  reg.SetValue(win::RootKey::LocalMachine, "SOFTWARE\\Brenlow", "Where", win::RegValue::Sz("64"), win::View::Reg64);
  reg.SetValue(win::RootKey::LocalMachine, "SOFTWARE\\Brenlow", "Where", win::RegValue::Sz("32"), win::View::Reg32);
  const struct {
    win::View view;
    const char* seen;
  } cases[] = {
      {win::View::Reg64, "64"},
      {win::View::Reg32, "32"},
      {win::View::Default, "32"},  // a 32-bit program without a view flag sees the 32-bit view
  };
  // Streaming the view number identifies which case failed.
  for (const auto& c : cases)
    EXPECT_EQ(ReadRegistryValueRaw(MachineIn(c.view), win::RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Where",
                                   win::REG_SZ),
              std::string(c.seen) + '\0')
        << int(c.view);
}

TEST(Processes, RunningProcessFoundWithoutLetterCase) {
  // The test's own executable name is taken from /proc/self/exe, so a running process is known to
  // exist.
  std::string self = fs::read_symlink("/proc/self/exe").filename().string();
  std::string upper = AnsiUpperCase(self);
  EXPECT_TRUE(IsProcessRunning(self));
  EXPECT_TRUE(IsProcessRunning(upper));
  // Matching ignores letter case and accepts an ".EXE" added to the name. An empty name matches
  // nothing.
  EXPECT_TRUE(IsProcessRunning(upper + ".EXE"));
  EXPECT_FALSE(IsProcessRunning("no-such-program-wyx.exe"));
  EXPECT_FALSE(IsProcessRunning(""));
}

TEST_F(RootFixture, ServiceStates) {
  // The computer name from the ini lets both "" and "\\BUILDBOX" address the local service table.
  win::Root& root = MakeRoot("[User]\nComputerName=BUILDBOX\n");
  win::ServiceTable table(root.registry(), "BUILDBOX");
  ASSERT_TRUE(table.Install({"WyxTest", "Wyx test service", "C:\\svc.exe"}));
  // The answers are the Windows service state codes: 1 after install (stopped), 4 running, 7
  // paused.
  EXPECT_EQ(GetServiceState(root, "", "WyxTest"), 1);
  ASSERT_TRUE(table.SetState("WyxTest", win::ServiceState::Running));
  // The service name is matched without letter case.
  EXPECT_EQ(GetServiceState(root, "", "wyxtest"), 4);
  EXPECT_EQ(GetServiceState(root, "\\\\BUILDBOX", "WyxTest"), 4);
  ASSERT_TRUE(table.SetState("WyxTest", win::ServiceState::Paused));
  EXPECT_EQ(GetServiceState(root, "", "WyxTest"), 7);
  // An unknown service or a different computer name both give -1.
  EXPECT_EQ(GetServiceState(root, "", "NoSuchService"), -1);
  EXPECT_EQ(GetServiceState(root, "OTHERBOX", "WyxTest"), -1);
}

TEST_F(RootFixture, FileSizes) {
  win::Root& root = MakeRoot();
  // The host folder behind C:\data is created directly, so the lookups below go through the root's
  // path mapping.
  fs::path host = *root.ToHostPath("C:\\data");
  fs::create_directories(host);
  std::ofstream(host / "Big.bin", std::ios::binary) << std::string(12345, 'x');
  std::ofstream(host / "small.txt", std::ios::binary) << "abc";
  // The name is matched without letter case: "big.bin" finds "Big.bin".
  EXPECT_EQ(GetFileSize64(root.files(), "C:\\data\\big.bin"), 12345u);
  EXPECT_EQ(GetFileSize64(root.files(), "C:\\data\\*.bin"), 12345u);
  EXPECT_EQ(GetFileSize64(root.files(), "C:\\data\\*.*"), 12345u);  // the first in listing order
  EXPECT_EQ(GetFileSize64(root.files(), "C:\\data\\missing.txt"), 0u);
  // A missing file and a UNC path both give 0 rather than failing.
  EXPECT_EQ(GetFileSize64(root.files(), "\\\\server\\share\\x"), 0u);
}

TEST(VersionParts, TakeVersionPart) {
  // TakeVersionPart returns the leading number and removes it and its dot from the string, so
  // repeated calls walk through the parts. For "6.1.7600.16385" the calls give 6, 1, 7600, 16385,
  // and the string ends empty.
  std::string v = "6.1.7600.16385";
  EXPECT_EQ(TakeVersionPart(v), 6);
  EXPECT_EQ(v, "1.7600.16385");
  EXPECT_EQ(TakeVersionPart(v), 1);
  EXPECT_EQ(TakeVersionPart(v), 7600);
  EXPECT_EQ(TakeVersionPart(v), 16385);
  EXPECT_EQ(v, "");
  EXPECT_EQ(TakeVersionPart(v), 0);
  std::string five = "5";
  EXPECT_EQ(TakeVersionPart(five), 5);
  EXPECT_EQ(five, "");
  std::string word = "beta";
  // A text without a dot that is not a number gives 0 and is consumed. A non-numeric part followed
  // by a dot, or an empty part before a dot, throws ConversionError instead.
  EXPECT_EQ(TakeVersionPart(word), 0);
  EXPECT_EQ(word, "");
  std::string bad = "v1.2";
  EXPECT_THROW(TakeVersionPart(bad), ConversionError);
  std::string emptyPart = ".2";
  EXPECT_THROW(TakeVersionPart(emptyPart), ConversionError);
}

TEST_F(RootFixture, RemovableMediaGone) {
  fs::path media = dir_ / "media";
  fs::path fixed = dir_ / "fixed";
  fs::create_directories(media / "setup");
  fs::create_directories(fixed);
  // Drive E is declared removable and F fixed, each mapped to its own host folder.
  win::Root& root = MakeRoot("[Drives]\nE=removable," + media.string() + "\nF=fixed," + fixed.string() + "\n");
  EXPECT_FALSE(IsRemovableMediaGone(root.files(), "E:\\setup\\"));
  EXPECT_FALSE(IsRemovableMediaGone(root.files(), "F:\\gone\\"));  // a fixed drive never counts
  EXPECT_FALSE(IsRemovableMediaGone(root.files(), "C:\\gone\\"));
  // Only after the folder on the removable drive is removed does the test count the media as gone.
  fs::remove_all(media / "setup");
  EXPECT_TRUE(IsRemovableMediaGone(root.files(), "E:\\setup\\"));
}

// The test library reads WYX_TEST_REGLIB_LOG to know where to log its calls and
// WYX_TEST_REGLIB_RESULT for the code to return. SetUp clears the result so each test starts from
// the library's default. TearDown unsets both so no later test inherits them.
class Registration : public RootFixture {
 protected:
  void SetUp() override {
    RootFixture::SetUp();
    log_ = dir_ / "reglib.log";
    setenv("WYX_TEST_REGLIB_LOG", log_.c_str(), 1);
    unsetenv("WYX_TEST_REGLIB_RESULT");
  }
  void TearDown() override {
    unsetenv("WYX_TEST_REGLIB_LOG");
    unsetenv("WYX_TEST_REGLIB_RESULT");
    RootFixture::TearDown();
  }
  // A library counts as still loaded when its file name appears in this process's memory map.
  static bool Mapped(const std::string& file) {
    return ReadFile("/proc/self/maps").find(fs::path(file).filename().string()) != std::string::npos;
  }
  fs::path log_;
};

TEST_F(Registration, LibraryEntryCalledOnceAndFreed) {
  win::Root& root = MakeRoot();
  const fs::path cwd = fs::current_path();
  // WYX_TEST_REGLIB is a host path, and it is turned into the Windows form the routine expects.
  const std::string lib = root.ToWindowsPath(WYX_TEST_REGLIB);
  EXPECT_TRUE(RegisterLibraryFile(root, lib, true));
  EXPECT_EQ(ReadFile(log_), "register\n");
  // After registering, the library must no longer be mapped, and the working directory must be
  // unchanged.
  EXPECT_FALSE(Mapped(WYX_TEST_REGLIB));
  EXPECT_TRUE(RegisterLibraryFile(root, lib, false));
  EXPECT_EQ(ReadFile(log_), "register\nunregister\n");
  EXPECT_EQ(fs::current_path(), cwd);
  // A failure code of the entry is false, after one call.
  setenv("WYX_TEST_REGLIB_RESULT", "0x80004005", 1);
  // The log gains exactly one more "register", so a failure code is not retried, and the library
  // is still unloaded afterwards.
  EXPECT_FALSE(RegisterLibraryFile(root, lib, true));
  EXPECT_EQ(ReadFile(log_), "register\nunregister\nregister\n");
  EXPECT_FALSE(Mapped(WYX_TEST_REGLIB));
  EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(Registration, LibraryWithoutEntryOrFile) {
  win::Root& root = MakeRoot();
  // A library without the entry point gives false, stays unloaded, and is never called, so no log
  // file appears.
  EXPECT_FALSE(RegisterLibraryFile(root, root.ToWindowsPath(WYX_TEST_NOENTRY_LIB), true));
  EXPECT_FALSE(Mapped(WYX_TEST_NOENTRY_LIB));
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_FALSE(RegisterLibraryFile(root, "C:\\missing\\lib.dll", true));
  // Not a shared object at all.
  fs::path junk = *root.ToHostPath("C:\\junk.ocx");
  std::ofstream(junk) << "not a library";
  // A text file with a library extension cannot be loaded and gives false.
  EXPECT_FALSE(RegisterLibraryFile(root, "C:\\junk.ocx", true));
}

TEST_F(Registration, TypeLibraryIsFalse) {
  win::Root& root = MakeRoot();
  // A type library gives false whether the file is missing or present, and the extension is
  // matched without letter case.
  EXPECT_FALSE(RegisterLibraryFile(root, "C:\\missing.tlb", true));
  std::ofstream(*root.ToHostPath("C:\\types.TLB")) << "MSFT";
  EXPECT_FALSE(RegisterLibraryFile(root, "C:\\types.TLB", true));
}

TEST_F(Registration, ServerProgramStartsInItsOwnFolder) {
  win::Root& root = MakeRoot();
  fs::path folder = *root.ToHostPath("C:\\Program Files") / "Reg Server";
  fs::create_directories(folder);
  fs::path exe = folder / "server.exe";
  // The script writes its working directory and arguments to a temporary file and then moves it
  // into place. The log therefore only appears once it is complete.
  std::ofstream(exe) << "#!/bin/sh\npwd > \"$WYX_TEST_REGLIB_LOG.tmp\"\necho \"$@\" >> \"$WYX_TEST_REGLIB_LOG.tmp\"\n"
                        "mv \"$WYX_TEST_REGLIB_LOG.tmp\" \"$WYX_TEST_REGLIB_LOG\"\n";
  fs::permissions(exe, fs::perms::owner_all);
  const fs::path cwd = fs::current_path();
  EXPECT_TRUE(RegisterLibraryFile(root, "C:\\Program Files\\Reg Server\\SERVER.EXE", true));
  EXPECT_EQ(fs::current_path(), cwd);
  // Waits up to five seconds for the log, since the started program may finish after the call
  // returns.
  for (int i = 0; i < 500 && !fs::exists(log_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The program runs in its own folder and gets "/regserver". The name was found even though it
  // was written in upper case.
  EXPECT_EQ(ReadFile(log_), folder.string() + "\n/regserver\n");
  // Removing the log lets the next wait see only the unregister run.
  fs::remove(log_);
  EXPECT_TRUE(RegisterLibraryFile(root, "C:\\Program Files\\Reg Server\\server.exe", false));
  for (int i = 0; i < 500 && !fs::exists(log_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFile(log_), folder.string() + "\n/unregserver\n");
  EXPECT_FALSE(RegisterLibraryFile(root, "C:\\Program Files\\Reg Server\\missing.exe", true));
}
