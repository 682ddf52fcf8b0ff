// Whole-program runs of the IIS commands: one script on an IIS 6 and an IIS 7 profile gives the
// same results, the store of each generation is read back through `wyxdev iis`, and a damaged
// store is left as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

fs::path WyxdevPath() { return fs::path(WYX_BUILD_DIR) / "apps/wyxdev/wyxdev"; }

std::string IisScript() {
  std::string s;
  s += ScriptLine("Get IIS Site List", {"BEFORE"});
  // A new site with an empty number takes the next free one (2).
  s += ScriptLine("Create IIS Site", {"Shop & \"Co\" <1>", "", "10.0.0.5", "shop.local", "8080", "8443", "120",
                                      "TRUE", "TRUE", "TRUE", "FALSE", "FALSE", "FALSE", "50", "1"});
  s += ScriptLine("Get IIS Site Index", {"Shop & \"Co\" <1>", "INDEX"});
  s += ScriptLine("Get IIS Site Index", {"No Such Site", "NONE"});
  s += ScriptLine("Get IIS Site List", {"$AFTER$"});
  s += ScriptLine("Get IIS Property", {"TRUE", "", "2", "", "ServerBindings", "BINDINGS"});
  s += ScriptLine("Set IIS Property", {"TRUE", "", "2", "", "ServerComment", "Renamed <Shop>"});
  s += ScriptLine("Get IIS Property", {"TRUE", "", "2", "", "ServerComment", "COMMENT"});
  s += ScriptLine("Get IIS Property", {"TRUE", "", "x", "", "ServerComment", "NOTNUMBER"});
  s += ScriptLine("Create Virtual Folder", {"app", "C:\\\\inetpub\\\\shop & co", "FALSE", "TRUE", "FALSE", "FALSE",
                                            "TRUE", "FALSE", "2|ShopPool", "2|2", "TRUE", "index.htm", "", "TRUE",
                                            "FALSE", "FALSE",
                                            ".wyx=text/plain", "2"});
  s += ScriptLine("Create Virtual Folder", {"orphan", "C:\\\\x", "0", "1", "0", "0", "1", "0", "0|", "0", "0", "",
                                            "", "1", "0", "0", "", "9"});
  s += ScriptLine("Get IIS Property", {"FALSE", "", "2", "app", "Path", "FOLDERPATH"});
  s += ScriptLine("Get IIS Property", {"FALSE", "", "2", "app", "AppPoolId", "POOL"});
  s += ScriptLine("Get IIS Property", {"FALSE", "", "2", "app", "AccessExecute", "EXECUTE"});
  s += ScriptLine("Get IIS Property", {"FALSE", "", "2", "app", "MimeMap", "MIME"});
  s += ScriptLine("Get IIS Property", {"FALSE", "", "9", "orphan", "Path", "ORPHAN"});
  s += ScriptLine("Get IIS Property", {"FALSE", "", "2", "missing", "Path", "MISSING"});
  s += ScriptLine("Control IIS Site", {"2", "2"});
  s += ScriptLine("Get IIS Property", {"TRUE", "", "2", "", "ServerState", "PAUSED"});
  s += ScriptLine("Control IIS Site", {"2", "0"});
  s += ScriptLine("Get IIS Property", {"TRUE", "", "2", "", "ServerState", "STARTED"});
  s += ScriptLine("Control IIS Site", {"2", "1"});
  s += ScriptLine("Get IIS Property", {"TRUE", "", "2", "", "ServerState", "STOPPED"});
  s += ScriptLine("IIS Anonymous User", {"ANON"});
  s += ScriptLine("Get System Settings", {"S59", "59"});
  s += ScriptLine("Delete Virtual Folder", {"2", "app"});
  s += ScriptLine("Get IIS Property", {"FALSE", "", "2", "app", "Path", "DELETEDFOLDER"});
  s += ScriptLine("Create IIS Site", {"Second", "7", "", "", "81", "", "", "FALSE", "FALSE", "FALSE", "FALSE", "TRUE",
                                      "FALSE", "", ""});
  s += ScriptLine("Delete IIS Site", {"2"});
  s += ScriptLine("Get IIS Site List", {"FINAL"});
  return s;
}

struct IisRun {
  std::map<std::string, std::string> variables;
  std::string store;  // wyxdev iis
};

IisRun RunOn(const std::string& version) {
  SetupFolder f;
  fs::create_directories(f.RootDir());
  std::ofstream(f.RootDir() / "machine.ini", std::ios::binary)
      << "[Windows]\nIISVersion=" << version << "\n[User]\nComputerName=webhost\n";
  f.WriteFile("support/readme.txt", "x");
  f.WriteFile("pkg.msi", "package");
  const fs::path setup =
      f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + IisScript());
  RunResult r = f.Run(setup, {"/s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  RunResult dev = f.Run(WyxdevPath(), {"iis"});
  EXPECT_EQ(dev.status, 0) << dev.stderrText;
  return {r.variables, dev.stderrText};
}

TEST(IisCommands, OneScriptGivesTheSameResultsOnIis6AndIis7) {
  const IisRun six = RunOn("6.0");
  const IisRun seven = RunOn("7.5");
  const std::map<std::string, std::string> expected = {
      {"BEFORE", "Default Web Site"},
      {"INDEX", "2"},
      {"NONE", "0"},
      {"AFTER", "Default Web Site$NEWLINE$Shop & \"Co\" <1>"},
      {"BINDINGS", "10.0.0.5:8080:shop.local"},
      {"COMMENT", "Renamed <Shop>"},
      {"NOTNUMBER", "!ERROR!"},
      {"FOLDERPATH", "C:\\inetpub\\shop & co"},
      {"POOL", "ShopPool"},
      {"EXECUTE", "TRUE"},
      {"MIME", ".wyx=text/plain"},
      {"ORPHAN", "!ERROR!"},
      {"MISSING", "!ERROR!"},
      {"PAUSED", "6"},
      {"STARTED", "2"},
      {"STOPPED", "4"},
      {"DELETEDFOLDER", "!ERROR!"},
      {"FINAL", "Default Web Site$NEWLINE$Second"},
  };
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(six.variables.count(name) ? six.variables.at(name) : "<unset>", value) << name << " on IIS 6";
    EXPECT_EQ(seven.variables.count(name) ? seven.variables.at(name) : "<unset>", value) << name << " on IIS 7";
  }
  EXPECT_EQ(six.variables.at("ANON"), "IUSR_WEBHOST");
  EXPECT_EQ(seven.variables.at("ANON"), "IUSR");
  EXPECT_EQ(six.variables.at("S59"), "IUSR_WEBHOST");
  EXPECT_EQ(seven.variables.at("S59"), "IUSR");

  // The stores, read back: the second site is gone, site 7 and the new pool are there.
  for (const IisRun* run : {&six, &seven}) {
    EXPECT_NE(run->store.find("site 7\n"), std::string::npos) << run->store;
    EXPECT_EQ(run->store.find("site 2\n"), std::string::npos) << run->store;
    EXPECT_NE(run->store.find("pool ShopPool\n"), std::string::npos) << run->store;
  }
  EXPECT_NE(six.store.find("generation=metabase"), std::string::npos) << six.store;
  EXPECT_NE(seven.store.find("applicationHost.config"), std::string::npos) << seven.store;
}

TEST(IisCommands, ADamagedStoreIsLeftAloneAndReadsFail) {
  SetupFolder f;
  fs::create_directories(f.RootDir());
  std::ofstream(f.RootDir() / "machine.ini", std::ios::binary) << "[Windows]\nIISVersion=6.0\n";
  const std::string damaged = "[/LM/W3SVC/1\nServerComment=broken\n";
  std::ofstream(f.RootDir() / "metabase.txt", std::ios::binary) << damaged;
  f.WriteFile("support/readme.txt", "x");
  f.WriteFile("pkg.msi", "package");
  std::string s;
  s += ScriptLine("Create IIS Site", {"New", "", "", "", "80", "", "", "FALSE", "FALSE", "FALSE", "FALSE", "TRUE", "FALSE", "", ""});
  s += ScriptLine("Get IIS Site Index", {"New", "INDEX"});
  s += ScriptLine("Get IIS Property", {"TRUE", "", "1", "", "ServerComment", "COMMENT"});
  const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + s);
  RunResult r = f.Run(setup, {"/s"});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["INDEX"], "0");
  EXPECT_EQ(r.variables["COMMENT"], "!ERROR!");
  EXPECT_EQ(ReadBytes(f.RootDir() / "metabase.txt"), damaged);
  RunResult dev = f.Run(WyxdevPath(), {"iis"});
  EXPECT_NE(dev.status, 0);
  EXPECT_NE(dev.stderrText.find("damaged"), std::string::npos) << dev.stderrText;
}

TEST(IisCommands, ControlWithAnOperationThatIsNotANumberFailsTheLine) {
  SetupFolder f;
  fs::create_directories(f.RootDir());
  std::ofstream(f.RootDir() / "machine.ini", std::ios::binary) << "[Windows]\nIISVersion=7.0\n";
  f.WriteFile("support/readme.txt", "x");
  f.WriteFile("pkg.msi", "package");
  const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" +
                                 ScriptLine("Control IIS Site", {"1", "stop"}));
  RunResult r = f.Run(setup, {"/s"});
  EXPECT_NE(r.exitCode, 0);
}

}  // namespace
}  // namespace wyx::e2e
