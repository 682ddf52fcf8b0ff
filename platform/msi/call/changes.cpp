// The journalled changes of an installer session: folders made, files placed with the old ones
// kept as backups, files rewritten whole, registry values set and deleted; each change
// registers the undo that a rollback runs.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <set>

#include "platform/msi/call/session.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

namespace {

// The cause of a failed write as the installer words it: the Windows system error and its text.
std::string SystemError(int err) {
  // Maps an errno from the host to the Windows error text the installer shows. For example, ENOSPC
  // and EDQUOT both give error 112, and EROFS gives error 5. Any other value keeps its own number
  // and the host's strerror text.
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ". System error 112. There is not enough space on the disk.";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ". System error 5. Access is denied. Verify that you have access to that directory.";
    case EBUSY:
    case ETXTBSY:
      return ". System error 32. The process cannot access the file because it is being used by another process.";
    default:
      return ". System error " + std::to_string(err) + ". " + std::strerror(err) + ".";
  }
}
std::string SystemError(const std::error_code& ec) { return SystemError(ec.value()); }

// Whether `path` is `base` or lies inside it (both canonical).
bool Inside(const std::string& path, const std::string& base) {
  // Prefix match, then a boundary check. With base "/a/b", the path "/a/bc" fails because path[4]
  // is 'c', while "/a/b/x" passes. A base ending in '/' accepts any path it prefixes.
  if (path.compare(0, base.size(), base) != 0) return false;
  return path.size() == base.size() || base.back() == '/' || path[base.size()] == '/';
}

}  // namespace

const std::vector<std::string>& Machine::OwnDriveFolders() const {
  // Resolved once for the Machine. If rootDir cannot be canonicalised the list stays empty, so
  // OnMachineDrives then answers false for every path. Drive Z and drives outside rootDir are
  // never listed.
  std::call_once(ownDrivesFound_, [this] {
    std::error_code ec;
    std::string root = fs::weakly_canonical(rootDir, ec).string();
    if (ec) return;
    for (char letter : files.Drives()) {
      if (letter == 'Z') continue;
      std::string drive = fs::weakly_canonical(files.DriveFolder(letter), ec).string();
      if (!ec && Inside(drive, root)) ownDrives_.push_back(std::move(drive));
    }
  });
  return ownDrives_;
}

bool OnMachineDrives(const Machine& m, const fs::path& host) {
  std::error_code ec;
  std::string real = fs::weakly_canonical(host, ec).string();
  if (ec) return false;
  for (const std::string& drive : m.OwnDriveFolders())
    if (Inside(real, drive)) return true;
  return false;
}

// Walks up from the folder to its first existing ancestor, then creates the missing folders from
// the top down. Each folder is journalled before it is made, so a rollback also removes one left
// half-made. The root check stops the walk when even the top does not exist.
fs::path Session::MakeFolders(const std::string& winFolder, std::vector<std::string>* created) {
  fs::path host = Host(winFolder, "folder");
  std::vector<fs::path> missing;
  for (fs::path p = host; !p.empty() && !fs::exists(p); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::error_code ec;
    journal.Add(UndoRecord{UndoRecord::MadeFolder, it->string(), {}, {}});
    // create_directory returns false with no error when the folder already exists, so only a real
    // error fails the call.
    if (!fs::create_directory(*it, ec) && ec) Fail(1310, "Error writing to folder: " + winFolder + SystemError(ec));
    if (created) created->push_back(machine.files.ToWindowsPath(*it));
  }
  return host;
}

// Resolves a Windows file path to a host path without letter case, using one cached listing per
// folder. A name the listing already holds keeps its spelling there: with "Setup.EXE" listed,
// "setup.exe" resolves to .../Setup.EXE. The name is added to the listing, so *fresh is true only
// on its first request in the run.
std::string Session::FileHostText(const std::string& targetWin, bool create, bool* fresh) {
  std::string folder = win::WindowsFolderPart(targetWin);
  std::string name = win::WindowsNamePart(targetWin);
  // Files come folder by folder: the folder of the file before is the likely one again.
  if (lastFolder_ && lastFolderText_ == folder) {
    auto [n, added] = lastFolder_->names.emplace(win::ToLowerAscii(name), name);
    if (fresh) *fresh = added;
    return lastFolder_->host + n->second;
  }
  std::string folderKey = win::ToLowerAscii(folder);
  auto it = folders_.find(folderKey);
  if (it == folders_.end()) {
    // A folder is resolved and listed once a run: the names in it are then found without letter
    // case by a lookup instead of a listing per file.
    size_t made = manifest.folders.size();
    fs::path host = create ? MakeFolders(folder, &manifest.folders) : Host(folder, "folder");
    FolderEntry entry{host.string(), {}};
    // A trailing '/' lets names be appended directly.
    if (entry.host.empty() || entry.host.back() != '/') entry.host += '/';
    // A folder made just now is empty: it has nothing to list.
    if (manifest.folders.size() == made) {
      std::error_code ec;
      // A listing error ends the loop quietly, leaving a partial listing.
      for (fs::directory_iterator d(host, ec), end; !ec && d != end; d.increment(ec)) {
        std::string n = d->path().filename().string();
        entry.names.emplace(win::ToLowerAscii(n), n);
      }
    }
    it = folders_.emplace(folderKey, std::move(entry)).first;
  }
  lastFolder_ = &it->second;
  lastFolderText_ = folder;
  auto [n, added] = it->second.names.emplace(win::ToLowerAscii(name), name);
  if (fresh) *fresh = added;
  return it->second.host + n->second;
}

// For a name the folder already held, a link or subfolder in the way fails the call, and an
// existing file is moved to the backups. The PlacedFile record then lets a rollback take out what
// is written next.
std::string Session::PrepareTarget(const std::string& targetWin) {
  bool fresh = false;
  std::string target = FileHostText(targetWin, true, &fresh);
  // A name the folder did not hold when it was listed needs no look: nothing is in the way.
  if (!fresh) {
    std::error_code ec;
    auto status = fs::symlink_status(target, ec);
    if (fs::is_symlink(status) || fs::is_directory(status))
      Fail(1310, "Error writing to file: " + targetWin + SystemError(EISDIR));
    if (fs::exists(status) && !MoveToBackups(target, "b", ec))
      Fail(1310, "Error writing to file: " + targetWin + SystemError(ec));
  }
  journal.Add(UndoRecord{UndoRecord::PlacedFile, target, {}, {}});
  return target;
}

// Batch form for many targets. It makes no checks and no backups: only targets new to their folder
// get a PlacedFile undo, and fresh[i] reports which ones did, for the caller to handle the rest.
std::vector<std::string> Session::PrepareTargets(const std::vector<const std::string*>& targetsWin,
                                                 std::vector<bool>& fresh) {
  std::vector<std::string> places;
  places.reserve(targetsWin.size());
  fresh.assign(targetsWin.size(), false);
  std::vector<UndoRecord> undos;
  undos.reserve(targetsWin.size());
  for (size_t i = 0; i < targetsWin.size(); ++i) {
    bool isFresh = false;
    places.push_back(FileHostText(*targetsWin[i], true, &isFresh));
    if (!isFresh) continue;
    fresh[i] = true;
    undos.push_back(UndoRecord{UndoRecord::PlacedFile, places.back(), {}, {}});
  }
  journal.AddAll(std::move(undos));
  return places;
}

void Session::PlaceFile(const fs::path& staged, const std::string& targetWin) {
  fs::path target = PrepareTarget(targetWin);
  std::error_code ec;
  // A rename fails across file systems. The copy then leaves the staged file behind.
  fs::rename(staged, target, ec);
  if (ec) {
    // Another disk: copy instead.
    ec.clear();
    fs::copy_file(staged, target, fs::copy_options::overwrite_existing, ec);
  }
  if (ec) Fail(1310, "Error writing to file: " + targetWin + SystemError(ec));
}

void Session::GiveProductFileMode(const std::string& host, const std::string& targetWin) {
  if (int err = win::ApplyInstalledFileMode(host); err != 0) FileModeFailed(targetWin, err);
}

void Session::FileModeFailed(const std::string& targetWin, int err) {
  Fail(1310, "Error writing to file: " + targetWin + SystemError(err));
}

void Session::PlaceProductFile(const fs::path& staged, const std::string& targetWin) {
  // The mode is set on the staged file, so the file arrives at its place already carrying it.
  GiveProductFileMode(staged.string(), targetWin);
  PlaceFile(staged, targetWin);
}

// Does nothing when the folder is neither cached nor present on the host, or when the file is
// missing or is a directory. Otherwise the file goes to the backups, from which a rollback
// restores it.
void Session::RemoveFile(const std::string& targetWin) {
  std::error_code ec;
  std::string folder = win::WindowsFolderPart(targetWin);
  if (!folders_.count(win::ToLowerAscii(folder))) {
    auto folderHost = machine.files.ToHostPath(folder);
    if (!folderHost || !win::HostDirectoryExists(*folderHost)) return;
  }
  fs::path target = FileHost(targetWin, false);
  auto status = fs::symlink_status(target, ec);
  if (!fs::exists(status) || fs::is_directory(status)) return;
  if (!MoveToBackups(target, "b", ec)) Fail(1310, "Error removing file: " + targetWin + SystemError(ec));
}

bool Session::MoveToBackups(const fs::path& item, const char* kind, std::error_code& ec) {
  fs::path backup = work.NewName(kind);
  // Journalled before the rename, so the backup record exists even if the move is interrupted.
  journal.Add(UndoRecord{UndoRecord::Backup, backup.string(), item.string(), {}});
  fs::rename(item, backup, ec);
  return !ec;
}

// Moves a whole folder to the backups only when it is a real directory on one of the machine's own
// drives and holds nothing but regular files named in `files`, compared without case. A folder
// holding a.dll and b.txt, with only a.dll listed, returns false and stays in place.
bool Session::MoveFolderAway(const std::string& folderWin, const std::vector<const std::string*>& files) {
  auto host = machine.files.ToHostPath(folderWin);
  std::error_code ec;
  if (!host || !fs::is_directory(fs::symlink_status(*host, ec)) || !OnMachineDrives(machine, *host)) return false;
  std::set<std::string> names;
  for (const std::string* f : files) names.insert(win::ToLowerAscii(win::WindowsNamePart(*f)));
  for (fs::directory_iterator d(*host, ec), end; d != end; d.increment(ec)) {
    if (ec) return false;
    std::error_code e;
    if (!d->is_regular_file(e) || d->is_symlink(e) || !names.count(win::ToLowerAscii(d->path().filename().string())))
      return false;
  }
  return !ec && MoveToBackups(*host, "d", ec);
}

void Session::SetRegistry(win::RootKey root, win::View view, const std::string& key, const std::string& name,
                               const win::RegValue& value) {
  auto& reg = machine.registry;
  // The old value is journalled even when there is none, so the rollback knows what state to bring
  // back.
  journal.Add(UndoRecord::ForValue(root, view, key, name, reg.GetValue(root, key, name, view)));
  reg.SetValue(root, key, name, value, view);
}

void Session::DeleteRegistryValue(win::RootKey root, win::View view, const std::string& key,
                                       const std::string& name) {
  auto& reg = machine.registry;
  auto old = reg.GetValue(root, key, name, view);
  // An absent value needs no undo record.
  if (!old) return;
  journal.Add(UndoRecord::ForValue(root, view, key, name, old));
  reg.DeleteValue(root, key, name, view);
}

void Session::WriteFile(const std::string& targetWin, const std::string& text) {
  std::string target = PrepareTarget(targetWin);
  // Not flushed, as the files the call copies are not: the rollback journal, written before the
  // change, is what undoes it after a crash.
  if (int err = win::ReplaceHostFile(target, text, win::InstalledFileMode(text), win::Durability::Unflushed); err != 0)
    Fail(1310, "Error writing to file: " + targetWin + SystemError(err));
}

// An existing file is copied to a backup and keeps its permission bits. For a missing file its
// folders are made, and they enter the manifest only when `track` is set. The Rewritten record
// carries the backup path, or an empty one for a file that did not exist.
void Session::RewriteFile(const std::string& winFile, const std::string& text, bool track) {
  fs::path host = Host(winFile, "file");
  std::error_code ec;
  bool existed = fs::exists(host, ec);
  // A file the product makes is readable by every user of the machine; one it changes keeps its mode.
  mode_t mode = 0644;
  fs::path backup;
  if (existed) {
    mode = static_cast<mode_t>(fs::status(host, ec).permissions() & fs::perms::mask);
    backup = work.NewName("i");
    fs::copy_file(host, backup, ec);
    if (ec) Fail(1310, "Error writing to file: " + winFile + SystemError(ec));
  } else {
    MakeFolders(win::WindowsFolderPart(winFile), track ? &manifest.folders : nullptr);
  }
  journal.Add(UndoRecord{UndoRecord::Rewritten, host.string(), existed ? backup.string() : std::string(), {}});
  // Empty text removes the file instead of leaving an empty one.
  if (text.empty()) {
    fs::remove(host, ec);
  } else if (int err = win::ReplaceHostFile(host, text, mode, win::Durability::Unflushed); err != 0) {
    Fail(1310, "Error writing to file: " + winFile + SystemError(err));
  }
}

}  // namespace wyx::msi::detail
