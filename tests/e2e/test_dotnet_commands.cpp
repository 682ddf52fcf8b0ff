// Whole-program runs of the .NET commands against the emulated Framework: the tool calls as the
// machine's call log records them (arguments, working folder), the fallback to version 1.1 when
// the first tool fails or is missing, the strong-name lookup in the global assembly cache, and
// the removal of a package's assemblies by the carried cache tool.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/msi/msi.h"
#include "platform/win/dotnet.h"
#include "platform/win/root.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// Tool joins this folder, the version and the tool name. For example, Tool("v2.0.50727",
// "ngen.exe") gives C:\Windows\Microsoft.NET\Framework\v2.0.50727\ngen.exe, which is the first
// item of every expected call.
constexpr const char* kFramework = "C:\\Windows\\Microsoft.NET\\Framework\\";

std::string Tool(const std::string& version, const std::string& name) { return kFramework + version + "\\" + name; }

// One machine with its profile's .NET facts and an assembly C:\App\tools.dll.
struct Machine {
  SetupFolder f;

  // machine.ini lists the installed Framework versions separated by commas, or none. FailingTools
  // names the tools that fail, either as VERSION\TOOL (as in "v2.0.50727\ngen.exe") or by bare
  // name (as in "mgac.exe"). drive_c/App/tools.dll is the C:\App\tools.dll the scripts name.
  explicit Machine(const std::string& versions, const std::string& failing = "") {
    fs::create_directories(f.RootDir() / "drive_c/App");
    std::ofstream(f.RootDir() / "drive_c/App/tools.dll") << "an assembly";
    std::ofstream(f.RootDir() / "machine.ini") << "[DotNet]\nVersions=" << versions << "\nFailingTools=" << failing
                                               << "\n";
  }

  // pkg.msi is written only when no package is named. A named package must already be in the
  // source folder, where the callers put it before running. Each run is silent (/s), so no page
  // waits for answers.
  RunResult RunScript(const std::string& script, const std::string& package = "") {
    if (package.empty()) f.WriteFile("pkg.msi", "MSI");
    f.WriteFile("support/readme.txt", "support");
    const fs::path setup = f.Build(SetupFolder::Header() + "support-folder \"support\"\npackage \"" +
                                   (package.empty() ? "pkg.msi" : package) + "\"\nscript\n" + script);
    return f.Run(setup, {"/s"});
  }

  // Each logged call holds the tool's path, the working folder and then the arguments in order,
  // which is the shape the expected Calls below are written in.
  Calls Logged() {
    win::Root root(f.RootDir());
    return win::ReadDotNetCalls(root);
  }

  // The cached copy of an assembly: C:\Windows\assembly\FOLDER\NAME\VERSION__TOKEN\NAME.dll.
  fs::path Cached(const std::string& folder, const std::string& name, const std::string& version,
                  const std::string& token) {
    const fs::path dir = f.RootDir() / "drive_c/Windows/assembly" / folder / name / (version + "__" + token);
    fs::create_directories(dir);
    std::ofstream(dir / (name + ".dll")) << "cached";
    return dir / (name + ".dll");
  }
};

struct ToolCase {
  const char* name;
  const char* versions;
  const char* failing;
  std::string line;
  Calls calls;
};

TEST(DotNetCommands, ToolsAreCalledWithTheirArgumentsAndFallBackToVersionOne) {
  const std::string v2 = "v2.0.50727", v1 = "v1.1.4322", file = "C:\\App\\tools.dll";
  // A "|FALSE" suffix on the file argument selects uninstall, in any letter case. On 2.0, ngen
  // takes install or uninstall as its verb. On 1.1, it takes no verb for install and /delete for
  // uninstall. When the 2.0 tool fails, the same tool of 1.1 follows with 1.1's own arguments. A
  // missing assembly still reaches both versions, and with no Framework at all nothing is called,
  // yet the run still exits with 0. Every call runs in the assembly's folder, C:\App.
  const std::vector<ToolCase> cases = {
      {"ngen install", "v2.0.50727", "", ScriptLine("Generate Native Images", {file}),
       {{Tool(v2, "ngen.exe"), "C:\\App", "install", file}}},
      {"ngen uninstall", "v2.0.50727", "", ScriptLine("Generate Native Images", {file + "|FALSE"}),
       {{Tool(v2, "ngen.exe"), "C:\\App", "uninstall", file}}},
      {"ngen on 1.1 only", "v1.1.4322", "", ScriptLine("Generate Native Images", {file}),
       {{Tool(v1, "ngen.exe"), "C:\\App", file}}},
      {"ngen uninstall on 1.1 only", "v1.1.4322", "", ScriptLine("Generate Native Images", {file + "|false"}),
       {{Tool(v1, "ngen.exe"), "C:\\App", "/delete", file}}},
      {"ngen 2.0 failing", "v2.0.50727,v1.1.4322", "v2.0.50727\\ngen.exe",
       ScriptLine("Generate Native Images", {file}),
       {{Tool(v2, "ngen.exe"), "C:\\App", "install", file}, {Tool(v1, "ngen.exe"), "C:\\App", file}}},
      {"installutil install", "v2.0.50727", "", ScriptLine("Run .NET Installer Class", {file, "TRUE"}),
       {{Tool(v2, "installutil.exe"), "C:\\App", file}}},
      {"installutil uninstall with fallback", "v2.0.50727,v1.1.4322", "v2.0.50727\\installutil.exe",
       ScriptLine("Run .NET Installer Class", {file, "FALSE"}),
       {{Tool(v2, "installutil.exe"), "C:\\App", "/u", file}, {Tool(v1, "installutil.exe"), "C:\\App", "/u", file}}},
      {"regasm register", "v2.0.50727", "", ScriptLine("Register Assembly", {file}),
       {{Tool(v2, "regasm.exe"), "C:\\App", "/tlb", file, "/silent"}}},
      {"regasm unregister with code base", "v2.0.50727", "", ScriptLine("Register Assembly", {file + "|FALSE|TRUE"}),
       {{Tool(v2, "regasm.exe"), "C:\\App", "/tlb", "/unregister", "/codebase", file, "/silent"}}},
      {"regasm of a missing assembly on both", "v2.0.50727,v1.1.4322", "",
       ScriptLine("Register Assembly", {"C:\\App\\missing.dll"}),
       {{Tool(v2, "regasm.exe"), "C:\\App", "/tlb", "C:\\App\\missing.dll", "/silent"},
        {Tool(v1, "regasm.exe"), "C:\\App", "/tlb", "C:\\App\\missing.dll", "/silent"}}},
      {"no Framework at all", "", "", ScriptLine("Generate Native Images", {file}), {}},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Machine per case keeps the call log limited to that case's calls.
    Machine m(c.versions, c.failing);
    const RunResult r = m.RunScript(c.line);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(m.Logged(), c.calls);
  }
}

TEST(DotNetCommands, RegisterAssemblyFindsAStrongNameInTheCache) {
  struct Case {
    const char* name;
    std::string strongName;
    std::string folder;  // "" when the name stays as written
  };
  const std::string token = "b77a5c561934e089";
  // A strong name whose name, version and token match a cached copy in GAC_MSIL or GAC_32 is
  // replaced by that copy's path, and regasm then runs in the copy's folder. If the token were
  // read past its comma, the third case would find no copy.
  const std::vector<Case> cases = {
      {"in GAC_MSIL", "Tools, Version=1.2.0.0, Culture=neutral, PublicKeyToken=" + token, "GAC_MSIL"},
      {"in GAC_32", "Tools, Version=1.2.0.0, Culture=neutral, PublicKeyToken=" + token, "GAC_32"},
      // The token ends at the next ",": a field after it is no part of it.
      {"fields after the token", "Tools, Version=1.2.0.0, Culture=neutral, PublicKeyToken=" + token +
                                     ", processorArchitecture=MSIL", "GAC_MSIL"},
      {"another version", "Tools, Version=9.9.0.0, Culture=neutral, PublicKeyToken=" + token, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m("v2.0.50727");
    m.Cached(c.folder.empty() ? "GAC_MSIL" : c.folder, "Tools", "1.2.0.0", token);
    const RunResult r = m.RunScript(ScriptLine("Register Assembly", {c.strongName}));
    EXPECT_EQ(r.exitCode, 0);
    const Calls calls = m.Logged();
    ASSERT_EQ(calls.size(), 1u);
    if (c.folder.empty()) {
      EXPECT_EQ(calls[0], (std::vector<std::string>{Tool("v2.0.50727", "regasm.exe"), calls[0][1], "/tlb",
                                                     c.strongName, "/silent"}));
      continue;
    }
    const std::string dir = "C:\\Windows\\assembly\\" + c.folder + "\\Tools\\1.2.0.0__" + token;
    EXPECT_EQ(calls[0], (std::vector<std::string>{Tool("v2.0.50727", "regasm.exe"), dir, "/tlb",
                                                   dir + "\\Tools.dll", "/silent"}));
  }
}

// The install tests' package with an MsiAssembly row and the assembly's name and version.
void WritePackageWithAssembly(const fs::path& target) {
  // The package gains one component, ToolsComponent, named Tools at version 1.2.0.0. The database
  // is opened transacted, so none of the tables or rows reach the file until the commit at the
  // end. An ASSERT failure returns from this function early.
  fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark.msi", target, fs::copy_options::overwrite_existing);
  msi::PMSIHANDLE db;
  ASSERT_EQ(msi::MsiOpenDatabase(target.string(), msi::MSIDBOPEN_TRANSACT, &db), msi::ERROR_SUCCESS);
  for (const char* sql :
       {"CREATE TABLE `MsiAssembly` (`Component_` CHAR(72) NOT NULL, `Feature_` CHAR(38) NOT NULL, "
        "`File_Manifest` CHAR(72), `File_Application` CHAR(72), `Attributes` SHORT PRIMARY KEY `Component_`)",
        "CREATE TABLE `MsiAssemblyName` (`Component_` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, "
        "`Value` CHAR(255) NOT NULL PRIMARY KEY `Component_`, `Name`)",
        "INSERT INTO `MsiAssembly` (`Component_`, `Feature_`) VALUES ('ToolsComponent', 'Main')",
        "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('ToolsComponent', 'Name', 'Tools')",
        "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('ToolsComponent', 'Version', "
        "'1.2.0.0')"})
    ASSERT_EQ(msi::ExecuteWithTexts(db, sql, {}), msi::ERROR_SUCCESS) << sql;
  ASSERT_EQ(msi::MsiDatabaseCommit(db), msi::ERROR_SUCCESS);
}

TEST(DotNetCommands, RemoveAssembliesTakesThePackagesAssembliesOutOfTheCache) {
  struct Case {
    const char* name;
    const char* versions;
    const char* failing;
    std::vector<std::string> tools;  // the names of the tools called, in order
  };
  const std::vector<Case> cases = {
      {"the carried tool", "v2.0.50727", "", {"mgac.exe"}},
      {"gacutil after the carried tool failed", "v2.0.50727,v1.1.4322", "mgac.exe", {"mgac.exe", "gacutil.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(c.versions, c.failing);
    WritePackageWithAssembly(m.f.SourceDir() / "tools.msi");
    const fs::path cached = m.Cached("GAC_MSIL", "Tools", "1.2.0.0", "b77a5c561934e089");
    const fs::path other = m.Cached("GAC_MSIL", "Tools", "2.0.0.0", "b77a5c561934e089");
    const RunResult r = m.RunScript("Remove Assemblies\n", "tools.msi");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_FALSE(fs::exists(cached.parent_path()));
    EXPECT_TRUE(fs::exists(other));  // another version of the name stays
    const Calls calls = m.Logged();
    ASSERT_EQ(calls.size(), c.tools.size());
    // Every call has four items: the tool, the tool's own folder, /u, and the name joined with its
    // version without a space. That joined value is built from the MsiAssemblyName rows Name=Tools
    // and Version=1.2.0.0.
    for (std::size_t i = 0; i < calls.size(); ++i) {
      ASSERT_EQ(calls[i].size(), 4u);
      EXPECT_TRUE(calls[i][0].ends_with("\\" + c.tools[i])) << calls[i][0];
      // Each tool runs in its own folder.
      EXPECT_EQ(calls[i][1] + "\\" + c.tools[i], calls[i][0]);
      EXPECT_EQ(calls[i][2], "/u");
      EXPECT_EQ(calls[i][3], "Tools,Version=1.2.0.0");
    }
  }
  // The carried tool is written with its configuration and may be run.
  Machine m("v2.0.50727");
  WritePackageWithAssembly(m.f.SourceDir() / "tools.msi");
  // Does File/Folder Exist sets CONFIG to TRUE only if the configuration file was written into the
  // support folder beside the carried tool.
  const RunResult r = m.RunScript(ScriptLine("Remove Assemblies", {}) +
                                  ScriptLine("Does File/Folder Exist", {"CONFIG", "$SUPPORTDIR$\\mgac.exe.config", "TRUE"}),
                                  "tools.msi");
  EXPECT_EQ(r.variables.at("CONFIG"), "TRUE");
}

TEST(DotNetCommands, RemoveAssembliesOfAPackageWithoutAssembliesRunsNoTool) {
  Machine m("v2.0.50727,v1.1.4322");
  // The unchanged package has no MsiAssembly rows. Even with both versions installed, Remove
  // Assemblies therefore calls no tool and still ends with 0.
  fs::copy_file(fs::path(WYX_E2E_PACKAGES) / "tollmark.msi", m.f.SourceDir() / "tools.msi");
  const RunResult r = m.RunScript("Remove Assemblies\n", "tools.msi");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(m.Logged().empty());
}

}  // namespace

}  // namespace wyx::e2e
