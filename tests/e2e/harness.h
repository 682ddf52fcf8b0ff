// Whole-program test harness: builds setups with wyxpack in a private temporary folder and runs
// them as their own processes through the test seams of the engine.
//
// Use:
//   wyx::e2e::SetupFolder f;                         // temp folder: src/, out/, root/ (WYX_ROOT)
//   f.WriteFile("support/readme.txt", "hello");       // files under src/
//   f.WriteFile("pkg.msi", "MSI");
//   auto setup = f.Build(f.Header() + "support-folder \"support\"\npackage \"pkg.msi\"\n"
//                        "script\nSet Variable \"A\" \"B\"\n");   // out/setup + .res, .msi, wyx.lib
//   wyx::e2e::RunResult r = f.Run(setup, {"/s", "/l=" + f.TracePath().string()});
//   EXPECT_EQ(r.exitCode, 0);
//   EXPECT_EQ(wyx::e2e::StartupTags(f.ReadTrace()), wyx::e2e::kFullRunTags);
//
// Every Run uses WYX_ROOT = root/, WYX_UI=headless, a fresh journal (WYX_UI_JOURNAL), the answers
// of RunOptions (WYX_UI_SCRIPT), WYX_EXIT_CODE_FILE and WYX_VARIABLES_DUMP, and reads all of them
// back into RunResult. The folder is removed when the SetupFolder goes out of scope.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace wyx::e2e {

namespace fs = std::filesystem;

// The built programs (from the build folder of this test executable).
fs::path WyxstubPath();
fs::path WyxpackPath();
fs::path WyxLibPath();
fs::path WyxdevPath();

// The start-up's trace of a run that ends normally, tag by tag.
extern const std::vector<std::string> kFullRunTags;
// The executor's phases of a normal run, in order, between "  <RunScript>" and "  </RunScript>".
extern const std::vector<std::string> kExecutorTags;
// The first `n` tags of kFullRunTags.
std::vector<std::string> FirstTags(std::size_t n);
// A trace without the executor's own lines (those between "  <RunScript>" and "  </RunScript>"),
// so the start-up's phases compare with kFullRunTags whatever the script did.
std::vector<std::string> StartupTags(const std::vector<std::string>& trace);
// The index in kFullRunTags of a tag (its first occurrence); throws when it is not there.
std::size_t TagIndex(const std::string& tag);

// One script-source line: the command followed by its parameters, each in double quotes with
// inner quotes doubled, ended by a line break.
std::string ScriptLine(const std::string& command, const std::vector<std::string>& params);

struct JournalLine {
  std::string kind;                 // MESSAGEBOX, FORM, DIALOG, ...
  std::vector<std::string> fields;  // unescaped
};

struct RunOptions {
  std::vector<std::string> answers;                         // lines of WYX_UI_SCRIPT
  std::vector<std::pair<std::string, std::string>> env;     // set (or override) these
  std::vector<std::string> unset;                           // remove these from the environment
  // Called with the program's process id once it runs, before the run waits for its end.
  std::function<void(pid_t)> whileRunning;
};

struct RunResult {
  int status = -1;           // exit status (the code modulo 256); -1 when killed by a signal
  long long exitCode = -1;   // WYX_EXIT_CODE_FILE; -1 when not written
  bool dumpWritten = false;  // WYX_VARIABLES_DUMP exists after the run
  std::map<std::string, std::string> variables;  // the dump, unescaped
  std::vector<JournalLine> journal;       // without the start-up forms' lines
  std::vector<JournalLine> startupForms;  // FORM and CLOSE of SetupSplash and SetupInit
  std::string stderrText;

  // Texts (field 2) of the MESSAGEBOX lines, in order.
  std::vector<std::string> MessageBoxTexts() const;
  // Captions (field 1) of the MESSAGEBOX lines.
  std::vector<std::string> MessageBoxCaptions() const;
};

class SetupFolder {
 public:
  SetupFolder();
  ~SetupFolder();
  SetupFolder(const SetupFolder&) = delete;
  SetupFolder& operator=(const SetupFolder&) = delete;

  const fs::path& Dir() const { return dir_; }
  fs::path SourceDir() const { return dir_ / "src"; }
  fs::path OutDir() const { return dir_ / "out"; }
  fs::path RootDir() const { return dir_ / "root"; }  // WYX_ROOT of every run
  // A lower-case name: the "/l=" switch lower-cases its value (the folders above are found in
  // any letter case, as Windows paths are).
  fs::path TracePath() const { return dir_ / "trace.log"; }
  // The host folder of the profile's TEMP under RootDir() (created with the root).
  fs::path TempFolder();

  // Writes `content` to SourceDir() / relative, creating folders.
  fs::path WriteFile(const std::string& relative, const std::string& content);
  // product-code and revision-code lines (and a title) for a script source.
  static std::string Header();
  // Writes `source` as src/setup.wys and runs wyxpack -o out/<base> (its default engine)
  // --wyx-lib <wyxLib> (WyxLibPath() when empty). Returns out/<base>; throws std::runtime_error
  // with wyxpack's output when it fails.
  fs::path Build(const std::string& source, const std::string& base = "setup", const fs::path& wyxLib = {});
  // As Build, then every disabled line of the built setup's script is enabled: a setup whose
  // script wyxpack's validation would refuse (write its faulty lines "[disabled] ..."), for
  // tests of the engine's own validation.
  fs::path BuildWithDisabledLinesEnabled(const std::string& source);
  // Writes `source` as src/<out's stem>.wys and runs wyxpack --light -o `out` (its default
  // engine's modules): a light-mode setup. Returns `out`; throws as Build does.
  fs::path BuildLight(const std::string& source, const fs::path& out);
  // Runs `program` with `args` (each one argv item).
  RunResult Run(const fs::path& program, const std::vector<std::string>& args, const RunOptions& options = {});
  // The trace file (UTF-16LE, CR LF) as its lines; empty when there is none.
  std::vector<std::string> ReadTrace(const fs::path& file) const;
  std::vector<std::string> ReadTrace() const { return ReadTrace(TracePath()); }
  // Names of the entries of TempFolder(), sorted.
  std::vector<std::string> TempEntries();

 private:
  wyx::test::TempDir temp_;  // removed with its read-only extracted folders
  fs::path dir_;
};

// Writes a wyx.lib: the image of WyxLibPath() without its appended data, then the English
// default block, then for each block its name line and the default texts with `lines` changed.
struct LanguageBlock {
  std::string name;                                   // "German"
  std::vector<std::pair<int, std::string>> lines;     // 1-based block line -> text
};
void WriteWyxLibWithLanguages(const fs::path& target, const std::vector<LanguageBlock>& blocks);

// Writes a 7z archive of `entries` (path inside the archive, content), paths taken as given:
// tests can build archives whose entries try to leave their target.
void WriteSevenZip(const fs::path& target, const std::vector<std::pair<std::string, std::string>>& entries);

// The rows of a query of a package (each field as text); none when it cannot be opened or run.
std::vector<std::vector<std::string>> PackageRows(const fs::path& package, const std::string& sql);

// A whole file as bytes.
std::string ReadBytes(const fs::path& file);
// Writes a whole file (throws std::runtime_error when it cannot).
void WriteBytes(const fs::path& file, const std::string& bytes);
// Waits for a file that a program still running will write (a wait, never a time limit that
// decides a result: the test's own time-out ends a program that never comes); whether it came.
bool AwaitFile(const fs::path& file);
// A page with a Cancel button, shown without waiting, so that a run's wait has a dialog to cancel.
std::string CancelPage();

// The entry names of an archive libarchive can read, sorted; nothing when it cannot list them.
std::optional<std::vector<std::string>> ArchiveNames(const fs::path& archive);

}  // namespace wyx::e2e
