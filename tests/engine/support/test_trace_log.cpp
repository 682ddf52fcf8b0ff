// Trace log: UTF-16LE lines with CR LF, first-write truncation, links and unwritable paths.
#include "engine/support/trace_log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "tests/support/temp_dir.h"

using namespace wyx::support;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder. RestartTraceLog runs before and after each test, so the
// log name and the first-write truncation state start clear in each test.
class TraceLog : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace("wyx-trace");
    dir_ = temp_->path();
    RestartTraceLog();
  }
  void TearDown() override {
    RestartTraceLog();
    temp_.reset();
  }
  // Path builds a name inside the test's folder.
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Wide turns ASCII into UTF-16LE by adding a zero byte after each character. It is only correct
  // for ASCII input.
  static std::string Wide(const std::string& ascii) {
    std::string r;
    for (char c : ascii) r += {c, '\0'};
    return r;
  }
  std::optional<wyx::test::TempDir> temp_;
  fs::path dir_;
};

}  // namespace

TEST_F(TraceLog, NoFileNameWritesNothing) {
  WriteTraceLog("<Quorvane>");
  // Without SetLogFileName no file is created at all.
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(TraceLog, LinesAreUtf16WithCrLfAndFirstWriteTruncates) {
  const std::string p = Path("trace.log");
  std::ofstream(p) << "old content of an earlier run";
  SetLogFileName(p);
  WriteTraceLog("<Quorvane>");
  // "<Quorvane>" is 10 characters plus CR LF, at 2 bytes each: 24 bytes. So the old content was
  // cut away, not appended to.
  EXPECT_EQ(fs::file_size(p), 2u * (10 + 2));
  WriteTraceLog("  <SetupSplash>");
  EXPECT_EQ(Read(p), Wide("<Quorvane>\r\n  <SetupSplash>\r\n"));

  // A second file named later (LOGGED) is not truncated: the process already traced.
  const std::string q = Path("logged.log");
  std::ofstream(q, std::ios::binary) << Wide("kept\r\n");
  SetLogFileName(q);
  WriteTraceLog("    <zelk>");
  EXPECT_EQ(Read(q), Wide("kept\r\n    <zelk>\r\n"));
  // An empty name stops tracing, so the next line goes nowhere.
  SetLogFileName("");
  WriteTraceLog("dropped");
  EXPECT_EQ(Read(q), Wide("kept\r\n    <zelk>\r\n"));

  // A new process (restart) truncates again.
  RestartTraceLog();
  SetLogFileName(p);
  WriteTraceLog("</Quorvane>");
  EXPECT_EQ(Read(p), Wide("</Quorvane>\r\n"));
}

TEST_F(TraceLog, IgnoredFailureIsOneLineSayingWhatAndWhy) {
  // Before a log file is named, an ignored failure leaves no trace anywhere.
  TraceIgnoredFailure("reading the cache key", "the store is damaged");
  EXPECT_TRUE(fs::is_empty(dir_)) << "no trace log, no line";
  const std::string p = Path("trace.log");
  SetLogFileName(p);
  TraceIgnoredFailure("reading the cache key", "the store is damaged");
  EXPECT_EQ(Read(p), Wide("<Ignored> reading the cache key: the store is damaged\r\n"));
}

TEST_F(TraceLog, NonAsciiBecomesUtf16) {
  // A two-byte UTF-8 sequence becomes one 16-bit unit and a four-byte one becomes a pair. An
  // invalid byte or a sequence cut short becomes one fixed two-byte unit, and the bytes after it
  // are still converted.
  EXPECT_EQ(ToUtf16le("\xC3\xA9"), std::string("\xE9\x00", 2));
  EXPECT_EQ(ToUtf16le("\xF0\x9F\x98\x80"), std::string("\x3D\xD8\x00\xDE", 4));
  EXPECT_EQ(ToUtf16le("\xFF" "a"), std::string("\xFD\xFF" "a\x00", 4));
  EXPECT_EQ(ToUtf16le("\xC3"), std::string("\xFD\xFF", 2));
}

TEST_F(TraceLog, UnwritableTargetsAreIgnored) {
  const std::string target = Path("victim");
  std::ofstream(target) << "precious";
  const std::string link = Path("link.log");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // The name is a symbolic link to an existing file. Writing must leave that file as it was and
  // must not throw.
  SetLogFileName(link);
  WriteTraceLog("<Quorvane>");  // must neither follow the link nor throw
  EXPECT_EQ(Read(target), "precious");
  // A name inside a folder that does not exist is skipped without error.
  SetLogFileName(Path("no/such/folder/trace.log"));
  WriteTraceLog("<Quorvane>");
  // Nothing was traced yet, so the first real file is still truncated.
  const std::string p = Path("good.log");
  std::ofstream(p) << "stale";
  SetLogFileName(p);
  WriteTraceLog("<Quorvane>");
  EXPECT_EQ(Read(p), Wide("<Quorvane>\r\n"));
}

TEST_F(TraceLog, WideLineOnAnOpenFile) {
  const std::string p = Path("header.log");
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // WriteWideLine writes one UTF-16LE line with CR LF to a descriptor the caller already opened,
  // and returns true on success.
  EXPECT_TRUE(WriteWideLine(fd, "=== Verbose logging started"));
  close(fd);
  EXPECT_EQ(Read(p), Wide("=== Verbose logging started\r\n"));
  // It returns false for an invalid descriptor.
  EXPECT_FALSE(WriteWideLine(-1, "x"));
}
