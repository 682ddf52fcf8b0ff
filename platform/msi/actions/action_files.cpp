// The File table: the files of the chosen components, staged from their cabinets or source
// folders (or written from the cabinet straight into place on a fresh install), installed with
// the old files kept for the rollback, and removed again by the removal.
#include "platform/msi/actions/action_files.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/msi/actions/action.h"
#include "platform/msi/database/cabinet.h"
#include "platform/msi/database/handles.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

// File attribute bits of the File table.
constexpr int kFileNoncompressed = 0x2000;
constexpr int kFileCompressed = 0x4000;

bool SameContent(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  char bx[65536], by[65536];
  while (x && y) {
    x.read(bx, sizeof bx);
    y.read(by, sizeof by);
    if (x.gcount() != y.gcount() || std::memcmp(bx, by, static_cast<size_t>(x.gcount())) != 0) return false;
  }
  return x.eof() && y.eof();
}

}  // namespace

std::vector<FileRow> SelectedFiles(Session& s) {
  std::vector<FileRow> files;
  const std::string sql = "SELECT `File`, `Component_`, `FileName`, `FileSize`, `Attributes`, `Sequence` FROM `File`";
  if (!HasQueriedTable(s.db, sql)) return files;
  // Sequence numbers count the files, so the Media table's last one sizes the list (and the map
  // of file paths) once instead of letting them grow row by row.
  size_t expected = 0;
  for (auto& row : s.Rows("SELECT `LastSequence` FROM `Media`"))
    if (!row.empty()) expected = std::max(expected, static_cast<size_t>(std::max(0, ToInt(row[0]))));
  expected = std::min<size_t>(expected, 1u << 20);
  files.reserve(expected);
  s.filePaths.reserve(s.filePaths.size() + expected);
  // The rows go straight into the file list: a package of many files spends its time here.
  // Rows come component by component, so the folder of the row before is the likely one again.
  std::string component, fileName, lastComponent, folder;
  const std::string* dirKey = nullptr;
  std::exception_ptr stop;  // a failure met in a row, carried past the row reader and thrown after it
  const std::map<std::string, std::string> assemblyFolders = GlobalAssemblyFolders(s, true);
  ReadRows(s.db, sql, 0, [&](const RowFields& row) {
    if (stop || row.Count() != 6) return;
    row.Text(2, component);
    if (!s.components.count(component)) return;
    try {
      if (!dirKey || component != lastComponent) {
        dirKey = &s.componentDir[component];
        auto cached = assemblyFolders.find(component);
        folder = cached != assemblyFolders.end() ? cached->second : s.FolderOf(*dirKey);
        lastComponent = component;
      }
      FileRow& f = files.emplace_back();
      f.key = row.Text(1);
      row.Text(3, fileName);
      f.name = LongName(fileName);
      if (!IsPlainName(f.name)) s.Fail(1325, "'" + fileName + "' is not a valid file name (file '" + f.key + "').");
      f.size = static_cast<uint64_t>(std::max(0, row.Integer(4, 0)));
      int attr = row.Integer(5, 0);
      f.sequence = row.Integer(6, 0);
      f.compressed = (attr & kFileCompressed) ? true : (attr & kFileNoncompressed) ? false : (s.wordCount & 2) != 0;
      f.sourceDirKey = *dirKey;
      if (folder.empty()) s.Fail(1606, "The component '" + component + "' has no folder.");
      f.target = folder + f.name;
      s.filePaths[f.key] = f.target;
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

namespace {

void CheckCabinetName(Session& s, const std::string& cabinet) {
  if (cabinet.empty() || (cabinet[0] != '#' && !IsPlainName(cabinet))) s.Fail(1311, "Source file not found (cabinet): " + cabinet);
}

void StageCabinet(Session& s, const std::string& cabinet, std::vector<FileRow*>& wanted) {
  std::map<std::string, std::string> names;
  fs::path dir = s.work.Path() / "cab";
  for (FileRow* f : wanted) {
    std::string staged = "f" + std::to_string(s.work.NextNumber());
    names[f->key] = staged;
    f->staged = dir / staged;
  }
  std::string error;
  CheckCabinetName(s, cabinet);
  if (!ExtractCabinet(s.db, cabinet, s.packageHost.parent_path(), dir, names, error))
    s.Fail(CabinetErrorNumber(cabinet, error), error);
  for (FileRow* f : wanted) {
    if (!win::HostFileExists(f->staged)) s.Fail(1335, "The cabinet file '" + cabinet + "' lacks the file '" + f->key + "'.");
  }
}

void FileMessages(Session& s, const FileRow& f, uint64_t size) {
  if (s.messages.Listens(INSTALLMESSAGE_ACTIONDATA))
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + f.name + ",  Directory: " + win::WindowsFolderPart(f.target) +
                                        ",  Size: " + std::to_string(size));
  if (s.messages.Listens(INSTALLMESSAGE_PROGRESS)) s.messages.Progress("1: 2 2: " + std::to_string(f.size));
}

// Gives the files of a cabinet extracted in place the modes their contents ask for while the
// cabinet is still being read: the cabinet writes one entry after another, so an entry is whole
// once the next one is picked (the last once the extraction has returned), and one thread looks
// at the whole ones behind the extraction instead of a second pass over every file after it.
// Each file's failure is kept by its index, for the run to report in the files' order.
class ModeGiver {
 public:
  explicit ModeGiver(size_t files) : errors_(files, 0), worker_([this] { Run(); }) {}
  ~ModeGiver() { Finish(); }
  // `host` names the file at `index` (a path that stays put until Finish). The thread is woken
  // for a batch of files, not for each one: a wake per file costs the extraction a system call.
  void Whole(size_t index, const std::string& host) {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      queue_.emplace_back(index, &host);
      wake = queue_.size() >= kBatch;
    }
    if (wake) wake_.notify_one();
  }
  // Waits for the files handed over so far; answers each one's errno (0 when given its mode).
  const std::vector<int>& Finish() {
    if (worker_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        done_ = true;
      }
      wake_.notify_one();
      worker_.join();
    }
    return errors_;
  }

 private:
  void Run() {
    std::vector<std::pair<size_t, const std::string*>> batch;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return done_ || !queue_.empty(); });
        if (queue_.empty()) return;
        batch.swap(queue_);
      }
      for (auto& [index, host] : batch) errors_[index] = win::ApplyInstalledFileMode(*host);
      batch.clear();
    }
  }

  static constexpr size_t kBatch = 64;
  std::vector<int> errors_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::pair<size_t, const std::string*>> queue_;
  bool done_ = false;
  std::thread worker_;
};

// A fresh install writes each file from the cabinet straight into its place: no staging copy and
// no second rename per file. The places are made and journalled before the cabinet is read (the
// names new to their folders with one undo, an old file moved to the backups just before its
// entry is written), so a cancel, a damaged cabinet or a full disk rolls back what was written
// so far.
void ExtractInPlace(Session& s, const std::string& cabinet, std::vector<FileRow*>& wanted) {
  CheckCabinetName(s, cabinet);
  std::unordered_map<std::string_view, size_t> byKey;
  byKey.reserve(wanted.size());
  std::vector<const std::string*> targets;
  targets.reserve(wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) {
    byKey.emplace(wanted[i]->key, i);
    targets.push_back(&wanted[i]->target);
  }
  s.journal.Reserve(wanted.size());
  std::vector<bool> fresh;
  const std::vector<std::string> places = s.PrepareTargets(targets, fresh);
  // libgcab reads a backslash in the name an entry is written to as a folder separator: files
  // whose places hold one (a machine root named so) go through the work folder instead.
  if (std::any_of(places.begin(), places.end(), [](const std::string& p) { return p.find('\\') != std::string::npos; })) {
    StageCabinet(s, cabinet, wanted);
    for (FileRow* f : wanted) {
      FileMessages(s, *f, f->size);
      s.PlaceProductFile(f->staged, f->target);
      f->placed = true;
    }
    return;
  }
  std::exception_ptr stop;  // a cancel or failure met inside the extraction, thrown after it
  // The cabinet's entries are written relative to the root of the host paths.
  fs::path base = fs::path(s.machine.rootDir).is_absolute() ? fs::path("/") : fs::current_path();
  // Where each file went: a file in the way of one was moved aside, and its place made anew.
  std::vector<std::string> moved(wanted.size());
  ModeGiver modes(wanted.size());
  const std::string* writing = nullptr;  // the entry being written, whole once another is picked
  size_t writingIndex = 0;
  CabinetPicker pick = [&](std::string_view entry) -> const char* {
    if (writing) modes.Whole(writingIndex, *writing);
    writing = nullptr;
    if (stop) return nullptr;
    auto it = byKey.find(entry);
    if (it == byKey.end() || wanted[it->second]->placed) return nullptr;
    FileRow& f = *wanted[it->second];
    try {
      FileMessages(s, f, f.size);
      const std::string& at = fresh[it->second] ? places[it->second] : (moved[it->second] = s.PrepareTarget(f.target));
      f.placed = true;
      writing = &at;
      writingIndex = it->second;
      return at.c_str() + (!at.empty() && at[0] == '/' ? 1 : 0);
    } catch (...) {
      stop = std::current_exception();
      return nullptr;
    }
  };
  std::string error;
  bool ok = ExtractCabinet(s.db, cabinet, s.packageHost.parent_path(), base, pick, error);
  if (writing) modes.Whole(writingIndex, *writing);
  const std::vector<int>& modeErrors = modes.Finish();
  if (stop) std::rethrow_exception(stop);
  if (!ok) s.Fail(CabinetErrorNumber(cabinet, error), error);
  for (FileRow* f : wanted)
    if (!f->placed) s.Fail(1335, "The cabinet file '" + cabinet + "' lacks the file '" + f->key + "'.");
  for (size_t i = 0; i < wanted.size(); ++i)
    if (modeErrors[i] != 0) s.FileModeFailed(wanted[i]->target, modeErrors[i]);
}

// Which files have nothing at their place yet: a repair or modify compares the others with
// their sources, but writes these from the cabinet straight into place, as a first install
// does. Each folder is listed once.
std::vector<bool> MissingTargets(Session& s, const std::vector<FileRow>& files) {
  std::vector<bool> missing(files.size(), true);
  std::unordered_map<std::string, std::unordered_set<std::string>> listed;  // lower-case folder -> lower-case names
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string folder = win::ToLowerAscii(win::WindowsFolderPart(files[i].target));
    auto [it, fresh] = listed.try_emplace(folder);
    if (fresh)
      if (auto host = s.machine.files.ToHostPath(win::WindowsFolderPart(files[i].target))) {
        std::error_code ec;
        for (fs::directory_iterator d(*host, ec), end; !ec && d != end; d.increment(ec))
          it->second.insert(win::ToLowerAscii(d->path().filename().string()));
      }
    missing[i] = !it->second.count(win::ToLowerAscii(files[i].name));
  }
  return missing;
}

// `inPlace`: the files (by index) written from their cabinets straight into place.
void StageFiles(Session& s, std::vector<FileRow>& files, const std::vector<bool>& inPlace) {
  // Media rows in sequence order: a file belongs to the first whose LastSequence reaches it.
  std::vector<std::pair<int, std::string>> media;
  for (auto& row : s.Rows("SELECT `LastSequence`, `Cabinet` FROM `Media` ORDER BY `LastSequence`"))
    if (row.size() == 2) media.emplace_back(ToInt(row[0]), row[1]);
  std::map<std::string, std::vector<FileRow*>> byCabinet;
  // Whether a source folder is there, looked up once: most files of a package share a few
  // folders, and a missing one (the tree beside the package, when the sources are under SRCDIR)
  // would cost a listing of its parent for every file.
  std::unordered_map<std::string, bool> folderThere;
  auto folderExists = [&](const std::string& folder) {
    auto [it, fresh] = folderThere.try_emplace(folder, false);
    if (fresh) {
      auto host = s.machine.files.ToHostPath(folder);
      std::error_code ec;
      it->second = host && fs::is_directory(*host, ec);
    }
    return it->second;
  };
  for (size_t i = 0; i < files.size(); ++i) {
    FileRow& f = files[i];
    std::string cabinet;
    for (auto& [last, cab] : media)
      if (f.sequence <= last) {
        cabinet = cab;
        break;
      }
    if (f.compressed && !cabinet.empty()) {
      if (inPlace[i]) f.cabinet = cabinet;
      else byCabinet[cabinet].push_back(&f);
      continue;
    }
    // An uncompressed source: beside the package in the source folder tree, else under SRCDIR.
    const std::string& beside = s.dirSources[f.sourceDirKey];
    std::vector<std::string> folders = {beside};
    if (!s.Prop("SRCDIR").empty())
      folders.push_back(s.Prop("SRCDIR") + beside.substr(std::min(s.Prop("SourceDir").size(), beside.size())));
    bool found = false;
    for (const std::string& folder : folders) {
      if (!folderExists(folder)) continue;
      const std::string c = folder + f.name;
      auto host = s.machine.files.ToHostPath(c);
      std::error_code ec;
      if (!host || !fs::is_regular_file(*host, ec)) continue;
      f.staged = s.work.NewName("u");
      fs::copy_file(*host, f.staged, ec);
      if (ec) s.Fail(1310, "Error reading source file: " + c + " (" + ec.message() + ")");
      found = true;
      break;
    }
    if (!found) s.Fail(1308, "Source file not found: " + beside + f.name);
  }
  for (auto& [cab, wanted] : byCabinet) StageCabinet(s, cab, wanted);
}

// A patched product repairs to its patched state: the files a patch carried come out of the
// cached patch again instead of the package's own cabinet.
void StagePatchedFiles(Session& s, std::vector<FileRow>& files) {
  std::map<std::string, std::vector<FileRow*>> byPatch;
  std::unordered_map<std::string, std::string> patchOf;
  for (auto& row : s.previous.records["PatchFile"])
    if (row.size() == 2) patchOf[row[0]] = row[1];
  if (patchOf.empty()) return;
  for (FileRow& f : files)
    if (auto it = patchOf.find(f.key); it != patchOf.end()) byPatch[it->second].push_back(&f);
  for (auto& [patchWin, wanted] : byPatch) {
    fs::path host = s.Host(patchWin, "cached patch");
    PMSIHANDLE patch;
    std::error_code ec;
    if (!fs::is_regular_file(host, ec) || OpenDatabaseHost(host, MSIDBOPEN_READONLY, &patch) != ERROR_SUCCESS)
      s.Fail(1311, "Source file not found (patch): " + patchWin);
    std::map<std::string, std::string> names;
    fs::path dir = s.work.Path() / "patched";
    for (FileRow* f : wanted) {
      std::string staged = "p" + std::to_string(s.work.NextNumber());
      names[f->key] = staged;
      f->staged = dir / staged;
      f->cabinet.clear();
    }
    std::string error;
    if (!ExtractCabinet(patch, "#patch.cab", host.parent_path(), dir, names, error)) s.Fail(1335, error);
    for (FileRow* f : wanted)
      if (!win::HostFileExists(f->staged)) s.Fail(1335, "The patch " + patchWin + " lacks the file '" + f->key + "'.");
  }
}

void InstallFiles(Session& s, std::vector<FileRow>& files, bool repair, const std::string& reinstallMode) {
  s.messages.ActionStart("InstallFiles", "Copying new files");
  s.messages.Progress("1: 1 2: 0 3: 0");
  bool all = reinstallMode.find('a') != std::string::npos;
  bool onlyMissing = reinstallMode.find('p') != std::string::npos && !all;
  std::map<std::string, std::vector<FileRow*>> inPlace;
  for (FileRow& f : files) {
    if (!f.cabinet.empty()) {
      inPlace[f.cabinet].push_back(&f);
      continue;
    }
    if (repair && !all) {
      auto host = s.machine.files.ToHostPath(f.target);
      std::error_code ec;
      bool present = host && fs::is_regular_file(*host, ec);
      if (present && (onlyMissing || SameContent(*host, f.staged))) {
        s.GiveProductFileMode(host->string(), f.target);
        s.manifest.files.push_back(f.target);
        s.messages.Progress("1: 2 2: " + std::to_string(f.size));
        continue;
      }
    }
    FileMessages(s, f, f.size);
    s.PlaceProductFile(f.staged, f.target);
    s.manifest.files.push_back(f.target);
  }
  for (auto& [cabinet, wanted] : inPlace) {
    ExtractInPlace(s, cabinet, wanted);
    for (FileRow* f : wanted) s.manifest.files.push_back(f->target);
  }
  for (FileRow& f : files) s.installedBytes += f.size;
}

class FileAction : public Action {
 public:
  uint64_t Plan(Session& s) override {
    if (s.mode == Mode::Advertise) return 0;
    files_ = SelectedFiles(s);
    uint64_t total = 0;
    for (auto& f : files_) total += f.size;
    return total;
  }
  // A repair compares with what is there, so it stages what is there; a fresh install (and a
  // repair, for what is missing) writes in place.
  void Prepare(Session& s) override {
    StageFiles(s, files_, Repairing(s) ? MissingTargets(s, files_) : std::vector<bool>(files_.size(), true));
    if (Repairing(s)) StagePatchedFiles(s, files_);
  }
  void Install(Session& s) override {
    std::string reinstallMode = s.mode == Mode::Repair ? s.Prop("REINSTALLMODE") : (s.keepLayout ? "p" : "");
    if (reinstallMode.empty() && s.mode == Mode::Repair) reinstallMode = "omus";
    InstallFiles(s, files_, Repairing(s), reinstallMode);
  }
  void Remove(Session& s) override {
    s.messages.ActionStart("RemoveFiles", "Removing files");
    s.messages.Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
    // A folder the install made that holds nothing but the product's files moves to the backups
    // whole: one rename instead of one per file. Any other folder gives up its files one by one.
    std::set<std::string> madeFolders;
    for (auto& folder : s.previous.folders) madeFolders.insert(win::ToLowerAscii(win::AddBackslash(folder)));
    std::map<std::string, std::vector<const std::string*>> byFolder;
    std::vector<std::string> folderOrder;
    for (auto& f : s.previous.files) {
      std::string key = win::ToLowerAscii(win::WindowsFolderPart(f));
      auto [it, added] = byFolder.try_emplace(key);
      if (added) folderOrder.push_back(key);
      it->second.push_back(&f);
    }
    for (auto& key : folderOrder) {
      auto& group = byFolder[key];
      bool whole = madeFolders.count(key) && s.MoveFolderAway(win::WindowsFolderPart(*group.front()), group);
      for (const std::string* f : group) {
        s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "File: " + win::WindowsNamePart(*f) + ", Directory: " + win::WindowsFolderPart(*f));
        if (!whole) s.RemoveFile(*f);
      }
    }
  }

 private:
  static bool Repairing(const Session& s) { return s.mode == Mode::Repair || s.keepLayout; }
  std::vector<FileRow> files_;
};

}  // namespace

std::unique_ptr<Action> NewFileAction() { return std::make_unique<FileAction>(); }

}  // namespace wyx::msi::detail
