// The engine values of one setup run: set by the start-up, read and refreshed by the executor
// and the command handlers. Part of the run object (setup_run.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/script/setup_script.h"

namespace wyx::exec {

struct EngineState {
  // --- set by the start-up (all Windows paths, folders with a trailing backslash) ---
  std::string ProgramFile;          // full path of the running engine
  std::string ProgramFolder;        // EXEDIR, ROOTDIR
  std::string ProgramBaseName;      // file name without folder and extension
  std::string TempFolder;           // TEMPDIR
  std::string InstanceTempFolder;   // the second copy kept for the single-instance marker
  std::string ResourceArchivePath;  // ProgramFolder + base name + ".res"
  std::string CommandLineTail;      // CMDLINE
  std::string SourcesFolder;        // "/p=" or "-p=" value; replaces the media folder when set
  std::string GpoFile;              // "/g=" value
  std::string SfxFile;              // "/m=" value
  std::string GpoPath;              // folder of GpoFile, trailing backslash ("" without "/g=")
  std::string SfxPath;              // folder of SfxFile, trailing backslash ("" without "/m=")
  std::string SfxFileName;          // name of SfxFile without folder
  std::string WindowsFolder;        // captured at unit start-up, trailing backslash
  std::string SystemFolder;         // likewise
  bool UpdateMode = false;          // "update" / "updatesetup" switch
  std::vector<std::string> CommandLineVariables;  // pairs: upper-case name, value
  std::string SupportDir;           // SUPPORTDIR, empty until created
  std::string DataFolder;           // ProgramFolder + "data\"
  std::string DefaultTargetFolder;  // TARGETDIR before the bootstrap (empty in a fresh run)
  std::string PackagePath;          // the package of the run: SUPPORTDIR + base name + ".msi"

  // --- refreshed by the executor before every line ---
  bool SilentMode = false;          // from the switches, then from SILENT
  std::string LogFileName;          // from "/l=", then from LOGGED
  std::string WizardTitle;          // TITLE, the caption of the engine's own message boxes
  bool ShowTitleOnly = false;       // ZELKLOGO is exactly "TRUE": the caption is the title alone
  std::string CurrentLanguage;
  std::string InstalledRevisionFolder;
  std::string InstallPlatform = "Win32";  // "Win32", "ia64" or "x64" (Set 64 Bit Mode)
  // KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0: the view of the registry reads of the run's machine,
  // chosen by SelectRegistryView for one command and set back by ResetRegistryView.
  std::uint32_t RegistryViewFlags = 0;
  std::string RunProductCode;       // ProductCode as it stood when the run started

  // --- the loaded script ---
  script::SetupScript Script;
  // Label name in upper case -> line index of its Label line (rebuilt at the start of a run).
  std::unordered_map<std::string, std::size_t> ScriptLabels;

  // The dialog engine's progress thread is running (set and read by the wizard's dialogs).
  bool ThreadProgressActive = false;

  // --- the end of the process ---
  // The run returned at once because another run of this single-instance setup is active: the
  // tidying after the run leaves that run's marker, state file and cache alone.
  bool SecondInstance = false;
  int EngineExitCode = 0;
  bool ExitCodeSetByScript = false;  // a command set EngineExitCode explicitly
};

}  // namespace wyx::exec
