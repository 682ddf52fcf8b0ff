// Pin and unpin passes over the emulated shell: which folders receive a pinned shortcut for
// which Windows version and flags, unpinning, the alternate program, verb texts by language.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actions/pinning.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace wyx::actions {
namespace {

namespace fs = std::filesystem;

// platform, major and minor as a Windows version reports them: {2, 6, 1} is Windows 7 and {1, 4,
// 10} is Windows 98 in the cases below.
struct Version {
  int platform, major, minor;
};

class PinningTest : public ::testing::Test {
 protected:
  void UseProfile(Version v, std::uint16_t language = 1033, bool is64 = false) {
    // Torn down in reverse order of building, because the shell holds root_ and the pinner holds
    // the shell; resetting root_ first would leave them referring to a destroyed root.
    pinner_.reset();
    shell_.reset();
    root_.reset();
    // Clears pinned shortcuts and resources left by the previous profile, so each case starts from
    // an empty machine.
    fs::remove_all(tmp_ / "root");
    win::Profile p = win::DefaultProfile();
    p.platform_id = v.platform;
    p.major = v.major;
    p.minor = v.minor;
    p.language_id = language;
    // Without the set flag the language id would not be taken from this profile.
    p.language_id_set = true;
    p.is_64bit = is64;
    // The profile must be on disk before Root is built from the folder.
    test::WriteFile(tmp_ / "root" / "machine.ini", win::FormatProfile(p));
    root_ = std::make_unique<win::Root>(tmp_ / "root");
    shell_ = std::make_unique<EmulatedShell>(*root_);
    // Lays out the shell's string resources for the profile, which the verb texts are later read
    // from.
    shell_->InstallResources();
    machine_ = std::make_unique<support::Machine>(support::Machine{*root_, platform_});
    pinner_ = std::make_unique<Pinner>(*machine_, *shell_);
    const auto k = win::GetKnownFolders(root_->profile());
    program_ = k.program_files + "\\Keyrook\\keyrook.exe";
    // The program only needs to exist as a file for the pin passes to find it.
    Put(program_, "MZ");
  }
  void SetUp() override { UseProfile({2, 6, 1}); }

  fs::path Host(const std::string& win) { return root_->ToHostPath(win).value(); }
  void Put(const std::string& win, const std::string& text) { test::WriteFile(Host(win), text); }
  // The name is appended directly, so this relies on PinnedFolder's text ending in a separator.
  std::string Pinned(bool taskbar, const std::string& name) { return shell_->PinnedFolder(taskbar) + name; }
  bool HasPinned(bool taskbar, const std::string& name) { return fs::exists(Host(Pinned(taskbar, name))); }
  std::vector<std::string> PinnedNames(bool taskbar) {
    fs::path f = Host(shell_->PinnedFolder(taskbar));
    // A folder that was never created counts as having nothing pinned.
    return fs::exists(f) ? test::EntryNames(f) : std::vector<std::string>{};
  }

  test::TempDir tmp_{"wyxpin"};
  std::string platform_ = "Win32";
  std::unique_ptr<win::Root> root_;
  std::unique_ptr<EmulatedShell> shell_;
  std::unique_ptr<support::Machine> machine_;
  std::unique_ptr<Pinner> pinner_;
  std::string program_;
};

// Only the first two '|' split an entry, so a '|' inside the alternate stays in it; missing parts
// come back empty.
TEST(PinEntries, SplitIntoFileFlagsAndAlternate) {
  struct Case {
    const char* text;
    PinEntry want;
  } cases[] = {
      {"C:\\a.lnk|7X|C:\\a.exe", {"C:\\a.lnk", "7X", "C:\\a.exe"}},
      {"C:\\a.lnk|X|", {"C:\\a.lnk", "X", ""}},
      {"C:\\a.lnk|7", {"C:\\a.lnk", "7", ""}},
      {"C:\\a.lnk", {"C:\\a.lnk", "", ""}},
      {"C:\\a.lnk|X|C:\\b|c.exe", {"C:\\a.lnk", "X", "C:\\b|c.exe"}},
  };
  for (const auto& c : cases) {
    PinEntry e = SplitPinEntry(c.text);
    EXPECT_EQ(e.file, c.want.file) << c.text;
    EXPECT_EQ(e.flags, c.want.flags) << c.text;
    EXPECT_EQ(e.alternate, c.want.alternate) << c.text;
  }
}

// '7' asks for the taskbar and 'X' for the Start menu, and case matters. Vista and XP pin to the
// Start menu only, while Windows 2000 and 98 pin nothing.
TEST_F(PinningTest, WindowsVersionAndFlagsDecideWhereAnItemIsPinned) {
  struct Case {
    const char* what;
    Version version;
    const char* flags;
    bool taskbar, startMenu;
  } cases[] = {
      {"Windows 7, both", {2, 6, 1}, "7X", true, true},
      {"Windows 7, taskbar", {2, 6, 1}, "7", true, false},
      {"Windows 7, Start menu", {2, 6, 1}, "X", false, true},
      {"Windows 7, lower-case x is no flag", {2, 6, 1}, "x", false, false},
      {"Windows 7, no flags", {2, 6, 1}, "", false, false},
      {"Vista: Start menu only", {2, 6, 0}, "7X", false, true},
      {"XP: Start menu only", {2, 5, 1}, "7X", false, true},
      {"Windows 2000: nothing", {2, 5, 0}, "7X", false, false},
      {"Windows 98: nothing", {1, 4, 10}, "7X", false, false},
  };
  for (const auto& c : cases) {
    UseProfile(c.version);
    // The first argument chooses pinning over unpinning; each entry is "file|flags|alternate".
    pinner_->UpdatePinnedItems(true, {program_ + "|" + c.flags + "|"}, {});
    EXPECT_EQ(HasPinned(true, "keyrook.lnk"), c.taskbar) << c.what;
    EXPECT_EQ(HasPinned(false, "keyrook.lnk"), c.startMenu) << c.what;
  }
}

TEST_F(PinningTest, PinnedShortcutLeadsToTheProgramAndUnpinningRemovesIt) {
  // The three flags are taskbar, Start menu and pin; 555 and 581 show each target on its own.
  EXPECT_EQ(pinner_->PinItem(program_, "", true, true, true, {}), "");
  EXPECT_EQ(ReadShortcutTarget(Host(Pinned(true, "keyrook.lnk"))), program_);
  EXPECT_TRUE(shell_->IsPinned(program_, false));

  // The same call with pin false unpins from both targets.
  EXPECT_EQ(pinner_->PinItem(program_, "", true, true, false, {}), "");
  EXPECT_TRUE(PinnedNames(true).empty());
  EXPECT_TRUE(PinnedNames(false).empty());
}

TEST_F(PinningTest, AShortcutToAProgramIsPinnedThroughItsOwnVerbs) {
  const std::string link = "C:\\Users\\Public\\Keyrook.lnk";
  ASSERT_TRUE(WriteShortcut(Host(link), program_));
  // A shortcut that leads to a program is offered the program's verbs and pinned under the
  // shortcut's own name.
  EXPECT_EQ(pinner_->PinItem(link, "", true, false, true, {}), "");
  EXPECT_EQ(PinnedNames(true), std::vector<std::string>{"Keyrook.lnk"});
}

TEST_F(PinningTest, WithoutAPinVerbTheAlternateIsPinnedUnderTheItemsName) {
  // An advertised shortcut: not one the shell can follow to a program, so it has no pin verb.
  const std::string link = "C:\\Users\\Public\\Keyrook Studio.lnk";
  Put(link, "advertised");
  // The alternate is used only because the advertised shortcut has no pin verb.
  const std::string entry = link + "|7X|" + program_;
  pinner_->UpdatePinnedItems(true, {entry}, {});
  EXPECT_EQ(PinnedNames(true), std::vector<std::string>{"Keyrook Studio.lnk"});
  EXPECT_EQ(PinnedNames(false), std::vector<std::string>{"Keyrook Studio.lnk"});
  EXPECT_EQ(ReadShortcutTarget(Host(Pinned(true, "Keyrook Studio.lnk"))), program_);

  // Unpinning renames it back to the program's name first, so the program's verb finds it.
  pinner_->UpdatePinnedItems(false, {entry}, {});
  EXPECT_TRUE(PinnedNames(true).empty());
  EXPECT_TRUE(PinnedNames(false).empty());
}

TEST_F(PinningTest, StatusNamesWhatHappened) {
  const std::string link = "C:\\Users\\Public\\Doc.lnk";
  Put(link, "advertised");
  // Neither the file nor the alternate exists.
  EXPECT_EQ(pinner_->PinItem("C:\\missing.lnk", "C:\\missing.exe", true, true, true, {}), kPinNoFile);
  // An advertised link with an existing alternate reports that the alternate was pinned.
  EXPECT_EQ(pinner_->PinItem(link, program_, true, false, true, {}), kPinAlternate);
  EXPECT_EQ(pinner_->PinItem(link, "", true, false, true, {}), "");  // no verb, no alternate: nothing
  // A missing file with an existing alternate also falls back to the alternate.
  EXPECT_EQ(pinner_->PinItem("C:\\missing.lnk", program_, false, true, true, {}), kPinAlternate);
}

TEST_F(PinningTest, AFailingVerbCallGivesExcept) {
  struct FailingShell : ShellApplication {
    std::vector<std::string> Verbs(const std::string&, const std::string&) override { return {"Pin to Tas&kbar"}; }
    // DoIt throws ShellError; PinItem turns the exception into kPinException instead of letting it
    // escape.
    void DoIt(const std::string&, const std::string&, std::size_t) override { throw ShellError("DoIt"); }
  } failing;
  Pinner p(*machine_, failing);
  EXPECT_EQ(p.PinItem(program_, "", true, false, true, {}), kPinException);
}

TEST_F(PinningTest, ProgressNamesEachVerbSeenUntilBothTargetsAreDone) {
  std::vector<std::string> seen;
  int lastMax = -1;
  // The callback gets each verb with its position counted from 1, and the range min..max.
  pinner_->PinItem(program_, "", true, true, true, [&](const std::string& verb, int position, int min, int max) {
    seen.push_back(verb + "@" + std::to_string(position));
    EXPECT_EQ(min, 0);
    lastMax = max;
  });
  // "&Open", the taskbar verb, the Start-menu verb; the verbs after them are not looked at.
  EXPECT_EQ(seen, (std::vector<std::string>{"&Open@1", "Pin to Tas&kbar@2", "Pin to Start Men&u@3"}));
  // max stays at 7 even though the walk stops after position 3.
  EXPECT_EQ(lastMax, 7);
}

TEST_F(PinningTest, VerbTextsComeFromTheShellResourcesOfTheProfileLanguage) {
  // 1031 is a German profile, so the verb text comes from the German resources.
  UseProfile({2, 6, 1}, 1031);
  EXPECT_EQ(pinner_->GetPinVerbNames(true, true), std::vector<std::string>{"An Tas&kleiste anheften"});
  pinner_->UpdatePinnedItems(true, {program_ + "|7X|"}, {});
  EXPECT_TRUE(HasPinned(true, "keyrook.lnk"));
  EXPECT_TRUE(HasPinned(false, "keyrook.lnk"));
}

TEST_F(PinningTest, VerbNamesMatchWithoutCaseAndWithoutAccelerators) {
  UseProfile({2, 6, 1}, 1031);
  struct Case {
    const char* name;
    bool pin, taskbar, want;
  } cases[] = {
      {"An Start&men\xC3\xBC anheften", true, false, true},
      {"An Startmen\xC3\xBC anheften", true, false, true},
      {"AN STARTMEN\xC3\x9C ANHEFTEN", true, false, true},
      {"&An Startmen\xC3\xBC anheften", true, false, true},
      {"Vom Startmen\xC3\xBC l\xC3\xB6sen", false, false, true},
      {"Vom Startmen\xC3\xBC l\xC3\xB6sen", true, false, false},
      {"An Startmen\xC3\xBC anheften", true, true, false},
      {"Pin to Start Men&u", true, false, false},
      {"", true, false, false},
  };
  // '&' is ignored, and so is case. Pin and unpin verbs do not stand for each other, nor do
  // taskbar and Start-menu verbs; an English text does not count on a German profile, and an empty
  // name matches nothing.
  for (const auto& c : cases) EXPECT_EQ(pinner_->IsPinVerb(c.name, c.pin, c.taskbar), c.want) << c.name;
}

TEST_F(PinningTest, EveryInstalledLanguageModuleCounts) {
  // A German machine with the English resources as well (a multilingual installation).
  UseProfile({2, 6, 1}, 1031);
  // A resource file in the emulated text form: a STRINGTABLE line, then an id, a tab and the text
  // on each CR LF line.
  const std::string english = "STRINGTABLE\r\n5386\tPin to Tas&kbar\r\n";
  // A second language folder under the system folder, beside the profile's own, so texts from both
  // count.
  Put(root_->GetSpecialFolder(win::CSIDL_SYSTEM) + "\\en-US\\shell32.dll.mui", english);
  EXPECT_TRUE(pinner_->IsPinVerb("Pin to Taskbar", true, true));
  EXPECT_TRUE(pinner_->IsPinVerb("An Taskleiste anheften", true, true));
}

TEST_F(PinningTest, BeforeVistaOnlyTheStartMenuTextOfShell32Counts) {
  // On XP only the Start-menu text exists; no taskbar verb is known.
  UseProfile({2, 5, 1});
  EXPECT_EQ(pinner_->GetPinVerbNames(true, false), std::vector<std::string>{"Pin to Start Men&u"});
  EXPECT_TRUE(pinner_->GetPinVerbNames(true, true).empty());
}

TEST_F(PinningTest, ResourcesLieInBothSystemFoldersOfA64BitMachine) {
  UseProfile({2, 6, 1}, 1033, true);
  // On a 64-bit profile InstallResources writes the resources into System32 and SysWOW64 alike.
  EXPECT_TRUE(fs::exists(Host("C:\\Windows\\System32\\en-US\\shell32.dll.mui")));
  EXPECT_TRUE(fs::exists(Host("C:\\Windows\\SysWOW64\\en-US\\shell32.dll.mui")));
  pinner_->UpdatePinnedItems(true, {program_ + "|7|"}, {});
  EXPECT_TRUE(HasPinned(true, "keyrook.lnk"));
}

TEST_F(PinningTest, QuickLaunchFolderComesFromTheUsersShellFolders) {
  const auto k = win::GetKnownFolders(root_->profile());
  // The folder is built from the AppData value under Shell Folders and ends with a backslash.
  EXPECT_EQ(pinner_->GetQuickLaunchDir(), k.app_data + "\\Microsoft\\Internet Explorer\\Quick Launch\\");
  root_->registry().DeleteValue(win::RootKey::CurrentUser,
                                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData");
  // Without that value there is no Quick Launch folder, and an empty string is returned.
  EXPECT_EQ(pinner_->GetQuickLaunchDir(), "");
}

}  // namespace
}  // namespace wyx::actions
