// Start-up and shutdown of the setup engine: from the process's first step to its exit code.
#include "engine/exec/startup.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "engine/exec/executor.h"
#include "engine/exec/startup_hooks.h"
#include "engine/script/message_table.h"
#include "engine/script/setup_script.h"
#include "engine/script/variable_manager.h"
#include "engine/support/trace_log.h"
#include "platform/archive/wyx_archive.h"
#include "platform/ui/journal.h"
#include "platform/ui/services.h"
#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/root.h"

namespace wyx::exec {

namespace fs = std::filesystem;
using support::WriteTraceLog;

namespace {

using win::ToLowerAscii;
using win::ToUpperAscii;
using win::WithBackslash;

// "/word" or "-word", the word compared without letter case.
bool IsSwitch(const std::string& parameter, std::initializer_list<const char*> words) {
  if (parameter.size() < 2 || (parameter[0] != '/' && parameter[0] != '-')) return false;
  const std::string word = ToLowerAscii(std::string_view(parameter).substr(1));
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

bool ValuedSwitch(const std::vector<std::string>& parameters, const char* text, std::string& value) {
  for (const auto& p : parameters) {
    std::string lower = ToLowerAscii(p);
    if (lower.find(text) != std::string::npos) {
      value = lower.substr(3);
      return true;
    }
  }
  return false;
}

bool IsRegularFile(const std::string& hostPath) {
  struct stat st{};
  return !hostPath.empty() && ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& hostPath) {
  struct stat st{};
  return !hostPath.empty() && ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HostPath(EngineState& st, const std::string& winPath) {
  auto r = WindowsRoot(st).ToHostPath(winPath);
  return r ? r->string() : std::string();
}

// wyx.lib, bound by the two exports the start-up calls. Kept loaded for the rest of the process.
class ArchiveLibrary {
 public:
  ~ArchiveLibrary() {
    if (handle_) ::dlclose(handle_);
  }
  bool Load(const std::string& hostPath) {
    if (handle_) return true;
    handle_ = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return false;
    extract_ = reinterpret_cast<decltype(extract_)>(::dlsym(handle_, "ExtractArchive"));
    error_ = reinterpret_cast<decltype(error_)>(::dlsym(handle_, "GetLastArchiveError"));
    if (!extract_ || !error_) {
      ::dlclose(handle_);
      handle_ = nullptr;
      return false;
    }
    return true;
  }

  // Every entry of the archive into `destination`, existing files overwritten, the archive's
  // folders kept. No list is handed over: the library extracts every entry then, which is what
  // a list of all entries asks for, without reading a solid archive once more to list it.
  bool ExtractAll(const std::string& archive, const std::string& destination, std::string& error) {
    error.clear();
    if (!handle_) {
      error = "the archive library wyx.lib cannot be loaded";
      return false;
    }
    if (extract_(archive.c_str(), 1, destination.c_str(), nullptr, 0, "", &NoPassword, nullptr, nullptr,
                 nullptr, nullptr) != 0)
      return true;
    error = "#" + std::to_string(error_(0));
    return false;
  }

 private:
  static int32_t NoPassword(char*, uint32_t, void*) { return 0; }

  void* handle_ = nullptr;
  decltype(&::ExtractArchive) extract_ = nullptr;
  decltype(&::GetLastArchiveError) error_ = nullptr;
};

ArchiveLibrary& Library() {
  static ArchiveLibrary library;
  return library;
}

// The support folder this process created, as the host knows it.
struct CreatedFolder {
  std::string host;
  dev_t dev = 0;
  ino_t ino = 0;
};
CreatedFolder g_supportFolder;

void RemoveCreatedSupportFolder() {
  if (g_supportFolder.host.empty()) return;
  struct stat st{};
  // Only the folder this process made: a folder put in its place, or a link, stays.
  if (::lstat(g_supportFolder.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_dev == g_supportFolder.dev && st.st_ino == g_supportFolder.ino)
    RemoveFolderTree(g_supportFolder.host);
  g_supportFolder = {};
}

// Step 1: compatibility values; every error is ignored.
void WriteCompatibilityValues(EngineState& st) {
  try {
    const win::Profile& p = WindowsRoot(st).profile();
    if (!p.IsNT()) return;
    // A value that is already in place is not written again: a write costs the store a sync.
    auto put = [&](win::RootKey root, const std::string& key, const std::string& name, const win::RegValue& v) {
      win::Registry& reg = WindowsRoot(st).registry();
      if (reg.GetValue(root, key, name) != v) reg.SetValue(root, key, name, v);
    };
    if (p.major > 6 || (p.major == 6 && p.minor >= 1)) {
      put(win::RootKey::ClassesRoot, "Applications\\" + win::WindowsNamePart(st.ProgramFile), "IsHostApp",
          win::RegValue::Sz(""));
    } else if (p.major == 6 && p.minor == 0) {
      put(win::RootKey::CurrentUser,
          "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted",
          st.ProgramFile, win::RegValue::Dword(32));
    }
  } catch (...) {
  }
}

// The units' own start: folders captured, the store and the stand-in ready.
void InitializeEngineUnits(EngineState& st) {
  const win::KnownFolders known = win::GetKnownFolders(WindowsRoot(st).profile());
  st.WindowsFolder = WithBackslash(known.windows);
  st.SystemFolder = WithBackslash(known.system);
  st.TempFolder = WithBackslash(known.temp);
  // The maker's per-user folder; nothing else in the engine uses it.
  std::error_code ec;
  const std::string maker = HostPath(st, WithBackslash(known.local_app_data) + "Sorvelle");
  if (!maker.empty() && fs::create_directories(maker, ec)) ::chmod(maker.c_str(), 0700);
  script::ScriptVariables();
}

void TraceAll(std::initializer_list<const char*> tags) {
  for (const char* t : tags) WriteTraceLog(t);
}

// The start-up's error boxes; those of the exit-code table belong to the preparing form, the
// runtime error's box has no owner.
void StartupBox(EngineState& st, const std::string& text, bool owned = true) {
  if (st.SilentMode) return;
  ui::MessageBox(owned ? CurrentStartupHooks().forms->PreparingForm() : 0, text,
                 script::WizardCaption(st.WizardTitle, st.ShowTitleOnly), ui::MB_OK | ui::MB_ICONERROR);
}

// Thrown inside the protected part to leave for step 25 with an exit code of the table.
struct StartupExit {
  int code;
};

}  // namespace

// --- switches ---

std::string CommandLineTail(std::string_view raw) {
  if (!raw.empty() && raw.front() == '"') {
    const size_t close = raw.find('"', 1);
    if (close == std::string_view::npos || close + 2 > raw.size()) return {};
    return std::string(raw.substr(close + 2));
  }
  const size_t blank = raw.find(' ');
  if (blank == std::string_view::npos) return {};
  return std::string(raw.substr(blank + 1));
}

StartupSwitches ReadSwitches(std::string_view raw, const std::vector<std::string>& parameters) {
  StartupSwitches s;
  s.CommandLineTail = CommandLineTail(raw);
  for (const auto& p : parameters) {
    if (IsSwitch(p, {"s", "qn"})) s.Silent = true;
    if (IsSwitch(p, {"update", "updatesetup"})) s.Update = true;
  }
  ValuedSwitch(parameters, "/g=", s.GpoFile);
  ValuedSwitch(parameters, "/m=", s.SfxFile);
  if (!ValuedSwitch(parameters, "/l=", s.LogFile)) ValuedSwitch(parameters, "-l=", s.LogFile);
  if (!ValuedSwitch(parameters, "/p=", s.SourcesFolder)) ValuedSwitch(parameters, "-p=", s.SourcesFolder);
  for (const auto& p : parameters) {
    if (p.empty() || p[0] == '/' || p[0] == '-') continue;
    const size_t eq = p.find('=');
    if (eq == std::string::npos) continue;
    s.CommandLineVariables.push_back(ToUpperAscii(std::string_view(p).substr(0, eq)));
    s.CommandLineVariables.push_back(p.substr(eq + 1));
  }
  return s;
}

FormPosition PreparingFormPosition(int splashLeft, int splashTop, int splashWidth, int splashHeight,
                                   int formWidth, int formHeight, int screenWidth, int screenHeight) {
  FormPosition p;
  p.left = splashLeft + splashWidth / 2 + 50;
  p.top = splashTop + splashHeight + 25;
  p.top = std::min(p.top, screenHeight - 45 - formHeight);
  p.left = std::min(p.left, screenWidth - 25 - formWidth);
  return p;
}

// --- the support folder ---

std::string CreateSupportFolder(const win::FileSystem& files, const std::string& tempFolder,
                                std::string& hostPath, int limit) {
  for (int n = 1; n <= limit; ++n) {
    const std::string win = tempFolder + "wyx" + std::to_string(n);
    auto host = files.ToHostPath(win);
    if (!host) throw std::runtime_error(host.error());
    if (::mkdir(host->c_str(), 0700) == 0) {
      hostPath = host->string();
      return win + "\\";
    }
    if (errno != EEXIST) throw std::runtime_error(win + ": " + std::strerror(errno));
  }
  throw std::runtime_error("No free support folder " + tempFolder + "wyx1 to wyx" + std::to_string(limit));
}

bool RemoveFolderTree(const std::string& hostPath) { return win::RemoveHostTree(hostPath); }

// --- the run ---

void RunScript(EngineState& st, const std::string& packagePath) {
  std::exception_ptr raised;
  try {
    ExecuteScript(st, packagePath, {});
  } catch (...) {
    raised = std::current_exception();
  }
  if (st.SecondInstance) return;  // the cache belongs to the run that is active
  StartupHooks& hooks = CurrentStartupHooks();
  try {
    const std::string keep = script::ExpandCompilerVariables(st.Script, "#CACHESOURCES#");
    if (!keep.empty() && ToUpperAscii(keep) == "FALSE" && st.Script.RunMode == 2) hooks.cache->RemoveCachedSources(st);
  } catch (...) {
  }
  try {
    hooks.cache->SaveCacheState(st);
  } catch (...) {
  }
  if (raised) std::rethrow_exception(raised);
}

int SetupMain(int argc, char** argv) {
  EngineState& st = Engine();
  StartupHooks& hooks = CurrentStartupHooks();
  std::string programHost;
  std::vector<std::string> parameters;
  // Before the protected part an error ends the process without a box, as the runtime's own
  // error box is off; a line on stderr says why.
  try {
    InitializeEngineUnits(st);
    std::error_code ec;
    programHost = fs::read_symlink("/proc/self/exe", ec).string();
    if (programHost.empty()) programHost = fs::absolute(argc > 0 ? argv[0] : "wyxstub").string();
    st.ProgramFile = WindowsRoot(st).ToWindowsPath(programHost);
    WriteCompatibilityValues(st);                  // 1
    script::BindToFirstProcessor();                // 2
    st.SupportDir.clear();                         // 3
    st.ProgramFolder = win::WindowsFolderPart(st.ProgramFile);
    std::string name = win::WindowsNamePart(st.ProgramFile);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    st.ProgramBaseName = name;
    st.InstanceTempFolder = st.TempFolder;
    if (const std::string temp = HostPath(st, st.TempFolder); !temp.empty() && !IsFolder(temp)) {
      fs::create_directories(temp, ec);
      ::chmod(temp.c_str(), 0700);
    }
    // 4: the language block behind wyx.lib's image, read in memory. The library itself is bound
    // when the resource archive is extracted, so a run that stops before then does not load it.
    const std::string libraryHost = HostPath(st, st.ProgramFolder + "wyx.lib");
    try {
      std::string tail;
      // The profile is the machine: the user language it names is what Windows would answer,
      // and the host's locale stands in only when it names none.
      const win::Profile& profile = WindowsRoot(st).profile();
      const std::uint32_t userLanguage =
          profile.language_id_set ? profile.language_id : script::GetDefaultLanguageId(true, false);
      if (script::ReadAppendedData(libraryHost, tail))
        script::LoadLanguageText(tail, script::LCIDToLanguageName(userLanguage), script::Messages());
    } catch (...) {
      // A library without a language block (or not an image) leaves the English texts.
    }
    st.ResourceArchivePath = st.ProgramFolder + st.ProgramBaseName + ".res";  // 5
    for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
    std::vector<std::string> all{st.ProgramFile};
    all.insert(all.end(), parameters.begin(), parameters.end());
    const StartupSwitches sw = ReadSwitches(win::JoinCommandLine(all), parameters);  // 6-9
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
    script::ScriptVariables().SetSilentMode(sw.Silent);
    script::ScriptVariables().SetCommandLineVariables(sw.CommandLineVariables);
    support::SetLogFileName(sw.LogFile.empty() ? std::string() : HostPath(st, sw.LogFile));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wyxstub: %s\n", e.what());
    return st.EngineExitCode = kExitRuntimeError;
  }

  TraceAll({"<Quorvane>", "  <SetupSplash>"});  // 10
  const bool forms = !st.SilentMode && !st.UpdateMode;
  try {
    if (forms) {  // 11
      const std::string splash = HostPath(st, st.ProgramFolder + "setup.bmp");
      hooks.forms->Show(IsRegularFile(splash) ? splash : std::string());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wyxstub: %s\n", e.what());
    return st.EngineExitCode = kExitRuntimeError;
  }

  try {  // 12: the protected part
    WriteTraceLog("    <StubSize>");  // 13
    std::string overlay;
    if (!script::ReadAppendedData(programHost, overlay)) {
      StartupBox(st, "For internal use only");
      throw StartupExit{kExitNoScript};
    }
    TraceAll({"    </StubSize>", "    <StubData>"});  // 14: the whole file was read once, in memory
    WriteTraceLog("    </StubData>");
    WriteTraceLog("    <GlobalLists>");  // 15
    st.Script = script::ParseScriptOverlayText(overlay);
    overlay.clear();
    overlay.shrink_to_fit();
    WriteTraceLog("    </GlobalLists>");

    WriteTraceLog("    <SupportDir>");  // 16
    std::string supportHost;
    st.SupportDir = CreateSupportFolder(WindowsRoot(st).files(), st.TempFolder, supportHost);
    struct stat created{};
    if (::lstat(supportHost.c_str(), &created) == 0)
      g_supportFolder = {supportHost, created.st_dev, created.st_ino};
    WriteTraceLog("    </SupportDir>");

    WriteTraceLog("    <ExtractArchive>");  // 17
    const std::string archiveHost = HostPath(st, st.ResourceArchivePath);
    if (!IsRegularFile(archiveHost)) {
      StartupBox(st, script::Messages().msgSetupResourceNotFound);
      throw StartupExit{kExitNoResource};
    }
    std::string archiveError;
    Library().Load(HostPath(st, st.ProgramFolder + "wyx.lib"));
    if (!Library().ExtractAll(archiveHost, supportHost, archiveError)) {
      StartupBox(st, script::Messages().msgSetupResourceDecompression);
      throw StartupExit{kExitResourceDecompression};
    }
    WriteTraceLog("    </ExtractArchive>");

    WriteTraceLog("    <ExtractResource>");  // 18
    const std::string base = st.ProgramFolder + st.ProgramBaseName;
    const std::string msiHost = HostPath(st, base + ".msi"), mspHost = HostPath(st, base + ".msp");
    if (!IsRegularFile(msiHost) && !IsRegularFile(mspHost)) {
      StartupBox(st, script::Messages().msgSetupDatabaseNotFound);
      throw StartupExit{kExitNoPackage};
    }
    WriteTraceLog("    </ExtractResource>");

    WriteTraceLog("    <ResourcePath>");  // 19
    for (const char* ext : {".msi", ".msp"}) {
      const std::string target = st.SupportDir + st.ProgramBaseName + ext;
      const std::string targetHost = HostPath(st, target);
      if (win::CopyHostFile(HostPath(st, base + ext), targetHost, 0644 & win::NewFileMode()) != 0) continue;
      // A fresh copy is writable and carries no kept bits but the archive bit; only a copy that
      // shows more (a stale record of an earlier run) is set back, as a write syncs the store.
      const auto attributes = WindowsRoot(st).files().GetAttributes(target);
      if (attributes && (*attributes & ~(win::FILE_ATTRIBUTE_ARCHIVE | win::FILE_ATTRIBUTE_NORMAL)) != 0)
        WindowsRoot(st).files().SetAttributes(target, win::FILE_ATTRIBUTE_NORMAL);
    }
    WriteTraceLog("    </ResourcePath>");
    st.DataFolder = st.ProgramFolder + "data\\";

    WriteTraceLog("    <Dialogs>");  // 20
    std::vector<size_t> dialogLines;
    for (size_t i = 0; i < st.Script.LineCount(); ++i)
      if (st.Script.CommandNames[i] == "Display Dialog" && st.Script.LineFlags[i] != "C") dialogLines.push_back(i);
    if (forms) hooks.forms->SetProgress(0, static_cast<int>(dialogLines.size()), 1);
    hooks.dialogs->InitDialogs(st.SupportDir);
    for (size_t i : dialogLines) {
      hooks.dialogs->LoadDialog(std::to_string(i), st.SupportDir + st.Script.Parameter(i, 1) + ".dfm");
      if (forms) hooks.forms->StepProgress();
    }
    WriteTraceLog("    </Dialogs>");

    if (forms) hooks.forms->Close();  // 21
    TraceAll({"  </SetupSplash>", "  <RunScript>"});
    RunScript(st, st.SupportDir + st.ProgramBaseName + ".msi");
    TraceAll({"  </RunScript>", "  <Free>"});
    st.Script = script::SetupScript();
    WriteTraceLog("  </Free>");
  } catch (const StartupExit& e) {
    // 13 to 16 end at once: no closing tags, and the support folder stays behind.
    return st.EngineExitCode = e.code;
  } catch (const std::exception& e) {  // 22
    StartupBox(st, script::Messages().msgRuntimeErrorInstall + e.what(), false);
    st.EngineExitCode = kExitRuntimeError;
  } catch (...) {
    StartupBox(st, script::Messages().msgRuntimeErrorInstall + "unknown exception", false);
    st.EngineExitCode = kExitRuntimeError;
  }

  WriteTraceLog("  <CachedSupportDir>");  // 23
  RemoveCreatedSupportFolder();
  TraceAll({"  </CachedSupportDir>", "</Quorvane>"});
  return st.EngineExitCode;  // 25
}

// --- the end of the process ---

bool WriteVariablesDump(const std::string& hostPath) {
  std::vector<std::string> list;
  script::ScriptVariables().ToStrings(list);
  std::vector<std::pair<std::string, std::string>> vars;
  for (size_t i = 0; i + 1 < list.size(); i += 2) vars.emplace_back(std::move(list[i]), std::move(list[i + 1]));
  std::sort(vars.begin(), vars.end(), [](const auto& a, const auto& b) {
    const std::string ua = ToUpperAscii(a.first), ub = ToUpperAscii(b.first);
    return ua != ub ? ua < ub : a.first < b.first;
  });
  std::string text;
  for (const auto& [name, value] : vars)
    text += ui::EscapeJournalText(name) + "=" + ui::EscapeJournalText(value) + "\n";
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ok = false;
    else done += static_cast<size_t>(w);
  }
  return ::close(fd) == 0 && ok;
}

void EndProcess(int exitCode) {
  if (const char* dump = std::getenv("WYX_VARIABLES_DUMP"); dump && *dump) WriteVariablesDump(dump);
  if (const char* file = std::getenv("WYX_EXIT_CODE_FILE"); file && *file) {
    if (FILE* f = std::fopen(file, "w")) {
      std::fprintf(f, "%d", exitCode);
      std::fclose(f);
    }
  }
  std::fflush(nullptr);
  std::exit(static_cast<int>(static_cast<unsigned>(exitCode) & 0xFFu));
}

// --- hooks ---

StartupHooks& CurrentStartupHooks() {
  static StartupHooks hooks = [] {
    StartupHooks h;
    h.forms = std::make_shared<StartupForms>();
    h.dialogs = std::make_shared<DialogPreloader>();
    h.cache = std::make_shared<CacheTidier>();
    return h;
  }();
  return hooks;
}

void SetStartupHooks(StartupHooks hooks) {
  StartupHooks& current = CurrentStartupHooks();
  current.forms = hooks.forms ? std::move(hooks.forms) : std::make_shared<StartupForms>();
  current.dialogs = hooks.dialogs ? std::move(hooks.dialogs) : std::make_shared<DialogPreloader>();
  current.cache = hooks.cache ? std::move(hooks.cache) : std::make_shared<CacheTidier>();
}

}  // namespace wyx::exec
