// The phases of a setup run, from the units' start to the exit code: the preparation before the
// splash, the splash and preload (<SetupSplash>), the run (<RunScript>), the release of the
// script (<Free>) and the removal of the support folder (<CachedSupportDir>).
#include "engine/exec/run/startup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/exec/run/executor.h"
#include "engine/exec/services/product_cache.h"
#include "engine/exec/run/shown_text.h"
#include "engine/script/languages.h"
#include "engine/script/message_table.h"
#include "engine/script/setup_script.h"
#include "engine/script/variable_manager.h"
#include "engine/script/wizard_caption.h"
#include "engine/support/trace_log.h"
#include "platform/ui/services.h"
#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace fs = std::filesystem;
using support::TraceIgnoredFailure;
using support::WriteTraceLog;

namespace {

using win::AddBackslash;

// The start-up's own files (resource archive, package, splash picture) are read next, by
// readers that would wait forever on a FIFO: these tests ask for a regular file, not for the
// existence of one (win::HostFileExists).
bool IsRegularFile(const std::string& hostPath) {
  struct stat st{};
  return !hostPath.empty() && ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string HostPath(SetupRun& run, const std::string& winPath) {
  auto r = run.Root().ToHostPath(winPath);
  return r ? r->string() : std::string();
}

// Compatibility values; a store that cannot take them is ignored, with its trace line.
void WriteCompatibilityValues(SetupRun& run) {
  try {
    const win::Profile& p = run.Root().profile();
    if (!p.IsNT()) return;
    // A value that is already in place is not written again: a write costs the store a sync.
    auto put = [&](win::RootKey root, const std::string& key, const std::string& name, const win::RegValue& v) {
      win::Registry& reg = run.Root().registry();
      if (reg.GetValue(root, key, name) != v) reg.SetValue(root, key, name, v);
    };
    const std::string& program = run.engine.ProgramFile;
    if (p.major > 6 || (p.major == 6 && p.minor >= 1)) {
      put(win::RootKey::ClassesRoot, "Applications\\" + win::WindowsNamePart(program), "IsHostApp",
          win::RegValue::Sz(""));
    } else if (p.major == 6 && p.minor == 0) {
      put(win::RootKey::CurrentUser,
          "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted",
          program, win::RegValue::Dword(32));
    }
  } catch (const win::Error& e) {
    TraceIgnoredFailure("writing the compatibility values", e.what());
  }
}

// The units' own start: folders captured, the stand-in ready.
void InitializeEngineUnits(SetupRun& run) {
  EngineState& st = run.engine;
  const win::KnownFolders known = win::GetKnownFolders(run.Root().profile());
  st.WindowsFolder = AddBackslash(known.windows);
  st.SystemFolder = AddBackslash(known.system);
  st.TempFolder = AddBackslash(known.temp);
  // The maker's per-user folder; nothing else in the engine uses it.
  // Made once per machine: every later start finds it in one call.
  const std::string maker = HostPath(run, AddBackslash(known.local_app_data) + "Sorvelle");
  if (maker.empty()) return;
  std::error_code ec;
  const bool made = ::mkdir(maker.c_str(), 0700) == 0 || (errno == ENOENT && fs::create_directories(maker, ec));
  if (made) ::chmod(maker.c_str(), 0700);
}

void TraceAll(std::initializer_list<const char*> tags) {
  for (const char* t : tags) WriteTraceLog(t);
}

// The start-up's error boxes; those of the exit-code table belong to the preparing form, the
// runtime error's box has no owner.
void StartupBox(SetupRun& run, const std::string& text, bool owned = true) {
  const EngineState& st = run.engine;
  if (st.SilentMode) return;
  run.ports.dialogs->MessageBox(owned ? run.ports.startupForms->PreparingForm() : 0, ShownText(run, text),
                                script::WizardCaption(st.WizardTitle, st.ShowTitleOnly), ui::MB_OK | ui::MB_ICONERROR);
}

// Thrown inside the protected part to leave with an exit code of the table.
struct StartupExit {
  int code;
};

// Before the splash: the program's own place, the language texts of wyx.lib and the switches.
// Returns the engine's host path.
std::string PrepareRun(SetupRun& run, int argc, char** argv) {
  EngineState& st = run.engine;
  InitializeEngineUnits(run);
  std::error_code ec;
  std::string programHost = fs::read_symlink("/proc/self/exe", ec).string();
  if (programHost.empty()) programHost = fs::absolute(argc > 0 ? argv[0] : "wyxstub").string();
  st.ProgramFile = run.Root().ToWindowsPath(programHost);
  WriteCompatibilityValues(run);
  win::BindToFirstProcessor();
  st.SupportDir.clear();
  st.ProgramFolder = win::WindowsFolderPart(st.ProgramFile);
  std::string name = win::WindowsNamePart(st.ProgramFile);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  st.ProgramBaseName = name;
  st.InstanceTempFolder = st.TempFolder;
  if (const std::string temp = HostPath(run, st.TempFolder); !temp.empty() && !win::HostDirectoryExists(temp)) {
    fs::create_directories(temp, ec);
    ::chmod(temp.c_str(), 0700);
  }
  // The language block behind wyx.lib's image, read in memory. The library itself is bound when
  // the resource archive is extracted, so a run that stops before then does not load it.
  const std::string libraryHost = HostPath(run, st.ProgramFolder + "wyx.lib");
  try {
    std::string tail;
    // The profile is the machine: the user language it names is what Windows would answer,
    // and the host's locale stands in only when it names none.
    const win::Profile& profile = run.Root().profile();
    const std::uint32_t userLanguage =
        profile.language_id_set ? profile.language_id : script::GetDefaultLanguageId(true, false);
    if (script::ReadAppendedData(libraryHost, tail))
      script::LoadLanguageText(tail, script::LCIDToLanguageName(userLanguage), script::Messages());
  } catch (const script::DamagedScriptError& e) {
    // A library without a language block (or not an image) leaves the English texts.
    TraceIgnoredFailure("reading the language block of wyx.lib", e.what());
  } catch (const std::system_error& e) {  // nor does one that cannot be read
    TraceIgnoredFailure("reading the language block of wyx.lib", e.what());
  }
  st.ResourceArchivePath = st.ProgramFolder + st.ProgramBaseName + ".res";

  // The switches.
  std::vector<std::string> parameters;
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
  std::vector<std::string> all{st.ProgramFile};
  all.insert(all.end(), parameters.begin(), parameters.end());
  const StartupSwitches sw = ReadSwitches(win::JoinCommandLine(all), parameters);
  st.CommandLineTail = sw.CommandLineTail;
  st.SilentMode = sw.Silent;
  st.UpdateMode = sw.Update;
  st.GpoFile = sw.GpoFile;
  st.GpoPath = sw.GpoFile.empty() ? "" : win::WindowsFolderPart(sw.GpoFile);
  st.SfxFile = sw.SfxFile;
  st.SfxPath = sw.SfxFile.empty() ? "" : win::WindowsFolderPart(sw.SfxFile);
  st.SfxFileName = win::WindowsNamePart(sw.SfxFile);
  st.SourcesFolder = sw.SourcesFolder;
  st.LogFileName = sw.LogFile;
  st.CommandLineVariables = sw.CommandLineVariables;
  run.variables.SetSilentMode(sw.Silent);
  run.variables.SetCommandLineVariables(sw.CommandLineVariables);
  support::SetLogFileName(sw.LogFile.empty() ? std::string() : HostPath(run, sw.LogFile));
  return programHost;
}

// <StubSize>, <StubData>, <GlobalLists>: the script behind the engine's image, read once.
void LoadScript(SetupRun& run, const std::string& programHost) {
  WriteTraceLog("    <StubSize>");
  std::string overlay;
  if (!script::ReadAppendedData(programHost, overlay)) {
    StartupBox(run, "For internal use only");
    throw StartupExit{kExitNoScript};
  }
  TraceAll({"    </StubSize>", "    <StubData>"});  // the whole file was read once, in memory
  WriteTraceLog("    </StubData>");
  WriteTraceLog("    <GlobalLists>");
  run.engine.Script = script::ParseScriptOverlayText(overlay);
  WriteTraceLog("    </GlobalLists>");
}

// <SupportDir>, <ExtractArchive>: the support folder made and the resource archive extracted
// into it. Returns the folder's host path.
std::string FillSupportFolder(SetupRun& run) {
  EngineState& st = run.engine;
  WriteTraceLog("    <SupportDir>");
  std::string supportHost;
  st.SupportDir = CreateSupportFolder(run.Root().files(), st.TempFolder, supportHost);
  run.supportFolder.Remember(supportHost);
  WriteTraceLog("    </SupportDir>");

  WriteTraceLog("    <ExtractArchive>");
  const std::string archiveHost = HostPath(run, st.ResourceArchivePath);
  if (!IsRegularFile(archiveHost)) {
    StartupBox(run, script::Messages().msgSetupResourceNotFound);
    throw StartupExit{kExitNoResource};
  }
  std::string archiveError;
  run.archiveLibrary.Load(HostPath(run, st.ProgramFolder + "wyx.lib"));
  if (!run.archiveLibrary.ExtractAll(archiveHost, supportHost, archiveError)) {
    StartupBox(run, script::Messages().msgSetupResourceDecompression);
    throw StartupExit{kExitResourceDecompression};
  }
  WriteTraceLog("    </ExtractArchive>");
  return supportHost;
}

// <ExtractResource>, <ResourcePath>: the package beside the engine, copied into the support
// folder.
void CopyPackage(SetupRun& run) {
  EngineState& st = run.engine;
  WriteTraceLog("    <ExtractResource>");
  const std::string base = st.ProgramFolder + st.ProgramBaseName;
  // Each source is looked up once (a missing one costs a listing of the folder, for its other
  // spellings); a source that is not there is not copied, as its copy could only fail.
  const char* const extensions[] = {".msi", ".msp"};
  std::string sourceHosts[2];
  bool present[2];
  for (int i = 0; i < 2; ++i) {
    sourceHosts[i] = HostPath(run, base + extensions[i]);
    present[i] = IsRegularFile(sourceHosts[i]);
  }
  if (!present[0] && !present[1]) {
    StartupBox(run, script::Messages().msgSetupDatabaseNotFound);
    throw StartupExit{kExitNoPackage};
  }
  WriteTraceLog("    </ExtractResource>");

  WriteTraceLog("    <ResourcePath>");
  for (int i = 0; i < 2; ++i) {
    if (!present[i]) continue;
    const std::string target = st.SupportDir + st.ProgramBaseName + extensions[i];
    const std::string targetHost = HostPath(run, target);
    // The support folder lives only for the run: the copy is whole for every reader but not
    // flushed to disk.
    if (win::CopyHostFile(sourceHosts[i], targetHost, 0644 & win::NewFileMode(), win::Durability::Unflushed) != 0)
      continue;
    // A fresh copy is writable and carries no kept bits but the archive bit; only a copy that
    // shows more (a stale record of an earlier run) is set back, as a write syncs the store.
    const auto attributes = run.Root().files().GetAttributes(target);
    if (attributes && (*attributes & ~(win::FILE_ATTRIBUTE_ARCHIVE | win::FILE_ATTRIBUTE_NORMAL)) != 0)
      run.Root().files().SetAttributes(target, win::FILE_ATTRIBUTE_NORMAL);
  }
  WriteTraceLog("    </ResourcePath>");
  st.DataFolder = st.ProgramFolder + "data\\";
}

// <Dialogs>: the dialog engine started and every displayed dialog loaded, the preparing form's
// bar stepping once per dialog.
void PreloadDialogs(SetupRun& run, bool forms) {
  EngineState& st = run.engine;
  WriteTraceLog("    <Dialogs>");
  std::vector<size_t> dialogLines;
  for (size_t i = 0; i < st.Script.LineCount(); ++i)
    if (st.Script.CommandNames[i] == "Display Dialog" && st.Script.LineFlags[i] != "C") dialogLines.push_back(i);
  if (forms) run.ports.startupForms->SetProgress(0, static_cast<int>(dialogLines.size()), 1);
  run.ports.dialogPreload->InitDialogs(run, st.SupportDir);
  for (size_t i : dialogLines) {
    run.ports.dialogPreload->LoadDialog(std::to_string(i), st.SupportDir + st.Script.Parameter(i, 1) + ".dfm");
    if (forms) run.ports.startupForms->StepProgress();
  }
  WriteTraceLog("    </Dialogs>");
}

}  // namespace

FormPosition PreparingFormPosition(int splashLeft, int splashTop, int splashWidth, int splashHeight,
                                   int formWidth, int formHeight, int screenWidth, int screenHeight) {
  FormPosition p;
  p.left = splashLeft + splashWidth / 2 + 50;
  p.top = splashTop + splashHeight + 25;
  p.top = std::min(p.top, screenHeight - 45 - formHeight);
  p.left = std::min(p.left, screenWidth - 25 - formWidth);
  return p;
}

void RunScript(SetupRun& run, const std::string& packagePath) {
  std::exception_ptr raised;
  try {
    ExecuteScript(run, packagePath, {});
  } catch (...) {  // held while the cache is tidied, then raised again below
    raised = std::current_exception();
  }
  EngineState& st = run.engine;
  if (st.SecondInstance) return;  // the cache belongs to the run that is active
  TidyProductCache(run, *run.ports.cacheTidier);
  if (raised) std::rethrow_exception(raised);
}

namespace {

// The phases in order; the exit code.
int RunSetup(SetupRun& run, int argc, char** argv) {
  EngineState& st = run.engine;
  std::string programHost;
  // Before the protected part an error ends the process without a box, as the runtime's own
  // error box is off; a line on stderr says why.
  try {
    programHost = PrepareRun(run, argc, argv);
  } catch (const std::exception& e) {  // the run's first boundary: any failure of the preparation ends it
    std::fprintf(stderr, "wyxstub: %s\n", e.what());
    return st.EngineExitCode = kExitRuntimeError;
  }

  TraceAll({"<Quorvane>", "  <SetupSplash>"});
  const bool forms = !st.SilentMode && !st.UpdateMode;
  try {
    if (forms) {
      const std::string splash = HostPath(run, st.ProgramFolder + "setup.bmp");
      run.ports.startupForms->Show(IsRegularFile(splash) ? splash : std::string());
    }
  } catch (const std::exception& e) {  // a splash that cannot be shown ends the run as above
    std::fprintf(stderr, "wyxstub: %s\n", e.what());
    return st.EngineExitCode = kExitRuntimeError;
  }

  try {  // the protected part: its errors are the runtime error's box
    LoadScript(run, programHost);
    // A script that installs has the installer's process start while the support folder, the
    // package and the dialogs are made ready, and its first lines run; it opens the package
    // once the package is in place.
    const auto& names = st.Script.CommandNames;
    const bool installs = std::find(names.begin(), names.end(), "Apply Changes") != names.end();
    if (installs) run.ports.installer->Prepare(run.Root());
    FillSupportFolder(run);
    CopyPackage(run);
    if (installs) run.ports.installer->PreparePackage(HostPath(run, st.SupportDir + st.ProgramBaseName + ".msi"));
    PreloadDialogs(run, forms);
    if (forms) run.ports.startupForms->Close();
    TraceAll({"  </SetupSplash>", "  <RunScript>"});
    RunScript(run, st.SupportDir + st.ProgramBaseName + ".msi");
    TraceAll({"  </RunScript>", "  <Free>"});
    st.Script = script::SetupScript();
    WriteTraceLog("  </Free>");
  } catch (const StartupExit& e) {
    // From the script's reading to the archive's extraction the run ends at once: no closing
    // tags, and the support folder stays behind.
    return st.EngineExitCode = e.code;
  } catch (const std::exception& e) {  // the protected part's boundary: every failure is the box
    StartupBox(run, script::Messages().msgRuntimeErrorInstall + e.what(), false);
    st.EngineExitCode = kExitRuntimeError;
  } catch (...) {
    StartupBox(run, script::Messages().msgRuntimeErrorInstall + "unknown exception", false);
    st.EngineExitCode = kExitRuntimeError;
  }

  WriteTraceLog("  <CachedSupportDir>");
  run.ports.iis->EndRun();
  run.supportFolder.Remove();
  TraceAll({"  </CachedSupportDir>", "</Quorvane>"});
  return st.EngineExitCode;
}

}  // namespace

int SetupMain(int argc, char** argv, Ports ports, std::shared_ptr<win::Root> root) {
  if (const auto missing = MissingRequiredPorts(ports); !missing.empty()) {
    std::string names;
    for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
    std::fprintf(stderr, "wyxstub: this build lacks the %s port%s it needs to run a setup\n", names.c_str(),
                 missing.size() > 1 ? "s" : "");
    return kExitMissingPort;
  }
  SetupRun run(std::move(ports), std::move(root));
  const int code = RunSetup(run, argc, argv);
  DumpVariablesIfAsked(run);
  return code;
}

}  // namespace wyx::exec
