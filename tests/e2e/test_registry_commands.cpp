// Whole-program runs of the registry commands and the 64-bit mode: values imported into the
// registry store with wyxdev, read back by "Read Registry" and "Check Registry" on 32- and 64-bit
// profiles in both modes, deleted by "Delete Registry", and the file-system view that the mode
// chooses.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win/profile.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

// The values every case reads: the same key in the native view and, on a 64-bit profile, its
// Wow6432Node twin, told apart by "Where".
const char* const kValues =
    "REGEDIT4\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenlow\\Test]\n"
    "\"Where\"=\"native\"\n"
    "@=\"the default\"\n"
    "\"Sz\"=\"plain text\"\n"
    "\"Expand\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,78,00\n"
    "\"SzNul\"=hex(1):61,00,62,00\n"
    "\"DwordMax\"=dword:ffffffff\n"
    "\"Dword42\"=dword:0000002a\n"
    "\"DwordShort\"=hex(4):01,02\n"
    "\"Multi\"=hex(7):61,00,62,00,63,00,00\n"
    "\"MultiGap\"=hex(7):61,00,00,62,00,00\n"
    "\"MultiEmpty\"=hex(7):\n"
    "\"Bin\"=hex:0a,ff\n"
    "\"BinNul\"=hex:00,41,00,00\n"
    "\"BinEmpty\"=hex:\n"
    "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n"
    "\"None\"=hex(0):01\n"
    "\"Link\"=hex(6):41,00\n"
    "\"NOKEY\"=\"NO$KEY\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brenlow\\Test]\n"
    "\"Where\"=\"wow\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenlow\\Empty]\n"
    "[HKEY_CURRENT_USER\\Software\\Brenlow]\n"
    "\"User\"=\"me\"\n"
    "[HKEY_CLASSES_ROOT\\.wyxtest]\n"
    "@=\"Wyx.Test\"\n"
    "[HKEY_USERS\\S-1-5-18\\Brenlow]\n"
    "\"Users\"=\"system\"\n"
    "[HKEY_CURRENT_CONFIG\\Brenlow]\n"
    "\"Config\"=\"current\"\n";

class RegistryCommands : public ::testing::Test {
 protected:
  // A fresh machine of that kind holding kValues plus `more` .reg text.
  void Machine(bool is64, const std::string& more = "") {
    fs::remove_all(f.RootDir());
    fs::create_directories(f.RootDir());
    win::Profile p = win::DefaultProfile();
    p.is_64bit = is64;
    std::ofstream(f.RootDir() / "machine.ini", std::ios::binary) << win::FormatProfile(p);
    const fs::path reg = f.WriteFile("values.reg", kValues + more);
    RunResult r = f.Run(WyxdevPath(), {"reg", "import", reg.string()});
    ASSERT_EQ(r.status, 0) << r.stderrText;
  }
  fs::path Build(const std::string& lines) {
    f.WriteFile("support/readme.txt", "x");
    f.WriteFile("pkg.msi", "package");
    return f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + lines);
  }
  RunResult RunScript(const std::string& lines) {
    RunResult r = f.Run(Build(lines), {"/s"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    return r;
  }
  // "Check Registry" into C_<var> and "Read Registry" into R_<var>.
  static std::string Both(const std::string& var, const std::string& root, const std::string& key,
                          const std::string& name) {
    return ScriptLine("Check Registry", {"C_" + var, root, key, name}) +
           ScriptLine("Read Registry", {"R_" + var, root, key, name});
  }
  bool KeyExists(const std::string& key) { return f.Run(WyxdevPath(), {"reg", "export", key}).status == 0; }
  std::string Query(const std::string& key, const std::string& name) {
    RunResult r = f.Run(WyxdevPath(), {"reg", "query", key, name});
    return r.status == 0 ? r.stderrText : "";
  }
  SetupFolder f;
};

const char* const kKey = "SOFTWARE\\Brenlow\\Test";

TEST_F(RegistryCommands, EveryResultTextOfCheckAndRead) {
  struct Case {
    const char* var;
    const char* root;
    const char* key;
    const char* name;
    const char* check;  // what "Check Registry" gives; "Read Registry" gives the same or ""
    bool readEmpty;
  } cases[] = {
      {"SZ", "2", kKey, "Sz", "plain text", false},
      {"DEFAULT", "2", kKey, "", "the default", false},
      {"EXPAND", "2", kKey, "Expand", "%SystemRoot%\\x", false},  // never expanded
      {"SZNUL", "2", kKey, "SzNul", "a", false},                    // up to the first NUL
      {"DWORDMAX", "2", kKey, "DwordMax", "-1", false},
      {"DWORD42", "2", kKey, "Dword42", "42", false},
      {"DWORDSHORT", "2", kKey, "DwordShort", "READ$ERROR", true},
      {"MULTI", "2", kKey, "Multi", "a$NEWLINE$b$NEWLINE$c", false},
      {"MULTIGAP", "2", kKey, "MultiGap", "a", false},  // the list ends at the first empty string
      {"MULTIEMPTY", "2", kKey, "MultiEmpty", "", false},
      {"BIN", "2", kKey, "Bin", "0AFF", false},
      {"BINNUL", "2", kKey, "BinNul", "00410000", false},
      {"BINEMPTY", "2", kKey, "BinEmpty", "", false},
      {"QWORD", "2", kKey, "Qword", "UNKNOWN$TYPE", true},
      {"NONE", "2", kKey, "None", "UNKNOWN$TYPE", true},
      {"LINK", "2", kKey, "Link", "UNKNOWN$TYPE", true},
      {"NOVALUE", "2", kKey, "Missing", "NO$VALUE", true},
      {"NOKEY", "2", "SOFTWARE\\Brenlow\\Missing", "Sz", "NO$KEY", true},
      // A stored text equal to a result text reads as that result.
      {"STOREDNOKEY", "2", kKey, "NOKEY", "NO$KEY", true},
      {"DOUBLED", "2", "SOFTWARE\\\\Brenlow\\\\Test", "Sz", "plain text", false},  // taken as a path
      {"HKCU", "1", "Software\\Brenlow", "User", "me", false},
      {"HKCR", "0", ".wyxtest", "", "Wyx.Test", false},
      {"HKU", "3", "S-1-5-18\\Brenlow", "Users", "system", false},
      {"HKCC", "4", "Brenlow", "Config", "current", false},
      {"HEXROOT", "$2", kKey, "Sz", "plain text", false},
      // Roots outside 0-4 name no key.
      {"ROOT5", "5", kKey, "Sz", "NO$KEY", true},
      {"ROOTNEG", "-1", kKey, "Sz", "NO$KEY", true},
      {"ROOTBIG", "2147483647", kKey, "Sz", "NO$KEY", true},
      // A root that is no number fails the read, not the run.
      {"ROOTTEXT", "HKLM", kKey, "Sz", "READ$ERROR", true},
      {"ROOTHUGE", "99999999999", kKey, "Sz", "READ$ERROR", true},
  };
  std::string s;
  for (const auto& c : cases) s += Both(c.var, c.root, c.key, c.name);
  for (bool is64 : {false, true}) {
    Machine(is64);
    // On the 64-bit machine the same cases read the native key in 64-bit mode.
    RunResult r = RunScript((is64 ? ScriptLine("Set 64 Bit Mode", {"FALSE", "FALSE", "TRUE"}) : "") + s);
    for (const auto& c : cases) {
      EXPECT_EQ(r.variables[std::string("C_") + c.var], c.check) << c.var << " 64-bit " << is64;
      EXPECT_EQ(r.variables[std::string("R_") + c.var], c.readEmpty ? "" : c.check) << c.var << " 64-bit " << is64;
    }
  }
}

TEST_F(RegistryCommands, TheModeChoosesTheViewOnlyOnA64BitMachine) {
  struct Case {
    const char* mode;  // the three parameters of "Set 64 Bit Mode", "" for no such line
    const char* on32;
    const char* on64;
  } cases[] = {
      {"", "native", "wow"},
      {"FALSE|FALSE|TRUE", "native", "native"},
      {"FALSE|TRUE|FALSE", "native", "native"},
      {"FALSE|false|true", "native", "wow"},  // the comparison is exact
      {"TRUE|FALSE|FALSE", "native", "wow"},
      {"TRUE|TRUE|TRUE", "native", "native"},  // the last one that applies wins
  };
  // Each case ends in the 32-bit mode again, so one run walks them all.
  std::string s;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string n = std::to_string(i);
    if (*cases[i].mode) {
      std::string m = cases[i].mode;
      const auto a = m.find('|'), b = m.rfind('|');
      s += ScriptLine("Set 64 Bit Mode", {m.substr(0, a), m.substr(a + 1, b - a - 1), m.substr(b + 1)});
    }
    s += ScriptLine("Read Registry", {"WHERE" + n, "2", kKey, "Where"});
    s += ScriptLine("Set 64 Bit Mode", {"TRUE", "FALSE", "FALSE"});
    s += ScriptLine("Read Registry", {"AGAIN" + n, "2", kKey, "Where"});
  }
  for (bool is64 : {false, true}) {
    Machine(is64);
    RunResult r = RunScript(s);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(r.variables["WHERE" + n], is64 ? cases[i].on64 : cases[i].on32) << cases[i].mode << " 64-bit " << is64;
      // The 32-bit mode again reads the 32-bit view, whatever came before.
      EXPECT_EQ(r.variables["AGAIN" + n], is64 ? "wow" : "native") << cases[i].mode << " 64-bit " << is64;
    }
  }
}

TEST_F(RegistryCommands, LargeValuesReadWhole) {
  const std::string text(1 << 20, 'x');
  std::string binary, hex;
  for (int i = 0; i < 1 << 16; ++i) {
    static const char* const kHex = "0123456789abcdef";
    const int b = (i * 7) & 0xFF;
    binary += std::string(i ? "," : "") + kHex[b >> 4] + kHex[b & 15];
    hex += std::string(1, "0123456789ABCDEF"[b >> 4]) + "0123456789ABCDEF"[b & 15];
  }
  Machine(false, "[HKEY_CURRENT_USER\\Software\\Big]\n\"Text\"=\"" + text + "\"\n\"Bin\"=hex:" + binary + "\n");
  RunResult r = RunScript(ScriptLine("Read Registry", {"TEXT", "1", "Software\\Big", "Text"}) +
                          ScriptLine("Check Registry", {"BIN", "1", "Software\\Big", "Bin"}));
  EXPECT_EQ(r.variables["TEXT"], text);
  EXPECT_EQ(r.variables["BIN"], hex);
}

TEST_F(RegistryCommands, AStoreThatCannotBeReadGivesReadError) {
  Machine(false);
  const fs::path setup = Build(Both("X", "2", kKey, "Sz") + ScriptLine("Set Variable", {"AFTER", "ran"}));
  // Not a registry store of this system: every read fails, the run goes on.
  std::ofstream(f.RootDir() / "registry.db", std::ios::binary | std::ios::trunc) << std::string(4096, 'z');
  RunResult r = f.Run(setup, {"/s"});
  EXPECT_EQ(r.variables["C_X"], "READ$ERROR") << r.stderrText;
  EXPECT_EQ(r.variables["R_X"], "");
  EXPECT_EQ(r.variables["AFTER"], "ran");
}

TEST_F(RegistryCommands, DeleteAValueLeavesTheRest) {
  Machine(true);
  RunScript(ScriptLine("Delete Registry", {"2", kKey, "Sz", "FALSE"}) +
            ScriptLine("Delete Registry", {"2", kKey, "Missing", "FALSE"}) +
            ScriptLine("Delete Registry", {"2", "SOFTWARE\\Brenlow\\Missing", "Sz", "FALSE"}) +
            ScriptLine("Delete Registry", {"2", kKey, "", "FALSE"}) +
            ScriptLine("Set 64 Bit Mode", {"FALSE", "FALSE", "TRUE"}) +
            ScriptLine("Delete Registry", {"2", kKey, "Where", "FALSE"}));
  // 32-bit mode deleted in Wow6432Node (which has no "Sz"), 64-bit mode in the native key.
  EXPECT_EQ(Query("HKLM\\SOFTWARE\\Brenlow\\Test", "Sz"), "\"Sz\"=\"plain text\"\n");
  EXPECT_EQ(Query("HKLM\\SOFTWARE\\Brenlow\\Test", "@"), "@=\"the default\"\n");
  EXPECT_EQ(Query("HKLM\\SOFTWARE\\Brenlow\\Test", "Where"), "");
  EXPECT_EQ(Query("HKLM\\SOFTWARE\\Wow6432Node\\Brenlow\\Test", "Where"), "\"Where\"=\"wow\"\n");
}

TEST_F(RegistryCommands, DeleteAWholeKeyByModeAndMachine) {
  const std::string tree =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenlow\\Tree\\Sub]\n\"v\"=\"1\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brenlow\\Tree\\Sub]\n\"v\"=\"1\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brenlow\\Empty]\n";
  struct Case {
    bool is64;
    bool mode64;
    // What is left afterwards.
    bool nativeTree, wowTree, nativeEmpty, wowEmpty;
  } cases[] = {
      // A 32-bit run deletes with subkeys, in its view (a 32-bit machine has no Wow6432Node view:
      // the key of that name is a key like any other).
      {false, false, false, true, false, true},
      {true, false, true, false, true, false},
      // The 64-bit delete of a 64-bit run removes only an empty key, and only the native one.
      {true, true, true, true, false, true},
      // On a 32-bit machine the 64-bit mode changes nothing.
      {false, true, false, true, false, true},
  };
  for (const auto& c : cases) {
    Machine(c.is64, tree);
    RunScript((c.mode64 ? ScriptLine("Set 64 Bit Mode", {"FALSE", "FALSE", "TRUE"}) : "") +
              ScriptLine("Delete Registry", {"2", "SOFTWARE\\Brenlow\\Tree", "", "TRUE"}) +
              ScriptLine("Delete Registry", {"2", "SOFTWARE\\Brenlow\\Empty\\", "", "TRUE"}) +
              ScriptLine("Delete Registry", {"2", "SOFTWARE\\Brenlow\\Missing", "", "TRUE"}));
    const std::string where = std::string(" 64-bit ") + (c.is64 ? "machine" : "-") + (c.mode64 ? " mode" : "");
    EXPECT_EQ(KeyExists("HKLM\\SOFTWARE\\Brenlow\\Tree\\Sub"), c.nativeTree) << where;
    EXPECT_EQ(KeyExists("HKLM\\SOFTWARE\\Wow6432Node\\Brenlow\\Tree\\Sub"), c.wowTree) << where;
    EXPECT_EQ(KeyExists("HKLM\\SOFTWARE\\Brenlow\\Empty"), c.nativeEmpty) << where;
    EXPECT_EQ(KeyExists("HKLM\\SOFTWARE\\Wow6432Node\\Brenlow\\Empty"), c.wowEmpty) << where;
  }
}

TEST_F(RegistryCommands, DeleteOfAWholeKeyNeverDeletesARoot) {
  for (bool mode64 : {false, true}) {
    Machine(true);
    std::string s = mode64 ? ScriptLine("Set 64 Bit Mode", {"FALSE", "FALSE", "TRUE"}) : "";
    for (const char* root : {"0", "1", "2", "3", "4"})
      for (const char* key : {"", "\\", "\\\\\\"}) s += ScriptLine("Delete Registry", {root, key, "", "TRUE"});
    // Odd roots delete nothing either.
    s += ScriptLine("Delete Registry", {"7", kKey, "", "TRUE"});
    s += ScriptLine("Delete Registry", {"-2", kKey, "Sz", "FALSE"});
    s += Both("AFTER", "0", ".wyxtest", "");
    RunResult r = RunScript(s);
    EXPECT_TRUE(KeyExists("HKCR\\.wyxtest")) << mode64;
    EXPECT_TRUE(KeyExists("HKCU\\Software\\Brenlow")) << mode64;
    EXPECT_TRUE(KeyExists("HKU\\S-1-5-18\\Brenlow")) << mode64;
    EXPECT_TRUE(KeyExists("HKCC\\Brenlow")) << mode64;
    EXPECT_EQ(Query("HKLM\\SOFTWARE\\Brenlow\\Test", "Sz"), "\"Sz\"=\"plain text\"\n") << mode64;
  }
}

// Root 0 is HKEY_CLASSES_ROOT as Windows merges it: the user's classes over the machine's.
TEST_F(RegistryCommands, TheClassesRootIsTheUsersClassesOverTheMachines) {
  const std::string classes =
      "[HKEY_CURRENT_USER\\Software\\Classes\\.cuo]\n@=\"Cuo.User\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.both]\n@=\"Both.Machine\"\n\"M\"=\"m\"\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\.both]\n@=\"Both.User\"\n";
  Machine(false, classes);
  RunResult r = RunScript(Both("CUO", "0", ".cuo", "") + Both("BOTH", "0", ".both", "") +
                          Both("BOTHM", "0", ".both", "M") +
                          ScriptLine("Delete Registry", {"0", ".both", "", "FALSE"}) +
                          Both("AFTERVALUE", "0", ".both", "") +
                          ScriptLine("Delete Registry", {"0", ".cuo", "", "TRUE"}) +
                          Both("AFTERKEY", "0", ".cuo", ""));
  EXPECT_EQ(r.variables["C_CUO"], "Cuo.User");  // a per-user file type
  EXPECT_EQ(r.variables["R_CUO"], "Cuo.User");
  EXPECT_EQ(r.variables["C_BOTH"], "Both.User");  // the user's value first
  EXPECT_EQ(r.variables["C_BOTHM"], "m");         // the machine's fills in
  // A delete takes the user's value, and the machine's shows through; then the user's key.
  EXPECT_EQ(r.variables["C_AFTERVALUE"], "Both.Machine");
  EXPECT_EQ(r.variables["C_AFTERKEY"], "NO$KEY");
  EXPECT_EQ(Query("HKLM\\SOFTWARE\\Classes\\.both", "@"), "@=\"Both.Machine\"\n");
  EXPECT_FALSE(KeyExists("HKCU\\Software\\Classes\\.cuo"));
  // The user's classes are one for both views of a 64-bit machine.
  for (bool mode64 : {false, true}) {
    Machine(true, classes);
    RunResult w = RunScript((mode64 ? ScriptLine("Set 64 Bit Mode", {"FALSE", "FALSE", "TRUE"}) : "") +
                            Both("CUO", "0", ".cuo", ""));
    EXPECT_EQ(w.variables["C_CUO"], "Cuo.User") << mode64;
  }
}

TEST_F(RegistryCommands, ADeleteWithARootThatIsNoNumberEndsTheRun) {
  Machine(false);
  RunResult r = f.Run(Build(ScriptLine("Delete Registry", {"HKLM", kKey, "", "TRUE"}) +
                            ScriptLine("Set Variable", {"AFTER", "ran"})),
                      {"/s"});
  EXPECT_EQ(r.exitCode, 11);
  EXPECT_EQ(r.variables.count("AFTER"), 0u);
  EXPECT_TRUE(KeyExists("HKLM\\SOFTWARE\\Brenlow\\Test"));
}

TEST_F(RegistryCommands, The64BitModeTurnsFileRedirectionOff) {
  struct Case {
    bool is64, mode64;
    const char* system32Only;  // C:\Windows\System32\only64.dll found
    const char* wowOnly;       // C:\Windows\System32\only32.dll found (through SysWOW64)
  } cases[] = {
      {false, false, "TRUE", "FALSE"},
      {false, true, "TRUE", "FALSE"},
      {true, false, "FALSE", "TRUE"},
      {true, true, "TRUE", "FALSE"},
  };
  for (const auto& c : cases) {
    Machine(c.is64);
    std::ofstream(f.RootDir() / "drive_c/Windows/System32/only64.dll") << "64";
    fs::create_directories(f.RootDir() / "drive_c/Windows/SysWOW64");
    std::ofstream(f.RootDir() / "drive_c/Windows/SysWOW64/only32.dll") << "32";
    RunResult r = RunScript((c.mode64 ? ScriptLine("Set 64 Bit Mode", {"FALSE", "FALSE", "TRUE"}) : "") +
                            ScriptLine("Does File/Folder Exist", {"N64", "C:\\Windows\\System32\\only64.dll", "TRUE"}) +
                            ScriptLine("Does File/Folder Exist", {"N32", "C:\\Windows\\System32\\only32.dll", "TRUE"}));
    EXPECT_EQ(r.variables["N64"], c.system32Only) << c.is64 << c.mode64;
    EXPECT_EQ(r.variables["N32"], c.wowOnly) << c.is64 << c.mode64;
  }
}

}  // namespace
}  // namespace wyx::e2e
