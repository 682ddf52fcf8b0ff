// The context of the Windows stand-in: one WYX_ROOT folder with its drive_c, machine profile,
// registry store and attribute store. Every path and registry access goes through one Root.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/win/clock.h"
#include "platform/win/environment.h"
#include "platform/win/folders.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"
#include "platform/win/result.h"

namespace wyx::win {

class Root {
 public:
  // Uses `dir` as WYX_ROOT: creates it (mode 0700) and drive_c with the Windows folder tree
  // on first use and reads dir/machine.ini. Throws Error for a bad machine.ini (naming file
  // and line) or a folder that cannot be created. The registry store is opened on first use.
  explicit Root(const std::filesystem::path& dir);
  ~Root();
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;

  // WYX_ROOT when set, else $XDG_DATA_HOME/wyx, else ~/.local/share/wyx.
  static std::filesystem::path DefaultDirectory();
  // Root(DefaultDirectory()).
  static std::unique_ptr<Root> FromEnvironment();

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path profile_file() const { return dir_ / "machine.ini"; }
  std::filesystem::path registry_file() const { return dir_ / "registry.db"; }
  const Profile& profile() const { return profile_; }

  FileSystem& files() { return *files_; }
  const FileSystem& files() const { return *files_; }
  Result<std::filesystem::path> ToHostPath(std::string_view win_path) const { return files_->ToHostPath(win_path); }
  std::string ToWindowsPath(const std::filesystem::path& host_path) const { return files_->ToWindowsPath(host_path); }

  // The registry store ($WYX_ROOT/registry.db), created and seeded on first use. Throws Error
  // (every time it is asked) when the file is not a store of this system or is damaged.
  Registry& registry();
  // Test seam: the store this machine uses from now on in place of its file (a store in memory
  // for fuzzing, where the file's locking and mapping cost more than a run).
  void UseRegistry(std::unique_ptr<Registry> registry);

  // One value read without throwing: nullopt when the key or the value is missing, a failure
  // (the store's reason) when the store cannot be opened or read. For callers that go on with
  // a default when the registry is unusable.
  Result<std::optional<RegValue>> LookupValue(RootKey root, std::string_view path, std::string_view name,
                                              View view = View::Default);

  // A fresh environment block for this profile over the host environment.
  Environment MakeEnvironment() const { return Environment::ForProfile(profile_); }

  // The folder of a CSIDL as a Windows path without trailing "\", "" when Windows 7 has none.
  // Program files (38) and common files (43) are the registry values ProgramFilesDir and
  // CommonFilesDir of HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion read in `view` ("" when
  // missing or when the store cannot be used).
  std::string GetSpecialFolder(int csidl, View view = View::Default);

  // The machine's clock: the host's, unless a test set another (not owned; nullptr gives the
  // host's back).
  const Clock& clock() const { return clock_ ? *clock_ : HostClock(); }
  void SetClock(const Clock* clock) { clock_ = clock; }

 private:
  std::filesystem::path dir_;
  Profile profile_;
  std::unique_ptr<FileSystem> files_;
  std::mutex registry_mutex_;
  std::unique_ptr<Registry> registry_;
  const Clock* clock_ = nullptr;
};

}  // namespace wyx::win
