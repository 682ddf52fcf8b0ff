// WYX_ROOT: first-use creation, the profile, and the lazily opened registry store.
#include "platform/win/root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace wyx::win {

// Each source counts only when set and non-empty, so an empty WYX_ROOT falls through to
// XDG_DATA_HOME. Without HOME, the effective user's passwd entry gives the home folder, and /tmp
// is the last resort. For example, with no variables set and pw_dir /home/a, the result is
// /home/a/.local/share/wyx.
fs::path Root::DefaultDirectory() {
  if (const char* r = std::getenv("WYX_ROOT"); r && *r) return r;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "wyx";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    passwd* pw = getpwuid(geteuid());
    home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
  }
  return fs::path(home) / ".local" / "share" / "wyx";
}

std::unique_ptr<Root> Root::FromEnvironment() { return std::make_unique<Root>(DefaultDirectory()); }

// The order of steps matters: the folder must exist before machine.ini is read from it, drive_c is
// built from the profile, and FileSystem comes last because it needs both. chmod runs only when
// the folder was just created, so an existing folder keeps its mode.
Root::Root(const fs::path& dir) : dir_(fs::absolute(dir).lexically_normal()) {
  std::error_code ec;
  if (!fs::is_directory(dir_)) {
    fs::create_directories(dir_, ec);
    if (ec || !fs::is_directory(dir_)) throw Error(dir_.string() + ": cannot create folder: " + ec.message());
    chmod(dir_.c_str(), 0700);
  }
  profile_ = LoadProfile(profile_file());
  CreateDriveC(dir_, profile_);
  files_ = std::make_unique<FileSystem>(dir_, profile_);
}

Root::~Root() = default;

Registry& Root::registry() {
  std::lock_guard lock(registry_mutex_);
  // A failed open leaves registry_ empty, so the next call tries again and throws again. The mutex
  // keeps two threads from each opening a store.
  if (!registry_) registry_ = std::make_unique<Registry>(registry_file(), profile_);
  return *registry_;
}

void Root::UseRegistry(std::unique_ptr<Registry> registry) {
  std::lock_guard lock(registry_mutex_);
  // The store held until now is destroyed by this assignment, so references taken earlier from
  // registry() must not be used after it.
  registry_ = std::move(registry);
}

Result<std::optional<RegValue>> Root::LookupValue(RootKey root, std::string_view path, std::string_view name,
                                                  View view) {
  // Only Error becomes a failure; any other exception still propagates.
  try {
    return registry().GetValue(root, path, name, view);
  } catch (const Error& e) {  // a store that is not ours, damaged or locked for too long
    return Result<std::optional<RegValue>>::Fail(e.what());
  }
}

std::string Root::GetSpecialFolder(int csidl, View view) {
  // Every other CSIDL comes from the table and never touches the registry.
  if (csidl != CSIDL_PROGRAM_FILES && csidl != CSIDL_PROGRAM_FILES_COMMON)
    return SpecialFolderFromTable(csidl, profile_);
  auto v = LookupValue(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                       csidl == CSIDL_PROGRAM_FILES ? "ProgramFilesDir" : "CommonFilesDir", view);
  // An unusable store has no folder, as a missing value.
  std::string s = v && *v ? v.value()->AsString().value_or("") : "";
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

}  // namespace wyx::win
