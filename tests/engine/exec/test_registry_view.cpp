// The registry view of a command under WOW64 (SelectRegistryView / ResetRegistryView and the
// reads of the run's machine that follow it) and the 64-bit delete of an empty key.
#include "command_fixture.h"
#include "engine/exec/services/registry_view.h"
#include "engine/support/registry_values.h"

namespace wyx::exec {
namespace {

using testing::CommandTest;

class RegistryView : public CommandTest {
 protected:
  void Machine(bool is64) {
    win::Profile p = win::DefaultProfile();
    p.is_64bit = is64;
    UseProfile(p);
    auto& reg = root_->registry();
    reg.SetValue(win::RootKey::LocalMachine, "SOFTWARE\\Brenlow", "Where", win::RegValue::Sz("native"), win::View::Reg64);
    if (is64)
      reg.SetValue(win::RootKey::LocalMachine, "SOFTWARE\\Brenlow", "Where", win::RegValue::Sz("wow"), win::View::Reg32);
  }
  // What a support routine reads through the run's machine.
  std::string Where() {
    std::string s =
        support::ReadRegistryValueRaw(M(), win::RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Where", win::REG_SZ)
            .value_or("?");
    if (!s.empty() && s.back() == '\0') s.pop_back();  // the stored text's NUL
    return s;
  }
};

TEST_F(RegistryView, FollowsTheInstallPlatformUnderWow64Only) {
  struct Case {
    bool is64;
    const char* platform;
    uint32_t selected, reset;
    const char* readSelected;
  } cases[] = {
      {false, "Win32", 0, 0, "native"},
      {false, "x64", 0, 0, "native"},
      {true, "Win32", win::KEY_WOW64_32KEY, win::KEY_WOW64_32KEY, "wow"},
      {true, "x64", win::KEY_WOW64_64KEY, win::KEY_WOW64_32KEY, "native"},
      {true, "ia64", win::KEY_WOW64_64KEY, win::KEY_WOW64_32KEY, "native"},
  };
  for (const auto& c : cases) {
    Machine(c.is64);
    Engine().InstallPlatform = c.platform;
    const std::string before = Where();
    {
      RegistryViewScope scope(TheRun());
      EXPECT_EQ(Engine().RegistryViewFlags, c.selected) << c.platform << c.is64;
      EXPECT_EQ(Where(), c.readSelected) << c.platform << c.is64;
    }
    EXPECT_EQ(Engine().RegistryViewFlags, c.reset) << c.platform << c.is64;
    // Between commands the machine reads what a 32-bit program sees.
    EXPECT_EQ(Where(), before);
    EXPECT_EQ(before, c.is64 ? "wow" : "native");
  }
}

TEST_F(RegistryView, TheScopeResetsAfterAnException) {
  Machine(true);
  Engine().InstallPlatform = "x64";
  try {
    RegistryViewScope scope(TheRun());
    throw std::runtime_error("line failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Engine().RegistryViewFlags, uint32_t{win::KEY_WOW64_32KEY});
}

TEST_F(RegistryView, DeleteRegistryKey64RemovesOnlyAnEmptyNativeKey) {
  struct Case {
    const char* path;
    bool deleted;
  } cases[] = {
      {"SOFTWARE\\Brenlow\\Empty", true},
      {"SOFTWARE\\Brenlow\\Empty\\\\", true},       // trailing backslashes are no component
      {"SOFTWARE\\Brenlow\\Tree", false},           // it has a subkey
      {"SOFTWARE\\Brenlow\\Missing", false},
      {"SOFTWARE\\Missing\\Empty", false},          // no parent
      {"Brenlow", false},                           // no backslash
      {"\\", false},
      {"", false},
  };
  for (const auto& c : cases) {
    Machine(true);
    auto& reg = root_->registry();
    for (auto view : {win::View::Reg64, win::View::Reg32}) {
      reg.CreateKey(win::RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Empty", view);
      reg.CreateKey(win::RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Tree\\Sub", view);
    }
    EXPECT_EQ(DeleteRegistryKey64(*root_, win::RootKey::LocalMachine, c.path), c.deleted) << c.path;
    EXPECT_EQ(reg.KeyExists(win::RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Empty", win::View::Reg64),
              !c.deleted) << c.path;
    // The 32-bit twins and everything else stay.
    EXPECT_TRUE(reg.KeyExists(win::RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Empty", win::View::Reg32)) << c.path;
    EXPECT_TRUE(reg.KeyExists(win::RootKey::LocalMachine, "SOFTWARE\\Brenlow\\Tree\\Sub", win::View::Reg64)) << c.path;
    EXPECT_TRUE(reg.KeyExists(win::RootKey::LocalMachine, "SOFTWARE\\Brenlow", win::View::Reg64)) << c.path;
  }
}

}  // namespace
}  // namespace wyx::exec
