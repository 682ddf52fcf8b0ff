// The IIS 7 wrapper library as the engine loads it: its exports work on the machine's
// applicationHost store, and no text crosses its boundary unbounded or without its NUL.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/iis/wrapper/ahadmin_wrapper.h"
#include "tests/support/temp_dir.h"

namespace wyx::iis {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The built library, loaded on a machine of its own (WYX_ROOT) with IIS 7.5.
class Wrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.path() / "machine.ini", "[Windows]\nIISVersion=7.5\n");
    const char* old = std::getenv("WYX_ROOT");
    oldRoot = old ? old : "";
    hadRoot = old != nullptr;
    ::setenv("WYX_ROOT", dir.path().c_str(), 1);
    library = ::dlopen(WYX_IIS_WRAPPER_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
  }
  void TearDown() override {
    if (library) ::dlclose(library);
    if (hadRoot) ::setenv("WYX_ROOT", oldRoot.c_str(), 1);
    else ::unsetenv("WYX_ROOT");
  }
  template <class Fn>
  Fn Export(const char* name) {
    auto fn = reinterpret_cast<Fn>(::dlsym(library, name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
  std::string Store() { return ReadFile(dir.path() / "drive_c/Windows/System32/inetsrv/config/applicationHost.config"); }

  TempDir dir;
  std::string oldRoot;
  bool hadRoot = false;
  void* library = nullptr;
};

TEST_F(Wrapper, ExportsWorkOnTheApplicationHostStore) {
  auto create = Export<CreateIISSiteFn>("CreateIISSite");
  auto index = Export<GetIISSiteIndexFn>("GetIISSiteIndex");
  auto get = Export<GetIISPropertyFn>("GetIISProperty");
  auto set = Export<SetIISPropertyFn>("SetIISProperty");
  auto folder = Export<CreateIISSiteFolderFn>("CreateIISSiteFolder");
  auto state = Export<GetIISSiteStateFn>("GetIISSiteState");
  auto control = Export<ControlIISSiteFn>("ControlIISSite");
  auto nextId = Export<GetIISUniqueAccountIDFn>("GetIISUniqueAccountID");
  auto anon = Export<GetIISAnonUserFn>("GetIISAnonUser");

  ASSERT_EQ(create("Shop", 0, "", "shop.local", "8080", "", 30, 1, 0, 0, 0, 1, 0, 0, 0), 1);
  std::int32_t n = 0;
  ASSERT_EQ(index("Shop", &n), 1);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(folder("app", 2, "C:\\shop", 0, 1, 0, 0, 1, 0, 2, 1, 1, "index.htm", "", 1, 0, 0, "", "ShopPool"), 1);
  char value[64];
  ASSERT_EQ(get(2, "", "ServerBindings", value, sizeof value), 1);
  EXPECT_STREQ(value, ":8080:shop.local");
  ASSERT_EQ(get(2, "app", "AppPoolId", value, sizeof value), 1);
  EXPECT_STREQ(value, "ShopPool");
  // Without a folder a value the site does not set is its Root folder's.
  ASSERT_EQ(folder("", 2, "C:\\root", 0, 1, 0, 0, 1, 0, 0, 0, 0, "", "", 1, 0, 0, "", ""), 1);
  ASSERT_EQ(get(2, "", "Path", value, sizeof value), 1);
  EXPECT_STREQ(value, "C:\\root");
  ASSERT_EQ(set(2, "", "Path", "C:\\other"), 1);
  ASSERT_EQ(get(2, "", "Path", value, sizeof value), 1);
  EXPECT_STREQ(value, "C:\\other");
  EXPECT_EQ(get(2, "missing", "Path", value, sizeof value), 0);

  std::int32_t s = 0;
  ASSERT_EQ(state(2, &s), 1);
  EXPECT_EQ(s, 4);  // a new site is stopped
  ASSERT_EQ(control(2, 0), 1);
  ASSERT_EQ(state(2, &s), 1);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(state(9, &s), 0);
  EXPECT_EQ(s, -1);
  ASSERT_EQ(nextId(&n), 1);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(anon(value, sizeof value), 1);
  EXPECT_STREQ(value, "IUSR");
  EXPECT_NE(Store().find("Shop"), std::string::npos);
}

// Every text handed back is cut to the buffer and NUL-terminated, and the cut answers 0; no byte
// beyond the size given is written.
TEST_F(Wrapper, TextsComingBackStayInsideTheBuffer) {
  auto set = Export<SetIISPropertyFn>("SetIISProperty");
  auto get = Export<GetIISPropertyFn>("GetIISProperty");
  auto list = Export<GetIISSiteListFn>("GetIISSiteList");
  auto anon = Export<GetIISAnonUserFn>("GetIISAnonUser");
  ASSERT_EQ(set(1, "", "ServerComment", "A description longer than the buffer"), 1);

  struct Case {
    const char* what;
    std::function<std::int32_t(char*, std::int32_t)> call;
    std::int32_t size;
    std::int32_t answer;
    const char* text;
  } cases[] = {
      {"property cut", [&](char* b, std::int32_t n) { return std::int32_t(get(1, "", "ServerComment", b, n)); }, 8, 0,
       ""},
      {"property whole", [&](char* b, std::int32_t n) { return std::int32_t(get(1, "", "ServerComment", b, n)); },
       38, 1, "A description longer than the buffer"},
      {"list cut", [&](char* b, std::int32_t n) { return list(b, n); }, 8, 0, "A descr"},
      {"list one short", [&](char* b, std::int32_t n) { return list(b, n); }, 36, 0,
       "A description longer than the buffe"},
      {"list exactly", [&](char* b, std::int32_t n) { return list(b, n); }, 37, 1,
       "A description longer than the buffer"},
      {"user cut", [&](char* b, std::int32_t n) { return anon(b, n); }, 3, 0, ""},
      {"user whole", [&](char* b, std::int32_t n) { return anon(b, n); }, 5, 1, "IUSR"},
      {"one byte", [&](char* b, std::int32_t n) { return list(b, n); }, 1, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<char> memory(c.size + 16, '#');
    EXPECT_EQ(c.call(memory.data(), c.size), c.answer) << c.what;
    EXPECT_STREQ(memory.data(), c.text) << c.what;
    for (std::size_t i = c.size; i < memory.size(); ++i) ASSERT_EQ(memory[i], '#') << c.what << " wrote byte " << i;
  }
  // No buffer, or no room at all: nothing is written and the call fails.
  char untouched = '#';
  EXPECT_EQ(list(&untouched, 0), 0);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(list(nullptr, 100), 0);
  EXPECT_EQ(get(1, "", "ServerComment", nullptr, 100), 0);
}

// A text handed in without a NUL within the bound is refused unread, and the store keeps what
// it had; null texts are refused too.
TEST_F(Wrapper, TextsGoingInAreBounded) {
  auto set = Export<SetIISPropertyFn>("SetIISProperty");
  auto create = Export<CreateIISSiteFn>("CreateIISSite");
  auto index = Export<GetIISSiteIndexFn>("GetIISSiteIndex");
  auto list = Export<GetIISSiteListFn>("GetIISSiteList");
  std::vector<char> unbounded(kWrapperTextLimit + 64, 'x');
  unbounded.back() = '\0';
  std::vector<char> longest(kWrapperTextLimit, 'y');
  longest.back() = '\0';

  EXPECT_EQ(set(1, "", "ServerComment", unbounded.data()), 0);
  EXPECT_EQ(set(1, "", unbounded.data(), "x"), 0);
  EXPECT_EQ(set(1, nullptr, "ServerComment", "x"), 0);
  EXPECT_EQ(create(unbounded.data(), 0, "", "", "80", "", 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  std::int32_t n = 7;
  EXPECT_EQ(index(nullptr, &n), 0);
  char buffer[64];
  ASSERT_EQ(list(buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "Default Web Site");
  // The longest text that fits (limit - 1 bytes and its NUL) is taken.
  EXPECT_EQ(set(1, "", "ServerComment", longest.data()), 1);
}

}  // namespace
}  // namespace wyx::iis
