// Loading and saving the IIS configuration in the file of the profile's generation.
#include "platform/iis/iis_store.h"

#include <cerrno>
#include <cstring>

#include "platform/win/files.h"
#include "platform/win/profile.h"
#include "platform/win/root.h"

namespace wyx::iis {

namespace {
// 16 MiB (16 << 20 bytes), handed to ReadRegularFile as the size limit and to ReadFailureText for
// its message.
constexpr std::size_t kStoreLimit = 16u << 20;
}

Generation GenerationOfVersion(std::string_view v) {
  auto dot = v.find('.');
  if (dot == std::string::npos) return Generation::None;
  auto major = win::TryParseInt32(v.substr(0, dot));
  auto minor = win::TryParseInt32(v.substr(dot + 1));
  if (!major || !minor || *major <= 0 || *minor < 0) return Generation::None;
  // The sum is taken in 64 bits so large parts cannot overflow: "6.0" gives 60 (Metabase), "7.0"
  // gives 70 (AppHost), and "6.10" also gives 70.
  return std::int64_t(*major) * 10 + *minor > 69 ? Generation::AppHost : Generation::Metabase;
}

Generation GenerationOf(const win::Profile& profile) { return GenerationOfVersion(profile.iis_version); }

std::filesystem::path StoreFile(win::Root& root, Generation generation) {
  switch (generation) {
    case Generation::Metabase: return root.dir() / "metabase.txt";
    case Generation::AppHost: {
      // The AppHost store sits at its fixed Windows path mapped onto the host; when ToHostPath
      // yields nothing the path is empty.
      auto host = root.ToHostPath("C:\\Windows\\System32\\inetsrv\\config\\applicationHost.config");
      return host ? *host : std::filesystem::path();
    }
    case Generation::None: break;
  }
  return {};
}

bool LoadConfig(win::Root& root, Config& config, std::string& error) {
  const Generation g = GenerationOf(root.profile());
  if (g == Generation::None) {
    error = "IIS is not installed";
    return false;
  }
  const auto file = StoreFile(root, g);
  std::string text;
  int rc = win::ReadRegularFile(file, kStoreLimit, text);
  // A missing file is no error: the caller gets DefaultConfig, and nothing is written until a
  // routine saves.
  if (rc == ENOENT) {
    config = DefaultConfig();
    return true;
  }
  if (rc != 0) {
    error = file.string() + ": " + win::ReadFailureText(rc, kStoreLimit);
    return false;
  }
  // Reset here so whichever reader runs starts from an empty Config.
  config = Config{};
  std::string why;
  bool ok = g == Generation::Metabase ? ReadMetabase(text, config, why) : ReadAppHost(text, config, why);
  if (!ok) error = file.string() + " is damaged: " + why;
  return ok;
}

bool SaveConfig(win::Root& root, const Config& config, std::string& error) {
  const Generation g = GenerationOf(root.profile());
  if (g == Generation::None) {
    error = "IIS is not installed";
    return false;
  }
  std::string text;
  if (g == Generation::Metabase) {
    text = WriteMetabase(config);
  } else if (!WriteAppHost(config, text)) {
    error = "a value holds a character the configuration cannot carry";
    return false;
  }
  const auto file = StoreFile(root, g);
  std::error_code ec;
  // Errors from creating the parent folders are ignored; a real failure surfaces as
  // ReplaceHostFile's error.
  std::filesystem::create_directories(file.parent_path(), ec);
  int rc = win::ReplaceHostFile(file, text, win::NewFileMode());
  if (rc != 0) {
    error = file.string() + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

}  // namespace wyx::iis
