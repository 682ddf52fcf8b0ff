// The file, folder and INI commands that act at once: "Find All Files" searches on a worker with
// progress and cancel, "Delete Files Recursive" clears a tree of matching files, and "Get INI
// File Settings" reads one value by the profile-string rules.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/run/worker_wait.h"
#include "engine/script/code_page.h"
#include "engine/support/comma_text.h"
#include "engine/support/file_routines.h"
#include "engine/support/trace_log.h"
#include "platform/win/files.h"
#include "platform/win/folders.h"
#include "platform/win/ini.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace fs = std::filesystem;

namespace {

// --- Find All Files ---

// What the search worker and the command share; the worker holds it while it runs, so an
// abandoned search still writes into a live object.
struct FindAllFilesJob {
  win::Root* root = nullptr;
  std::string installPlatform;
  std::string path;
  bool recursive = false, listFolders = false;
  std::vector<std::string> result;
  std::atomic<bool> produced{false};
};

void RunFindAllFiles(FindAllFilesJob& job, WorkerJob& worker, std::stop_token stop) {
  const support::Machine machine{*job.root, job.installPlatform};
  support::Wow64RedirectionOff redirection(machine, true);
  support::SearchProgress progress;
  progress.report = [&worker](const std::string& text, int position) { worker.Report(text, position, 100, 0); };
  progress.stop = [&stop] { return stop.stop_requested(); };
  job.result = support::FindAllFiles(machine, job.path, job.recursive, job.listFolders, progress);
  job.produced.store(true, std::memory_order_release);
}

void FindAllFilesCommand(CommandContext& c) {
  const support::Machine machine = c.Machine();
  support::Wow64RedirectionOff redirection(machine, false);
  auto job = std::make_shared<FindAllFilesJob>();
  job->root = &machine.root;
  job->installPlatform = machine.installPlatform;
  job->path = c.Path(1);
  job->recursive = c.Truth(2);
  job->listFolders = c.Truth(3);
  const WorkerOutcome outcome =
      WorkerWait(c, kFindFilesWait, [job](WorkerJob& w, std::stop_token s) { RunFindAllFiles(*job, w, s); });
  // A search the watchdog gave up on may still be filling its list: it gives nothing.
  std::string text;
  if (outcome != WorkerOutcome::Abandoned && job->produced.load(std::memory_order_acquire))
    text = support::JoinDelimitedText(job->result, '|');
  c.SetResult(4, text, true);
}

// --- Delete Files Recursive ---

// The most passes one call makes: each pass deletes what it can, and a tree that keeps changing
// under it (another program writing into it) is left after these.
constexpr int kMaxDeletePasses = 8;

bool SameFolder(const support::Machine& m, std::string_view a, std::string_view b) {
  auto ha = m.root.ToHostPath(a), hb = m.root.ToHostPath(b);
  if (!ha || !hb) return false;
  std::error_code ec1, ec2;
  const fs::path ca = fs::weakly_canonical(*ha, ec1), cb = fs::weakly_canonical(*hb, ec2);
  return !ec1 && !ec2 && ca == cb;
}

// Why the folder part of a search is no base for a recursive deletion; "" when it may be one.
// Windows' own folders, the folder of all profiles and each profile folder are never cleared,
// nor a drive root or a folder the text does not name absolutely.
std::string DangerousBase(const support::Machine& m, const std::string& pattern) {
  const std::string folder = support::ExtractFilePath(pattern);
  const bool absolute = folder.size() >= 3 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':' && folder[2] == '\\';
  if (!absolute) return "its folder is not an absolute path";
  if (support::IsDriveRootOrEmpty(folder) || SameFolder(m, folder, folder.substr(0, 3))) return "its folder is a drive root";
  const win::KnownFolders k = win::GetKnownFolders(m.root.profile());
  for (const std::string* f : {&k.windows, &k.system, &k.system_x86, &k.program_files, &k.program_files_x86,
                               &k.program_data, &k.users, &k.profile, &k.public_profile})
    if (SameFolder(m, folder, *f)) return "its folder is the system folder " + *f;
  // Any user's profile: a folder directly inside the profiles' folder.
  const std::string parent = support::ExtractFilePath(win::RemoveBackslash(folder));
  if (SameFolder(m, parent, k.users)) return "its folder is a user profile";
  return "";
}

enum class EntryKind { Missing, Link, Folder, File };

EntryKind KindOf(const fs::path& host) {
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return EntryKind::Missing;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
}

// One pass: every matching file goes (a link itself, never what it leads to, a link to a folder
// too, as RemoveDirectory takes a folder link; a read-only file after its attribute is
// cleared), then every folder that is empty. Folders are made writable
// first: a read-only folder does not keep Windows from deleting what it holds.
void DeletePass(const support::Machine& m, const std::vector<std::string>& entries) {
  std::vector<std::optional<fs::path>> hosts;
  for (const std::string& e : entries) {
    auto h = support::HostPath(m, e);
    hosts.push_back(h ? std::optional<fs::path>(*h) : std::nullopt);
  }
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (hosts[i] && KindOf(*hosts[i]) == EntryKind::Folder)
      m.root.files().SetAttributes(entries[i], win::FILE_ATTRIBUTE_NORMAL);
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (!hosts[i]) continue;
    const EntryKind kind = KindOf(*hosts[i]);
    if (kind == EntryKind::File) m.root.files().SetAttributes(entries[i], win::FILE_ATTRIBUTE_NORMAL);
    if ((kind == EntryKind::File || kind == EntryKind::Link) && unlink(hosts[i]->c_str()) != 0 && errno != ENOENT)
      support::TraceIgnoredFailure("deleting " + entries[i], std::strerror(errno));
  }
  for (std::size_t i = entries.size(); i-- > 0;)
    if (hosts[i] && KindOf(*hosts[i]) == EntryKind::Folder) rmdir(hosts[i]->c_str());  // only an empty one goes
}

void DeleteFilesRecursive(CommandContext& c) {
  const support::Machine machine = c.Machine();
  support::Wow64RedirectionOff redirection(machine, false);
  const std::string pattern = c.Path(1);
  if (const std::string why = DangerousBase(machine, pattern); !why.empty()) {
    support::WriteTraceLog("Delete Files Recursive refused \"" + pattern + "\": " + why);
    return;
  }
  // The attributes cleared before each deletion are synced once for the whole command.
  win::FileSystem::AttributeBatch batch(machine.root.files());
  std::vector<std::string> entries = support::FindAllFilesQuiet(machine, pattern, true, true);
  for (int pass = 0; pass < kMaxDeletePasses && !entries.empty(); ++pass) {
    const std::size_t before = entries.size();
    DeletePass(machine, entries);
    entries = support::FindAllFilesQuiet(machine, pattern, true, true);
    if (entries.size() == before) break;
  }
}

// --- Get INI File Settings ---

// The most of an INI file that is read; a larger one reads as no file.
constexpr std::size_t kIniFileLimit = std::size_t{64} << 20;

// The file's text as the profile calls read it: a file that begins with the UTF-16 byte order
// mark is read as Unicode; the UTF-8 mark is dropped; any other byte stays as it is.
std::string IniText(std::string bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    script::Converter utf16("UTF-8", "UTF-16LE");
    std::string text;
    if (utf16.ok() && utf16.Run(std::string_view(bytes).substr(2, (bytes.size() - 2) & ~std::size_t{1}), text, true))
      return text;
    return "";
  }
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return bytes;
}

void GetIniFileSettings(CommandContext& c) {
  const support::Machine machine = c.Machine();
  support::Wow64RedirectionOff redirection(machine, false);
  const std::string var = c.ResultVariable(1, false);
  const std::string section = c.Path(3), key = c.Path(4);
  std::string value;
  if (!section.empty() && !key.empty()) {
    const std::string file = win::IniFilePath(c.Path(2), win::GetKnownFolders(machine.root.profile()).windows);
    std::string bytes;
    int error = ENOENT;
    if (auto host = support::HostPath(machine, file)) error = win::ReadRegularFile(*host, kIniFileLimit, bytes);
    if (error == 0) value = win::IniDocument::Parse(IniText(std::move(bytes))).Get(section, key).value_or("");
    else if (error != ENOENT) support::TraceIgnoredFailure("reading the INI file " + file, win::ReadFailureText(error, kIniFileLimit));
  }
  c.Assign(var, value);
}

}  // namespace

void RegisterFileCommands(CommandRegistry& r) {
  r.Register("Find All Files", FindAllFilesCommand);
  r.Register("Delete Files Recursive", DeleteFilesRecursive);
  r.Register("Get INI File Settings", GetIniFileSettings);
}

}  // namespace wyx::exec
