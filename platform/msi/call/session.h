// An installer session: one installer call on one machine. It carries the machine (drive map,
// registry store, profile, product store), the package as loaded for the call with the
// folders, features and components it chose, the messages, the journal and the work folder,
// and the journalled changes every action makes through it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/msi/products/cached_package.h"
#include "platform/msi/call/condition.h"
#include "platform/msi/call/executor.h"
#include "platform/msi/call/journal.h"
#include "platform/msi/msi.h"
#include "platform/msi/products/product_store.h"
#include "platform/msi/call/property_string.h"
#include "platform/msi/call/run_messages.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"

namespace wyx::msi::detail {

// The machine an installer service works on, and the service (whose lock a call takes).
struct Machine {
  Machine(InstallerService& s, win::Registry& r, const win::Profile& p, std::filesystem::path root)
      : service(s), registry(r), profile(p), rootDir(std::move(root)), files(rootDir, profile), store(registry, profile) {}
  InstallerService& service;
  win::Registry& registry;
  const win::Profile& profile;
  std::filesystem::path rootDir;
  win::FileSystem files;
  ProductStore store;
  // The real paths of the machine's own drive folders (those inside the machine root), found on
  // the first look: every folder a call changes is checked against them.
  const std::vector<std::string>& OwnDriveFolders() const;

 private:
  mutable std::once_flag ownDrivesFound_;
  mutable std::vector<std::string> ownDrives_;
};

enum class Mode { Install, Repair, Advertise, Remove };

// The component attribute whose condition a reinstall asks again.
inline constexpr int kComponentTransitive = 0x40;
// The manifest record of the components an install left: one row of their keys.
inline constexpr const char* kComponentsRecord = "Components";
// The manifest record of the components' GUIDs: one row of key and GUID each, so that a later
// call can release a component the package no longer has.
inline constexpr const char* kComponentIdsRecord = "ComponentIds";

// The long part of a "short|long" name.
std::string LongName(std::string_view name);
// A name the tables may use for one folder or file level: no separators, no drive, not "..".
bool IsPlainName(std::string_view name);
int ToInt(const std::string& s, int fallback = 0);
bool HasTable(MSIHANDLE db, const std::string& table);
// The table a "SELECT ... FROM `table` ..." reads exists (a package without it has no rows).
bool HasQueriedTable(MSIHANDLE db, const std::string& sql);
// All rows of a statement as texts (null fields give ""); a missing table gives no rows.
std::vector<std::vector<std::string>> Rows(MSIHANDLE db, const std::string& sql, MSIHANDLE params = 0);
// A Property table value with the setup's "$QUOTE$" turned back into apostrophes.
std::string DecodeQueuedValue(std::string value);
// Whether a host path lies on the machine's own drives: C: and the profile's drives kept in the
// machine root, links followed; never Z: or anywhere else on the host. Only there does a call
// write or delete.
bool OnMachineDrives(const Machine& m, const std::filesystem::path& host);
// The installer's folder of a product's cached package and manifest.
std::string CacheFolder(const std::string& productCode);

// An installed product the Upgrade table found to be replaced by this install.
struct RelatedProduct {
  std::string productCode;
  bool migrateFeatures = false;
  bool ignoreRemoveFailure = false;
};

class Session {
 public:
  Session(Machine& m, UiSettings ui)
      : machine(m), work(m.rootDir), messages(m.files, std::move(ui)), journal(messages, work, m.registry, m.store) {}

  Machine& machine;
  WorkFolder work;
  Messages messages;
  Journal journal;

  // Ends the call with 1603 and the installer's error number and text.
  [[noreturn]] void Fail(uint32_t error, const std::string& text) const {
    throw Failure{ERROR_INSTALL_FAILURE, "Error " + std::to_string(error) + ". " + text};
  }
  // The host path of a Windows path the call changes; a failure (1324) when it has no place on
  // this machine, 1327 when it lies off the machine's own drives.
  std::filesystem::path Host(const std::string& win, const char* what) const;
  std::vector<std::vector<std::string>> Rows(const std::string& sql) const { return detail::Rows(db, sql); }

  // The package (package.cpp).
  void LoadPackage(const std::string& path, const PropertyPairs& commandLine);
  // Waits until the file of a handed-over package has its changes; fails the call (1603) when it
  // cannot get them.
  void AwaitPackageWritten() const;
  std::string Prop(std::string_view name) const;
  ConditionContext Context();
  void ResolveDirectories(const std::map<std::string, std::string>* fixed);
  // The folders a maintenance call keeps from the earlier install: those of the components it
  // left (they stay where they are); the folders of components that come in now resolve from
  // this call's properties. A record without its component list keeps every folder.
  std::map<std::string, std::string> InstalledFolders() const;
  // The features REMOVE names (a list, not ALL) and those below them, into removedFeatures; an
  // unknown name fails the call (2711).
  void ReadRemovedFeatures(const std::string& list);
  // Chooses the call's features (never one of removedFeatures) and their components.
  void SelectFeatures(const std::vector<std::string>* fixed);
  // Whether this call maintains the installed product (a reinstall, or an install over it).
  bool Maintaining() const { return hadPrevious && (mode == Mode::Repair || keepLayout); }
  // Whether a removal step takes out what the component left: all of them in a removal, the
  // leaving ones in a maintenance call.
  bool TakingOut(const std::string& component) const { return mode == Mode::Remove || leaving.count(component) > 0; }
  // The target folder of a Directory key, with "\"; "" for an unknown key.
  std::string FolderOf(const std::string& directoryKey) const;
  void DumpProperties();
  // A property no log line may show: hidden by the package (MsiHiddenProperties) or named a password.
  bool IsSecret(std::string_view name) const;

  // Journalled changes of the machine (changes.cpp): each registers its undo.
  // Makes the folder and its missing parents; answers the folder's host path.
  std::filesystem::path MakeFolders(const std::string& winFolder, std::vector<std::string>* created);
  // Makes the place of a file to be written: its folders, the old file moved to the backups, and
  // the undo that takes the new one away again. Answers the host path (a plain text: a file's
  // place is made once per file, and a path object costs a list of its parts each time).
  std::string PrepareTarget(const std::string& targetWin);
  // The places of many files about to be written (a cabinet's entries): their folders are made,
  // and the undos that take away the files whose names their folders did not hold are journalled
  // together; those need no look and no backup, and `fresh` marks them. The others still need
  // PrepareTarget just before their file is written. Answers each file's host path.
  std::vector<std::string> PrepareTargets(const std::vector<const std::string*>& targetsWin, std::vector<bool>& fresh);
  // Moves a staged file into its place.
  void PlaceFile(const std::filesystem::path& staged, const std::string& targetWin);
  // Places a file of the product (from a cabinet, a source folder, a patch) with the mode its
  // content asks for (win::InstalledFileMode).
  void PlaceProductFile(const std::filesystem::path& staged, const std::string& targetWin);
  // Gives a file of the product written in place the mode its content asks for.
  void GiveProductFileMode(const std::string& host, const std::string& targetWin);
  // Fails the run for a file of the product that could not be given its mode (`err`, the errno
  // of win::ApplyInstalledFileMode).
  void FileModeFailed(const std::string& targetWin, int err);
  // Writes a file whole (a text of its own making: a shortcut, a copy) into its place, with the
  // mode its content asks for.
  void WriteFile(const std::string& targetWin, const std::string& text);
  // Replaces a file's contents (an empty text removes the file), with a copy of the old file
  // kept for the undo; `track` records folders it makes in the manifest.
  void RewriteFile(const std::string& winFile, const std::string& text, bool track);
  void RemoveFile(const std::string& targetWin);
  // Renames a file or folder into the work folder, with the undo that puts it back.
  bool MoveToBackups(const std::filesystem::path& item, const char* kind, std::error_code& ec);
  // Moves a folder to the backups when it holds only the given files; false when it holds more.
  bool MoveFolderAway(const std::string& folderWin, const std::vector<const std::string*>& files);
  // The host path of a file, through the call's cache of folders (made first when `create`).
  std::filesystem::path FileHost(const std::string& targetWin, bool create) { return FileHostText(targetWin, create, nullptr); }
  void SetRegistry(win::RootKey root, win::View view, const std::string& key, const std::string& name,
                   const win::RegValue& value);
  void DeleteRegistryValue(win::RootKey root, win::View view, const std::string& key, const std::string& name);

  // What the call works with.
  Mode mode = Mode::Install;
  // An install over an installed product keeps its folders and features and repairs its files.
  bool keepLayout = false;
  PMSIHANDLE db;
  std::string packageWin;  // as given
  std::filesystem::path packageHost;
  // Set when `db` is a database the caller handed over whose file may still be getting its
  // changes: waits for them ("" when written).
  InstallerService::PackageWritten packageWritten;
  std::map<std::string, std::string> props;
  std::set<std::string, std::less<>> hidden;  // MsiHiddenProperties
  std::string productCode, packageCode, productName, productVersion, manufacturer;
  bool perMachine = false;
  bool package64 = false;
  int wordCount = 0;
  std::map<std::string, std::string> dirTargets;  // Directory key -> target folder with "\"
  std::map<std::string, std::string> dirSources;  // Directory key -> source folder with "\"
  std::set<std::string> features;                 // features installed by this call
  std::set<std::string> removedFeatures;          // features a REMOVE list takes out
  std::map<std::string, std::string> componentDir;
  std::map<std::string, int> componentAttr;
  std::set<std::string> components;                         // components installed by this call
  // Components the earlier install left that this call takes out again: a transitive
  // component whose condition no longer holds.
  std::set<std::string> leaving;
  std::unordered_map<std::string, std::string> filePaths;  // File key -> installed path
  uint64_t installedBytes = 0;  // the File table sizes of what this call installed
  Manifest manifest;            // what this call leaves on the machine
  Manifest previous;            // what the earlier install left
  bool hadPrevious = false;
  std::vector<RelatedProduct> related;  // found by FindRelatedProducts, removed by RemoveExistingProducts
  CachedPackage cachedPackage;  // last: its thread is joined before anything else goes

 private:
  // `fresh` learns whether the name was unknown in its folder (not there when it was listed).
  std::string FileHostText(const std::string& targetWin, bool create, bool* fresh);

  struct FolderEntry {
    std::string host;                          // ends with "/"
    std::map<std::string, std::string> names;  // lower-case name -> name on disk
  };
  std::map<std::string, FolderEntry> folders_;
  FolderEntry* lastFolder_ = nullptr;  // the entry of the folder looked up last, as it was written
  std::string lastFolderText_;
};

}  // namespace wyx::msi::detail
