// The installer-tracked services, service controls, file types and file copies of a wyxpack
// setup: their rows, their result on drive C:, in the registry and in the service store after
// "Apply Changes", and their removal with the product.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/root.h"
#include "platform/win/services.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/tracked_setup.h"

namespace wyx::e2e {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Fixture for the tracked-line tests: it adds the service program that the Install Service lines
// pack, and helpers that read the run's machine folder after a run. Each helper opens its own
// win::Root on f.RootDir(), so it sees what the latest run left.
class TrackedServices : public TrackedSetup {
 protected:
  void SetUp() override {
    TrackedSetup::SetUp();
    // The install test reads these exact bytes back from Custom/Tollmark/Service/tollsvc.exe.
    f.WriteFile("svc/tollsvc.exe", "the service program\n");
  }
  // Returns the default value of a key under HKCU Software\Classes in the 64-bit view. A missing
  // value or a non-string value gives nullopt, which the removal checks rely on.
  std::optional<std::string> Classes(const std::string& key) {
    win::Root root(f.RootDir());
    auto v = root.registry().GetValue(win::RootKey::CurrentUser, "Software\\Classes\\" + key, "", win::View::Reg64);
    if (!v || !v->AsString()) return std::nullopt;
    return *v->AsString();
  }
  // Returns the service's configuration from the store of computer TESTPC, or nullopt when there
  // is none. The install test asks for "tollsvc" to find the service the script names "TollSvc",
  // so it expects the lookup to ignore case.
  std::optional<win::ServiceConfig> Service(const std::string& name) {
    win::Root root(f.RootDir());
    return win::ServiceTable(root.registry(), "TESTPC").Query(name);
  }
  // The installer's error lines of the run's log (the installer appends its log to the trace).
  std::string InstallerErrors() {
    std::string text = ReadBytes(f.TracePath()), errors;
    // Keeps the text from each "Error " match up to the next newline; the step of 6 skips that
    // word. For "x Error 1920. Service ...\n" it keeps "Error 1920. Service ...". A match with no
    // newline after it keeps the rest of the text.
    for (std::size_t at = 0; (at = text.find("Error ", at)) != std::string::npos; at += 6)
      errors += text.substr(at, text.find('\n', at) - at) + "\n";
    return errors;
  }
  int State(const std::string& name) {
    win::Root root(f.RootDir());
    // Returns the state as an int, so the tests compare it with int(win::ServiceState::...).
    return win::ServiceTable(root.registry(), "TESTPC").GetServiceState("", name);
  }
};

// The removal run, with REMOVE=TRUE, applies its changes and jumps to done. The install run goes
// on through the tracked lines to the last Apply Changes. The TARGETDIR test holds only for
// "nowhere", so NeverSvc's line is skipped at run time, though it still gets rows. The service
// password comes from SVCPASS, and the install test looks for that value in the store and the
// property logs.
constexpr const char* kScript =
    "Set Variable \"SVCPASS\" \"s3cret-Pa55\"\n"
    "[header \"0000A001\"] Install Files \"\" \"\" \"$TARGETDIR$\"\n"
    "If \"REMOVE\" \"0\" \"TRUE\"\n"
    "Apply Changes \"\" \"RESULT\" \"FALSE\" \"TRUE\"\n"
    "GoTo Label \"done\"\n"
    "End\n"
    "[header \"0000C001\"] Install Service \"svc\\tollsvc.exe\" \"TollSvc\" \"auto\" \"Tollmark Service\" "
    "\"Keeps the tolls\" \"$TARGETDIR$Service\\\" \"\" \"\" \"-run\" \"LanmanServer~Schedule\" \"TRUE\" \"\" "
    "\".\\toller\" \"$SVCPASS$\" \"-fast\"\n"
    "[header \"0000C002\"] Control Service \"Schedule\" \"stop\"\n"
    "[header \"0000C003\"] Create File Type \"Tollmark.Document\" \"tlm\" \"Tollmark document\" \"$TARGETDIR$app.txt\" "
    "\"$TARGETDIR$app.txt,0\"\n"
    "[header \"0000C004\"] Advertised File Type \"Tollmark.Note\" \"tln\" \"Tollmark note\" \"app.txt\" \"\"\n"
    "[header \"0000C005\"] Copy/Move Local Files \"C:\\Import\\*.csv\" \"TRUE\" \"$TARGETDIR$Import\\\"\n"
    "[header \"0000C006\"] Copy/Move Local Files \"C:\\Import\\notes.txt\" \"FALSE\" \"$TARGETDIR$Import\\\"\n"
    "[header \"0000C007\"] Control Service \"LanmanServer\" \"stop\"\n"
    "If \"TARGETDIR\" \"0\" \"nowhere\"\n"
    "[header \"0000C008\"] Install Service \"svc\\tollsvc.exe\" \"NeverSvc\" \"\" \"Never\" \"\" \"$TARGETDIR$\" \"\" \"\" "
    "\"\" \"\" \"\" \"\" \"\" \"\" \"\"\n"
    "End\n"
    "Apply Changes \"\" \"RESULT\" \"TRUE\" \"FALSE\"\n"
    "Label \"done\"\n";

// Each line's parameters become properties P<header>_<n>, referenced as [P...] so that they
// resolve at install time. The line's rows belong to component Tracked<header>. The password slots
// of both Install Service lines are hidden, including the slot of the skipped C008 line.
TEST_F(TrackedServices, TheRowsOfEachLine) {
  f.Build(Header() + kScript);
  const fs::path pkg = f.OutDir() / "setup.msi";
  EXPECT_EQ(PackageRows(pkg, "SELECT `Name`, `DisplayName`, `ServiceType`, `StartType`, `ErrorControl`, `Dependencies`, "
                        "`StartName`, `Password`, `Arguments`, `Component_`, `Description` FROM `ServiceInstall` "
                        "WHERE `ServiceInstall` = 'V0000C001'"),
            (Rows{{"[P0000C001_1]", "[P0000C001_2]", "16", "2", "1", "[P0000C001_5]", "[P0000C001_6]", "[P0000C001_7]",
                   "[P0000C001_4]", "Tracked0000C001", "[P0000C001_3]"}}));
  EXPECT_EQ(PackageRows(pkg, "SELECT `Name`, `Event`, `Arguments`, `Component_` FROM `ServiceControl` "
                        "WHERE `ServiceControl` = 'C0000C001'"),
            (Rows{{"[P0000C001_1]", "161", "[P0000C001_8]", "Tracked0000C001"}}));
  EXPECT_EQ(PackageRows(pkg, "SELECT `Directory_`, `KeyPath` FROM `Component` WHERE `Component` = 'Tracked0000C001'"),
            (Rows{{"P0000C001_9", "F0000C001_1"}}));
  EXPECT_EQ(PackageRows(pkg, "SELECT `Value` FROM `Property` WHERE `Property` = 'MsiHiddenProperties'"),
            (Rows{{"P0000C001_7;P0000C008_7"}}));
  EXPECT_EQ(PackageRows(pkg, "SELECT `Key`, `Value` FROM `Registry` WHERE `Component_` = 'Tracked0000C003' ORDER BY `Registry`"),
            (Rows{{"Software\\Classes\\.[P0000C003_2]", "[P0000C003_1]"},
                  {"Software\\Classes\\[P0000C003_1]", "[P0000C003_3]"},
                  {"Software\\Classes\\[P0000C003_1]\\shell\\open\\command", "\"[P0000C003_4]\" \"%1\""},
                  {"Software\\Classes\\[P0000C003_1]\\DefaultIcon", "[P0000C003_5]"}}));
  // The advertised file type gets the only Extension row, on component Main and feature Complete.
  EXPECT_EQ(PackageRows(pkg, "SELECT `Extension`, `Component_`, `ProgId_`, `Feature_` FROM `Extension`"),
            (Rows{{"tln", "Main", "Tollmark.Note", "Complete"}}));
  // The move line (C005, "TRUE") gets Options 1 and the copy line (C006) gets 0. The install test
  // later finds the .csv sources gone and notes.txt still in place.
  EXPECT_EQ(PackageRows(pkg, "SELECT `SourceName`, `SourceFolder`, `DestFolder`, `Options` FROM `MoveFile` ORDER BY `FileKey`"),
            (Rows{{"", "P0000C005_1", "P0000C005_2", "1"}, {"", "P0000C006_1", "P0000C006_2", "0"}}));
}

// Installs with TARGETDIR C:\Custom\Tollmark\, checks the services, file types and copies, then
// removes the product through the cached setup and checks that each of them is undone.
TEST_F(TrackedServices, TheLinesTakeEffectOnTheMachineAndTheRemovalUndoesThem) {
  const fs::path setup = f.Build(Header() + kScript);
  fs::create_directories(C("Import"));
  // keep.log matches neither copy line, so it must not reach the target folder.
  for (const char* name : {"a.csv", "b.csv", "notes.txt", "keep.log"}) std::ofstream(C("Import") / name) << name;
  RunResult r = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\"});
  ASSERT_EQ(r.variables["RESULT"], "COMPLETE") << r.variables["LASTERROR"] << r.stderrText;

  // The service: installed with the package's configuration and started.
  auto svc = Service("tollsvc");
  ASSERT_TRUE(svc);
  EXPECT_EQ(svc->display_name, "Tollmark Service");
  EXPECT_EQ(svc->description, "Keeps the tolls");
  // The program path is quoted and followed by the line's "-run"; "-fast" is kept apart as
  // arguments. The dependency list "LanmanServer~Schedule" is split at the tilde.
  EXPECT_EQ(svc->image_path, "\"C:\\Custom\\Tollmark\\Service\\tollsvc.exe\" -run");
  EXPECT_EQ(svc->start_type, 2u);
  EXPECT_EQ(svc->account, ".\\toller");
  EXPECT_EQ(svc->dependencies, (std::vector<std::string>{"LanmanServer", "Schedule"}));
  EXPECT_EQ(svc->arguments, "-fast");
  EXPECT_EQ(State("TollSvc"), int(win::ServiceState::Running));
  EXPECT_EQ(ReadBytes(C("Custom/Tollmark/Service/tollsvc.exe")), "the service program\n");
  EXPECT_FALSE(Service("NeverSvc")) << "a line the script did not reach";
  // The Control Service lines C002 and C007 stopped these two services; the removal is expected to
  // start both again.
  EXPECT_EQ(State("Schedule"), int(win::ServiceState::Stopped));
  EXPECT_EQ(State("LanmanServer"), int(win::ServiceState::Stopped));
  // The password reaches neither the service store nor the property log of maintenance runs.
  // The store's recent commits may still be in its log beside it.
  for (const char* file : {"registry.db", "registry.db-wal"}) {
    const std::string store = fs::exists(f.RootDir() / file) ? ReadBytes(f.RootDir() / file) : std::string();
    EXPECT_EQ(store.find("s3cret-Pa55"), std::string::npos) << file;
  }
  const fs::path cache = Cache();
  bool sawPropertyLog = false;
  for (const auto& e : fs::directory_iterator(cache))
    if (e.path().extension() == ".par") {
      sawPropertyLog = true;
      EXPECT_EQ(ReadBytes(e.path()).find("s3cret-Pa55"), std::string::npos);
    }
  // Makes sure the loop above checked at least one property log.
  EXPECT_TRUE(sawPropertyLog);

  // The file types: the documents open through the association.
  EXPECT_EQ(Classes(".tlm"), "Tollmark.Document");
  EXPECT_EQ(Classes("Tollmark.Document"), "Tollmark document");
  EXPECT_EQ(Classes("Tollmark.Document\\shell\\open\\command"), "\"C:\\Custom\\Tollmark\\app.txt\" \"%1\"");
  EXPECT_EQ(Classes("Tollmark.Document\\DefaultIcon"), "C:\\Custom\\Tollmark\\app.txt,0");
  EXPECT_EQ(Classes(".tln"), "Tollmark.Note");
  EXPECT_EQ(Classes("Tollmark.Note"), "Tollmark note");
  // The advertised type gave only the relative "app.txt", yet its command points into the target
  // folder like the other type's.
  EXPECT_EQ(Classes("Tollmark.Note\\shell\\open\\command"), "\"C:\\Custom\\Tollmark\\app.txt\" \"%1\"");

  // The copies: moved files leave their folder, copied ones stay.
  EXPECT_EQ(ReadBytes(C("Custom/Tollmark/Import/a.csv")), "a.csv");
  EXPECT_EQ(ReadBytes(C("Custom/Tollmark/Import/b.csv")), "b.csv");
  EXPECT_EQ(ReadBytes(C("Custom/Tollmark/Import/notes.txt")), "notes.txt");
  EXPECT_FALSE(fs::exists(C("Import/a.csv")));
  EXPECT_TRUE(fs::exists(C("Import/notes.txt")));
  EXPECT_FALSE(fs::exists(C("Custom/Tollmark/Import/keep.log")));

  // The removal takes the service, the file types and the copies away and restarts what the
  // install stopped.
  RunResult removed = f.Run(cache / "setup", {"/s", "REMOVE=TRUE", "/l=" + f.TracePath().string()});
  ASSERT_EQ(removed.variables["RESULT"], "COMPLETE") << InstallerErrors();
  EXPECT_FALSE(Service("TollSvc"));
  EXPECT_EQ(State("Schedule"), int(win::ServiceState::Running));
  EXPECT_EQ(State("LanmanServer"), int(win::ServiceState::Running));
  for (const char* key : {".tlm", "Tollmark.Document", ".tln", "Tollmark.Note"}) EXPECT_FALSE(Classes(key)) << key;
  win::Root root(f.RootDir());
  // Classes reads only default values, so this check makes sure the whole key went too.
  EXPECT_FALSE(root.registry().KeyExists(win::RootKey::CurrentUser, "Software\\Classes\\Tollmark.Document", win::View::Reg64));
  // The target folder, with the service program and the copies, is gone; the source of the copy
  // line stays.
  EXPECT_FALSE(fs::exists(C("Custom/Tollmark")));
  EXPECT_TRUE(fs::exists(C("Import/notes.txt")));
}

// The only tracked line installs a service with start type "disabled" and still asks for it to
// start. The run must end in ERROR with error 1920 in the log, and it must roll back both the
// service and the target folder.
TEST_F(TrackedServices, AServiceWhoseProgramCannotStartFailsTheInstallAndLeavesNothing) {
  const fs::path setup = f.Build(
      Header() +
      "[header \"0000A001\"] Install Files \"\" \"\" \"$TARGETDIR$\"\n"
      "[header \"0000C101\"] Install Service \"svc\\tollsvc.exe\" \"OffSvc\" \"disabled\" \"Off\" \"\" \"$TARGETDIR$\" "
      "\"\" \"\" \"\" \"\" \"TRUE\" \"\" \"\" \"\" \"\"\n"
      "Apply Changes \"\" \"RESULT\" \"TRUE\" \"FALSE\"\n");
  RunResult r = f.Run(setup, {"/s", "TARGETDIR=C:\\Custom\\Tollmark\\", "/l=" + f.TracePath().string()});
  EXPECT_EQ(r.variables["RESULT"], "ERROR");
  EXPECT_NE(InstallerErrors().find("Error 1920. Service 'Off' (OffSvc) failed to start"), std::string::npos)
      << InstallerErrors();
  EXPECT_FALSE(Service("OffSvc"));
  EXPECT_FALSE(fs::exists(C("Custom/Tollmark")));
}

}  // namespace
}  // namespace wyx::e2e
