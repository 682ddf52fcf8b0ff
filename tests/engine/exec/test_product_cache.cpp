// The product cache: state file (golden full form, not-full saves, damaged files, merge), the
// instance file, the cache root, the bootstrap's decisions, the marker and the end-of-run upkeep.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cache_fixture.h"
#include "engine/exec/services/components.h"
#include "engine/exec/services/product_cache.h"
#include "engine/script/variable_manager.h"
#include "platform/win/paths.h"

namespace wyx::exec {
namespace {

using Strings = std::vector<std::string>;
using test::kOtherRevision;
using test::kProduct;
using test::kRevision;

// Reads the reference state file in binary, so its CR LF line ends survive for the byte-for-byte
// comparison.
std::string Golden() {
  std::ifstream in(std::string(WYX_TEST_DATA) + "/full_state.dat", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// All state-file tests share one path under C:\Cache. FixtureRun builds the run the golden file
// was saved from, and FreshRun clears it again.
class StateFileTest : public test::CacheFixture {
 protected:
  const std::string file = "C:\\Cache\\keyrook.dat";

  // The fixture run whose full state file is data/full_state.dat.
  void FixtureRun() {
    // Four components in all: the predefined one, Main, Main\Help and Extras. Extras is deleted,
    // Main\Help hidden, and Main's choice switched off, which puts Main in the locked list. Sizes
    // are name/size pairs.
    ComponentModel& m = run_->components;
    m.ComponentSizes = {std::string(kPredefinedComponent), "1024", "Main", "2048000"};
    m.DefineComponent(kPredefinedComponent, "", true);
    m.DefineComponent("Main", "The program", true);
    m.DefineComponent("Main\\Help", "Help files", false);
    m.DefineComponent("Extras", "", true);
    m.DeleteComponent("Extras");
    m.SetComponentVisibility("Main\\Help", false);
    m.SetComponentChoice("Main", false);
    script::DefineVariable(run_->variables, "TARGETDIR", "C:\\Program Files\\Keyrook\\", "t");
    script::DefineVariable(run_->variables, "ALLUSERS", "TRUE", "t");
    script::DefineVariable(run_->variables, "STARTMENU", "Keyrook", "t");
    script::DefineVariable(run_->variables, "OVERRIDECACHE", "", "t");
    script::DefineVariable(run_->variables, "SERIAL", "AB-12", "t");
    // CR LF, a lone CR and a lone LF: none of them may start a line of its own.
    script::DefineVariable(run_->variables, "NOTES", "line1\r\nline2\rline3\nline4", "t");
    AddPersistedVariable(*run_, "SERIAL");
    AddPersistedVariable(*run_, "NOTES");
    AddPersistedVariable(*run_, "serial");  // already in the list
    // x64 differs from FreshRun's Win32, so a load can be seen to switch the platform.
    State().InstallPlatform = "x64";
    State().DataFolder = "Z:\\media\\setup\\data\\";
    // Creates the file and with it the C:\Cache folder, since a full save into a folder that does
    // not exist throws.
    Write(file, "");
  }
  // Clears every part the state file fills and sets the platform back to Win32, so a load starts
  // from a bare run.
  void FreshRun() {
    State().InstallPlatform = "Win32";
    script::ClearVariables(run_->variables);
    run_->components = ComponentModel();
    run_->productRun.Reset();
    run_->persistedVariables.clear();
  }
};

TEST_F(StateFileTest, FullSaveMatchesTheGoldenFile) {
  FixtureRun();
  // Full save: a third argument of false keeps the data-folder line, and a fourth of true writes
  // every section.
  SaveStateFile(*run_, file, false, true);
  EXPECT_EQ(Read(file), Golden());
  // Only the state file is left in the folder: the temporary file was renamed into place.
  int entries = 0;
  // Counts every entry left in the cache folder, so a leftover temporary file would make it more
  // than 1.
  for (auto& e : std::filesystem::directory_iterator(HostOf("C:\\Cache"))) entries += e.exists();
  EXPECT_EQ(entries, 1);
  // "Save Feature Selections" leaves the data-folder line empty.
  SaveStateFile(*run_, file, true, true);
  std::string text = Read(file);
  // The STARTMENU value is followed by an empty data-folder line before the persisted pairs begin.
  EXPECT_NE(text.find("Keyrook\r\n\r\nSERIAL\r\n"), std::string::npos);
}

TEST_F(StateFileTest, FullFileLoadsBackIntoAFreshRun) {
  FixtureRun();
  SaveStateFile(*run_, file, false, true);
  ComponentModel saved = run_->components;
  FreshRun();
  // Neither a merge nor sizes kept aside, so every list comes from the file.
  LoadStateFile(*run_, file, false, false);
  const ComponentModel& m = run_->components;
  EXPECT_EQ(m.ComponentNames, saved.ComponentNames);
  EXPECT_EQ(m.ComponentStates, saved.ComponentStates);
  EXPECT_EQ(m.DeletedComponents, saved.DeletedComponents);
  EXPECT_EQ(m.HiddenComponents, saved.HiddenComponents);
  EXPECT_EQ(m.LockedComponents, saved.LockedComponents);
  EXPECT_EQ(m.ComponentSizes, saved.ComponentSizes);
  EXPECT_EQ(Var("TARGETDIR"), "C:\\Program Files\\Keyrook\\");
  EXPECT_EQ(Var("ALLUSERS"), "TRUE");
  EXPECT_EQ(Var("STARTMENU"), "Keyrook");
  EXPECT_EQ(Var("SERIAL"), "AB-12");
  EXPECT_EQ(Var("NOTES"), "line1$NEWLINE$line2$NEWLINE$line3$NEWLINE$line4");  // as stored
  EXPECT_TRUE(script::VariableExists(run_->variables, "OVERRIDECACHE"));
  EXPECT_EQ(State().InstallPlatform, "x64");
  // OVERRIDECACHE follows the platform pair and is not itself persisted.
  EXPECT_EQ(run_->persistedVariables, (Strings{"SERIAL", "NOTES"}));
  // Loading again without a reset doubles the lists.
  LoadStateFile(*run_, file, false, false);
  // The 4 saved names loaded twice give 8.
  EXPECT_EQ(run_->components.ComponentNames.size(), 8u);
}

TEST_F(StateFileTest, SizesAsideKeepTheRunsSizes) {
  FixtureRun();
  SaveStateFile(*run_, file, false, true);
  FreshRun();
  // A fourth argument of true keeps these run sizes instead of the file's, while the four names
  // are still read.
  run_->components.ComponentSizes = {"Main", "5"};
  LoadStateFile(*run_, file, false, true);
  EXPECT_EQ(run_->components.ComponentSizes, (Strings{"Main", "5"}));
  EXPECT_EQ(run_->components.ComponentNames.size(), 4u);
}

TEST_F(StateFileTest, NotFullSaveKeepsTheComponentPartAndReplacesTheRest) {
  FixtureRun();
  SaveStateFile(*run_, file, false, true);
  std::string before = Read(file);
  // Everything before the first persisted name is the component part: the lists, then TARGETDIR,
  // ALLUSERS, STARTMENU and the data folder.
  size_t componentPart = before.find("SERIAL\r\n");
  // Something after the tail of an old file is dropped too.
  Write(file, before + "STALE\r\nvalue\r\n");
  // The component state and TARGETDIR change as well, yet the not-full save below rewrites only
  // what follows the component part.
  run_->components.SetComponentState("Main", false);
  run_->components.DefineComponent("New", "", true);
  script::DefineVariable(run_->variables, "TARGETDIR", "D:\\Elsewhere\\", "t");
  script::DefineVariable(run_->variables, "SERIAL", "CD-34", "t");
  script::DefineVariable(run_->variables, "EXTRA", "x", "t");
  AddPersistedVariable(*run_, "EXTRA");
  State().InstallPlatform = "Win32";
  script::DefineVariable(run_->variables, "OVERRIDECACHE", "Q:\\C", "t");
  SaveStateFile(*run_, file, false, false);
  std::string after = Read(file);
  EXPECT_EQ(after.substr(0, componentPart), before.substr(0, componentPart));
  // The tail holds the current persisted pairs in list order (SERIAL, NOTES, EXTRA), then
  // ZELK64WOW with the platform, then OVERRIDECACHE with its value.
  EXPECT_EQ(after.substr(componentPart),
            "SERIAL\r\nCD-34\r\nNOTES\r\nline1$NEWLINE$line2$NEWLINE$line3$NEWLINE$line4\r\nEXTRA\r\nx\r\n"
            "ZELK64WOW\r\nWin32\r\nOVERRIDECACHE\r\nQ:\\C\r\n");
}

TEST_F(StateFileTest, NotFullSaveLeavesFilesThatAreNotWhole) {
  FixtureRun();
  const std::string golden = Golden();
  // Each case lacks part of the fixed head, so a not-full save leaves its text exactly as it was.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"five dollar lines", "A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n"},
      {"three lines after the sixth", "$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nC:\\T\\\r\nTRUE\r\nK\r\n"},
      {"cut inside the data line", golden.substr(0, golden.find("Z:\\media") + 4)},
  };
  for (const auto& c : cases) {
    Write(file, c.text);
    SaveStateFile(*run_, file, false, false);
    EXPECT_EQ(Read(file), c.text) << c.what;
  }
  // A missing file stays missing.
  std::filesystem::remove(HostOf(file));
  SaveStateFile(*run_, file, false, false);
  EXPECT_FALSE(Exists(file));
}

TEST_F(StateFileTest, SaveIntoAMissingFolderRaisesAndWritesNothing) {
  FixtureRun();
  // The throw comes before any folder is created.
  EXPECT_THROW(SaveStateFile(*run_, "C:\\Nowhere\\keyrook.dat", false, true), std::runtime_error);
  EXPECT_FALSE(Exists("C:\\Nowhere"));
}

// Every prefix of the golden file (a file cut short anywhere) loads as far as it is whole: the
// lists are prefixes of the saved ones, names and states stay parallel, and every variable is
// either undefined or holds exactly its saved value.
TEST_F(StateFileTest, ACutShortFileNeverDefinesGarbage) {
  // A full load of the whole file gives the reference lists and values that every cut is compared
  // with.
  const std::string golden = Golden();
  Write(file, golden);
  LoadStateFile(*run_, file, false, false);
  const ComponentModel whole = run_->components;
  const char* vars[] = {"TARGETDIR", "ALLUSERS", "STARTMENU", "SERIAL", "NOTES", "OVERRIDECACHE"};
  std::vector<std::string> values;
  for (const char* v : vars) values.push_back(Var(v));
  auto isPrefix = [](const Strings& part, const Strings& all) {
    return part.size() <= all.size() && std::equal(part.begin(), part.end(), all.begin());
  };
  // Every length from empty to whole, so a file may end mid-line, mid-name or between a CR and its
  // LF.
  for (size_t cut = 0; cut <= golden.size(); ++cut) {
    FreshRun();
    Write(file, golden.substr(0, cut));
    LoadStateFile(*run_, file, false, false);
    const ComponentModel& m = run_->components;
    ASSERT_TRUE(isPrefix(m.ComponentNames, whole.ComponentNames)) << cut;
    ASSERT_EQ(m.ComponentStates.size(), m.ComponentNames.size()) << cut;
    for (size_t k = 0; k < m.ComponentStates.size(); ++k)
      ASSERT_TRUE(m.ComponentStates[k].empty() || m.ComponentStates[k] == whole.ComponentStates[k]) << cut;
    ASSERT_TRUE(isPrefix(m.DeletedComponents, whole.DeletedComponents)) << cut;
    ASSERT_TRUE(isPrefix(m.HiddenComponents, whole.HiddenComponents)) << cut;
    ASSERT_TRUE(isPrefix(m.LockedComponents, whole.LockedComponents)) << cut;
    ASSERT_TRUE(isPrefix(m.ComponentSizes, whole.ComponentSizes)) << cut;
    // Sizes are loaded only as whole name/size pairs.
    ASSERT_EQ(m.ComponentSizes.size() % 2, 0u) << cut;
    for (size_t k = 0; k < std::size(vars); ++k)
      if (script::VariableExists(run_->variables, vars[k])) {
        ASSERT_EQ(Var(vars[k]), values[k]) << cut << " " << vars[k];
      }
    // An unfinished platform line leaves Win32 or gives x64, never a fragment.
    ASSERT_TRUE(State().InstallPlatform == "Win32" || State().InstallPlatform == "x64") << cut;
  }
}

TEST_F(StateFileTest, HandEditedFilesLoadWhatIsSound) {
  // Fewer than six "$" lines: the lists it reaches, no variables.
  Write(file, "A\r\nB\r\n$\r\nTRUE\r\n$\r\nB\r\n$\r\n");
  LoadStateFile(*run_, file, false, false);
  // The one state is padded with an empty string to match two names, and the B after the second
  // "$" is the deleted list.
  EXPECT_EQ(run_->components.ComponentNames, (Strings{"A", "B"}));
  EXPECT_EQ(run_->components.ComponentStates, (Strings{"TRUE", ""}));
  EXPECT_EQ(run_->components.DeletedComponents, (Strings{"B"}));
  EXPECT_FALSE(script::VariableExists(run_->variables, "TARGETDIR"));
  // LF line ends, a size that is no number, an unknown platform.
  FreshRun();
  Write(file, "A\n$\nTRUE\nFALSE\n$\n$\n$\n$\nA\n12k\nB\n7\n$\nC:\\T\\\nFALSE\nK\n\nZELK64WOW\nAmiga\nOVERRIDECACHE\n\n");
  LoadStateFile(*run_, file, false, false);
  // The surplus FALSE is dropped to match one name. The pair A/12k is dropped because 12k is no
  // number, Amiga leaves the platform at Win32, and no pair becomes persisted.
  EXPECT_EQ(run_->components.ComponentStates, (Strings{"TRUE"}));
  EXPECT_EQ(run_->components.ComponentSizes, (Strings{"B", "7"}));
  EXPECT_EQ(Var("TARGETDIR"), "C:\\T\\");
  EXPECT_EQ(State().InstallPlatform, "Win32");
  EXPECT_TRUE(run_->persistedVariables.empty());
  // A missing file changes nothing.
  LoadStateFile(*run_, "C:\\Cache\\missing.dat", false, false);
  // Still the one name from the load before.
  EXPECT_EQ(run_->components.ComponentNames.size(), 1u);
}

TEST_F(StateFileTest, MergeTakesStatesByNameAndReplacesTheLists) {
  FixtureRun();
  SaveStateFile(*run_, file, false, true);
  FreshRun();
  ComponentModel& m = run_->components;
  m.DefineComponent("MAIN", "", false);
  m.DefineComponent("Main\\Help", "", true);
  m.DefineComponent("Other", "", true);
  m.DeleteComponent("Other");
  m.SetComponentChoice("Other", false);
  m.ComponentSizes = {"Other", "3"};
  // A third argument of true merges. The run keeps its own names, and each takes the saved state
  // of the name it matches ignoring case: MAIN gets Main's TRUE and Main\Help gets FALSE. Other,
  // absent from the file, keeps TRUE. The deleted, hidden and locked lists are the file's, and the
  // sizes stay the run's.
  LoadStateFile(*run_, file, true, false);
  EXPECT_EQ(m.ComponentNames, (Strings{"MAIN", "Main\\Help", "Other"}));
  EXPECT_EQ(m.ComponentStates, (Strings{"TRUE", "FALSE", "TRUE"}));
  EXPECT_EQ(m.DeletedComponents, (Strings{"Extras"}));
  EXPECT_EQ(m.HiddenComponents, (Strings{"Main\\Help"}));
  EXPECT_EQ(m.LockedComponents, (Strings{"Main"}));
  EXPECT_EQ(m.ComponentSizes, (Strings{"Other", "3"}));
  EXPECT_EQ(Var("SERIAL"), "AB-12");
}

// --- instance file ---

TEST_F(StateFileTest, InstanceFileNeedsThreeLines) {
  // A file is read only with three lines and a non-empty first one. The last line end is optional,
  // LF line ends work, and lines past the third are ignored.
  const std::string path = "C:\\Cache\\instance.dat";
  struct Case {
    const char* text;
    bool read;
  } cases[] = {
      {"{P}\r\n{R}\r\nKeyrook\r\n", true}, {"{P}\r\n{R}\r\nKeyrook", true}, {"{P}\n{R}\nKeyrook\nextra\n", true},
      {"{P}\r\n{R}\r\n", false},           {"", false},                    {"\r\n{R}\r\nKeyrook\r\n", false},
  };
  for (const auto& c : cases) {
    Write(path, c.text);
    auto info = ReadInstanceFile(*root_, path);
    ASSERT_EQ(info.has_value(), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(info->ProductCode, "{P}");
      EXPECT_EQ(info->RevisionCode, "{R}");
      EXPECT_EQ(info->ProductTitle, "Keyrook");
    }
  }
  // A missing file gives no value.
  EXPECT_FALSE(ReadInstanceFile(*root_, "C:\\Cache\\none.dat"));
  WriteInstanceFile(*root_, path, {kProduct, kRevision, "Keyrook"});
  // Writing ends every line, the last included, with CR LF.
  EXPECT_EQ(Read(path), std::string(kProduct) + "\r\n" + kRevision + "\r\nKeyrook\r\n");
}

// --- cache root ---

class CacheRootTest : public test::CacheFixture {};

TEST_F(CacheRootTest, OverrideIsTakenAsItStands) {
  // The override is used as it stands, with no separator added, so the revision is appended
  // directly: D:\MyCache, then the revision, then \keyrook.dat.
  script::DefineVariable(run_->variables, "OVERRIDECACHE", "D:\\MyCache", "t");
  EXPECT_EQ(GetEngineCacheRoot(*run_, false), "D:\\MyCache");
  EXPECT_EQ(StateFilePath(*run_, package), std::string("D:\\MyCache") + kRevision + "\\keyrook.dat");
}

TEST_F(CacheRootTest, CacheKeyCountsOnlyForThisRevision) {
  // Without a cache key, a second argument of false gives the per-user cache and true the machine
  // cache.
  EXPECT_EQ(GetEngineCacheRoot(*run_, false), UserCache());
  EXPECT_EQ(GetEngineCacheRoot(*run_, true), MachineCache());
  std::string key = std::string(kEngineCacheKey) + kProduct;
  // A key value ending in this revision's folder yields its parent, E:\Kept\, even when the
  // machine cache was asked for.
  root_->registry().SetValue(win::RootKey::CurrentUser, key, "", win::RegValue::Sz(std::string("E:\\Kept\\") + kRevision + "\\"));
  EXPECT_EQ(GetEngineCacheRoot(*run_, true), "E:\\Kept\\");
  // HKLM is asked first; a folder of another revision means no cache key.
  root_->registry().SetValue(win::RootKey::LocalMachine, key, "", win::RegValue::Sz(std::string("E:\\Old\\") + kOtherRevision));
  EXPECT_EQ(GetEngineCacheRoot(*run_, false), UserCache());
}

TEST_F(CacheRootTest, FirstInstallLooksInTheUsersCache) {
  // With no state file in the user's cache the run is a first install, and the state path defaults
  // to the machine cache.
  EXPECT_TRUE(IsFirstInstall(*run_, package));
  EXPECT_EQ(StateFilePath(*run_, package), MachineCache() + kRevision + "\\keyrook.dat");
  Write(UserCache() + kRevision + "\\keyrook.dat", "");
  EXPECT_FALSE(IsFirstInstall(*run_, package));
  EXPECT_EQ(StateFilePath(*run_, package), UserCache() + kRevision + "\\keyrook.dat");
  // A maintenance run from the installed product's folder.
  State().Script.RunMode = 3;
  State().InstalledRevisionFolder = kOtherRevision;
  EXPECT_TRUE(IsFirstInstall(*run_, package));
}

TEST_F(CacheRootTest, DefaultTargetRootFollowsTheRights) {
  EXPECT_FALSE(IsAdminNT(*root_));
  // A non-administrator's default target root is the profile folder.
  EXPECT_EQ(DefaultTargetRoot(*root_), "C:\\Users\\tester\\");
}

class AdminCacheRootTest : public test::CacheFixture {
  // Profile text that grants administrator rights.
  std::string ProfileText() override { return "[User]\nAdministrator=true\nUserName=tester\nComputerName=TESTPC\n"; }
};

TEST_F(AdminCacheRootTest, AdministratorsInstallIntoProgramFiles) {
  EXPECT_TRUE(IsAdminNT(*root_));
  EXPECT_EQ(DefaultTargetRoot(*root_), "C:\\Program Files\\");
  // Bootstrap then picks an all-users install, the machine cache and a target under Program Files.
  BootStrap(*run_, package);
  EXPECT_EQ(Var("ALLUSERS"), "TRUE");
  EXPECT_EQ(Var("ENGINECACHE"), MachineCache() + kRevision + "\\");
  EXPECT_EQ(Var("TARGETDIR"), "C:\\Program Files\\Keyrook\\");
}

// --- bootstrap ---

class BootStrapTest : public test::CacheFixture {
 protected:
  // The tidier wyxstub hands the start-up.
  ProductCacheTidier tidier;
  // This revision's folder in the user's cache, with its trailing backslash.
  std::string CacheFolder() { return UserCache() + kRevision + "\\"; }
  // Saves a full state with Docs deselected, SERIAL persisted and TARGETDIR D:\Keyrook\. It then
  // wipes the run, so anything seen afterwards came from the file.
  void SaveSelection(const std::string& path) {
    ComponentModel& m = run_->components;
    m.ComponentSizes = {std::string(kPredefinedComponent), "10", "Main", "1000", "Docs", "500"};
    m.DefineComponent(kPredefinedComponent, "", true);
    m.DefineComponent("Main", "", true);
    m.DefineComponent("Docs", "", false);
    script::DefineVariable(run_->variables, "TARGETDIR", "D:\\Keyrook\\", "t");
    script::DefineVariable(run_->variables, "SERIAL", "XYZ", "t");
    AddPersistedVariable(*run_, "SERIAL");
    Write(path, "");
    SaveStateFile(*run_, path, false, true);
    script::ClearVariables(run_->variables);
    run_->components = ComponentModel();
    run_->productRun.Reset();
    run_->persistedVariables.clear();
  }
};

TEST_F(BootStrapTest, FirstInstallation) {
  // With nothing installed, all flags are FALSE and the target is the default root plus the title.
  // Only the predefined component is listed, selected, and nothing counts as installed.
  BootStrap(*run_, package);
  EXPECT_EQ(Var("PRODUCTCODE"), kProduct);
  EXPECT_EQ(Var("REVISIONCODE"), kRevision);
  EXPECT_EQ(Var("ENGINECACHE"), CacheFolder());
  EXPECT_EQ(Var("UNINSTALLLINK"), CacheFolder() + "keyrook.exe");
  EXPECT_EQ(Var("DATADIR"), "C:\\Setup\\data\\");
  EXPECT_EQ(Var("NEEDSUPGRADE"), "FALSE");
  EXPECT_EQ(Var("MAINTENANCE"), "FALSE");
  EXPECT_EQ(Var("NEWINSTANCE"), "FALSE");
  EXPECT_EQ(Var("TARGETDIR"), "C:\\Users\\tester\\Keyrook\\");
  EXPECT_EQ(Var("STARTMENU"), "Keyrook");
  EXPECT_EQ(Var("ALLUSERS"), "FALSE");
  EXPECT_EQ(run_->components.ComponentNames, (Strings{std::string(kPredefinedComponent)}));
  EXPECT_EQ(run_->components.ComponentStates, (Strings{"TRUE"}));
  EXPECT_EQ(run_->components.InstalledComponentsSize, 0);
}

TEST_F(BootStrapTest, AdvertisedProductIsNoMaintenance) {
  // An advertised registration of this same revision is neither maintenance nor an upgrade.
  RegisterInstalled(kRevision, true);
  BootStrap(*run_, package);
  EXPECT_EQ(Var("MAINTENANCE"), "FALSE");
  EXPECT_EQ(Var("NEEDSUPGRADE"), "FALSE");
}

TEST_F(BootStrapTest, MaintenanceLoadsTheInstalledSelection) {
  SaveSelection(CacheFolder() + "keyrook.dat");
  Write(CacheFolder() + "keyrook.lnk", "C:\\a.lnk|7|\r\n");
  Write(CacheFolder() + "keyrook.par", "A1\r\nTRUE\r\n");
  RegisterInstalled("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");  // the same package code, other case
  // Sizes must be in the run for the installed size. The saved selection holds the predefined 10
  // and Main 1000, giving 1010, since Docs was saved deselected.
  run_->components.ComponentSizes = {std::string(kPredefinedComponent), "10", "Main", "1000", "Docs", "500"};
  BootStrap(*run_, package);
  EXPECT_EQ(Var("MAINTENANCE"), "TRUE");
  EXPECT_EQ(Var("NEEDSUPGRADE"), "FALSE");
  EXPECT_EQ(Var("NEWINSTANCE"), "TRUE");  // installed, and not started from the cache
  EXPECT_EQ(Var("TARGETDIR"), "D:\\Keyrook\\");
  EXPECT_EQ(Var("SERIAL"), "XYZ");
  EXPECT_EQ(run_->components.InstalledComponentsSize, 1010);
  // Selecting Docs now needs only its own size.
  run_->components.SetComponentState("Docs", true);
  // Selecting Docs adds only its 500 on top of what is installed.
  EXPECT_EQ(run_->components.SpaceRequired(), 500);
  // Each line of keyrook.lnk becomes a pin entry and each line of keyrook.par a property-log
  // entry, without line ends.
  EXPECT_EQ(run_->productRun.PreviousPinList, (Strings{"C:\\a.lnk|7|"}));
  EXPECT_EQ(run_->productRun.PropertyLog, (Strings{"A1", "TRUE"}));
}

TEST_F(BootStrapTest, RunningFromTheCacheTakesTheInstanceFile) {
  // A placeholder product code. Running from the cache folder replaces it, and the title, with the
  // instance file's values.
  State().Script.ProductCode = "{00000000-0000-0000-0000-000000000000}";
  State().ProgramFolder = CacheFolder();
  State().ProgramFile = CacheFolder() + "keyrook.exe";
  SaveSelection(CacheFolder() + "keyrook.dat");
  WriteInstanceFile(*root_, CacheFolder() + "instance.dat", {kProduct, kRevision, "Keyrook Second"});
  RegisterInstalled(kRevision);
  BootStrap(*run_, package);
  EXPECT_EQ(State().Script.ProductCode, kProduct);
  EXPECT_EQ(State().Script.ProductTitle, "Keyrook Second");
  EXPECT_EQ(Var("PRODUCTCODE"), kProduct);
  EXPECT_EQ(Var("MAINTENANCE"), "TRUE");
  // Started from the cache, so this is not a new instance.
  EXPECT_EQ(Var("NEWINSTANCE"), "FALSE");
}

TEST_F(BootStrapTest, OtherPackageCodeIsAnUpgrade) {
  // Registered under another revision: an upgrade, not maintenance, and the target falls back to
  // the default.
  RegisterInstalled(kOtherRevision);
  BootStrap(*run_, package);
  EXPECT_EQ(Var("NEEDSUPGRADE"), "TRUE");
  EXPECT_EQ(Var("MAINTENANCE"), "FALSE");
  EXPECT_EQ(Var("NEWINSTANCE"), "TRUE");
  EXPECT_EQ(Var("TARGETDIR"), "C:\\Users\\tester\\Keyrook\\");
}

TEST_F(BootStrapTest, UpgradeLoadsTheOldSelectionWhenAsked) {
  // The old revision's cache, found through the engine cache key.
  std::string old = UserCache() + kOtherRevision + "\\";
  for (const char* ext : {".exe", ".res", ".msi", ".par", ".lnk"}) Write(old + "keyrook" + ext, "");
  Write(old + "instance.dat", "x\r\ny\r\nz\r\n");
  Write(old + "another.dat", "");
  SaveSelection(old + "keyrook.dat");
  Write(old + "keyrook.lnk", "C:\\old.lnk|X|\r\n");
  // The engine cache key points at the old revision's folder, which is where the old state is read
  // from.
  root_->registry().SetValue(win::RootKey::CurrentUser, std::string(kEngineCacheKey) + kProduct, "", win::RegValue::Sz(old));
  RegisterInstalled(kOtherRevision);
  // LOADOLDDATA TRUE asks for the old selection to be loaded.
  State().Script.CompilerVariables = {"LOADOLDDATA", "TRUE"};
  run_->components.ComponentSizes = {"Main", "7"};
  BootStrap(*run_, package);
  EXPECT_EQ(Var("NEEDSUPGRADE"), "TRUE");
  EXPECT_EQ(Var("SERIAL"), "XYZ");
  EXPECT_EQ(Var("TARGETDIR"), "D:\\Keyrook\\");
  EXPECT_TRUE(run_->components.IsComponentSelected("Main"));
  // The run's pair for Main is kept, and the predefined component gets a size of 0 appended.
  EXPECT_EQ(run_->components.ComponentSizes, (Strings{"Main", "7", std::string(kPredefinedComponent), "0"}));
  EXPECT_EQ(run_->productRun.PreviousPinList, (Strings{"C:\\old.lnk|X|"}));
}

TEST_F(BootStrapTest, OldSelectionStaysUnlessAsked) {
  std::string old = UserCache() + kOtherRevision + "\\";
  SaveSelection(old + "keyrook.dat");
  root_->registry().SetValue(win::RootKey::CurrentUser, std::string(kEngineCacheKey) + kProduct, "", win::RegValue::Sz(old));
  RegisterInstalled(kOtherRevision);
  // Without LOADOLDDATA the old state file is not read.
  BootStrap(*run_, package);
  EXPECT_FALSE(script::VariableExists(run_->variables, "SERIAL"));
  EXPECT_FALSE(run_->components.ComponentExists("Main"));
}

TEST_F(BootStrapTest, WebModeMovesTheDataFolderIntoTheCache) {
  // Run mode 2 moves the data folder and media root into the cache folder and keeps the old data
  // folder as the local media folder.
  State().Script.RunMode = 2;
  BootStrap(*run_, package);
  EXPECT_EQ(State().DataFolder, CacheFolder());
  EXPECT_EQ(run_->productRun.MediaRoot, CacheFolder());
  EXPECT_EQ(run_->productRun.LocalMediaFolder, "C:\\Setup\\data\\");
  EXPECT_EQ(Var("DATADIR"), CacheFolder());
}

// --- marker, end of run, copies ---

TEST_F(BootStrapTest, MarkerNameAndEndOfRunLists) {
  // The marker is the temporary folder plus the revision plus .wyx. InstanceTempFolder takes the
  // temporary folder's place when set.
  EXPECT_EQ(SingleInstanceMarkerFile(State()), State().TempFolder + kRevision + ".wyx");
  State().InstanceTempFolder = "C:\\Other\\";
  EXPECT_EQ(SingleInstanceMarkerFile(State()), std::string("C:\\Other\\") + kRevision + ".wyx");
  EXPECT_FALSE(SingleInstanceWanted(State()));
  // A single instance is wanted only when this compiler variable is TRUE.
  State().Script.CompilerVariables = {"SINGLEINSTANCE", "TRUE"};
  EXPECT_TRUE(SingleInstanceWanted(State()));
  run_->productRun.PropertyLog = {"A", "B"};
  AddPersistedVariable(*run_, "X");
  // ExitScript empties the property log.
  ExitScript(*run_);
  EXPECT_TRUE(run_->productRun.PropertyLog.empty());
  EXPECT_EQ(run_->persistedVariables.size(), 1u);  // the end-of-run save still needs it
}

TEST_F(BootStrapTest, EndOfRunSavesTheStateNotInFull) {
  SaveSelection(CacheFolder() + "keyrook.dat");
  script::DefineVariable(run_->variables, "SERIAL", "NEW", "t");
  script::DefineVariable(run_->variables, "ZELK_COMPRESS_INSTALLER_CACHE", "TRUE", "t");
  AddPersistedVariable(*run_, "SERIAL");
  run_->components.DefineComponent("Changed", "", true);
  // Without SaveStateInFull the save is not full: the persisted pair is rewritten but the stored
  // component part stays, so Changed is absent.
  TidyProductCache(*run_, tidier);
  std::string text = Read(CacheFolder() + "keyrook.dat");
  EXPECT_NE(text.find("SERIAL\r\nNEW\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Changed"), std::string::npos);
  // Attributes are read from the folder path without its trailing backslash. After the tidy the
  // folder is hidden and compressed.
  auto attrs = root_->files().GetAttributes(CacheFolder().substr(0, CacheFolder().size() - 1));
  ASSERT_TRUE(attrs);
  EXPECT_TRUE(*attrs & win::FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(*attrs & win::FILE_ATTRIBUTE_COMPRESSED);
  // After "Apply Changes" registered the product the save is full.
  run_->productRun.SaveStateInFull = true;
  TidyProductCache(*run_, tidier);
  EXPECT_NE(Read(CacheFolder() + "keyrook.dat").find("Changed"), std::string::npos);
  // A run that removed the product leaves the cache alone.
  std::filesystem::remove(HostOf(CacheFolder() + "keyrook.dat"));
  // CacheRemoved makes the tidy write nothing, so the deleted state file is not recreated.
  run_->productRun.CacheRemoved = true;
  TidyProductCache(*run_, tidier);
  EXPECT_FALSE(Exists(CacheFolder() + "keyrook.dat"));
}

TEST_F(BootStrapTest, EndOfRunSavesTheStateWhereTheRunLoadedIt) {
  // A per-user state whose ALLUSERS line is TRUE: loaded from the user's cache, and saved there.
  script::DefineVariable(run_->variables, "ALLUSERS", "TRUE", "t");
  SaveSelection(CacheFolder() + "keyrook.dat");
  BootStrap(*run_, package);
  ASSERT_EQ(Var("ALLUSERS"), "TRUE");
  ASSERT_EQ(Var("SERIAL"), "XYZ");
  script::DefineVariable(run_->variables, "SERIAL", "NEW", "t");
  TidyProductCache(*run_, tidier);
  EXPECT_NE(Read(CacheFolder() + "keyrook.dat").find("SERIAL\r\nNEW\r\n"), std::string::npos);
  EXPECT_FALSE(Exists(MachineCache() + kRevision + "\\keyrook.dat"));
  // Without a per-user state the run's location is the all-users cache.
  std::filesystem::remove(HostOf(CacheFolder() + "keyrook.dat"));
  // Resets the run as FreshRun does, before a state is saved into the machine cache only.
  script::ClearVariables(run_->variables);
  run_->components = ComponentModel();
  run_->productRun.Reset();
  run_->persistedVariables.clear();
  SaveSelection(MachineCache() + kRevision + "\\keyrook.dat");
  BootStrap(*run_, package);
  ASSERT_EQ(Var("SERIAL"), "XYZ");
  script::DefineVariable(run_->variables, "SERIAL", "ALL", "t");
  TidyProductCache(*run_, tidier);
  EXPECT_NE(Read(MachineCache() + kRevision + "\\keyrook.dat").find("SERIAL\r\nALL\r\n"), std::string::npos);
  EXPECT_FALSE(Exists(CacheFolder() + "keyrook.dat"));
}

TEST_F(BootStrapTest, EndOfRunDropsMediaBlocksUnlessKept) {
  State().Script.RunMode = 2;
  // With run mode 2 and CACHESOURCES false, the tidy removes the Block1 media folder but keeps
  // OFFLINE and the engine.
  State().Script.CompilerVariables = {"CACHESOURCES", "false"};
  Write(CacheFolder() + "OFFLINE\\a.bin", "x");
  Write(CacheFolder() + "Block1\\b.bin", "x");
  Write(CacheFolder() + "keyrook.exe", "x");
  TidyProductCache(*run_, tidier);
  EXPECT_TRUE(Exists(CacheFolder() + "OFFLINE\\a.bin"));
  EXPECT_FALSE(Exists(CacheFolder() + "Block1"));
  EXPECT_TRUE(Exists(CacheFolder() + "keyrook.exe"));
}

TEST_F(BootStrapTest, CopyingAFileOntoItselfIsSkipped) {
  Write("C:\\Setup\\keyrook.exe", "engine");
  std::filesystem::permissions(HostOf("C:\\Setup\\keyrook.exe"), std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  // The paths are compared ignoring case, so the copy is skipped and the file keeps its contents.
  EXPECT_EQ(CopyFileIntoCache(*root_, "C:\\Setup\\keyrook.exe", "c:\\setup\\KEYROOK.EXE"), CacheCopy::SameFile);
  EXPECT_EQ(Read("C:\\Setup\\keyrook.exe"), "engine");
  // A source that does not exist is reported and nothing is copied.
  EXPECT_EQ(CopyFileIntoCache(*root_, "C:\\Setup\\missing.bmp", CacheFolder() + "setup.bmp"), CacheCopy::SourceMissing);
  Write(CacheFolder() + "keyrook.exe", "older engine");
  // A read-only, hidden target is still overwritten, and the source's owner execute bit is carried
  // over.
  root_->files().SetAttributes(CacheFolder() + "keyrook.exe", win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(CopyFileIntoCache(*root_, "C:\\Setup\\keyrook.exe", CacheFolder() + "keyrook.exe"), CacheCopy::Copied);
  EXPECT_EQ(Read(CacheFolder() + "keyrook.exe"), "engine");
  auto perms = std::filesystem::status(HostOf(CacheFolder() + "keyrook.exe")).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

}  // namespace
}  // namespace wyx::exec
