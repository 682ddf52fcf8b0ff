// The install executor: one installer call (install, repair, advertise, removal) carried out on
// a real package, with the installer's messages to the external UI, the log, the machine-wide
// lock and a journal that undoes everything on a cancel or a failure.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "platform/msi/cabinet.h"
#include "platform/msi/condition.h"
#include "platform/msi/executor.h"
#include "platform/msi/handles.h"
#include "platform/msi/product_store.h"
#include "platform/msi/property_string.h"
#include "platform/win/folders.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace wyx::msi {

using detail::Cancelled;
using detail::Failure;
using detail::Manifest;
namespace fs = std::filesystem;

// The state one InstallerService shares with all its runs: the machine's registry and profile, the
// root under which host paths live, and the UI and log settings. Each InstallerRun copies the
// settings under the mutex when it is made, so a call that changes them later does not affect a
// run already going.
struct InstallerService::Impl {
  Impl(win::Registry& r, const win::Profile& p, fs::path root)
      : registry(r), profile(p), rootDir(std::move(root)), files(rootDir, profile), store(registry, profile) {}

  win::Registry& registry;
  const win::Profile& profile;
  fs::path rootDir;
  // Built from rootDir and profile in the initializer list; members are initialized in declaration
  // order, so rootDir must stay declared above files for this to see a constructed path.
  win::FileSystem files;
  ProductStore store;
  // Filled in by the InstallerService constructor right after it makes Impl; Guarded reaches
  // TryLockInstaller through it, so a run needs a service that has finished its constructor.
  InstallerService* owner = nullptr;

  std::mutex mutex;  // guards the settings below
  INSTALLUI_HANDLER handler = nullptr;
  uint32_t filter = 0;
  void* context = nullptr;
  // Swapped by MsiSetInternalUI, which returns the previous value; the UILevel property a run sees
  // is set separately in MachineProperties.
  uint32_t uiLevel = INSTALLUILEVEL_DEFAULT;
  uint32_t logMode = 0;
  std::string logFile;
  // MsiEnableLog stores this with INSTALLLOGATTRIBUTES_APPEND added, so each run appends to the
  // file that the enabling call started.
  uint32_t logAttributes = 0;
};

namespace {

constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// DoInstall adds this many ticks to the progress total for every row of the counted tables, beside
// the byte sizes of the files; each action that handles such rows reports it as its step size.
constexpr int kTicksPerItem = 4096;  // progress ticks of one registry value, folder, ...

// File attribute bits of the File table.
constexpr int kFileNoncompressed = 0x2000;
// SelectedFiles tests this bit first, then the noncompressed bit, and only then falls back to the
// summary word count.
constexpr int kFileCompressed = 0x4000;
// Component attribute bits.
constexpr int kComponent64Bit = 0x100;

// The local time in a strftime format.
std::string LocalTime(const char* format) {
  // The clock is read once per call, so a caller that needs both a date and a time gets them from
  // one instant only when it uses one format.
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills this local tm instead of the shared static buffer of localtime, so calls
  // from different threads do not overwrite each other's result.
  localtime_r(&t, &tm);
  char buf[48];
  // The buffer holds 48 bytes, which is enough for the three fixed formats below.
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

std::string TimeOfDay() { return LocalTime("%H:%M:%S"); }
// Used for the "Logging started" and "Logging stopped" lines of the log.
std::string DateAndTime() { return LocalTime("%m/%d/%Y  %H:%M:%S"); }
// Gives the eight-digit InstallDate value of the uninstall entry, year first.
std::string Today() { return LocalTime("%Y%m%d"); }

// The long part of a "short|long" name.
std::string LongName(std::string_view name) {
  // Example: "PROGRA~1|Program Files" gives "Program Files"; a name with no bar, such as
  // "setup.exe", is returned whole.
  size_t bar = name.find('|');
  return std::string(bar == std::string_view::npos ? name : name.substr(bar + 1));
}

// A name the tables may use for one folder or file level: no separators, no drive, not "..".
bool IsPlainName(std::string_view name) {
  // A single "." passes this test, so callers that give "." its folder meaning (the same folder as
  // the parent) check for it before calling here.
  if (name.empty() || name == "..") return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

int ToInt(const std::string& s, int fallback = 0) {
  // Both an empty text and a text that does not parse give the fallback; for example, ToInt("abc",
  // 99) returns 99.
  auto v = win::TryParseInt32(s);
  return v ? *v : fallback;
}

// All rows of a statement as texts (null fields give ""); a missing table gives no rows.
bool HasTable(MSIHANDLE db, const std::string& table) { return MsiDatabaseIsTablePersistent(db, table) == MSICONDITION_TRUE; }

// The table a "SELECT ... FROM `table` ..." reads; a package without it has no rows of it.
bool HasQueriedTable(MSIHANDLE db, const std::string& sql) {
  // Example: "SELECT `LastSequence` FROM `Media` ORDER BY ..." finds "FROM `" and cuts out
  // "Media"; the +6 skips the six characters of "FROM `" itself.
  size_t from = sql.find("FROM `");
  // A statement without a quoted table name is run as it is, and so is one whose closing backtick
  // is missing.
  if (from == std::string::npos) return true;
  size_t end = sql.find('`', from + 6);
  return end == std::string::npos || HasTable(db, sql.substr(from + 6, end - from - 6));
}

// Fields are numbered from 1 in a record, so each row's vector holds fields 1 to Count at indices
// 0 to Count-1; callers check the row size before indexing.
std::vector<std::vector<std::string>> Rows(MSIHANDLE db, const std::string& sql, MSIHANDLE params = 0) {
  std::vector<std::vector<std::string>> rows;
  // Most tables are optional: a package without one has no rows of it.
  if (!HasQueriedTable(db, sql)) return rows;
  detail::ReadRows(db, sql, params, [&rows](const detail::RowFields& rec) {
    uint32_t n = rec.Count();
    std::vector<std::string> row;
    row.reserve(n);
    for (uint32_t i = 1; i <= n; ++i) row.push_back(rec.Text(i));
    rows.push_back(std::move(row));
  });
  return rows;
}

// A file that cannot be opened gives an empty text rather than an error, which callers read as a
// file with no lines.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// Writes a file whole: a temporary beside it, then renamed over it.
bool WriteFileAtomic(const fs::path& p, const std::string& data) {
  // The temporary name is the target plus ".tmp", beside it in the same folder, so the final
  // rename stays on one file system and replaces the target in one step.
  fs::path tmp = p;
  tmp += ".tmp";
  // O_NOFOLLOW refuses a symbolic link left at the temporary name, and O_TRUNC empties a temporary
  // left behind by an earlier attempt.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const char* d = data.data();
  size_t left = data.size();
  // write may take fewer bytes than asked, so the loop advances the pointer by what was written
  // until nothing is left; a zero or failed write removes the temporary and leaves the target
  // untouched.
  while (left > 0) {
    ssize_t w = ::write(fd, d, left);
    if (w <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    d += w;
    left -= static_cast<size_t>(w);
  }
  // A failed close can mean the data did not reach the file, so it counts as failure just like a
  // failed rename, and the temporary is removed in both cases.
  if (::close(fd) != 0 || ::rename(tmp.c_str(), p.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Opens the installer log: a plain file (no link followed), readable by its owner only, also when
// it existed before.
int OpenPrivateLog(const fs::path& host, int flags) {
  // The 0600 mode applies only when the file is created; fchmod below also narrows a file that
  // already existed with wider permissions.
  int fd = ::open(host.c_str(), flags, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // S_ISREG rejects a FIFO, device or folder at the log path, so writing the log cannot block on a
  // pipe or write into a device; the caller's O_NOFOLLOW has already refused a link.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Two files match only when both sizes can be read, the sizes are equal, and every block of up to
// 64 KiB holds the same bytes.
bool SameContent(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  // Two 64 KiB buffers live on the stack of each call.
  char bx[65536], by[65536];
  while (x && y) {
    x.read(bx, sizeof bx);
    y.read(by, sizeof by);
    // A short read at the end of one file but not the other shows up as different gcount values,
    // so files that differ only in their tail still compare unequal.
    if (x.gcount() != y.gcount() || std::memcmp(bx, by, static_cast<size_t>(x.gcount())) != 0) return false;
  }
  // Both streams must have hit end of file together; a read error that stops the loop early gives
  // false.
  return x.eof() && y.eof();
}

// The properties every run has before the package's own: the machine's folders and facts.
std::map<std::string, std::string> MachineProperties(const win::Profile& profile, bool perMachine) {
  // The package's Property table and the command line are applied over this map later, so any of
  // these values can be replaced by them.
  std::map<std::string, std::string> p;
  win::KnownFolders k = win::GetKnownFolders(profile);
  auto dir = [](const std::string& s) { return win::WithBackslash(s); };
  auto special = [&](int csidl) { return dir(win::SpecialFolderFromTable(csidl, profile)); };
  bool os64 = profile.is_64bit;
  // The system drive is fixed at C: here, whatever the profile says.
  p["ROOTDRIVE"] = "C:\\";
  p["WindowsVolume"] = "C:\\";
  p["WindowsFolder"] = dir(k.windows);
  // SystemFolder, ProgramFilesFolder and CommonFilesFolder name the 32-bit folders; the 64-bit
  // names exist only on a 64-bit profile, so conditions that test them are false on a 32-bit one.
  p["SystemFolder"] = dir(k.system_x86);
  if (os64) p["System64Folder"] = dir(k.system);
  p["ProgramFilesFolder"] = dir(k.program_files_x86);
  p["CommonFilesFolder"] = dir(k.common_files_x86);
  if (os64) {
    p["ProgramFiles64Folder"] = dir(k.program_files);
    p["CommonFiles64Folder"] = dir(k.common_files);
  }
  p["TempFolder"] = dir(k.temp);
  p["AppDataFolder"] = dir(k.app_data);
  p["LocalAppDataFolder"] = dir(k.local_app_data);
  p["CommonAppDataFolder"] = dir(k.program_data);
  p["PersonalFolder"] = special(win::CSIDL_PERSONAL);
  p["FontsFolder"] = special(win::CSIDL_FONTS);
  p["FavoritesFolder"] = special(win::CSIDL_FAVORITES);
  p["SendToFolder"] = special(win::CSIDL_SENDTO);
  p["MyPicturesFolder"] = special(win::CSIDL_MYPICTURES);
  p["AdminToolsFolder"] = special(win::CSIDL_COMMON_ADMINTOOLS);
  // A per-machine run puts its shortcuts and menu entries in the folders shared by all users, and
  // a per-user run puts them in the user's own folders.
  p["ProgramMenuFolder"] = special(perMachine ? win::CSIDL_COMMON_PROGRAMS : win::CSIDL_PROGRAMS);
  p["StartMenuFolder"] = special(perMachine ? win::CSIDL_COMMON_STARTMENU : win::CSIDL_STARTMENU);
  p["StartupFolder"] = special(perMachine ? win::CSIDL_COMMON_STARTUP : win::CSIDL_STARTUP);
  p["DesktopFolder"] = special(perMachine ? win::CSIDL_COMMON_DESKTOPDIRECTORY : win::CSIDL_DESKTOPDIRECTORY);
  p["TemplateFolder"] = special(perMachine ? win::CSIDL_COMMON_TEMPLATES : win::CSIDL_TEMPLATES);
  p["ComputerName"] = profile.computer_name;
  p["LogonUser"] = profile.user_name;
  p["USERNAME"] = profile.user_name;
  // Example: Windows 6.1 gives "601" and Windows 10.0 gives "1000".
  p["VersionNT"] = std::to_string(profile.major * 100 + profile.minor);
  if (os64) {
    // VersionNT64 is set only on a 64-bit profile, so a package condition "VersionNT64" is false
    // on a 32-bit one.
    p["VersionNT64"] = p["VersionNT"];
    p["Msix64"] = "6";
  }
  p["Intel"] = "6";
  p["WindowsBuild"] = std::to_string(profile.build);
  p["ServicePackLevel"] = "1";
  // Privileged and AdminUser are left unset for a non-administrator profile, so conditions that
  // test them evaluate as false.
  if (profile.administrator) {
    p["Privileged"] = "1";
    p["AdminUser"] = "1";
  }
  p["VersionMsi"] = "5.00";
  // A fixed value; the level set with MsiSetInternalUI is not read here.
  p["UILevel"] = "2";
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One installer call.
class InstallerRun {
 public:
  // Takes a copy of every setting under the service's mutex, so the whole run sees one consistent
  // set even if another thread calls MsiSetExternalUI or MsiEnableLog while it runs.
  InstallerRun(InstallerService::Impl& svc) : svc_(svc) {
    std::lock_guard lock(svc.mutex);
    handler_ = svc.handler;
    filter_ = svc.filter;
    context_ = svc.context;
    logMode_ = svc.logMode;
    logFile_ = svc.logFile;
    logAttributes_ = svc.logAttributes;
  }
  // The cache thread writes into the work folder, so it is joined before RemoveWork deletes that
  // folder; the log is closed before the work folder goes so that its last line is written.
  ~InstallerRun() {
    JoinCacheThread();
    CloseLog();
    RemoveWork();
  }

  uint32_t Install(std::string_view packagePath, std::string_view commandLine);
  uint32_t Patch(std::string_view patchPath);
  uint32_t Guarded(const std::function<uint32_t()>& body);
  uint32_t Configure(std::string_view productCode, int installState);

 private:
  // Repair and Advertise are chosen in Install from the REINSTALL and ADVERTISE properties and the
  // product's state; Remove only comes from REMOVE=ALL.
  enum class Mode { Install, Repair, Advertise, Remove };

  // Messages and log.
  uint32_t OpenLog();
  void CloseLog();
  void LogLine(const std::string& text);
  int Send(uint32_t type, const std::string& text);
  // Whether a message of the type goes anywhere (the log or the handler): a message of every
  // file is only put together when it does.
  bool Listens(uint32_t type) const {
    // The type's top byte picks one bit; logMode_ and filter_ use the same bit layout, so one
    // shift serves both the log and the handler tests.
    uint32_t bit = 1u << ((type & INSTALLMESSAGE_TYPEMASK) >> 24);
    return (logMode_ & bit) || (handler_ && (filter_ & bit));
  }
  void Info(const std::string& text) { Send(INSTALLMESSAGE_INFO, text); }
  void ActionStart(const std::string& action, const std::string& description);
  void Progress(const std::string& record) { Send(INSTALLMESSAGE_PROGRESS, record); }
  // The first argument appears only in the text, such as "Error 1310. ..."; the code the caller
  // gets is always ERROR_INSTALL_FAILURE, because Guarded returns f.code.
  [[noreturn]] void Fail(uint32_t error, const std::string& text) {
    throw Failure{ERROR_INSTALL_FAILURE, "Error " + std::to_string(error) + ". " + text};
  }

  // The package.
  void LoadPackage(const std::string& packageWin, const PropertyPairs& cmd);
  // A property that is not set and a property set to "" both give an empty text, so callers cannot
  // tell the two apart.
  std::string Prop(std::string_view name) const;
  detail::ConditionContext Context();
  void ResolveDirectories(const std::map<std::string, std::string>* fixed);
  void SelectFeatures(const std::vector<std::string>* fixed);
  std::string FolderOf(const std::string& directoryKey);

  // The work folder (staging and backups), inside WYX_ROOT so that renames stay on one disk.
  fs::path Work();
  void RemoveWork();
  fs::path Host(const std::string& win, const char* what);

  // Journalled changes.
  void Undo(std::function<void()> step) { journal_.push_back(std::move(step)); }
  void Rollback();
  // Makes the folder and its missing parents, each with its undo; answers the folder's host path.
  fs::path MakeFolders(const std::string& winFolder, std::vector<std::string>* created);
  void PlaceFile(const fs::path& staged, const std::string& targetWin);
  // Makes the place of a file to be written: its folders, the old file moved to the backups, and
  // the undo that takes the new one away again. Answers the host path.
  // The path is a plain text: a file's place is made once per file, and a path object costs a
  // list of its parts each time.
  std::string PrepareTarget(const std::string& targetWin);
  // The host path of a file, through the run's cache of folders (made first when `create`).
  // `fresh` learns whether the name was unknown in its folder (not there when it was listed).
  fs::path FileHost(const std::string& targetWin, bool create) { return FileHostText(targetWin, create, nullptr); }
  std::string FileHostText(const std::string& targetWin, bool create, bool* fresh);
  void RemoveFileJournalled(const std::string& targetWin);
  // Renames a file or folder into the work folder, with the undo that puts it back.
  bool MoveToBackups(const fs::path& item, const char* kind, std::error_code& ec);
  // Moves a folder to the backups when it holds only the given files; false when it holds more.
  bool MoveFolderAway(const std::string& folderWin, const std::vector<const std::string*>& files);
  void SetRegistry(win::RootKey root, win::View view, const std::string& key, const std::string& name,
                   const win::RegValue& value);
  void DeleteRegistryValue(win::RootKey root, win::View view, const std::string& key, const std::string& name);

  // Actions.
  struct FileRow {
    // `target` is the Windows path where the file goes, and `staged` is the host path of its copy
    // in the work folder; `placed` is set only by ExtractInPlace.
    std::string key, name, target;
    uint64_t size = 0;
    int sequence = 0;
    // Decided per row in SelectedFiles; a compressed file with a cabinet named in the Media table
    // comes from that cabinet, and every other file comes from the source folders.
    bool compressed = true;
    std::string sourceDirKey;
    fs::path staged;
    std::string cabinet;  // set when the file is written from its cabinet straight into place
    bool placed = false;
  };
  std::vector<FileRow> SelectedFiles();
  void StageFiles(std::vector<FileRow>& files, bool inPlace);
  void ExtractCabinet(const std::string& cabinet, std::vector<FileRow*>& wanted);
  void ExtractInPlace(const std::string& cabinet, std::vector<FileRow*>& wanted);
  void CheckCabinetName(const std::string& cabinet);
  void FileMessages(const FileRow& f, uint64_t size);
  void InstallFiles(std::vector<FileRow>& files, bool repair, const std::string& reinstallMode);
  void CreateFolders();
  void RemoveFilesOnInstall();
  void WriteRegistryValues();
  std::vector<std::string> MissingKeys(win::RootKey root, win::View view, const std::string& key);
  void WriteIniValues();
  void WriteEnvironmentStrings();
  void CreateShortcuts();
  void SkipUnsupported();
  void UndoIni(const std::vector<Manifest::IniEntry>& entries);
  void UndoEnvironment(const std::vector<Manifest::EnvEntry>& entries);
  void RewriteJournalled(const std::string& winFile, const std::string& text, bool track);
  void RegisterProduct(bool advertised);
  // The cached package is written on a thread of its own while the files are installed; the
  // thread only reads the package and writes a file in the work folder, and is joined before the
  // product is registered and on every way out of the run.
  void StartCachedPackage();
  fs::path FinishCachedPackage(const std::string& localPackage);
  void JoinCacheThread() {
    if (cacheThread_.joinable()) cacheThread_.join();
  }
  void RegisterSourceList(bool perMachine);
  void WriteManifest();
  void DumpProperties();

  uint32_t DoInstall(Mode mode);
  uint32_t DoRemove();

  InstallerService::Impl& svc_;
  INSTALLUI_HANDLER handler_ = nullptr;
  uint32_t filter_ = 0;
  void* context_ = nullptr;
  uint32_t logMode_ = 0;
  std::string logFile_;
  uint32_t logAttributes_ = 0;
  // -1 while no log is open; LogLine writes nothing then, so logging calls need no checks of their
  // own.
  int logFd_ = -1;

  // Cleared by Guarded after a body that succeeds and by DoRemove before it returns, so its steps
  // run only on a cancel or failure.
  std::vector<std::function<void()>> journal_;
  struct FolderEntry {
    std::string host;  // ends with "/"
    std::map<std::string, std::string> names;  // lower-case name -> name on disk
  };
  // Keyed by the lower-case Windows folder, so "C:\App\" and "c:\app\" share one entry and one
  // listing.
  std::map<std::string, FolderEntry> folders_;
  // Points into a std::map node; nodes do not move when other entries are added, so the pointer
  // stays valid for the whole run.
  FolderEntry* lastFolder_ = nullptr;  // the entry of the folder looked up last, as it was written
  // Compared as written, without folding case, so the same folder spelled with different letter
  // case goes through the slower map lookup but still finds its entry.
  std::string lastFolderText_;
  fs::path work_;
  // Each item put in the work folder takes the next number after a letter prefix, so names such as
  // "b3" and "f4" cannot collide within a run.
  int workCount_ = 0;

  PMSIHANDLE db_;
  std::string packageWin_;  // as given
  fs::path packageHost_;
  std::map<std::string, std::string> props_;
  // std::less<> allows lookups by other string types without building a std::string key first.
  std::set<std::string, std::less<>> hidden_;
  std::string productCode_, packageCode_, productName_, productVersion_, manufacturer_;
  bool perMachine_ = false;
  bool package64_ = false;
  // SelectedFiles reads bit value 2 of this word as the default compression for files whose
  // attributes name neither kind.
  int wordCount_ = 0;
  std::map<std::string, std::string> dirTargets_;  // Directory key -> target folder with "\"
  std::map<std::string, std::string> dirSources_;  // Directory key -> source folder with "\"
  std::set<std::string> features_;                 // features installed by this run
  // Filled for every component of the package, including ones not chosen, so Context can answer a
  // component's folder whatever the selection.
  std::map<std::string, std::string> componentDir_;
  std::map<std::string, int> componentAttr_;
  std::set<std::string> components_;  // components installed by this run
  // Filled by SelectedFiles; conditions and advertised shortcuts look up installed paths here by
  // File key.
  std::unordered_map<std::string, std::string> filePaths_;  // File key -> installed path
  // Counts every selected file, including those a repair leaves in place, and becomes
  // EstimatedSize in KB in RegisterProduct.
  uint64_t installedBytes_ = 0;  // the File table sizes of what this run installed
  Manifest manifest_;
  // The manifest of the earlier install, read from the product's cache folder; it is meaningful
  // only while hadPrevious_ is true.
  Manifest previous_;
  bool hadPrevious_ = false;
  std::thread cacheThread_;
  fs::path cacheStaged_;
  bool cacheStarted_ = false;
  // Written only by the cache thread while it runs; the join in JoinCacheThread orders that write
  // before the main thread reads it.
  bool cacheMade_ = false;  // written by the cache thread, read after the join
};

// ---------------------------------------------------------------------------------------------
// Messages and log.

uint32_t InstallerRun::OpenLog() {
  // No file name or an all-zero mode means no log; this is a success, and LogLine then writes
  // nothing.
  if (logFile_.empty() || logMode_ == 0) return ERROR_SUCCESS;
  auto host = svc_.files.ToHostPath(logFile_);
  if (!host) return ERROR_INSTALL_LOG_FAILURE;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_APPEND;
  // Without the append attribute the file is emptied here; MsiEnableLog stores the attribute with
  // APPEND added, so a run normally appends to the file that call started.
  if (!(logAttributes_ & INSTALLLOGATTRIBUTES_APPEND)) flags |= O_TRUNC;
  logFd_ = OpenPrivateLog(*host, flags);
  // A log that cannot be opened ends the call before anything else runs, with
  // ERROR_INSTALL_LOG_FAILURE.
  if (logFd_ < 0) return ERROR_INSTALL_LOG_FAILURE;
  LogLine("=== Logging started: " + DateAndTime() + " ===");
  return ERROR_SUCCESS;
}

// Setting logFd_ back to -1 makes a second call do nothing, so both the destructor and any earlier
// close are harmless.
void InstallerRun::CloseLog() {
  if (logFd_ < 0) return;
  LogLine("=== Logging stopped: " + DateAndTime() + " ===");
  ::close(logFd_);
  logFd_ = -1;
}

void InstallerRun::LogLine(const std::string& text) {
  if (logFd_ < 0) return;
  // Each line ends in CR LF, as the files of a Windows machine expect.
  std::string line = text + "\r\n";
  const char* d = line.data();
  size_t left = line.size();
  // A partial write moves the pointer on and the loop writes the rest of the line.
  while (left > 0) {
    ssize_t w = ::write(logFd_, d, left);
    if (w <= 0) return;  // a full disk costs the log, never the installation
    d += w;
    left -= static_cast<size_t>(w);
  }
}

int InstallerRun::Send(uint32_t type, const std::string& text) {
  uint32_t kind = type & INSTALLMESSAGE_TYPEMASK;
  uint32_t bit = 1u << (kind >> 24);
  // The log receives a message only when its type's bit is in the log mode, whether or not a
  // handler is set.
  if (logMode_ & bit) {
    switch (kind) {
      case INSTALLMESSAGE_PROGRESS:
      case INSTALLMESSAGE_INITIALIZE:
      case INSTALLMESSAGE_TERMINATE:
      case INSTALLMESSAGE_SHOWDIALOG:
        break;  // these bits mean other things in a log mode
      case INSTALLMESSAGE_ACTIONSTART: LogLine("Action start " + text); break;
      // Common data is for the handler only and is not logged.
      case INSTALLMESSAGE_COMMONDATA: break;
      default: LogLine(text);
    }
  }
  // Without a handler, or with the type filtered out, the message counts as answered with 0.
  if (!handler_ || !(filter_ & bit)) return 0;
  int answer = handler_(context_, type, text.c_str());
  // A cancel answer throws Cancelled, which unwinds to Guarded and rolls back the journal;
  // example: a handler that returns IDCANCEL to an ACTIONDATA message stops the install in the
  // middle of the file actions. The TERMINATE message is exempt because by then there is nothing
  // left to stop.
  if (answer == IDCANCEL && kind != INSTALLMESSAGE_TERMINATE) throw Cancelled{};
  return answer;
}

void InstallerRun::ActionStart(const std::string& action, const std::string& description) {
  // Example text: "12:03:04: InstallFiles. Copying new files".
  Send(INSTALLMESSAGE_ACTIONSTART, TimeOfDay() + ": " + action + ". " + description);
}

void InstallerRun::DumpProperties() {
  // Writes only when the mode asks for a property dump and a log is actually open.
  if (!(logMode_ & INSTALLLOGMODE_PROPERTYDUMP) || logFd_ < 0) return;
  for (const auto& [name, value] : props_) {
    // A property listed in MsiHiddenProperties, or one whose name contains PASSWORD in any letter
    // case, is written with its value masked.
    bool secret = hidden_.count(name) || win::ContainsNoCase(name, "PASSWORD");
    LogLine("Property(S): " + name + " = " + (secret ? std::string("**********") : value));
  }
}

// ---------------------------------------------------------------------------------------------
// The work folder and host paths.

fs::path InstallerRun::Work() {
  // Made at first use, so a run that stages nothing creates no folder; mkdtemp replaces the XXXXXX
  // with a unique suffix and makes the folder readable by its owner only.
  if (work_.empty()) {
    std::string tmpl = (svc_.rootDir / "msi-work.XXXXXX").string();
    // The code 1632 goes both in the Failure's code and in its text, unlike Fail, whose code is
    // always ERROR_INSTALL_FAILURE.
    if (!mkdtemp(tmpl.data())) throw Failure{ERROR_INSTALL_TEMP_UNWRITABLE, "Error 1632. The work folder cannot be created."};
    work_ = tmpl;
  }
  return work_;
}

void InstallerRun::RemoveWork() {
  if (work_.empty()) return;
  // The backups of a large removal are thousands of files: a few threads delete their folders
  // side by side, since one thread mostly waits on the disk for each unlink.
  std::vector<fs::path> entries;
  std::error_code ec;
  // Only the top level is listed; each entry, whether a file or a moved folder, is removed as a
  // whole by one worker.
  for (fs::directory_iterator d(work_, ec), end; !ec && d != end; d.increment(ec)) entries.push_back(d->path());
  // Under 64 entries the calling thread works alone; otherwise up to four threads work.
  // hardware_concurrency may return 0, so max(1u, ...) keeps at least one.
  unsigned threads = entries.size() < 64 ? 1 : std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<size_t> next{0};
  auto purge = [&] {
    // next++ is atomic, so each index goes to exactly one worker, and every worker stops once the
    // index passes the end.
    for (size_t i; (i = next++) < entries.size();) {
      std::error_code e;
      fs::remove_all(entries[i], e);
    }
  };
  std::vector<std::thread> workers;
  // Starts threads-1 helpers; the calling thread runs purge itself as the last worker.
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(purge);
  purge();
  for (auto& w : workers) w.join();
  // Removes whatever is left, including the folder itself, after all the workers have been joined.
  fs::remove_all(work_, ec);
  work_.clear();
}

fs::path InstallerRun::Host(const std::string& win, const char* what) {
  auto host = svc_.files.ToHostPath(win);
  // Fail is [[noreturn]], so the dereference below only runs with a mapped path; the mapper's own
  // error text is added to the message.
  if (!host) Fail(1324, std::string("The ") + what + " '" + win + "' has no place on this machine: " + host.error());
  return *host;
}

// ---------------------------------------------------------------------------------------------
// The journal: every change of a run registers its undo; a cancel or a failure runs them last
// first.

void InstallerRun::Rollback() {
  // Last change first: for example, a file written into a folder the run made is deleted before
  // the folder's undo, which removes the folder only once it is empty.
  for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      // An undo that fails leaves that one change; the rest are still undone.
    }
  }
  // A second Rollback, or the destructor, then finds nothing left to undo.
  journal_.clear();
}

fs::path InstallerRun::MakeFolders(const std::string& winFolder, std::vector<std::string>* created) {
  fs::path host = Host(winFolder, "folder");
  std::vector<fs::path> missing;
  // Walks up from the folder until it meets one that exists, collecting the missing ones; the
  // check p == p.parent_path() stops at the file system root.
  for (fs::path p = host; !p.empty() && !fs::exists(p); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  // Creates the outermost missing folder first, so each create_directory has its parent already in
  // place.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::error_code ec;
    // create_directory returns false with no error when the folder has appeared in the meantime,
    // and that case is accepted.
    if (!fs::create_directory(*it, ec) && ec) Fail(1310, "Error writing to folder: " + winFolder + " (" + ec.message() + ")");
    fs::path made = *it;
    Undo([made] {
      std::error_code e;
      fs::remove(made, e);  // only when empty
    });
    // The manifest lists folders in Windows form, outermost first, so DoRemove, which walks the
    // list backwards, removes inner folders before their parents.
    if (created) created->push_back(svc_.files.ToWindowsPath(made));
  }
  return host;
}

std::string InstallerRun::FileHostText(const std::string& targetWin, bool create, bool* fresh) {
  std::string folder = win::WindowsFolderPart(targetWin);
  std::string name = win::WindowsNamePart(targetWin);
  // Files come folder by folder: the folder of the file before is the likely one again.
  if (lastFolder_ && lastFolderText_ == folder) {
    // emplace keeps an existing entry, so the name comes back with the spelling found on disk;
    // example: asking for "readme.txt" where "README.TXT" was listed gives ".../README.TXT", and
    // added is false.
    auto [n, added] = lastFolder_->names.emplace(win::ToLowerAscii(name), name);
    if (fresh) *fresh = added;
    return lastFolder_->host + n->second;
  }
  std::string folderKey = win::ToLowerAscii(folder);
  auto it = folders_.find(folderKey);
  if (it == folders_.end()) {
    // A folder is resolved and listed once a run: the names in it are then found without letter
    // case by a lookup instead of a listing per file.
    size_t made = manifest_.folders.size();
    fs::path host = create ? MakeFolders(folder, &manifest_.folders) : Host(folder, "folder");
    FolderEntry entry{host.string(), {}};
    // Ensures the stored host text ends in "/" so a file name can be appended directly.
    if (entry.host.empty() || entry.host.back() != '/') entry.host += '/';
    // A folder made just now is empty: it has nothing to list.
    if (manifest_.folders.size() == made) {
      std::error_code ec;
      // A listing error stops the loop and keeps the names read so far; a name missed this way
      // counts as fresh later.
      for (fs::directory_iterator d(host, ec), end; !ec && d != end; d.increment(ec)) {
        std::string n = d->path().filename().string();
        entry.names.emplace(win::ToLowerAscii(n), n);
      }
    }
    it = folders_.emplace(folderKey, std::move(entry)).first;
  }
  // Every lookup updates the cache, so the next file of the same folder takes the fast path.
  lastFolder_ = &it->second;
  lastFolderText_ = folder;
  auto [n, added] = it->second.names.emplace(win::ToLowerAscii(name), name);
  if (fresh) *fresh = added;
  return it->second.host + n->second;
}

std::string InstallerRun::PrepareTarget(const std::string& targetWin) {
  bool fresh = false;
  std::string target = FileHostText(targetWin, true, &fresh);
  // A name the folder did not hold when it was listed needs no look: nothing is in the way.
  if (!fresh) {
    std::error_code ec;
    auto status = fs::symlink_status(target, ec);
    // A link or folder at the target is refused, so a new file is never written through a link or
    // in place of a folder.
    if (fs::is_symlink(status) || fs::is_directory(status))
      Fail(1310, "Error writing to file: " + targetWin + " (not a plain file)");
    // An existing file is moved to the backups rather than overwritten, so rollback can rename it
    // back.
    if (fs::exists(status) && !MoveToBackups(target, "b", ec))
      Fail(1310, "Error writing to file: " + targetWin + " (" + ec.message() + ")");
  }
  // Registered after the backup's undo, so rollback first unlinks the new file and then renames
  // the old one back into the freed place. It is registered before the file is written, so a write
  // that fails half way is also removed.
  Undo([target] { ::unlink(target.c_str()); });
  return target;
}

void InstallerRun::PlaceFile(const fs::path& staged, const std::string& targetWin) {
  fs::path target = PrepareTarget(targetWin);
  std::error_code ec;
  // The staged file is normally in the work folder under WYX_ROOT, so this rename is one step on
  // one disk.
  fs::rename(staged, target, ec);
  if (ec) {
    // Another disk: copy instead.
    ec.clear();
    // The copy is used only when the rename fails; the staged file is then left in the work
    // folder, which RemoveWork deletes.
    fs::copy_file(staged, target, fs::copy_options::overwrite_existing, ec);
  }
  if (ec) Fail(1310, "Error writing to file: " + targetWin + " (" + ec.message() + ")");
}

void InstallerRun::RemoveFileJournalled(const std::string& targetWin) {
  std::error_code ec;
  std::string folder = win::WindowsFolderPart(targetWin);
  // A folder the run has not listed yet is checked on disk first; if it is not there, or has no
  // host path, there is nothing to remove and the call returns without failing.
  if (!folders_.count(win::ToLowerAscii(folder))) {
    auto folderHost = svc_.files.ToHostPath(folder);
    if (!folderHost || !fs::is_directory(*folderHost, ec)) return;
  }
  // With create false, the folder is only looked up and listed, never made, so removal creates no
  // folders.
  fs::path target = FileHost(targetWin, false);
  auto status = fs::symlink_status(target, ec);
  // A missing name or a folder is left alone; a symbolic link exists by symlink_status and is
  // moved away like a file.
  if (!fs::exists(status) || fs::is_directory(status)) return;
  if (!MoveToBackups(target, "b", ec)) Fail(1310, "Error removing file: " + targetWin + " (" + ec.message() + ")");
}

bool InstallerRun::MoveToBackups(const fs::path& item, const char* kind, std::error_code& ec) {
  // Example: the twelfth item of a run with kind "b" becomes "<work>/b12".
  fs::path backup = Work() / (kind + std::to_string(++workCount_));
  fs::rename(item, backup, ec);
  // When the rename fails, no undo is registered and ec carries the reason to the caller's error
  // message.
  if (ec) return false;
  Undo([backup, item] {
    std::error_code e;
    fs::rename(backup, item, e);
  });
  return true;
}

bool InstallerRun::MoveFolderAway(const std::string& folderWin, const std::vector<const std::string*>& files) {
  auto host = svc_.files.ToHostPath(folderWin);
  std::error_code ec;
  // symlink_status refuses a link to a folder, so only a real folder is moved away whole.
  if (!host || !fs::is_directory(fs::symlink_status(*host, ec))) return false;
  std::set<std::string> names;
  for (const std::string* f : files) names.insert(win::ToLowerAscii(win::WindowsNamePart(*f)));
  // Any entry that is not a regular file, is a link, or is not among the product's files for this
  // folder makes the whole-folder move give up; a listing error gives up too.
  for (fs::directory_iterator d(*host, ec), end; d != end; d.increment(ec)) {
    if (ec) return false;
    std::error_code e;
    // is_regular_file follows links, so the separate is_symlink test is what keeps links out.
    if (!d->is_regular_file(e) || d->is_symlink(e) || !names.count(win::ToLowerAscii(d->path().filename().string())))
      return false;
  }
  // The folder is renamed as one "dN" item, and its undo puts it back with all its files.
  return !ec && MoveToBackups(*host, "d", ec);
}

void InstallerRun::SetRegistry(win::RootKey root, win::View view, const std::string& key, const std::string& name,
                               const win::RegValue& value) {
  auto& reg = svc_.registry;
  // The old value is read before the write so that the undo can restore it exactly, or delete the
  // value when there was none.
  auto old = reg.GetValue(root, key, name, view);
  reg.SetValue(root, key, name, value, view);
  // Captures a reference to the service's registry, which lives longer than the run, and copies of
  // everything else.
  Undo([&reg, root, view, key, name, old] {
    if (old) reg.SetValue(root, key, name, *old, view);
    else reg.DeleteValue(root, key, name, view);
  });
}

void InstallerRun::DeleteRegistryValue(win::RootKey root, win::View view, const std::string& key,
                                       const std::string& name) {
  auto& reg = svc_.registry;
  auto old = reg.GetValue(root, key, name, view);
  // An absent value means nothing changes and no undo is registered.
  if (!old) return;
  reg.DeleteValue(root, key, name, view);
  Undo([&reg, root, view, key, name, old] { reg.SetValue(root, key, name, *old, view); });
}

// ---------------------------------------------------------------------------------------------
// The package.

std::string InstallerRun::Prop(std::string_view name) const {
  auto it = props_.find(std::string(name));
  return it == props_.end() ? std::string() : it->second;
}

detail::ConditionContext InstallerRun::Context() {
  detail::ConditionContext c;
  // The property is looked up at evaluation time, so a condition sees properties set after this
  // context was made, such as folders resolved later.
  c.property = [this](std::string_view n) { return Prop(n); };
  c.environment = [](std::string_view n) -> std::optional<std::string> {
    // Reads the environment of this host process through getenv.
    const char* v = std::getenv(std::string(n).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
  c.state = [this](std::string_view n, bool feature, bool installed) {
    std::string name(n);
    if (feature) {
      // A feature's installed state comes from the earlier manifest, and its action state from the
      // features this run chose.
      bool before = hadPrevious_ && std::count(previous_.features.begin(), previous_.features.end(), name);
      if (installed) return before ? INSTALLSTATE_LOCAL : INSTALLSTATE_ABSENT;
      return features_.count(name) ? INSTALLSTATE_LOCAL : INSTALLSTATE_UNKNOWN;
    }
    // A component counts as installed whenever an earlier manifest exists, whichever component is
    // asked about.
    if (installed) return hadPrevious_ ? INSTALLSTATE_LOCAL : INSTALLSTATE_ABSENT;
    return components_.count(name) ? INSTALLSTATE_LOCAL : INSTALLSTATE_UNKNOWN;
  };
  c.filePath = [this](std::string_view k) {
    auto it = filePaths_.find(std::string(k));
    // An unknown File key gives an empty path, as does a file of a component that is not selected.
    return it == filePaths_.end() ? std::string() : it->second;
  };
  c.componentFolder = [this](std::string_view k) {
    auto it = componentDir_.find(std::string(k));
    return it == componentDir_.end() ? std::string() : FolderOf(it->second);
  };
  return c;
}

void InstallerRun::LoadPackage(const std::string& packageWin, const PropertyPairs& cmd) {
  packageWin_ = packageWin;
  auto host = svc_.files.ToHostPath(packageWin);
  std::error_code ec;
  // The path must map to a host path and name a regular file; otherwise the call fails with 1619
  // before any database work.
  if (!host || !fs::is_regular_file(*host, ec))
    throw Failure{ERROR_INSTALL_PACKAGE_OPEN_FAILED, "Error 1619. The package '" + packageWin + "' cannot be opened."};
  packageHost_ = *host;
  // Opened read-only, so nothing the run does can change the package itself.
  if (detail::OpenDatabaseHost(packageHost_, MSIDBOPEN_READONLY, &db_) != ERROR_SUCCESS)
    throw Failure{ERROR_INSTALL_PACKAGE_INVALID, "Error 1620. '" + packageWin + "' is not an installer package."};

  PMSIHANDLE summary;
  // A package without summary information keeps an empty package code, which is replaced by the
  // product code below, and counts as 32-bit.
  if (MsiGetSummaryInformation(db_, {}, 0, &summary) == ERROR_SUCCESS) {
    uint32_t type = 0;
    int iv = 0;
    uint64_t tv = 0;
    std::string text;
    MsiSummaryInfoGetProperty(summary, PID_REVNUMBER, &type, &iv, &tv, text);
    packageCode_ = text;
    MsiSummaryInfoGetProperty(summary, PID_TEMPLATE, &type, &iv, &tv, text);
    // Only the text before the first ';' names the platform; for example, "x64;1033" gives "x64".
    std::string platform = text.substr(0, text.find(';'));
    package64_ = win::EqualsNoCase(platform, "x64") || win::EqualsNoCase(platform, "Intel64") ||
                 win::EqualsNoCase(platform, "Arm64");
    MsiSummaryInfoGetProperty(summary, PID_WORDCOUNT, &type, &iv, &tv, text);
    // Only an integer-typed word count is used; any other type leaves 0, so files without
    // compression bits count as uncompressed.
    wordCount_ = type == VT_I4 || type == VT_I2 ? iv : 0;
  }
  if (package64_ && !svc_.profile.is_64bit)
    throw Failure{ERROR_INSTALL_PLATFORM_UNSUPPORTED, "Error 1633. The package is for 64-bit Windows."};

  std::map<std::string, std::string> packageProps;
  for (auto& row : Rows(db_, "SELECT `Property`, `Value` FROM `Property`"))
    if (row.size() == 2) packageProps[row[0]] = row[1];
  std::map<std::string, std::string> cmdProps(cmd.begin(), cmd.end());

  // The command line's ALLUSERS wins over the package's; for example, a package with ALLUSERS=1
  // installed with "ALLUSERS=""" on the command line is per-user.
  std::string allUsers = cmdProps.count("ALLUSERS") ? cmdProps["ALLUSERS"] : packageProps["ALLUSERS"];
  perMachine_ = allUsers == "1" || allUsers == "2";
  // Precedence from lowest to highest: machine facts, then the package's Property table, then the
  // command line.
  props_ = MachineProperties(svc_.profile, perMachine_);
  for (auto& [k, v] : packageProps) props_[k] = v;
  for (auto& [k, v] : cmdProps) props_[k] = v;
  // "2" is normalized to "1" for a per-machine run, and any other value removes ALLUSERS, so later
  // tests only need to compare with "1".
  if (perMachine_) props_["ALLUSERS"] = "1"; else props_.erase("ALLUSERS");
  props_["OriginalDatabase"] = packageWin;
  props_["DATABASE"] = packageWin;
  // Example: "C:\Setup\app.msi" gives SourceDir "C:\Setup\"; WithoutBackslash ensures the result
  // ends in exactly one backslash.
  props_["SourceDir"] = win::WithBackslash(win::WindowsFolderPart(packageWin).empty() ? std::string("")
                                                                                       : win::WithoutBackslash(win::WindowsFolderPart(packageWin)));
  // A given SRCDIR gets its trailing backslash, so StageFiles can append a relative folder
  // directly.
  if (props_.count("SRCDIR") && !props_["SRCDIR"].empty()) props_["SRCDIR"] = win::WithBackslash(props_["SRCDIR"]);
  std::string hiddenList = Prop("MsiHiddenProperties");
  // The loop runs to s == size so that the last item is read; empty items are skipped, so "A;;B"
  // hides A and B.
  for (size_t s = 0; s <= hiddenList.size();) {
    size_t e = hiddenList.find(';', s);
    if (e == std::string::npos) e = hiddenList.size();
    if (e > s) hidden_.insert(hiddenList.substr(s, e - s));
    s = e + 1;
  }

  productCode_ = Prop("ProductCode");
  productName_ = Prop("ProductName");
  productVersion_ = Prop("ProductVersion");
  manufacturer_ = Prop("Manufacturer");
  // Without a braced GUID as product code the package is refused, since the code names the cache
  // folder and every registry key of the product.
  if (!IsBracedGuid(productCode_))
    throw Failure{ERROR_INSTALL_PACKAGE_INVALID, "Error 1620. The package has no valid ProductCode."};
  // A package without a revision number uses its product code as package code, so the comparison
  // of package codes in Install still has something to compare.
  if (packageCode_.empty()) packageCode_ = productCode_;
}

std::string InstallerRun::FolderOf(const std::string& directoryKey) {
  // An empty text for an unresolved key; callers treat it as an unknown folder.
  auto it = dirTargets_.find(directoryKey);
  return it == dirTargets_.end() ? std::string() : it->second;
}

void InstallerRun::ResolveDirectories(const std::map<std::string, std::string>* fixed) {
  struct Dir {
    std::string parent, target, source;
  };
  std::map<std::string, Dir> table;
  // DefaultDir is "target" or "target:source", each of them a "short|long" name.
  for (auto& row : Rows(db_, "SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`")) {
    if (row.size() != 3) continue;
    std::string def = row[2];
    size_t colon = def.find(':');
    // Example: "PROGRA~1|Program Files:src" gives the target "Program Files" and the source "src";
    // without a colon, the source is the same as the target.
    std::string target = LongName(def.substr(0, colon));
    std::string source = colon == std::string::npos ? target : LongName(def.substr(colon + 1));
    // A row whose parent is itself counts as a root, just like one with an empty parent.
    table[row[0]] = Dir{row[1] == row[0] ? std::string() : row[1], target, source};
  }
  // Counts entries into each key; a key already resolved returns early before the count, so only a
  // key reached again before it finishes, that is a cycle, counts twice.
  std::map<std::string, int> visiting;
  std::function<void(const std::string&)> resolve = [&](const std::string& key) {
    if (dirTargets_.count(key)) return;
    if (visiting[key]++) Fail(1606, "The Directory table has a loop at '" + key + "'.");
    // Only keys from the table are resolved: the loop below walks the table, and a parent is
    // followed only when the table has it.
    const Dir& d = table[key];
    // The parent comes first even when a property or the earlier install fixes this folder's
    // target: the source folders always follow the whole tree from SourceDir down.
    if (!d.parent.empty() && table.count(d.parent)) resolve(d.parent);
    std::string target;
    // Precedence: a folder fixed by the earlier install's layout, then a property of the same name
    // (but never SourceDir), then ROOTDRIVE for a root, then the parent plus this folder's own
    // name.
    if (fixed && fixed->count(key)) {
      target = fixed->at(key);
    } else if (!Prop(key).empty() && key != "SourceDir") {
      target = win::WithBackslash(Prop(key));
    } else if (d.parent.empty()) {
      target = Prop("ROOTDRIVE");
    } else {
      if (!table.count(d.parent)) Fail(1606, "The folder '" + key + "' has an unknown parent '" + d.parent + "'.");
      target = dirTargets_[d.parent];
      // "." puts this folder at its parent's place; example: parent "C:\App\" and name "bin" give
      // "C:\App\bin\".
      if (d.target != ".") {
        if (!IsPlainName(d.target)) Fail(1325, "'" + d.target + "' is not a valid folder name (folder '" + key + "').");
        target += d.target + "\\";
      }
    }
    // Source folders: TARGETDIR's is the package's folder, the rest follow the source names.
    std::string source;
    if (d.parent.empty()) {
      source = Prop("SourceDir");
    } else {
      source = dirSources_[d.parent];
      // A source name that is "." or not a plain name adds nothing, so it falls back to the
      // parent's source folder instead of failing as a bad target name does.
      if (d.source != "." && IsPlainName(d.source)) source += d.source + "\\";
    }
    dirTargets_[key] = win::WithBackslash(target);
    dirSources_[key] = source;
    // Each folder also becomes a property, so FormatText and the RemoveFile and IniFile rows see
    // the resolved path through Prop.
    props_[key] = dirTargets_[key];
  };
  for (auto& [key, d] : table) resolve(key);
}

void InstallerRun::SelectFeatures(const std::vector<std::string>* fixed) {
  struct Feature {
    std::string parent;
    int level = 1;
  };
  std::map<std::string, Feature> table;
  for (auto& row : Rows(db_, "SELECT `Feature`, `Feature_Parent`, `Level` FROM `Feature`"))
    if (row.size() == 3) table[row[0]] = Feature{row[1], ToInt(row[2], 0)};
  auto ctx = Context();
  // A Condition row whose condition holds replaces the feature's level; a new level of 0 takes the
  // feature out of the default choice and out of ADDLOCAL=ALL.
  for (auto& row : Rows(db_, "SELECT `Feature_`, `Level`, `Condition` FROM `Condition`"))
    if (row.size() == 3 && table.count(row[0]) && detail::EvaluateCondition(row[2], ctx) == MSICONDITION_TRUE)
      table[row[0]].level = ToInt(row[1], 0);

  features_.clear();
  if (fixed) {
    // A fixed list keeps only names still in the package's Feature table.
    for (auto& f : *fixed)
      if (table.count(f)) features_.insert(f);
  } else {
    std::string addLocal = Prop("ADDLOCAL");
    // Without ADDLOCAL, every feature whose level is from 1 to INSTALLLEVEL (1 when unset or not a
    // number) is chosen.
    int installLevel = ToInt(Prop("INSTALLLEVEL"), 1);
    if (addLocal.empty()) {
      for (auto& [k, f] : table)
        if (f.level > 0 && f.level <= installLevel) features_.insert(k);
    } else {
      // ADDLOCAL is split on commas, and the loop runs to s == size so that the last name is read.
      for (size_t s = 0; s <= addLocal.size();) {
        size_t e = addLocal.find(',', s);
        if (e == std::string::npos) e = addLocal.size();
        std::string name = addLocal.substr(s, e - s);
        if (name == "ALL") {
          for (auto& [k, f] : table)
            if (f.level > 0) features_.insert(k);
        } else if (table.count(name)) {
          // A feature brings its parents along.
          for (std::string n = name; !n.empty() && table.count(n) && !features_.count(n); n = table[n].parent)
            features_.insert(n);
        } else if (!name.empty()) {
          Fail(2711, "The feature '" + name + "' is not in the package.");
        }
        s = e + 1;
      }
    }
  }

  // Components of the chosen features whose conditions hold.
  for (auto& row : Rows(db_, "SELECT `Component`, `Directory_`, `Attributes`, `Condition` FROM `Component`")) {
    if (row.size() != 4) continue;
    componentDir_[row[0]] = row[1];
    componentAttr_[row[0]] = ToInt(row[2]);
  }
  std::map<std::string, std::string> conditions;
  for (auto& row : Rows(db_, "SELECT `Component`, `Condition` FROM `Component`"))
    if (row.size() == 2) conditions[row[0]] = row[1];
  components_.clear();
  for (auto& row : Rows(db_, "SELECT `Feature_`, `Component_` FROM `FeatureComponents`")) {
    if (row.size() != 2 || !features_.count(row[0]) || !componentDir_.count(row[1])) continue;
    // An empty condition gives MSICONDITION_NONE, which keeps the component; a condition that does
    // not parse leaves it out after the info message.
    int r = detail::EvaluateCondition(conditions[row[1]], ctx);
    if (r == MSICONDITION_ERROR) Info("Component " + row[1] + ": the condition '" + conditions[row[1]] + "' does not parse; the component is skipped.");
    // components_ is a set, so a component shared by two chosen features is counted once.
    if (r == MSICONDITION_TRUE || r == MSICONDITION_NONE) components_.insert(row[1]);
  }
}

// ---------------------------------------------------------------------------------------------
// Files.

std::vector<InstallerRun::FileRow> InstallerRun::SelectedFiles() {
  std::vector<FileRow> files;
  const std::string sql = "SELECT `File`, `Component_`, `FileName`, `FileSize`, `Attributes`, `Sequence` FROM `File`";
  if (!HasQueriedTable(db_, sql)) return files;
  // Sequence numbers count the files, so the Media table's last one sizes the list (and the map
  // of file paths) once instead of letting them grow row by row.
  size_t expected = 0;
  // Example: Media rows with LastSequence 120 and 300 reserve room for 300 files.
  for (auto& row : Rows(db_, "SELECT `LastSequence` FROM `Media`"))
    if (!row.empty()) expected = std::max(expected, static_cast<size_t>(std::max(0, ToInt(row[0]))));
  // Caps the reservation at 1,048,576 entries, so a damaged LastSequence cannot force a huge
  // allocation.
  expected = std::min<size_t>(expected, 1u << 20);
  files.reserve(expected);
  filePaths_.reserve(filePaths_.size() + expected);
  // The rows go straight into the file list: a package of many files spends its time here.
  // Rows come component by component, so the folder of the row before is the likely one again.
  std::string component, fileName, lastComponent, folder;
  const std::string* dirKey = nullptr;
  std::exception_ptr stop;
  detail::ReadRows(db_, sql, 0, [&](const detail::RowFields& row) {
    // ReadRows calls back for every row; after a failure the rest are ignored, and the failure is
    // thrown again once ReadRows has returned.
    if (stop || row.Count() != 6) return;
    // This overload fills an existing string, which reuses its buffer from row to row.
    row.Text(2, component);
    if (!components_.count(component)) return;
    try {
      // dirKey points into componentDir_, whose map nodes do not move, so it stays valid across
      // rows; every selected component is a key there because SelectFeatures required it.
      if (!dirKey || component != lastComponent) {
        dirKey = &componentDir_[component];
        folder = FolderOf(*dirKey);
        lastComponent = component;
      }
      FileRow& f = files.emplace_back();
      f.key = row.Text(1);
      row.Text(3, fileName);
      f.name = LongName(fileName);
      // The file name must be a single plain level, so a row cannot place a file outside its
      // component's folder.
      if (!IsPlainName(f.name)) Fail(1325, "'" + fileName + "' is not a valid file name (file '" + f.key + "').");
      f.size = static_cast<uint64_t>(std::max(0, row.Integer(4, 0)));
      int attr = row.Integer(5, 0);
      f.sequence = row.Integer(6, 0);
      // Example: attributes 0x4000 mean compressed whatever the word count; attributes 0 mean
      // compressed only when the word count has its bit value 2 set.
      f.compressed = (attr & kFileCompressed) ? true : (attr & kFileNoncompressed) ? false : (wordCount_ & 2) != 0;
      f.sourceDirKey = *dirKey;
      // Checked after the row was added, but the failure stops the whole run, so the incomplete
      // row is never used.
      if (folder.empty()) Fail(1606, "The component '" + component + "' has no folder.");
      f.target = folder + f.name;
      filePaths_[f.key] = f.target;
    } catch (...) {
      stop = std::current_exception();
    }
  });
  if (stop) std::rethrow_exception(stop);
  auto bySequence = [](const FileRow& a, const FileRow& b) { return a.sequence < b.sequence; };
  // Tables come in sequence order as a rule; only another order costs a sort.
  if (!std::is_sorted(files.begin(), files.end(), bySequence)) std::stable_sort(files.begin(), files.end(), bySequence);
  return files;
}

void InstallerRun::ExtractCabinet(const std::string& cabinet, std::vector<FileRow*>& wanted) {
  std::map<std::string, std::string> names;
  fs::path dir = Work() / "cab";
  for (FileRow* f : wanted) {
    // Each wanted file gets a unique "fN" name in "<work>/cab"; the cabinet code is given the File
    // key and the staged name to write it as.
    std::string staged = "f" + std::to_string(++workCount_);
    names[f->key] = staged;
    f->staged = dir / staged;
  }
  std::string error;
  CheckCabinetName(cabinet);
  // An external cabinet is looked for in the package's folder; a name starting with '#' is a
  // stream inside the package.
  if (!detail::ExtractCabinet(db_, cabinet, packageHost_.parent_path(), dir, names, error))
    Fail(cabinet[0] == '#' || error.find("corrupt") != std::string::npos ? 1335 : 1311, error);
  for (FileRow* f : wanted) {
    std::error_code ec;
    // A file the cabinet never held is caught here by its missing staged copy.
    if (!fs::is_regular_file(f->staged, ec)) Fail(1335, "The cabinet file '" + cabinet + "' lacks the file '" + f->key + "'.");
  }
}

void InstallerRun::CheckCabinetName(const std::string& cabinet) {
  // A name without '#' must be one plain name, so a cabinet is only ever read from the package's
  // own folder.
  if (cabinet.empty() || (cabinet[0] != '#' && !IsPlainName(cabinet))) Fail(1311, "Source file not found (cabinet): " + cabinet);
}

void InstallerRun::FileMessages(const FileRow& f, uint64_t size) {
  // The ACTIONDATA text is built only when someone listens, which saves a string per file on large
  // installs.
  if (Listens(INSTALLMESSAGE_ACTIONDATA))
    Send(INSTALLMESSAGE_ACTIONDATA, "File: " + f.name + ",  Directory: " + win::WindowsFolderPart(f.target) +
                                        ",  Size: " + std::to_string(size));
  // A progress message with field 1 set to 2 adds the file's table size to the bar.
  if (Listens(INSTALLMESSAGE_PROGRESS)) Progress("1: 2 2: " + std::to_string(f.size));
}

// A fresh install writes each file from the cabinet straight into its place: no staging copy and
// no second rename per file. Each place is made (and journalled) just before the cabinet's entry
// is written, so a cancel, a damaged cabinet or a full disk rolls back what was written so far.
void InstallerRun::ExtractInPlace(const std::string& cabinet, std::vector<FileRow*>& wanted) {
  CheckCabinetName(cabinet);
  // The string_view keys point into the FileRow keys, which stay unchanged while the extraction
  // runs.
  std::unordered_map<std::string_view, FileRow*> byKey;
  byKey.reserve(wanted.size());
  for (FileRow* f : wanted) byKey.emplace(f->key, f);
  // Reserving room for one undo per file up front avoids growing the journal from inside the
  // extraction callback.
  journal_.reserve(journal_.size() + wanted.size());
  std::exception_ptr stop;  // a cancel or failure met inside the extraction, thrown after it
  // The cabinet's entries are written relative to the root of the host paths.
  fs::path base = fs::path(svc_.rootDir).is_absolute() ? fs::path("/") : fs::current_path();
  std::string place;
  // Returning nullptr skips a cabinet entry; any other answer is the path the entry is written to.
  detail::CabinetPicker pick = [&](std::string_view entry) -> const char* {
    if (stop) return nullptr;
    auto it = byKey.find(entry);
    // An entry the run does not want, or one whose file was already written, is skipped.
    if (it == byKey.end() || it->second->placed) return nullptr;
    FileRow& f = *it->second;
    try {
      FileMessages(f, f.size);
      // The target's place and its undo exist before the cabinet writes the entry, so a failure in
      // the middle of writing leaves a file that rollback removes.
      place = PrepareTarget(f.target);
      f.placed = true;
      // The pointer points into `place`, which the next call overwrites.
      return place.c_str() + (!place.empty() && place[0] == '/' ? 1 : 0);
    } catch (...) {
      stop = std::current_exception();
      return nullptr;
    }
  };
  std::string error;
  bool ok = detail::ExtractCabinet(db_, cabinet, packageHost_.parent_path(), base, pick, error);
  // A cancel or a failure met in the callback is thrown before the cabinet's own result is
  // checked, so it keeps its kind, such as Cancelled, instead of becoming a cabinet error.
  if (stop) std::rethrow_exception(stop);
  if (!ok) Fail(cabinet[0] == '#' || error.find("corrupt") != std::string::npos ? 1335 : 1311, error);
  for (FileRow* f : wanted)
    if (!f->placed) Fail(1335, "The cabinet file '" + cabinet + "' lacks the file '" + f->key + "'.");
}

void InstallerRun::StageFiles(std::vector<FileRow>& files, bool inPlace) {
  // Media rows in sequence order: a file belongs to the first whose LastSequence reaches it.
  std::vector<std::pair<int, std::string>> media;
  // Sorted by LastSequence, so the first row that reaches a file's sequence is its disk.
  for (auto& row : Rows(db_, "SELECT `LastSequence`, `Cabinet` FROM `Media` ORDER BY `LastSequence`"))
    if (row.size() == 2) media.emplace_back(ToInt(row[0]), row[1]);
  std::map<std::string, std::vector<FileRow*>> byCabinet;
  for (FileRow& f : files) {
    std::string cabinet;
    // Example: rows (100, "#a.cab") and (200, "b.cab") put sequence 150 in "b.cab"; a sequence
    // above every LastSequence finds no cabinet.
    for (auto& [last, cab] : media)
      if (f.sequence <= last) {
        cabinet = cab;
        break;
      }
    // A compressed file whose media row names no cabinet is looked for among the loose source
    // files, just like an uncompressed one.
    if (f.compressed && !cabinet.empty()) {
      if (inPlace) f.cabinet = cabinet;
      else byCabinet[cabinet].push_back(&f);
      continue;
    }
    // An uncompressed source: beside the package in the source folder tree, else under SRCDIR.
    std::vector<std::string> candidates = {dirSources_[f.sourceDirKey] + f.name};
    if (!Prop("SRCDIR").empty()) {
      // Takes off the SourceDir length only; example: source "C:\Setup\App\" with SourceDir
      // "C:\Setup\" leaves "App\", so the second candidate is SRCDIR + "App\" + name.
      std::string rel = dirSources_[f.sourceDirKey].substr(std::min(Prop("SourceDir").size(), dirSources_[f.sourceDirKey].size()));
      candidates.push_back(Prop("SRCDIR") + rel + f.name);
    }
    bool found = false;
    for (auto& c : candidates) {
      auto host = svc_.files.ToHostPath(c);
      std::error_code ec;
      if (!host || !fs::is_regular_file(*host, ec)) continue;
      // The source is copied, not moved, into the work folder, so the source media stays as it
      // was.
      f.staged = Work() / ("u" + std::to_string(++workCount_));
      fs::copy_file(*host, f.staged, ec);
      if (ec) Fail(1310, "Error reading source file: " + c + " (" + ec.message() + ")");
      found = true;
      break;
    }
    // The error names the first candidate, the place in the package's own source tree.
    if (!found) Fail(1308, "Source file not found: " + candidates.front());
  }
  // Each cabinet is opened once for all the files it holds, after every file has been assigned.
  for (auto& [cab, wanted] : byCabinet) ExtractCabinet(cab, wanted);
}

void InstallerRun::InstallFiles(std::vector<FileRow>& files, bool repair, const std::string& reinstallMode) {
  ActionStart("InstallFiles", "Copying new files");
  Progress("1: 1 2: 0 3: 0");
  // 'a' reinstalls every file; 'p' alone writes only missing files; without either, a present file
  // is replaced only when its content differs.
  bool all = reinstallMode.find('a') != std::string::npos;
  bool onlyMissing = reinstallMode.find('p') != std::string::npos && !all;
  std::map<std::string, std::vector<FileRow*>> inPlace;
  for (FileRow& f : files) {
    // Files assigned to a cabinet are collected and written per cabinet after the loop, since
    // ExtractInPlace reads each cabinet in one pass.
    if (!f.cabinet.empty()) {
      inPlace[f.cabinet].push_back(&f);
      continue;
    }
    if (repair && !all) {
      auto host = svc_.files.ToHostPath(f.target);
      std::error_code ec;
      bool present = host && fs::is_regular_file(*host, ec);
      // A file kept in place still goes into the manifest and moves the progress bar, so the
      // product keeps owning it and the bar still reaches its total.
      if (present && (onlyMissing || SameContent(*host, f.staged))) {
        manifest_.files.push_back(f.target);
        Progress("1: 2 2: " + std::to_string(f.size));
        continue;
      }
    }
    FileMessages(f, f.size);
    // PlaceFile moves any existing file to the backups first, so a repair that replaces a file can
    // still roll back.
    PlaceFile(f.staged, f.target);
    manifest_.files.push_back(f.target);
  }
  for (auto& [cabinet, wanted] : inPlace) {
    ExtractInPlace(cabinet, wanted);
    for (FileRow* f : wanted) manifest_.files.push_back(f->target);
  }
  // Sums every selected file's table size, whether it was written or kept, for EstimatedSize.
  for (FileRow& f : files) installedBytes_ += f.size;
}

// ---------------------------------------------------------------------------------------------
// Folders, removed files, registry values.

void InstallerRun::CreateFolders() {
  auto rows = Rows(db_, "SELECT `Directory_`, `Component_` FROM `CreateFolder`");
  ActionStart("CreateFolders", "Creating folders");
  Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  for (auto& row : rows) {
    // Only rows of components chosen this run make folders.
    if (row.size() != 2 || !components_.count(row[1])) continue;
    std::string folder = FolderOf(row[0]);
    if (folder.empty()) continue;
    Send(INSTALLMESSAGE_ACTIONDATA, "Folder: " + folder);
    // Folders that already existed are not added to the manifest, so removal does not delete
    // folders the product did not make.
    MakeFolders(folder, &manifest_.folders);
  }
}

void InstallerRun::RemoveFilesOnInstall() {
  auto rows = Rows(db_, "SELECT `FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode` FROM `RemoveFile`");
  if (rows.empty()) return;
  ActionStart("RemoveFiles", "Removing files");
  for (auto& row : rows) {
    if (row.size() != 5 || !components_.count(row[1])) continue;
    int mode = ToInt(row[4]);
    if (!(mode & 1)) continue;  // 1 on install, 3 both; 2 (on removal) is kept for the removal
    // DirProperty names a property; directory keys were made properties by ResolveDirectories, so
    // they work here too.
    std::string folder = Prop(row[3]);
    if (folder.empty()) continue;
    folder = win::WithBackslash(folder);
    std::string pattern = LongName(row[2]);
    if (pattern.empty()) continue;  // removing the folder itself happens on removal only
    // A pattern that holds a separator is refused, so a row can only match names inside its own
    // folder.
    if (!IsPlainName(pattern)) Fail(1325, "'" + pattern + "' is not a valid file name (RemoveFile '" + row[0] + "').");
    auto list = svc_.files.ListFolder(folder);
    // A folder that does not exist or cannot be listed is skipped without error.
    if (!list) continue;
    for (auto& e : *list) {
      if (e.is_directory() || !win::MatchWildcard(pattern, e.name)) continue;
      Send(INSTALLMESSAGE_ACTIONDATA, "File: " + e.name + ", Directory: " + folder);
      // Each match goes to the backups with an undo, so rollback brings it back.
      RemoveFileJournalled(folder + e.name);
    }
  }
}

namespace {

// A Registry row's value in the table's notation: "#x" binary, "#%" expandable, "#" DWORD,
// "##" a text that begins with "#", NULs ([~]) a multi-string, else a text.
win::RegValue RegistryValue(const std::string& v) {
  // Example: "##abc" gives the text "#abc".
  if (v.rfind("##", 0) == 0) return win::RegValue::Sz(v.substr(1));
  if (v.rfind("#x", 0) == 0 || v.rfind("#X", 0) == 0) {
    std::vector<uint8_t> bytes;
    std::string hex = v.substr(2);
    // An odd count of hex digits gets a leading zero; example: "#xABC" becomes "0ABC", which gives
    // the bytes 0x0A and 0xBC.
    if (hex.size() % 2) hex = "0" + hex;
    // stoul throws on a pair that is not hex; WriteRegistryValues checks the digits with IsHexText
    // before it calls here.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return win::RegValue::Binary(bytes);
  }
  if (v.rfind("#%", 0) == 0) return win::RegValue::ExpandSz(v.substr(2));
  if (v.rfind("#", 0) == 0) {
    auto n = win::TryParseInt64(v.substr(1));
    // Example: "#123" gives 123; a text that does not parse gives 0, and "#-1" becomes 4294967295
    // through the cast to 32 bits.
    return win::RegValue::Dword(static_cast<uint32_t>(n ? *n : 0));
  }
  if (v.find('\0') != std::string::npos) {
    std::vector<std::string> items;
    size_t s = 0;
    // Splits on NUL and drops empty items; example: "a\0\0b" gives the list {"a", "b"}.
    while (s <= v.size()) {
      size_t e = v.find('\0', s);
      if (e == std::string::npos) e = v.size();
      if (e > s) items.push_back(v.substr(s, e - s));
      s = e + 1;
    }
    return win::RegValue::MultiSz(items);
  }
  return win::RegValue::Sz(v);
}

bool IsHexText(const std::string& s) {
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// The key and those of its parents that do not exist yet, outermost first.
std::vector<std::string> InstallerRun::MissingKeys(win::RootKey root, win::View view, const std::string& key) {
  std::vector<std::string> missing;
  std::string k = key;
  // Example: for "A\B\C" where only "A" exists, the result is {"A\B", "A\B\C"}; inserting at the
  // front keeps the outermost key first.
  while (!k.empty() && !svc_.registry.KeyExists(root, k, view)) {
    missing.insert(missing.begin(), k);
    size_t cut = k.rfind('\\');
    // A key without a backslash has no parent to check, so the walk ends there.
    if (cut == std::string::npos) break;
    k = k.substr(0, cut);
  }
  return missing;
}

void InstallerRun::WriteRegistryValues() {
  auto rows = Rows(db_, "SELECT `Registry`, `Root`, `Key`, `Name`, `Value`, `Component_` FROM `Registry`");
  if (rows.empty()) return;
  ActionStart("WriteRegistryValues", "Writing system registry values");
  Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  auto ctx = Context();
  for (auto& row : rows) {
    if (row.size() != 6 || !components_.count(row[5])) continue;
    // A root that does not parse becomes 99, which the default case below refuses.
    int rootNo = ToInt(row[1], 99);
    win::RootKey root;
    switch (rootNo) {
      // -1 follows the run's scope: HKLM for a per-machine run and HKCU for a per-user one.
      case -1: root = perMachine_ ? win::RootKey::LocalMachine : win::RootKey::CurrentUser; break;
      case 0: root = win::RootKey::ClassesRoot; break;
      case 1: root = win::RootKey::CurrentUser; break;
      case 2: root = win::RootKey::LocalMachine; break;
      case 3: root = win::RootKey::Users; break;
      default: Fail(1406, "Could not write value to key with root " + row[1] + " (Registry '" + row[0] + "').");
    }
    // A component marked 64-bit writes to the 64-bit view; any other component uses the default
    // view.
    win::View view = (componentAttr_[row[5]] & kComponent64Bit) ? win::View::Reg64 : win::View::Default;
    std::string key = detail::FormatText(row[2], ctx);
    std::string name = detail::FormatText(row[3], ctx);
    std::string rawValue = row[4];
    // A key that formats to an empty text is skipped without error.
    if (key.empty()) continue;
    // With an empty value, the names "+" and "*" only make the key, and "-" marks it for deletion
    // at removal.
    if (rawValue.empty() && (name == "+" || name == "*" || name == "-")) {
      if (name == "-") continue;  // deleted on removal only
      auto created = MissingKeys(root, view, key);
      if (!created.empty()) {
        // The manifest records each key made, outermost first, as key only; DoRemove deletes such
        // a key only when it is empty by then.
        svc_.registry.CreateKey(root, key, view);
        auto& reg = svc_.registry;
        // The undo deletes the keys innermost first, so each parent is empty when it is deleted.
        Undo([&reg, root, created, view] {
          for (auto it = created.rbegin(); it != created.rend(); ++it) reg.DeleteKey(root, *it, view);
        });
        for (auto& k : created) manifest_.registry.push_back({static_cast<int>(root), view == win::View::Reg64, k, "", true});
      }
      continue;
    }
    std::string value = detail::FormatText(rawValue, ctx);
    // Checked before RegistryValue, so a bad "#x" value fails with 1406 instead of an exception
    // from stoul.
    if ((value.rfind("#x", 0) == 0 || value.rfind("#X", 0) == 0) && !IsHexText(value.substr(2)))
      Fail(1406, "Could not write value " + name + " to key " + key + ": the binary value is not hexadecimal.");
    Send(INSTALLMESSAGE_ACTIONDATA, "Key: " + std::string(win::RootKeyName(root)) + "\\" + key + ", Name: " + name +
                                        ", Value: " + value);
    // Read before SetRegistry, which creates any missing keys, so the list names only the keys
    // this row brings into being.
    auto created = MissingKeys(root, view, key);
    SetRegistry(root, view, key, name, RegistryValue(value));
    if (!created.empty()) {
      auto& reg = svc_.registry;
      Undo([&reg, root, created, view] {
        for (auto it = created.rbegin(); it != created.rend(); ++it) reg.DeleteKey(root, *it, view);
      });
    }
    for (auto& k : created) manifest_.registry.push_back({static_cast<int>(root), view == win::View::Reg64, k, "", true});
    // The value is recorded after its keys; DoRemove walks the list backwards, so it deletes the
    // value before any key that held it.
    manifest_.registry.push_back({static_cast<int>(root), view == win::View::Reg64, key, name, false});
  }
}

void InstallerRun::SkipUnsupported() {
  static const char* const kTables[] = {"ServiceInstall", "ServiceControl",
                                        "Class", "ProgId", "Extension", "Verb", "TypeLib", "Font", "SelfReg",
                                        "MoveFile", "DuplicateFile", "ODBCDataSource", "PublishComponent",
                                        "MsiAssembly", "LockPermissions", "MsiServiceConfig", "Upgrade"};
  // Only tables that exist and have rows are reported, each with one info line.
  for (const char* t : kTables)
    if (HasTable(db_, t) && !Rows(db_, std::string("SELECT * FROM `") + t + "`").empty())
      Info(std::string("The table ") + t + " is not carried out by this installer; its rows are skipped.");
  if (HasTable(db_, "CustomAction"))
    for (auto& row : Rows(db_, "SELECT `Action` FROM `CustomAction`"))
      if (!row.empty()) Info("Custom action " + row[0] + " is not carried out by this installer; it is skipped.");
}

// ---------------------------------------------------------------------------------------------
// INI files, environment strings, shortcuts.

namespace {

// An INI file as lines; sections and keys compare without letter case.
struct IniText {
  std::vector<std::string> lines;

  static IniText Parse(const std::string& text) {
    IniText ini;
    std::string line;
    for (char c : text) {
      if (c == '\n') {
        // A CR before the LF is dropped, so files with LF or CR LF line ends parse alike.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ini.lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    // A last line without a line break is kept; a text that ends with a line break adds no empty
    // line.
    if (!line.empty()) ini.lines.push_back(line);
    return ini;
  }
  std::string Text() const {
    std::string out;
    // Writes every line with CR LF, so a file read with LF line ends is written back with CR LF.
    for (auto& l : lines) out += l + "\r\n";
    return out;
  }
  static bool IsSection(const std::string& l, const std::string& name) {
    // Example: "[Settings]" matches the section "settings"; the brackets must be the first and
    // last characters, with nothing outside them.
    return l.size() >= 2 && l.front() == '[' && l.back() == ']' && win::EqualsNoCase(l.substr(1, l.size() - 2), name);
  }
  static bool IsKey(const std::string& l, const std::string& key) {
    size_t eq = l.find('=');
    // Spaces around the key are trimmed, so "Path = x" matches the key "path".
    return eq != std::string::npos && win::EqualsNoCase(win::Trim(std::string_view(l).substr(0, eq)), key);
  }
  // The line index of the key in the section; -1 when absent. `end` gets the section's end.
  int Find(const std::string& section, const std::string& key, int& sectionAt, int& end) const {
    sectionAt = -1;
    end = static_cast<int>(lines.size());
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      const auto& l = lines[static_cast<size_t>(i)];
      // Lines before the section are skipped; only the first section with the name is searched.
      if (sectionAt < 0) {
        if (IsSection(l, section)) sectionAt = i;
        continue;
      }
      // The next line starting with '[' ends the section, and `end` gets its index, which is where
      // Set inserts a new key.
      if (!l.empty() && l.front() == '[') {
        end = i;
        return -1;
      }
      if (IsKey(l, key)) return i;
    }
    return -1;
  }
  std::optional<std::string> Get(const std::string& section, const std::string& key) const {
    int s, e;
    int at = Find(section, key, s, e);
    if (at < 0) return std::nullopt;
    const auto& l = lines[static_cast<size_t>(at)];
    // Everything after the first '=' is the value, with no trimming.
    return l.substr(l.find('=') + 1);
  }
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    int s, e;
    int at = Find(section, key, s, e);
    if (at >= 0) {
      // The line is rewritten as key=value, so the old spelling and spaces of the key give way to
      // the given ones.
      lines[static_cast<size_t>(at)] = key + "=" + value;
    } else if (s >= 0) {
      // A new key goes at the end of its section, before the next section's header.
      lines.insert(lines.begin() + e, key + "=" + value);
    } else {
      // Without the section, a new section with the key is appended at the end of the file.
      lines.push_back("[" + section + "]");
      lines.push_back(key + "=" + value);
    }
  }
  void Remove(const std::string& section, const std::string& key) {
    int s, e;
    int at = Find(section, key, s, e);
    if (at >= 0) lines.erase(lines.begin() + at);
    // A section left without keys goes too.
    int s2, e2;
    // Looks up a key that no ordinary line carries, only to get the section's start and end after
    // the removal.
    Find(section, "\x01", s2, e2);
    if (s2 >= 0) {
      bool empty = true;
      for (int i = s2 + 1; i < e2; ++i)
        if (!win::Trim(lines[static_cast<size_t>(i)]).empty()) empty = false;
      // A section left with only blank lines loses its header and those lines.
      if (empty) lines.erase(lines.begin() + s2, lines.begin() + e2);
    }
  }
  bool Empty() const {
    for (auto& l : lines)
      if (!win::Trim(l).empty()) return false;
    return true;
  }
};

constexpr const char* kMachineEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kUserEnvironment = "Environment";

}  // namespace

void InstallerRun::RewriteJournalled(const std::string& winFile, const std::string& text, bool track) {
  fs::path host = Host(winFile, "file");
  std::error_code ec;
  // Whether the file existed decides the undo: an existing file gets its backup back, and a new
  // one is deleted.
  bool existed = fs::exists(host, ec);
  fs::path backup;
  if (existed) {
    backup = Work() / ("i" + std::to_string(++workCount_));
    // Copied rather than moved, since the file is rewritten in place and stays where it is until
    // then.
    fs::copy_file(host, backup, ec);
    if (ec) Fail(1310, "Error writing to file: " + winFile + " (" + ec.message() + ")");
  } else {
    // Only WriteIniValues passes track=true, so folders made for a new INI file are removed with
    // the product; UndoIni makes none that it records.
    MakeFolders(win::WindowsFolderPart(winFile), track ? &manifest_.folders : nullptr);
  }
  if (text.empty()) {
    // An empty text deletes the file instead of leaving an empty one; the backup above still lets
    // rollback restore it.
    fs::remove(host, ec);
  } else if (!WriteFileAtomic(host, text)) {
    Fail(1310, "Error writing to file: " + winFile);
  }
  // Registered after the change succeeded, so a failed write leaves nothing to undo but the backup
  // in the work folder.
  Undo([host, backup, existed] {
    std::error_code e;
    if (existed) fs::rename(backup, host, e);
    else fs::remove(host, e);
  });
}

void InstallerRun::WriteIniValues() {
  auto rows = Rows(db_, "SELECT `IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action`, `Component_` FROM `IniFile`");
  if (rows.empty()) return;
  ActionStart("WriteIniValues", "Writing INI file values");
  Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  auto ctx = Context();
  for (auto& row : rows) {
    if (row.size() != 8 || !components_.count(row[7])) continue;
    std::string name = LongName(row[1]);
    if (!IsPlainName(name)) Fail(1325, "'" + row[1] + "' is not a valid file name (IniFile '" + row[0] + "').");
    // An empty DirProperty means the Windows folder; otherwise the name is read as a property, and
    // then as a directory key.
    std::string folder = row[2].empty() ? Prop("WindowsFolder") : Prop(row[2]);
    if (folder.empty()) folder = FolderOf(row[2]);
    if (folder.empty()) Fail(1606, "The IniFile row '" + row[0] + "' names an unknown folder.");
    std::string file = win::WithBackslash(folder) + name;
    std::string section = detail::FormatText(row[3], ctx), key = detail::FormatText(row[4], ctx);
    std::string value = detail::FormatText(row[5], ctx);
    int action = ToInt(row[6]);
    auto host = svc_.files.ToHostPath(file);
    std::error_code ec;
    // A file that does not exist yet starts empty, and Set adds the section and the key.
    IniText ini = host && fs::is_regular_file(*host, ec) ? IniText::Parse(ReadFile(*host)) : IniText{};
    auto old = ini.Get(section, key);
    if (action == 1 && old) continue;  // create the line only when it is missing
    // Action 3 adds the value as one more item of a comma list; other actions replace the value,
    // and action 1 has already skipped existing keys.
    if (action == 3 && old) {
      // Add a tag to a comma list, once.
      std::string list = *old;
      bool has = false;
      // Example: the old value "a, b" with the value "B" is already present; with "c" the result
      // is "a, b,c".
      for (size_t s = 0; s <= list.size();) {
        size_t e = list.find(',', s);
        if (e == std::string::npos) e = list.size();
        if (win::EqualsNoCase(win::Trim(std::string_view(list).substr(s, e - s)), value)) has = true;
        s = e + 1;
      }
      if (has) continue;
      value = list.empty() ? value : list + "," + value;
    }
    Send(INSTALLMESSAGE_ACTIONDATA, "File: " + file + ",  Section: " + section + ",  Key: " + key + ",  Value: " + value);
    ini.Set(section, key, value);
    // The whole file is read and rewritten for each row, with its own backup and undo, so later
    // rows see earlier rows' changes.
    RewriteJournalled(file, ini.Text(), true);
    // Only keys this install created are recorded, so the removal does not delete keys that
    // existed before.
    if (!old) manifest_.ini.push_back({file, section, key});
  }
}

void InstallerRun::UndoIni(const std::vector<Manifest::IniEntry>& entries) {
  if (entries.empty()) return;
  ActionStart("RemoveIniValues", "Removing INI files entries");
  // Undoes in reverse order of writing, and skips files that are gone.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto host = svc_.files.ToHostPath(it->file);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec)) continue;
    IniText ini = IniText::Parse(ReadFile(*host));
    Send(INSTALLMESSAGE_ACTIONDATA, "File: " + it->file + ",  Section: " + it->section + ",  Key: " + it->key);
    ini.Remove(it->section, it->key);
    // A file left without content is deleted through RewriteJournalled, with its backup kept for
    // rollback.
    RewriteJournalled(it->file, ini.Empty() ? std::string() : ini.Text(), false);
  }
}

void InstallerRun::WriteEnvironmentStrings() {
  auto rows = Rows(db_, "SELECT `Environment`, `Name`, `Value`, `Component_` FROM `Environment`");
  if (rows.empty()) return;
  ActionStart("WriteEnvironmentStrings", "Updating environment strings");
  Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  auto ctx = Context();
  for (auto& row : rows) {
    if (row.size() != 4 || !components_.count(row[3])) continue;
    std::string name = row[1];
    bool machine = false, onlyIfAbsent = false, removeOnInstall = false;
    // Leading flag characters are read in any order: '*' for the machine's environment, '=' for
    // set only when absent, '!' for remove on install; '+' and '-' are taken off without effect
    // here.
    while (!name.empty() && std::string("=+-!*").find(name[0]) != std::string::npos) {
      if (name[0] == '*') machine = true;
      if (name[0] == '=') onlyIfAbsent = true;
      if (name[0] == '!') removeOnInstall = true;
      name.erase(0, 1);
    }
    if (name.empty()) continue;
    win::RootKey root = machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    const char* key = machine ? kMachineEnvironment : kUserEnvironment;
    // The environment keys are always read and written in the 64-bit view.
    auto oldValue = svc_.registry.GetValue(root, key, name, win::View::Reg64);
    std::string old = oldValue && oldValue->AsString() ? *oldValue->AsString() : std::string();
    if (removeOnInstall) {
      // A removal is journalled, so a rollback restores the old value.
      DeleteRegistryValue(root, win::View::Reg64, key, name);
      continue;
    }
    if (onlyIfAbsent && oldValue) continue;
    std::string raw = row[2];
    int action = 0;
    std::string part = raw;
    // "[~];part" gives action 1, which puts the part after the old value; "part;[~]" gives action
    // 2, which puts it before; example: old "C:\A" with "[~];C:\B" becomes "C:\A;C:\B".
    if (raw.rfind("[~];", 0) == 0) {
      action = 1;
      part = raw.substr(4);
    } else if (raw.size() >= 4 && raw.compare(raw.size() - 4, 4, ";[~]") == 0) {
      action = 2;
      part = raw.substr(0, raw.size() - 4);
    }
    part = detail::FormatText(part, ctx);
    // With no old value, or with action 0, the new value is the part alone.
    std::string value = action == 0 ? part : old.empty() ? part : action == 1 ? old + ";" + part : part + ";" + old;
    Send(INSTALLMESSAGE_ACTIONDATA, "Name: " + name + ", Value: " + value + ", Action " + std::to_string(action));
    SetRegistry(root, win::View::Reg64, key, name, win::RegValue::ExpandSz(value));
    // The manifest keeps only the part this install added, not the joined value, so the removal
    // can take out just that part.
    manifest_.environment.push_back({machine, name, part, action});
  }
}

void InstallerRun::UndoEnvironment(const std::vector<Manifest::EnvEntry>& entries) {
  if (entries.empty()) return;
  ActionStart("RemoveEnvironmentStrings", "Updating environment strings");
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    win::RootKey root = it->machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    const char* key = it->machine ? kMachineEnvironment : kUserEnvironment;
    auto v = svc_.registry.GetValue(root, key, it->name, win::View::Reg64);
    // A value that is gone, or is not a string, is left alone.
    if (!v || !v->AsString()) continue;
    Send(INSTALLMESSAGE_ACTIONDATA, "Name: " + it->name);
    if (it->action == 0) {
      DeleteRegistryValue(root, win::View::Reg64, key, it->name);
      continue;
    }
    // Only the part the install added leaves the list.
    std::vector<std::string> items;
    std::string list = *v->AsString();
    bool removed = false;
    // Only the first item exactly equal to the recorded part is taken out, with letter case
    // mattering; example: "C:\A;C:\B;C:\B" minus "C:\B" leaves "C:\A;C:\B".
    for (size_t s = 0; s <= list.size();) {
      size_t e = list.find(';', s);
      if (e == std::string::npos) e = list.size();
      std::string item = list.substr(s, e - s);
      if (!removed && item == it->value) removed = true;
      else items.push_back(item);
      s = e + 1;
    }
    std::string rest;
    for (size_t i = 0; i < items.size(); ++i) rest += (i ? ";" : "") + items[i];
    // A list left empty removes the value instead of leaving an empty string.
    if (rest.empty()) DeleteRegistryValue(root, win::View::Reg64, key, it->name);
    else SetRegistry(root, win::View::Reg64, key, it->name, win::RegValue::ExpandSz(rest));
  }
}

void InstallerRun::CreateShortcuts() {
  auto rows = Rows(db_, "SELECT `Shortcut`, `Directory_`, `Name`, `Component_`, `Target`, `Arguments`, `Description`, "
                        "`Icon_`, `IconIndex`, `ShowCmd`, `WkDir` FROM `Shortcut`");
  if (rows.empty()) return;
  ActionStart("CreateShortcuts", "Creating shortcuts");
  Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  auto ctx = Context();
  std::map<std::string, std::string> keyPaths;
  for (auto& row : Rows(db_, "SELECT `Component`, `KeyPath` FROM `Component`"))
    if (row.size() == 2) keyPaths[row[0]] = row[1];
  std::set<std::string> featureNames;
  for (auto& row : Rows(db_, "SELECT `Feature` FROM `Feature`"))
    if (!row.empty()) featureNames.insert(row[0]);
  for (auto& row : rows) {
    if (row.size() != 11 || !components_.count(row[3])) continue;
    std::string name = LongName(row[2]);
    if (!IsPlainName(name)) Fail(1325, "'" + row[2] + "' is not a valid shortcut name (Shortcut '" + row[0] + "').");
    std::string folder = FolderOf(row[1]);
    if (folder.empty()) Fail(1606, "The shortcut '" + row[0] + "' names an unknown folder.");
    // An advertised shortcut names a feature: it starts the component's key file.
    std::string target = featureNames.count(row[4]) ? filePaths_[keyPaths[row[3]]] : detail::FormatText(row[4], ctx);
    // The shortcut is written as a text file with a .lnk extension, in sections and keys.
    std::string text = "[Shortcut]\r\nTarget=" + target + "\r\nArguments=" + detail::FormatText(row[5], ctx) +
                       "\r\nWorkingDirectory=" + (row[10].empty() ? std::string() : FolderOf(row[10])) +
                       "\r\nDescription=" + row[6] + "\r\nIcon=" + row[7] + "\r\nIconIndex=" + row[8] +
                       "\r\nShowCmd=" + (row[9].empty() ? std::string("1") : row[9]) + "\r\n";
    std::string file = folder + name + ".lnk";
    Send(INSTALLMESSAGE_ACTIONDATA, "Shortcut: " + name);
    // Written whole in the work folder and then placed with PlaceFile, so an existing shortcut is
    // backed up and a rollback takes the new one away.
    fs::path staged = Work() / ("s" + std::to_string(++workCount_));
    if (!WriteFileAtomic(staged, text)) Fail(1310, "Error writing to file: " + file);
    PlaceFile(staged, file);
    manifest_.files.push_back(file);
  }
}

// ---------------------------------------------------------------------------------------------
// Product registration.

namespace {

// Every cached package and manifest of a product lives in this one folder, named after the packed
// form of its product code.
std::string CacheFolder(const std::string& productCode) { return "C:\\Windows\\Installer\\" + PackGuid(productCode) + "\\"; }

std::string UninstallKey(const std::string& productCode) { return kUninstallKey + productCode; }

}  // namespace

void InstallerRun::RegisterSourceList(bool perMachine) {
  auto& reg = svc_.registry;
  win::RootKey root = perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
  std::string key = ProductStore::RegistrationKey(perMachine, PackGuid(productCode_)) + "\\SourceList";
  // SRCDIR, when set, wins over the package's folder as the source a later repair reads from.
  std::string source = Prop("SRCDIR").empty() ? Prop("SourceDir") : Prop("SRCDIR");
  reg.SetValue(root, key, "PackageName", win::RegValue::Sz(win::WindowsNamePart(packageWin_)), win::View::Reg64);
  // Configure reads back the text after the last ';' of this value as the source folder.
  reg.SetValue(root, key, "LastUsedSource", win::RegValue::ExpandSz("n;1;" + source), win::View::Reg64);
  std::vector<std::string> sources = {source};
  std::string list = Prop("SOURCELIST");
  for (size_t s = 0; s <= list.size();) {
    size_t e = list.find(';', s);
    if (e == std::string::npos) e = list.size();
    std::string item = list.substr(s, e - s);
    // SOURCELIST adds further sources, split on ';', with empty items and duplicates of earlier
    // entries left out.
    if (!item.empty() && std::find(sources.begin(), sources.end(), item) == sources.end()) sources.push_back(item);
    s = e + 1;
  }
  for (size_t i = 0; i < sources.size(); ++i)
    reg.SetValue(root, key + "\\Net", std::to_string(i + 1), win::RegValue::ExpandSz(sources[i]), win::View::Reg64);
  reg.SetValue(root, key + "\\Media", "MediaPackage", win::RegValue::Sz(Prop("MEDIAPACKAGEPATH")), win::View::Reg64);
}

namespace {

// The cached package is the package without its embedded cabinets, as the installer keeps it: a
// removal needs only its tables, a repair reads the files from the source again. It opens a
// database of its own, so it may run beside the reads of the run's database.
bool WritePackageWithoutStreams(const fs::path& package, const fs::path& copyPath, const std::vector<std::string>& streams) {
  PMSIHANDLE copy;
  // The copy is a database of its own whose commit writes to copyPath, so the package file itself
  // is never changed.
  if (detail::OpenDatabaseCopy(package, copyPath, &copy) != ERROR_SUCCESS) return false;
  for (const std::string& name : streams) {
    // Each embedded cabinet's stream row is deleted by name; any failed step gives false, and the
    // caller then copies the package whole.
    PMSIHANDLE params = MsiCreateRecord(1);
    MsiRecordSetString(params, 1, name);
    PMSIHANDLE view;
    if (MsiDatabaseOpenView(copy, "DELETE FROM `_Streams` WHERE `Name` = ?", &view) != ERROR_SUCCESS ||
        MsiViewExecute(view, params) != ERROR_SUCCESS)
      return false;
  }
  return MsiDatabaseCommit(copy) == ERROR_SUCCESS;
}

}  // namespace

void InstallerRun::StartCachedPackage() {
  // A second call does nothing, so DoInstall can start the thread early and FinishCachedPackage
  // can still call this safely.
  if (cacheStarted_) return;
  cacheStarted_ = true;
  std::vector<std::string> streams;
  for (auto& row : Rows(db_, "SELECT `Cabinet` FROM `Media`"))
    if (!row.empty() && row[0].size() >= 2 && row[0][0] == '#') streams.push_back(row[0].substr(1));
  cacheStaged_ = Work() / "package.msi";
  try {
    // The thread gets its own copies of the paths and the stream list, so the only member it
    // touches is cacheMade_.
    cacheThread_ = std::thread([this, package = packageHost_, staged = cacheStaged_, streams = std::move(streams)] {
      try {
        // An exception in the thread is caught there; an exception leaving a thread's function
        // would end the whole process.
        cacheMade_ = WritePackageWithoutStreams(package, staged, streams);
      } catch (...) {
        cacheMade_ = false;
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the package is written when the product is registered.
    cacheMade_ = WritePackageWithoutStreams(packageHost_, cacheStaged_, streams);
  }
}

// Joins the cache thread and answers the staged cached package; when it could not be written
// without its cabinets, the package is copied whole.
fs::path InstallerRun::FinishCachedPackage(const std::string& localPackage) {
  // Starts the copy if it has not started, as on the patch path, and waits for it to finish.
  StartCachedPackage();
  JoinCacheThread();
  if (!cacheMade_) {
    std::error_code ec;
    // The fallback copies the whole package over the staged file, so a half-written copy from the
    // thread is replaced.
    fs::copy_file(packageHost_, cacheStaged_, fs::copy_options::overwrite_existing, ec);
    if (ec) Fail(1310, "Error writing to file: " + localPackage + " (" + ec.message() + ")");
  }
  return cacheStaged_;
}

void InstallerRun::RegisterProduct(bool advertised) {
  ActionStart("RegisterProduct", "Registering product");
  ActionStart("PublishFeatures", "Publishing Product Features");
  ActionStart("PublishProduct", "Publishing product information");
  std::string cache = CacheFolder(productCode_);
  std::string localPackage = cache + "package.msi";

  // The cached package: a copy of the package, kept for later repairs and the removal.
  MakeFolders(cache, nullptr);
  // Checks early that the cached package's place maps to a host path, before the copy is waited
  // for.
  Host(localPackage, "cached package");
  // PlaceFile backs up any cached package already there, so a failed reinstall gets the earlier
  // one back.
  PlaceFile(FinishCachedPackage(localPackage), localPackage);

  ProductRegistration r;
  r.ProductCode = productCode_;
  r.PackageCode = packageCode_;
  r.ProductName = productName_;
  r.ProductVersion = productVersion_;
  r.InstallLocation = Prop("ARPINSTALLLOCATION");
  r.LocalPackage = localPackage;
  r.PerMachine = perMachine_;
  r.Advertised = advertised;

  auto& reg = svc_.registry;
  win::RootKey arpRoot = perMachine_ ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
  win::View arpView = package64_ ? win::View::Reg64 : win::View::Default;
  std::string arpKey = UninstallKey(productCode_);
  // Read here, before the registration is written, to decide below whether a rollback should
  // unregister the product.
  bool hadRegistration = hadPrevious_;
  // The store's registration, the source list and the uninstall entry are written as one registry
  // transaction.
  reg.Transaction([&] {
    svc_.store.RegisterProduct(r);
    RegisterSourceList(perMachine_);
    // An advertised product gets its registration and source list but no uninstall entry.
    if (advertised) return;
    // The old uninstall entry is deleted first, so values an earlier install set and this one does
    // not are cleared.
    reg.DeleteTree(arpRoot, arpKey, arpView);
    auto sz = [&](const char* name, const std::string& v) {
      if (!v.empty()) reg.SetValue(arpRoot, arpKey, name, win::RegValue::Sz(v), arpView);
    };
    auto flag = [&](const char* name, const char* prop) {
      if (!Prop(prop).empty()) reg.SetValue(arpRoot, arpKey, name, win::RegValue::Dword(1), arpView);
    };
    sz("DisplayName", productName_);
    sz("DisplayVersion", productVersion_);
    sz("Publisher", manufacturer_);
    sz("InstallLocation", Prop("ARPINSTALLLOCATION"));
    sz("InstallSource", Prop("SRCDIR").empty() ? Prop("SourceDir") : Prop("SRCDIR"));
    sz("InstallDate", Today());
    sz("Comments", Prop("ARPCOMMENTS"));
    sz("Contact", Prop("ARPCONTACT"));
    sz("HelpLink", Prop("ARPHELPLINK"));
    sz("HelpTelephone", Prop("ARPHELPTELEPHONE"));
    sz("URLInfoAbout", Prop("ARPURLINFOABOUT"));
    sz("URLUpdateInfo", Prop("ARPURLUPDATEINFO"));
    sz("Readme", Prop("ARPREADME"));
    sz("DisplayIcon", Prop("ARPPRODUCTICON"));
    reg.SetValue(arpRoot, arpKey, "UninstallString", win::RegValue::ExpandSz("MsiExec.exe /X" + productCode_), arpView);
    reg.SetValue(arpRoot, arpKey, "ModifyPath", win::RegValue::ExpandSz("MsiExec.exe /I" + productCode_), arpView);
    reg.SetValue(arpRoot, arpKey, "WindowsInstaller", win::RegValue::Dword(1), arpView);
    uint64_t bytes = installedBytes_;
    // The estimate is in KB, rounded down; example: 5,000,000 bytes give 4882.
    reg.SetValue(arpRoot, arpKey, "EstimatedSize", win::RegValue::Dword(static_cast<uint32_t>(bytes / 1024)), arpView);
    flag("NoModify", "ARPNOMODIFY");
    flag("NoRemove", "ARPNOREMOVE");
    flag("NoRepair", "ARPNOREPAIR");
    flag("SystemComponent", "ARPSYSTEMCOMPONENT");
  });
  // Only a registration that is new gets an undo; a rollback of a reinstall leaves the earlier
  // registration in place.
  if (!hadRegistration) {
    std::string code = productCode_;
    auto& store = svc_.store;
    Undo([&reg, &store, code, arpRoot, arpKey, arpView] {
      store.UnregisterProduct(code);
      reg.DeleteTree(arpRoot, arpKey, arpView);
    });
  }
}

void InstallerRun::WriteManifest() {
  manifest_.directories = dirTargets_;
  manifest_.features.assign(features_.begin(), features_.end());
  // "1" marks a per-machine install, and DoRemove and Patch read the scope back from this value.
  manifest_.properties["ALLUSERS"] = perMachine_ ? "1" : "";
  manifest_.properties["ProductCode"] = productCode_;
  manifest_.properties["Package64"] = package64_ ? "1" : "";
  // A reinstall merges in the earlier install's lists, so whatever the product made before is
  // still removed with it.
  if (hadPrevious_) {
    // What the earlier install created and this run did not touch stays on the list.
    auto keep = [](std::vector<std::string>& now, const std::vector<std::string>& before) {
      for (auto& x : before)
        if (std::find(now.begin(), now.end(), x) == now.end()) now.push_back(x);
    };
    keep(manifest_.files, previous_.files);
    keep(manifest_.folders, previous_.folders);
    // INI and environment entries are taken whole from the earlier manifest when this run wrote
    // none, as in a repair, which skips those actions.
    if (manifest_.ini.empty()) manifest_.ini = previous_.ini;
    if (manifest_.environment.empty()) manifest_.environment = previous_.environment;
    for (auto& r : previous_.registry) {
      bool have = false;
      for (auto& n : manifest_.registry)
        if (n.root == r.root && n.view64 == r.view64 && n.key == r.key && n.name == r.name && n.keyOnly == r.keyOnly) have = true;
      if (!have) manifest_.registry.push_back(r);
    }
  }
  fs::path host = Host(CacheFolder(productCode_) + "manifest.txt", "manifest");
  fs::path backup;
  std::error_code ec;
  if (fs::exists(host, ec)) {
    // The earlier manifest is copied aside so that a rollback can put it back by renaming.
    backup = Work() / "manifest.old";
    fs::copy_file(host, backup, ec);
  }
  if (!WriteFileAtomic(host, manifest_.Serialize())) Fail(1310, "Error writing to file: " + host.string());
  Undo([host, backup] {
    std::error_code e;
    // Without a backup there was no manifest before, so the undo deletes the new one.
    if (backup.empty()) fs::remove(host, e);
    else fs::rename(backup, host, e);
  });
}

// ---------------------------------------------------------------------------------------------
// The modes.

uint32_t InstallerRun::DoInstall(Mode mode) {
  Send(INSTALLMESSAGE_COMMONDATA, "1: 0 2: " + std::to_string(svc_.profile.language_id) + " 3: 1252 ");
  Send(INSTALLMESSAGE_COMMONDATA, "1: 1 2: " + productName_ + " ");
  ActionStart("INSTALL", "");
  // Started before costing and file work, so writing the cached copy overlaps the rest of the
  // install.
  StartCachedPackage();
  ActionStart("CostInitialize", "Computing space requirements");
  ActionStart("FileCost", "Computing space requirements");
  ActionStart("CostFinalize", "Computing space requirements");
  // The earlier layout is kept only when there is a manifest with recorded folders, the mode is
  // install or repair, and the product is fully installed rather than advertised.
  bool keepLayout = hadPrevious_ && (mode == Mode::Repair || mode == Mode::Install) && !previous_.directories.empty() &&
                    svc_.store.MsiQueryProductState(productCode_) == INSTALLSTATE_DEFAULT;
  ResolveDirectories(keepLayout ? &previous_.directories : nullptr);
  if (mode == Mode::Repair) {
    // A repair reinstalls exactly the features recorded before, whatever ADDLOCAL says.
    SelectFeatures(&previous_.features);
  } else {
    SelectFeatures(nullptr);
    // Example: features Main and Docs installed before and ADDLOCAL=Tools now give Main, Tools and
    // Docs; the second call also recomputes the components for that union.
    if (keepLayout) {
      // Features installed before stay installed beside the newly chosen ones.
      std::vector<std::string> all(features_.begin(), features_.end());
      for (auto& f : previous_.features)
        if (!features_.count(f)) all.push_back(f);
      SelectFeatures(&all);
    }
  }
  std::string location = Prop("ARPINSTALLLOCATION");
  // INSTALLDIR becomes the install location only when ARPINSTALLLOCATION was not given.
  if (location.empty() && props_.count("INSTALLDIR")) props_["ARPINSTALLLOCATION"] = Prop("INSTALLDIR");

  std::vector<FileRow> files;
  // Advertising installs no files, so its progress total holds only the item ticks.
  if (mode != Mode::Advertise) files = SelectedFiles();
  uint64_t total = 0;
  for (auto& f : files) total += f.size;
  // Every registry value, folder, INI value, environment string and shortcut is one item.
  size_t items = 16;
  for (const char* table : {"Registry", "CreateFolder", "IniFile", "Environment", "Shortcut", "RemoveFile"})
    items += Rows(db_, std::string("SELECT * FROM `") + table + "`").size();
  total += kTicksPerItem * items;
  Progress("1: 0 2: " + std::to_string(total) + " 3: 0 4: 0");
  ActionStart("InstallValidate", "Validating install");
  ActionStart("InstallInitialize", "");
  SkipUnsupported();

  if (mode != Mode::Advertise) {
    // A repair compares with what is there, so it stages; a fresh install writes in place.
    bool repairing = mode == Mode::Repair || keepLayout;
    // A repair or reinstall stages every file so InstallFiles can compare it with what is there; a
    // fresh install writes from the cabinets straight into place.
    StageFiles(files, !repairing);
    RemoveFilesOnInstall();
    CreateFolders();
    // A repair uses REINSTALLMODE; an install over an existing product uses "p", so only missing
    // files are written; a fresh install uses "".
    std::string reinstallMode = mode == Mode::Repair ? Prop("REINSTALLMODE") : (keepLayout ? "p" : "");
    // Without REINSTALLMODE, a repair defaults to "omus", which holds neither 'a' nor 'p', so
    // present files are replaced only when their content differs.
    if (reinstallMode.empty() && mode == Mode::Repair) reinstallMode = "omus";
    InstallFiles(files, repairing, reinstallMode);
    WriteRegistryValues();
    // A repair leaves INI files and environment strings alone; WriteManifest then keeps the
    // earlier entries for them.
    if (mode != Mode::Repair) {
      WriteIniValues();
      WriteEnvironmentStrings();
    }
    CreateShortcuts();
  }
  // Registration comes after all file and registry work, so a failure before it leaves no
  // registration to roll back.
  RegisterProduct(mode == Mode::Advertise);
  WriteManifest();
  ActionStart("InstallFinalize", "");
  DumpProperties();
  std::string reboot = win::ToUpperAscii(Prop("REBOOT"));
  // Any REBOOT value starting with F, in any letter case, makes the call answer that a restart is
  // needed.
  return reboot.rfind("F", 0) == 0 ? ERROR_SUCCESS_REBOOT_REQUIRED : ERROR_SUCCESS;
}

uint32_t InstallerRun::DoRemove() {
  Send(INSTALLMESSAGE_COMMONDATA, "1: 0 2: " + std::to_string(svc_.profile.language_id) + " 3: 1252 ");
  Send(INSTALLMESSAGE_COMMONDATA, "1: 1 2: " + productName_ + " ");
  ActionStart("INSTALL", "");
  ActionStart("InstallValidate", "Validating install");
  // The folders come from the manifest, not the package, so the removal finds files where the
  // install put them even if the package would resolve them elsewhere.
  dirTargets_ = previous_.directories;
  for (auto& [k, v] : dirTargets_) props_[k] = v;
  // Each recorded file, registry entry and folder is one item, plus four more.
  uint64_t total = kTicksPerItem * (previous_.files.size() + previous_.registry.size() + previous_.folders.size() + 4);
  Progress("1: 0 2: " + std::to_string(total) + " 3: 0 4: 0");
  ActionStart("InstallInitialize", "");

  UndoIni(previous_.ini);
  UndoEnvironment(previous_.environment);
  if (!previous_.registry.empty()) {
    ActionStart("RemoveRegistryValues", "Removing system registry values");
    Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
    // Walks the registry list backwards, so values go before the keys that hold them and inner
    // keys before outer ones.
    for (auto it = previous_.registry.rbegin(); it != previous_.registry.rend(); ++it) {
      win::View view = it->view64 ? win::View::Reg64 : win::View::Default;
      auto root = static_cast<win::RootKey>(it->root);
      if (it->keyOnly) {
        auto& reg = svc_.registry;
        // A key the install made is deleted only when it is empty and still there; a key that
        // something else filled since stays.
        if (reg.EnumValues(root, it->key, view).empty() && reg.EnumSubkeys(root, it->key, view).empty() &&
            reg.KeyExists(root, it->key, view)) {
          reg.DeleteKey(root, it->key, view);
          std::string key = it->key;
          Undo([&reg, root, key, view] { reg.CreateKey(root, key, view); });
        }
        continue;
      }
      Send(INSTALLMESSAGE_ACTIONDATA, "Key: " + std::string(win::RootKeyName(root)) + "\\" + it->key + ", Name: " + it->name);
      DeleteRegistryValue(root, view, it->key, it->name);
    }
  }

  ActionStart("RemoveFiles", "Removing files");
  Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  // A folder the install made that holds nothing but the product's files moves to the backups
  // whole: one rename instead of one per file. Any other folder gives up its files one by one.
  std::set<std::string> madeFolders;
  // Lower-cased with a trailing backslash, in the same form as the group keys below.
  for (auto& folder : previous_.folders) madeFolders.insert(win::ToLowerAscii(win::WithBackslash(folder)));
  std::map<std::string, std::vector<const std::string*>> byFolder;
  std::vector<std::string> folderOrder;
  // Groups the files by folder in the order they were first seen, so folders are handled in the
  // order of installation.
  for (auto& f : previous_.files) {
    std::string key = win::ToLowerAscii(win::WindowsFolderPart(f));
    auto [it, added] = byFolder.try_emplace(key);
    if (added) folderOrder.push_back(key);
    it->second.push_back(&f);
  }
  for (auto& key : folderOrder) {
    auto& group = byFolder[key];
    // A folder the install made is moved away whole when it holds nothing but the product's files;
    // otherwise its files are removed one by one.
    bool whole = madeFolders.count(key) && MoveFolderAway(win::WindowsFolderPart(*group.front()), group);
    for (const std::string* f : group) {
      // ACTIONDATA is sent for every file either way, so a handler sees the same messages whether
      // the folder went whole or not.
      Send(INSTALLMESSAGE_ACTIONDATA, "File: " + win::WindowsNamePart(*f) + ", Directory: " + win::WindowsFolderPart(*f));
      if (!whole) RemoveFileJournalled(*f);
    }
  }
  // Files the RemoveFile table names for the removal (mode 2 or 3), in the product's folders.
  for (auto& row : Rows(db_, "SELECT `FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode` FROM `RemoveFile`")) {
    // Only rows with bit 2 of InstallMode count; components are not checked here, and a bad
    // pattern is skipped instead of failing.
    if (row.size() != 5 || !(ToInt(row[4]) & 2)) continue;
    std::string folder = Prop(row[3]);
    std::string pattern = LongName(row[2]);
    if (folder.empty() || pattern.empty() || !IsPlainName(pattern)) continue;
    folder = win::WithBackslash(folder);
    auto list = svc_.files.ListFolder(folder);
    if (!list) continue;
    for (auto& e : *list)
      if (!e.is_directory() && win::MatchWildcard(pattern, e.name)) RemoveFileJournalled(folder + e.name);
  }

  ActionStart("RemoveFolders", "Removing folders");
  // Backwards through the recorded folders, so inner folders go before their parents; a folder
  // that is gone or still holds anything stays.
  for (auto it = previous_.folders.rbegin(); it != previous_.folders.rend(); ++it) {
    auto host = svc_.files.ToHostPath(*it);
    std::error_code ec;
    if (!host || !fs::is_directory(*host, ec) || !fs::is_empty(*host, ec)) continue;
    fs::path made = *host;
    if (fs::remove(made, ec)) Undo([made] {
        std::error_code e;
        fs::create_directory(made, e);
      });
  }

  ActionStart("UnpublishProduct", "Unpublishing product information");
  ActionStart("InstallFinalize", "");
  DumpProperties();
  // The last step sends no message, so nothing can cancel it half done.
  auto& reg = svc_.registry;
  // The scope and view come from the earlier manifest, not from this run's package properties.
  bool perMachine = previous_.properties["ALLUSERS"] == "1";
  win::RootKey arpRoot = perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
  win::View arpView = previous_.properties["Package64"] == "1" ? win::View::Reg64 : win::View::Default;
  // Unregistering and deleting the uninstall entry happen in one registry transaction.
  reg.Transaction([&] {
    svc_.store.UnregisterProduct(productCode_);
    reg.DeleteTree(arpRoot, UninstallKey(productCode_), arpView);
  });
  auto cache = svc_.files.ToHostPath(CacheFolder(productCode_));
  std::error_code ec;
  // The cache folder is deleted without an undo, since no step after it can fail or be cancelled
  // before the journal is cleared.
  if (cache) fs::remove_all(*cache, ec);
  // Clearing here means a cancel answered to the completion message Install sends after this
  // return rolls nothing back, so a removal that finished stays finished.
  journal_.clear();
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Entry points of one call.

uint32_t InstallerRun::Install(std::string_view packagePath, std::string_view commandLine) {
  // The log opens before the command line is parsed, so a parse error is written to it.
  uint32_t logResult = OpenLog();
  if (logResult != ERROR_SUCCESS) return logResult;
  auto pairs = ParsePropertyString(commandLine);
  if (!pairs) {
    LogLine("The property string does not parse: " + std::string(commandLine));
    // A command line that does not parse ends the call before INITIALIZE is sent, so the handler
    // sees no messages for it.
    return ERROR_INVALID_COMMAND_LINE;
  }
  return Guarded([&] {
    LoadPackage(std::string(packagePath), *pairs);
    Info("Product: " + productName_ + " " + productVersion_ + " -- the installation starts.");

    int state = svc_.store.MsiQueryProductState(productCode_);
    bool installed = state == INSTALLSTATE_DEFAULT;
    bool known = installed || state == INSTALLSTATE_ADVERTISED;
    // A manifest is read for both a fully installed and an advertised product; when the file is
    // missing, the run goes on without one.
    if (known) {
      auto host = svc_.files.ToHostPath(CacheFolder(productCode_) + "manifest.txt");
      std::error_code ec;
      if (host && fs::is_regular_file(*host, ec)) {
        auto m = Manifest::Parse(ReadFile(*host));
        // A manifest that exists but does not parse stops the call with 1610 rather than guessing
        // what the product holds.
        if (!m) throw Failure{ERROR_BAD_CONFIGURATION, "Error 1610. The record of the installed product is damaged."};
        previous_ = *m;
        hadPrevious_ = true;
      }
    }

    std::string remove = Prop("REMOVE");
    Mode mode = Mode::Install;
    if (!remove.empty()) {
      if (!known) throw Failure{ERROR_UNKNOWN_PRODUCT, "Error 1605. The product " + productCode_ + " is not installed."};
      // Only REMOVE=ALL is accepted; any feature list fails with 1603 before anything changes.
      if (remove != "ALL")
        throw Failure{ERROR_INSTALL_FAILURE, "Error 1603. Removing single features (REMOVE=" + remove +
                                                 ") is not carried out by this installer; REMOVE=ALL removes the product."};
      mode = Mode::Remove;
    } else if (!Prop("ADVERTISE").empty()) {
      // ADVERTISE repairs a product that is already installed, and advertises it otherwise.
      mode = installed ? Mode::Repair : Mode::Advertise;
    } else if (!Prop("REINSTALL").empty()) {
      if (!installed) throw Failure{ERROR_UNKNOWN_PRODUCT, "Error 1605. The product " + productCode_ + " is not installed."};
      mode = Mode::Repair;
    } else if (installed) {
      std::string code;
      svc_.store.MsiGetProductInfo(productCode_, "PackageCode", code);
      // A plain install of a product already installed is accepted only with the same package
      // code, case ignored, or when no code is recorded; it then reinstalls with the earlier
      // layout.
      if (!code.empty() && !win::EqualsNoCase(code, packageCode_))
        throw Failure{ERROR_PRODUCT_VERSION, "Error 1638. Another version of this product is already installed."};
    }
    // Removing a product registered without a manifest works from an empty manifest, which leaves
    // only the registration and the cache folder to remove.
    if (mode == Mode::Remove && !hadPrevious_) {
      // A registration without a manifest (advertised by another tool): nothing to undo but it.
      previous_ = Manifest{};
      previous_.properties["ALLUSERS"] = perMachine_ ? "1" : "";
      hadPrevious_ = true;
    }
    uint32_t result = mode == Mode::Remove ? DoRemove() : DoInstall(mode);
    Info("Product: " + productName_ + " -- the installation completed successfully.");
    return result;
  });
}

// One installer call's frame: INITIALIZE and TERMINATE, the machine-wide lock, and the rollback
// of everything done when the body is cancelled or fails.
uint32_t InstallerRun::Guarded(const std::function<uint32_t()>& body) {
  uint32_t result = ERROR_SUCCESS;
  bool started = false;
  std::unique_ptr<InstallerService::Lock> lock;  // held through the rollback too
  try {
    // INITIALIZE comes before the lock; `started` becomes true only after it was sent, so a cancel
    // of INITIALIZE itself sends no TERMINATE.
    Send(INSTALLMESSAGE_INITIALIZE, "");
    started = true;
    // The lock is taken only after INITIALIZE, so a second call reports "already running" to its
    // handler and ends with TERMINATE.
    lock = svc_.owner->TryLockInstaller();
    if (!lock) {
      LogLine("Another installation is in progress (error 1618).");
      Send(INSTALLMESSAGE_TERMINATE, "");
      return ERROR_INSTALL_ALREADY_RUNNING;
    }
    result = body();
    // A body that returns has its journal cleared, so nothing it did can be rolled back by the
    // destructor or a later Rollback.
    journal_.clear();
  } catch (const Cancelled&) {
    LogLine("The installation was cancelled; everything done so far is rolled back.");
    Rollback();
    result = ERROR_INSTALL_USEREXIT;
  } catch (const Failure& f) {
    LogLine(f.cause);
    try {
      // The handler also sees the error text; a cancel answered to it is ignored, since the run is
      // rolling back anyway.
      if (started) Send(INSTALLMESSAGE_ERROR, f.cause);
    } catch (const Cancelled&) {
    }
    Rollback();
    result = f.code;
  } catch (const std::exception& e) {
    LogLine(std::string("Error 1603. ") + e.what());
    Rollback();
    result = ERROR_INSTALL_FAILURE;
  }
  // No thread of the run outlives the call.
  JoinCacheThread();
  if (started) {
    try {
      Send(INSTALLMESSAGE_TERMINATE, "");
    } catch (const Cancelled&) {
    }
  }
  // Written on every way out that reaches here, including a cancel and a busy lock.
  LogLine("MainEngineThread is returning " + std::to_string(result));
  return result;
}

uint32_t InstallerRun::Patch(std::string_view patchPath) {
  uint32_t logResult = OpenLog();
  if (logResult != ERROR_SUCCESS) return logResult;
  return Guarded([&] {
    std::string patchWin(patchPath);
    auto host = svc_.files.ToHostPath(patchWin);
    PMSIHANDLE patch;
    std::error_code ec;
    // The patch is opened read-only; a missing file, an unmappable path and a file that is not a
    // database all give 1635.
    if (!host || !fs::is_regular_file(*host, ec) || detail::OpenDatabaseHost(*host, MSIDBOPEN_READONLY, &patch) != ERROR_SUCCESS)
      throw Failure{ERROR_PATCH_PACKAGE_OPEN_FAILED, "Error 1635. The patch '" + patchWin + "' cannot be opened."};
    std::string target, patchCode;
    {
      PMSIHANDLE si;
      uint32_t type = 0;
      int iv = 0;
      uint64_t tv = 0;
      if (MsiGetSummaryInformation(patch, {}, 0, &si) == ERROR_SUCCESS) {
        // The template names the target product codes, separated by ';'.
        MsiSummaryInfoGetProperty(si, PID_TEMPLATE, &type, &iv, &tv, target);
        MsiSummaryInfoGetProperty(si, PID_REVNUMBER, &type, &iv, &tv, patchCode);
      }
    }
    std::map<std::string, std::string> patchProps;
    for (auto& row : Rows(patch, "SELECT `Property`, `Value` FROM `PatchProperty`"))
      if (row.size() == 2) patchProps[row[0]] = row[1];
    std::vector<std::string> patchFiles;
    for (auto& row : Rows(patch, "SELECT `File` FROM `PatchFile`"))
      if (!row.empty()) patchFiles.push_back(row[0]);
    // A patch must have a PatchFile table, a ProductVersion in PatchProperty and a braced GUID as
    // its revision number.
    if (!HasTable(patch, "PatchFile") || patchProps["ProductVersion"].empty() || !IsBracedGuid(patchCode))
      throw Failure{ERROR_PATCH_PACKAGE_INVALID, "Error 1636. '" + patchWin + "' is not a patch of this installer."};

    // The first target product installed here.
    std::string code;
    for (size_t s = 0; s <= target.size();) {
      size_t e = target.find(';', s);
      if (e == std::string::npos) e = target.size();
      std::string c = target.substr(s, e - s);
      // The first target code that is fully installed here is the one patched; advertised products
      // do not count.
      if (code.empty() && svc_.store.MsiQueryProductState(c) == INSTALLSTATE_DEFAULT) code = c;
      s = e + 1;
    }
    if (code.empty()) throw Failure{ERROR_PATCH_TARGET_NOT_FOUND, "Error 1642. The product this patch updates is not installed."};
    std::string local;
    svc_.store.MsiGetProductInfo(code, "LocalPackage", local);
    // Loads the product's cached package with no command line, so its properties come from the
    // machine and the package only.
    LoadPackage(local, {});
    auto manifestHost = svc_.files.ToHostPath(CacheFolder(productCode_) + "manifest.txt");
    auto m = manifestHost ? Manifest::Parse(ReadFile(*manifestHost)) : std::nullopt;
    if (!m) throw Failure{ERROR_BAD_CONFIGURATION, "Error 1610. The record of the installed product is damaged."};
    previous_ = *m;
    hadPrevious_ = true;
    // The scope comes from the manifest, which overrides what the cached package's own ALLUSERS
    // says.
    perMachine_ = previous_.properties["ALLUSERS"] == "1";
    Info("Product: " + productName_ + " -- the patch " + patchCode + " starts.");

    Send(INSTALLMESSAGE_COMMONDATA, "1: 1 2: " + productName_ + " ");
    ActionStart("INSTALL", "");
    ActionStart("CostInitialize", "Computing space requirements");
    ResolveDirectories(&previous_.directories);
    SelectFeatures(&previous_.features);
    // Resolving with the earlier layout and features gives each patched file the target path it
    // was installed at.
    std::vector<FileRow> all = SelectedFiles();
    std::vector<FileRow> files;
    std::vector<FileRow*> wanted;
    for (auto& f : all)
      if (std::find(patchFiles.begin(), patchFiles.end(), f.key) != patchFiles.end()) files.push_back(f);
    uint64_t total = 0;
    for (auto& f : files) {
      wanted.push_back(&f);
      total += f.size;
    }
    Progress("1: 0 2: " + std::to_string(total + kTicksPerItem * 4) + " 3: 0 4: 0");
    ActionStart("InstallInitialize", "");
    // The cabinet of the patch takes the place of the package's own.
    {
      std::map<std::string, std::string> names;
      fs::path dir = Work() / "patch";
      for (FileRow* f : wanted) {
        std::string staged = "p" + std::to_string(++workCount_);
        names[f->key] = staged;
        f->staged = dir / staged;
      }
      std::string error;
      // The patch carries its files in an embedded stream named "#patch.cab", which is extracted
      // to "<work>/patch".
      if (!detail::ExtractCabinet(patch, "#patch.cab", host->parent_path(), dir, names, error)) Fail(1335, error);
      for (FileRow* f : wanted)
        if (!fs::is_regular_file(f->staged, ec)) Fail(1335, "The patch lacks the file '" + f->key + "'.");
    }
    ActionStart("InstallFiles", "Copying new files");
    Progress("1: 1 2: 0 3: 0");
    for (FileRow& f : files) {
      Send(INSTALLMESSAGE_ACTIONDATA, "File: " + f.name + ",  Directory: " + win::WindowsFolderPart(f.target) +
                                          ",  Size: " + std::to_string(fs::file_size(f.staged, ec)));
      // Each replaced file goes to the backups first, so a failure in the steps after this brings
      // the old files back.
      PlaceFile(f.staged, f.target);
      manifest_.files.push_back(f.target);
      Progress("1: 2 2: " + std::to_string(f.size));
    }
    // The version is set before RegisterProduct, so the registration and uninstall entry show the
    // patched version.
    productVersion_ = patchProps["ProductVersion"];
    std::string location;
    svc_.store.MsiGetProductInfo(code, "InstallLocation", location);
    props_["ARPINSTALLLOCATION"] = location;
    // The cached package becomes the package to copy, so RegisterProduct places a copy of the
    // product's own cached package again.
    packageHost_ = Host(local, "cached package");
    RegisterProduct(false);
    components_.clear();
    WriteManifest();
    // The patch codes the product carries.
    std::string sid = perMachine_ ? kMachineSid : UserSid(svc_.profile);
    std::string key = ProductStore::InstallPropertiesKey(sid, PackGuid(productCode_));
    auto old = svc_.registry.GetValue(win::RootKey::LocalMachine, key, "Patches", win::View::Reg64);
    std::string list = old && old->AsString() ? *old->AsString() : std::string();
    // A patch code already in the list is not added again, so applying the same patch twice leaves
    // one entry.
    if (list.find(patchCode) == std::string::npos) list += (list.empty() ? "" : ";") + patchCode;
    SetRegistry(win::RootKey::LocalMachine, win::View::Reg64, key, "Patches", win::RegValue::Sz(list));
    ActionStart("InstallFinalize", "");
    DumpProperties();
    return ERROR_SUCCESS;
  });
}

uint32_t InstallerRun::Configure(std::string_view productCode, int installState) {
  std::string local;
  // A product without a recorded cached package is unknown here.
  if (svc_.store.MsiGetProductInfo(productCode, "LocalPackage", local) != ERROR_SUCCESS) return ERROR_UNKNOWN_PRODUCT;
  // Removal runs the cached package with REMOVE=ALL, which holds all the tables a removal needs.
  if (installState == INSTALLSTATE_ABSENT) return Install(local, "REMOVE=ALL");
  if (installState == INSTALLSTATE_DEFAULT || installState == INSTALLSTATE_LOCAL) {
    // A repair reads the files from the product's last source: the cached package has no cabinets.
    std::string packed = PackGuid(productCode);
    std::string source = local;
    // The machine registration is tried first; the first one holding both values decides, even
    // when the file it names is gone, in which case the cached package is used.
    for (bool machine : {true, false}) {
      win::RootKey root = machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
      std::string key = ProductStore::RegistrationKey(machine, packed) + "\\SourceList";
      auto last = svc_.registry.GetValue(root, key, "LastUsedSource", win::View::Reg64);
      auto name = svc_.registry.GetValue(root, key, "PackageName", win::View::Reg64);
      if (!last || !last->AsString() || !name || !name->AsString()) continue;
      std::string folder = *last->AsString();
      // Example: "n;1;C:\Setup\" gives "C:\Setup\"; a value without ';' is used whole.
      folder = folder.substr(folder.rfind(';') == std::string::npos ? 0 : folder.rfind(';') + 1);
      auto host = svc_.files.ToHostPath(win::WithBackslash(folder) + *name->AsString());
      std::error_code ec;
      if (host && fs::is_regular_file(*host, ec)) source = win::WithBackslash(folder) + *name->AsString();
      break;
    }
    // Every repair reinstalls all features with mode "omus", so present files are replaced only
    // when their content differs.
    return Install(source, "REINSTALL=ALL REINSTALLMODE=omus");
  }
  // Any other state, such as advertised, gives ERROR_INVALID_PARAMETER without starting a run.
  return ERROR_INVALID_PARAMETER;
}

// ---------------------------------------------------------------------------------------------
// The service.

InstallerService::InstallerService(win::Registry& registry, const win::Profile& profile, fs::path rootDir)
    : impl_(std::make_unique<Impl>(registry, profile, std::move(rootDir))) {
  // Set before anything else can use the service, since Guarded takes the lock through it.
  impl_->owner = this;
  // The installer's own folder, where it caches packages, is part of every Windows machine.
  auto cache = impl_->files.ToHostPath("C:\\Windows\\Installer");
  std::error_code ec;
  // An error here is ignored; a run that needs the folder meets its own error when it writes
  // there.
  if (cache) fs::create_directories(*cache, ec);
}

InstallerService::~InstallerService() = default;

uint32_t InstallerService::MsiSetInternalUI(uint32_t level) {
  std::lock_guard lock(impl_->mutex);
  uint32_t old = impl_->uiLevel;
  // INSTALLUILEVEL_NOCHANGE only reads the current level back.
  if (level != INSTALLUILEVEL_NOCHANGE) impl_->uiLevel = level;
  return old;
}

INSTALLUI_HANDLER InstallerService::MsiSetExternalUI(INSTALLUI_HANDLER handler, uint32_t filter, void* context) {
  std::lock_guard lock(impl_->mutex);
  INSTALLUI_HANDLER old = impl_->handler;
  impl_->handler = handler;
  // Without a handler the filter is zeroed, so Send and Listens stop sending to it.
  impl_->filter = handler ? filter : 0;
  impl_->context = context;
  return old;
}

uint32_t InstallerService::MsiEnableLog(uint32_t mode, std::string_view logFile, uint32_t attributes) {
  // An empty file name or a mode of 0 turns logging off for later runs.
  if (logFile.empty() || mode == 0) {
    std::lock_guard lock(impl_->mutex);
    impl_->logMode = 0;
    impl_->logFile.clear();
    return ERROR_SUCCESS;
  }
  auto host = impl_->files.ToHostPath(logFile);
  if (!host) return ERROR_INSTALL_LOG_FAILURE;
  // The file must be creatable now: the call answers for a folder that is missing.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_APPEND;
  if (!(attributes & INSTALLLOGATTRIBUTES_APPEND)) flags |= O_TRUNC;
  // Truncation, unless appending was asked for, happens here once, not at each run.
  int fd = OpenPrivateLog(*host, flags);
  if (fd < 0) return ERROR_INSTALL_LOG_FAILURE;
  ::close(fd);
  std::lock_guard lock(impl_->mutex);
  impl_->logMode = mode;
  impl_->logFile = std::string(logFile);
  // Every later call of this setting appends: the file was started by this call.
  impl_->logAttributes = attributes | INSTALLLOGATTRIBUTES_APPEND;
  return ERROR_SUCCESS;
}

uint32_t InstallerService::MsiInstallProduct(std::string_view packagePath, std::string_view commandLine) {
  // Each call makes a fresh run, whose destructor joins the cache thread, closes the log and
  // deletes the work folder.
  InstallerRun run(*impl_);
  return run.Install(packagePath, commandLine);
}

uint32_t InstallerService::MsiConfigureProduct(std::string_view productCode, int installLevel, int installState) {
  (void)installLevel;
  // A product code that is not a braced GUID is refused before any run is made.
  if (!IsBracedGuid(productCode)) return ERROR_INVALID_PARAMETER;
  InstallerRun run(*impl_);
  return run.Configure(productCode, installState);
}

int InstallerService::MsiQueryProductState(std::string_view productCode) const {
  return impl_->store.MsiQueryProductState(productCode);
}

uint32_t InstallerService::MsiGetProductInfo(std::string_view productCode, std::string_view property,
                                             std::string& value) const {
  return impl_->store.MsiGetProductInfo(productCode, property, value);
}

uint32_t InstallerService::MsiEnumProducts(uint32_t index, std::string& productCode) const {
  productCode.clear();
  std::vector<std::string> codes;
  // Looks in the machine registrations first and then the user's, leaving out duplicates, so an
  // index stays stable while the registrations do not change.
  for (bool machine : {true, false}) {
    win::RootKey root = machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    std::string base = ProductStore::RegistrationKey(machine, "");
    for (auto& packed : impl_->registry.EnumSubkeys(root, base, win::View::Reg64)) {
      std::string code = UnpackGuid(packed);
      if (!code.empty() && impl_->store.MsiQueryProductState(code) >= INSTALLSTATE_ADVERTISED &&
          std::find(codes.begin(), codes.end(), code) == codes.end())
        codes.push_back(code);
    }
  }
  // The list is rebuilt on each call, and an index past its end gives ERROR_NO_MORE_ITEMS.
  if (index >= codes.size()) return ERROR_NO_MORE_ITEMS;
  productCode = codes[index];
  return ERROR_SUCCESS;
}

uint32_t InstallerService::MsiSourceListAddSource(std::string_view productCode, std::string_view userName,
                                                  uint32_t reserved, std::string_view source) {
  (void)userName;
  (void)reserved;
  if (!IsBracedGuid(productCode) || source.empty()) return ERROR_INVALID_PARAMETER;
  std::string packed = PackGuid(productCode);
  for (bool machine : {true, false}) {
    win::RootKey root = machine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    std::string key = ProductStore::RegistrationKey(machine, packed);
    // The first registration found, machine first, gets the new source; a product registered in
    // neither place gives ERROR_UNKNOWN_PRODUCT.
    if (!impl_->registry.KeyExists(root, key, win::View::Reg64)) continue;
    std::string net = key + "\\SourceList\\Net";
    int highest = 0;
    for (auto& v : impl_->registry.EnumValues(root, net, win::View::Reg64)) {
      // A source already listed, with letter case ignored, answers success without writing.
      if (v.value.AsString() && win::EqualsNoCase(*v.value.AsString(), source)) return ERROR_SUCCESS;
      // The new value takes the number after the highest one; example: values 1, 2 and 5 give the
      // new name "6".
      if (auto n = win::TryParseInt32(v.name)) highest = std::max(highest, *n);
    }
    impl_->registry.SetValue(root, net, std::to_string(highest + 1), win::RegValue::ExpandSz(std::string(source)),
                             win::View::Reg64);
    return ERROR_SUCCESS;
  }
  return ERROR_UNKNOWN_PRODUCT;
}

InstallerService::Lock::~Lock() {
  // Closing the descriptor releases the flock, so the lock lasts exactly as long as the Lock
  // object.
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<InstallerService::Lock> InstallerService::TryLockInstaller() {
  fs::path file = impl_->rootDir / "installer.lock";
  // The lock file sits in the root folder, so every service working on the same root shares one
  // lock.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  // LOCK_NB fails at once instead of waiting when another run holds the lock; flock locks belong
  // to open file descriptions, so a second run in this same process is refused as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Lock>(new Lock(fd));
}

uint32_t InstallerService::MsiApplyPatch(std::string_view patchPackage, std::string_view installPackage,
                                         int installType, std::string_view commandLine) {
  // The patch names its product; the engine's properties (ADDLOCAL, SRCDIR, ...) change nothing
  // of a file patch.
  (void)installPackage;
  (void)installType;
  // The command line is only checked for syntax; its properties are not used by a patch.
  if (!ParsePropertyString(commandLine)) return ERROR_INVALID_COMMAND_LINE;
  InstallerRun run(*impl_);
  return run.Patch(patchPackage);
}

}  // namespace wyx::msi
