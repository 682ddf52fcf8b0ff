// Whole-program runs of the IIS commands: one script on an IIS 6 and an IIS 7 profile gives the
// same results (on IIS 7 through the wrapper library the engine writes out for the run), the
// store of each generation is read back through `wyxdev iis`, the ASP.NET registration tool is
// called for a folder's version, and a damaged store is left as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win/dotnet.h"
#include "platform/win/root.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

fs::path WyxdevPath() { return fs::path(WYX_BUILD_DIR) / "apps/wyxdev/wyxdev"; }

constexpr const char* kWrapperFile = "$SUPPORTDIR$\\ahadmin_wrapper.dll";

std::string IisScript() {
  std::string s;
  s += ScriptLine("Does File/Folder Exist", {"WRAPPERBEFORE", kWrapperFile, "TRUE"});
  s += ScriptLine("Get IIS Site List", {"BEFORE"});
  s += ScriptLine("Does File/Folder Exist", {"WRAPPERDURING", kWrapperFile, "TRUE"});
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
  std::vector<std::vector<std::string>> toolCalls;  // the .NET call log
  bool wrapperLeft = false;                         // the wrapper file is there after the run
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
  win::Root root(f.RootDir());
  auto wrapper = root.ToHostPath(r.variables["SUPPORTDIR"] + "ahadmin_wrapper.dll");
  return {r.variables, dev.stderrText, win::ReadDotNetCalls(root), wrapper && fs::exists(*wrapper)};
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

  // The wrapper library is written at the first IIS call on IIS 7 only, and gone after the run.
  EXPECT_EQ(six.variables.at("WRAPPERBEFORE"), "FALSE");
  EXPECT_EQ(six.variables.at("WRAPPERDURING"), "FALSE");
  EXPECT_EQ(seven.variables.at("WRAPPERBEFORE"), "FALSE");
  EXPECT_EQ(seven.variables.at("WRAPPERDURING"), "TRUE");
  EXPECT_FALSE(seven.wrapperLeft);

  // The folder with ASP.NET version 2 has the registration tool called for it, on both.
  const std::string tool = "C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_regiis.exe";
  for (const IisRun* run : {&six, &seven}) {
    ASSERT_EQ(run->toolCalls.size(), 1u);
    EXPECT_EQ(run->toolCalls[0], (std::vector<std::string>{tool, "C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727",
                                                           "-s", "w3svc/2/Root/app"}));
  }
}

// A run of `script` on a machine with this IIS version (and .NET versions), its support folder
// holding `supportFiles` besides a readme.
RunResult RunIis(SetupFolder& f, const std::string& iisVersion, const std::string& script,
                 const std::string& dotnetVersions = "v2.0.50727",
                 const std::vector<std::pair<std::string, std::string>>& supportFiles = {}) {
  fs::create_directories(f.RootDir());
  std::ofstream(f.RootDir() / "machine.ini", std::ios::binary)
      << "[Windows]\nIISVersion=" << iisVersion << "\n[DotNet]\nVersions=" << dotnetVersions << "\n";
  f.WriteFile("support/readme.txt", "x");
  for (const auto& [name, content] : supportFiles) f.WriteFile("support/" + name, content);
  f.WriteFile("pkg.msi", "package");
  const fs::path setup =
      f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"pkg.msi\"\nscript\n" + script);
  return f.Run(setup, {"/s"});
}

std::string FolderLine(const std::string& folder, const std::string& permissionsAndVersion, const std::string& site) {
  return ScriptLine("Create Virtual Folder", {folder, "C:\\\\inetpub\\\\x", "0", "1", "0", "0", "1", "0", "0|",
                                              permissionsAndVersion, "0", "", "", "1", "0", "0", "", site});
}

// Parameter 10's version after its "|": "1" and "2" are the Framework's folders, other texts are
// taken as folder names, none or "0" registers nothing, and neither does a folder not created.
TEST(IisCommands, TheAspNetRegistrationToolIsCalledForAFoldersVersion) {
  struct Case {
    const char* folder;
    const char* parameter;
    const char* site;
    const char* version;  // of the call; nullptr: no call
    const char* path;
  } cases[] = {
      {"two", "2|2", "1", "v2.0.50727", "w3svc/1/Root/two"},
      {"one", "1|1", "1", "v1.1.4322", "w3svc/1/Root/one"},
      {"named", "1|v2.0.50727", "1", "v2.0.50727", "w3svc/1/Root/named"},
      {"", "1|2", "1", "v2.0.50727", "w3svc/1/Root"},
      {"a/b", "0|2", "1", "v2.0.50727", "w3svc/1/Root/a/b"},
      {"none", "2", "1", nullptr, ""},
      {"zero", "2|0", "1", nullptr, ""},
      {"empty", "2|", "1", nullptr, ""},
      {"uninstalled", "2|v4.0.30319", "1", nullptr, ""},
      {"orphan", "2|2", "9", nullptr, ""},
  };
  for (const char* iis : {"6.0", "7.5"}) {
    SetupFolder f;
    std::string script;
    std::vector<std::vector<std::string>> expected;
    for (const auto& c : cases) {
      script += FolderLine(c.folder, c.parameter, c.site);
      if (!c.version) continue;
      const std::string folder = std::string("C:\\Windows\\Microsoft.NET\\Framework\\") + c.version;
      expected.push_back({folder + "\\aspnet_regiis.exe", folder, "-s", c.path});
    }
    RunResult r = RunIis(f, iis, script, "v2.0.50727,v1.1.4322");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    win::Root root(f.RootDir());
    EXPECT_EQ(win::ReadDotNetCalls(root), expected) << "IIS " << iis;
  }
}

// The registration tool itself, placed as the engine places it: the arguments it understands end
// with 0, any other with 1, and every call is logged.
TEST(IisCommands, TheAspNetRegistrationToolAcceptsItsOwnArgumentsOnly) {
  SetupFolder f;
  const fs::path tool = f.RootDir() / "drive_c/Windows/Microsoft.NET/Framework/v2.0.50727/aspnet_regiis.exe";
  fs::create_directories(tool.parent_path());
  fs::copy_file(fs::path(WYX_BUILD_DIR) / "apps/wyxstub/wyxdotnet", tool);
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-s", "w3svc/1/Root/app"}, 0},
      {{"-sn", "W3SVC/2/Root"}, 0},
      {{"-i"}, 0},
      {{"-s"}, 1},
      {{"-s", "w3svc/1/Root", "extra"}, 1},
      {{"-s", "/etc/passwd"}, 1},
      {{"-i", "w3svc/1/Root"}, 1},
      {{"/s", "w3svc/1/Root"}, 1},
      {{}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(f.Run(tool, c.args).status, c.status) << ::testing::PrintToString(c.args);
  win::Root root(f.RootDir());
  const auto calls = win::ReadDotNetCalls(root);
  ASSERT_EQ(calls.size(), std::size(cases));
  EXPECT_EQ(calls[0][0], "C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_regiis.exe");
  EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 2, calls[0].end()), cases[0].args);
}

// A file at the wrapper library's name in the support folder (here from the resource archive) is
// not the engine's library: it is left as it was, and the IIS 7 calls answer as without one.
TEST(IisCommands, AFileAtTheWrapperNameIsNeitherReplacedNorLoaded) {
  SetupFolder f;
  std::string s;
  s += ScriptLine("Get IIS Site List", {"LIST"});
  s += ScriptLine("Get IIS Site Index", {"Default Web Site", "INDEX"});
  s += ScriptLine("Get IIS Property", {"TRUE", "", "1", "", "ServerComment", "COMMENT"});
  s += ScriptLine("IIS Anonymous User", {"ANON"});
  s += ScriptLine("Get System Settings", {"S59", "59"});
  s += ScriptLine("Read from Text File", {kWrapperFile, "CONTENT", "EOF"});
  RunResult r = RunIis(f, "7.0", s, "v2.0.50727", {{"ahadmin_wrapper.dll", "planted"}});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.variables["LIST"], "");
  EXPECT_EQ(r.variables["INDEX"], "0");
  EXPECT_EQ(r.variables["COMMENT"], "!ERROR!");
  EXPECT_EQ(r.variables["ANON"], "");
  EXPECT_EQ(r.variables["S59"], "");
  EXPECT_EQ(r.variables["CONTENT"], "planted");
}

// A value longer than the wrapper's buffer never reaches the IIS 7 store, which keeps what it
// had; the metabase of IIS 6 takes it.
TEST(IisCommands, AValueLongerThanTheWrapperBufferIsRefusedOnIis7) {
  const std::string huge(150000, 'v');
  std::string s;
  s += ScriptLine("Set IIS Property", {"TRUE", "", "1", "", "ServerComment", huge});
  s += ScriptLine("Get IIS Property", {"TRUE", "", "1", "", "ServerComment", "COMMENT"});
  s += ScriptLine("Get IIS Site List", {"LIST"});
  for (const auto& [iis, comment] : {std::pair<std::string, std::string>{"7.5", "Default Web Site"}, {"6.0", huge}}) {
    SetupFolder f;
    RunResult r = RunIis(f, iis, s);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.variables["COMMENT"], comment) << "IIS " << iis;
    EXPECT_EQ(r.variables["LIST"], comment) << "IIS " << iis;
  }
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
