// The package of an installer call: its properties over the machine's, its folders resolved
// from the Directory table, and the features and components it installs.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "platform/msi/database/handles.h"
#include "platform/msi/call/session.h"
#include "platform/win/folders.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace fs = std::filesystem;

std::string LongName(std::string_view name) {
  size_t bar = name.find('|');
  return std::string(bar == std::string_view::npos ? name : name.substr(bar + 1));
}

// A name the tables may use for one folder or file level: no separators, no drive, not "..".
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "..") return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

int ToInt(const std::string& s, int fallback) {
  auto v = win::TryParseInt32(s);
  return v ? *v : fallback;
}

bool HasTable(MSIHANDLE db, const std::string& table) { return MsiDatabaseIsTablePersistent(db, table) == MSICONDITION_TRUE; }

// The table a "SELECT ... FROM `table` ..." reads; a package without it has no rows of it.
bool HasQueriedTable(MSIHANDLE db, const std::string& sql) {
  size_t from = sql.find("FROM `");
  if (from == std::string::npos) return true;
  size_t end = sql.find('`', from + 6);
  return end == std::string::npos || HasTable(db, sql.substr(from + 6, end - from - 6));
}

std::vector<std::vector<std::string>> Rows(MSIHANDLE db, const std::string& sql, MSIHANDLE params) {
  std::vector<std::vector<std::string>> rows;
  // Most tables are optional: a package without one has no rows of it.
  if (!HasQueriedTable(db, sql)) return rows;
  ReadRows(db, sql, params, [&rows](const RowFields& rec) {
    uint32_t n = rec.Count();
    std::vector<std::string> row;
    row.reserve(n);
    for (uint32_t i = 1; i <= n; ++i) row.push_back(rec.Text(i));
    rows.push_back(std::move(row));
  });
  return rows;
}
std::string CacheFolder(const std::string& productCode) { return "C:\\Windows\\Installer\\" + PackGuid(productCode) + "\\"; }

namespace {

// The longest target or source folder a package may resolve (MAX_PATH): a chain of nested
// Directory rows ends there instead of growing its paths without bound.
constexpr size_t kMaxFolderPath = 260;

// The properties every run has before the package's own: the machine's folders and facts.
std::map<std::string, std::string> MachineProperties(const win::Profile& profile, bool perMachine) {
  std::map<std::string, std::string> p;
  win::KnownFolders k = win::GetKnownFolders(profile);
  auto dir = [](const std::string& s) { return win::AddBackslash(s); };
  auto special = [&](int csidl) { return dir(win::SpecialFolderFromTable(csidl, profile)); };
  bool os64 = profile.is_64bit;
  p["ROOTDRIVE"] = "C:\\";
  p["WindowsVolume"] = "C:\\";
  p["WindowsFolder"] = dir(k.windows);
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
  p["ProgramMenuFolder"] = special(perMachine ? win::CSIDL_COMMON_PROGRAMS : win::CSIDL_PROGRAMS);
  p["StartMenuFolder"] = special(perMachine ? win::CSIDL_COMMON_STARTMENU : win::CSIDL_STARTMENU);
  p["StartupFolder"] = special(perMachine ? win::CSIDL_COMMON_STARTUP : win::CSIDL_STARTUP);
  p["DesktopFolder"] = special(perMachine ? win::CSIDL_COMMON_DESKTOPDIRECTORY : win::CSIDL_DESKTOPDIRECTORY);
  p["TemplateFolder"] = special(perMachine ? win::CSIDL_COMMON_TEMPLATES : win::CSIDL_TEMPLATES);
  p["ComputerName"] = profile.computer_name;
  p["LogonUser"] = profile.user_name;
  p["USERNAME"] = profile.user_name;
  p["VersionNT"] = std::to_string(profile.major * 100 + profile.minor);
  if (os64) {
    p["VersionNT64"] = p["VersionNT"];
    p["Msix64"] = "6";
  }
  p["Intel"] = "6";
  p["WindowsBuild"] = std::to_string(profile.build);
  p["ServicePackLevel"] = "1";
  if (profile.administrator) {
    p["Privileged"] = "1";
    p["AdminUser"] = "1";
  }
  p["VersionMsi"] = "5.00";
  p["UILevel"] = "2";
  return p;
}


}  // namespace

// The setup writes the values it queues into the package's Property table with "$QUOTE$" for
// every apostrophe (its edits are SQL texts); the setup's package turns them back with an action
// of its own, which this executor plays as it reads the table. The property string is left as
// given.
std::string DecodeQueuedValue(std::string value) {
  static constexpr std::string_view kQuote = "$QUOTE$";
  for (size_t at = 0; (at = value.find(kQuote, at)) != std::string::npos; ++at) value.replace(at, kQuote.size(), "'");
  return value;
}

fs::path Session::Host(const std::string& win, const char* what) const {
  auto host = machine.files.ToHostPath(win);
  if (!host) Fail(1324, std::string("The ") + what + " '" + win + "' has no place on this machine: " + host.error());
  if (!OnMachineDrives(machine, *host)) Fail(1327, "Invalid Drive: " + win);
  return *host;
}

std::string Session::Prop(std::string_view name) const {
  auto it = props.find(std::string(name));
  return it == props.end() ? std::string() : it->second;
}

ConditionContext Session::Context() {
  ConditionContext c;
  c.property = [this](std::string_view n) { return Prop(n); };
  c.environment = [](std::string_view n) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(n).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
  c.state = [this](std::string_view n, bool feature, bool installed) {
    std::string name(n);
    if (feature) {
      bool before = hadPrevious && std::count(previous.features.begin(), previous.features.end(), name);
      if (installed) return before ? INSTALLSTATE_LOCAL : INSTALLSTATE_ABSENT;
      return features.count(name) ? INSTALLSTATE_LOCAL : INSTALLSTATE_UNKNOWN;
    }
    if (installed) return hadPrevious ? INSTALLSTATE_LOCAL : INSTALLSTATE_ABSENT;
    return components.count(name) ? INSTALLSTATE_LOCAL : INSTALLSTATE_UNKNOWN;
  };
  c.filePath = [this](std::string_view k) {
    auto it = filePaths.find(std::string(k));
    return it == filePaths.end() ? std::string() : it->second;
  };
  c.componentFolder = [this](std::string_view k) {
    auto it = componentDir.find(std::string(k));
    return it == componentDir.end() ? std::string() : FolderOf(it->second);
  };
  return c;
}

void Session::LoadPackage(const std::string& path, const PropertyPairs& cmd) {
  packageWin = path;
  auto host = machine.files.ToHostPath(packageWin);
  std::error_code ec;
  if (!host || !fs::is_regular_file(*host, ec))
    throw Failure{ERROR_INSTALL_PACKAGE_OPEN_FAILED, "Error 1619. The package '" + packageWin + "' cannot be opened."};
  packageHost = *host;
  // A database of the package that the caller opened (and edited) is read, not the file again.
  if (MSIHANDLE opened = machine.service.OpenedPackage(packageHost, &packageWritten)) db = opened;
  else if (OpenDatabaseHost(packageHost, MSIDBOPEN_READONLY, &db) != ERROR_SUCCESS)
    throw Failure{ERROR_INSTALL_PACKAGE_INVALID, "Error 1620. '" + packageWin + "' is not an installer package."};

  PMSIHANDLE summary;
  if (MsiGetSummaryInformation(db, {}, 0, &summary) == ERROR_SUCCESS) {
    uint32_t type = 0;
    int iv = 0;
    uint64_t tv = 0;
    std::string text;
    MsiSummaryInfoGetProperty(summary, PID_REVNUMBER, &type, &iv, &tv, text);
    packageCode = text;
    MsiSummaryInfoGetProperty(summary, PID_TEMPLATE, &type, &iv, &tv, text);
    std::string platform = text.substr(0, text.find(';'));
    package64 = win::EqualsNoCase(platform, "x64") || win::EqualsNoCase(platform, "Intel64") ||
                 win::EqualsNoCase(platform, "Arm64");
    MsiSummaryInfoGetProperty(summary, PID_WORDCOUNT, &type, &iv, &tv, text);
    wordCount = type == VT_I4 || type == VT_I2 ? iv : 0;
  }
  if (package64 && !machine.profile.is_64bit)
    throw Failure{ERROR_INSTALL_PLATFORM_UNSUPPORTED, "Error 1633. The package is for 64-bit Windows."};

  std::map<std::string, std::string> packageProps;
  for (auto& row : Rows("SELECT `Property`, `Value` FROM `Property`"))
    if (row.size() == 2) packageProps[row[0]] = DecodeQueuedValue(row[1]);
  std::map<std::string, std::string> cmdProps(cmd.begin(), cmd.end());

  std::string allUsers = cmdProps.count("ALLUSERS") ? cmdProps["ALLUSERS"] : packageProps["ALLUSERS"];
  // ALLUSERS=2 installs per machine only for an administrator (and unless MSIINSTALLPERUSER asks
  // for this user); anyone else gets a per-user install.
  std::string perUser = cmdProps.count("MSIINSTALLPERUSER") ? cmdProps["MSIINSTALLPERUSER"] : packageProps["MSIINSTALLPERUSER"];
  perMachine = allUsers == "1" || (allUsers == "2" && machine.profile.administrator && perUser != "1");
  props = MachineProperties(machine.profile, perMachine);
  for (auto& [k, v] : packageProps) props[k] = v;
  for (auto& [k, v] : cmdProps) props[k] = v;
  if (perMachine) props["ALLUSERS"] = "1"; else props.erase("ALLUSERS");
  props["OriginalDatabase"] = packageWin;
  props["DATABASE"] = packageWin;
  // The package's folder as a Windows path, also for a package named by its host path.
  props["SourceDir"] = win::AddBackslash(machine.files.ToWindowsPath(packageHost.parent_path()));
  if (props.count("SRCDIR") && !props["SRCDIR"].empty()) props["SRCDIR"] = win::AddBackslash(props["SRCDIR"]);
  std::string hiddenList = Prop("MsiHiddenProperties");
  for (size_t s = 0; s <= hiddenList.size();) {
    size_t e = hiddenList.find(';', s);
    if (e == std::string::npos) e = hiddenList.size();
    if (e > s) hidden.insert(hiddenList.substr(s, e - s));
    s = e + 1;
  }
  for (auto& [name, value] : props)
    if (IsSecret(name)) messages.AddSecret(value);

  productCode = Prop("ProductCode");
  productName = Prop("ProductName");
  productVersion = Prop("ProductVersion");
  manufacturer = Prop("Manufacturer");
  if (!IsBracedGuid(productCode))
    throw Failure{ERROR_INSTALL_PACKAGE_INVALID, "Error 1620. The package has no valid ProductCode."};
  if (packageCode.empty()) packageCode = productCode;
}

void Session::AwaitPackageWritten() const {
  if (!packageWritten) return;
  if (std::string why = packageWritten(); !why.empty()) throw Failure{ERROR_INSTALL_FAILURE, PackageNotWritten(why)};
}

std::string Session::FolderOf(const std::string& directoryKey) const {
  auto it = dirTargets.find(directoryKey);
  return it == dirTargets.end() ? std::string() : it->second;
}

std::map<std::string, std::string> Session::InstalledFolders() const {
  auto record = previous.records.find(kComponentsRecord);
  if (record == previous.records.end() || record->second.empty()) return previous.directories;
  std::set<std::string> installed(record->second.front().begin(), record->second.front().end());
  std::map<std::string, std::string> kept;
  for (auto& row : Rows("SELECT `Component`, `Directory_` FROM `Component`")) {
    if (row.size() != 2 || !installed.count(row[0])) continue;
    if (auto it = previous.directories.find(row[1]); it != previous.directories.end()) kept.insert(*it);
  }
  return kept;
}

void Session::ResolveDirectories(const std::map<std::string, std::string>* fixed) {
  struct Dir {
    std::string parent, target, source;
  };
  std::map<std::string, Dir> table;
  for (auto& row : Rows("SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`")) {
    if (row.size() != 3) continue;
    std::string def = row[2];
    size_t colon = def.find(':');
    std::string target = LongName(def.substr(0, colon));
    std::string source = colon == std::string::npos ? target : LongName(def.substr(colon + 1));
    table[row[0]] = Dir{row[1] == row[0] ? std::string() : row[1], target, source};
  }
  // A folder resolves after its parent: each walk goes up to the first resolved ancestor and
  // comes down again, so that a chain of any depth needs neither stack nor more than its own
  // folders' memory.
  std::vector<const std::string*> chain;
  std::set<std::string_view> onChain;
  auto resolveOne = [&](const std::string& key, const Dir& d) {
    std::string target;
    if (fixed && fixed->count(key)) {
      target = fixed->at(key);
    } else if (!Prop(key).empty() && key != "SourceDir") {
      target = win::AddBackslash(Prop(key));
    } else if (d.parent.empty()) {
      target = Prop("ROOTDRIVE");
    } else {
      if (!table.count(d.parent)) Fail(1606, "The folder '" + key + "' has an unknown parent '" + d.parent + "'.");
      target = dirTargets[d.parent];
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
      source = dirSources[d.parent];
      if (d.source != "." && IsPlainName(d.source)) source += d.source + "\\";
    }
    target = win::AddBackslash(target);
    if (target.size() > kMaxFolderPath) Fail(1320, "The specified path is too long: " + target.substr(0, kMaxFolderPath) + "...");
    if (source.size() > kMaxFolderPath) Fail(1320, "The specified path is too long: " + source.substr(0, kMaxFolderPath) + "...");
    props[key] = target;
    dirTargets[key] = std::move(target);
    dirSources[key] = std::move(source);
  };
  for (auto& [first, unused] : table) {
    // The parent comes first even when a property or the earlier install fixes this folder's
    // target: the source folders always follow the whole tree from SourceDir down.
    chain.clear();
    onChain.clear();
    for (const std::string* key = &first; !dirTargets.count(*key);) {
      if (!onChain.insert(*key).second) Fail(1606, "The Directory table has a loop at '" + *key + "'.");
      chain.push_back(key);
      const std::string& parentKey = table.at(*key).parent;
      auto parent = parentKey.empty() ? table.end() : table.find(parentKey);
      if (parent == table.end()) break;
      key = &parent->first;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) resolveOne(**it, table.at(**it));
  }
}

void Session::ReadRemovedFeatures(const std::string& list) {
  std::map<std::string, std::string> parentOf;
  for (auto& row : Rows("SELECT `Feature`, `Feature_Parent` FROM `Feature`"))
    if (row.size() == 2) parentOf[row[0]] = row[1];
  removedFeatures.clear();
  for (size_t s = 0; s <= list.size();) {
    size_t e = list.find(',', s);
    if (e == std::string::npos) e = list.size();
    std::string name = list.substr(s, e - s);
    if (!name.empty() && !parentOf.count(name)) Fail(2711, "The feature '" + name + "' is not in the package.");
    if (!name.empty()) removedFeatures.insert(name);
    s = e + 1;
  }
  // A feature below one that goes goes too.
  for (auto& [feature, parent] : parentOf) {
    size_t depth = 0;
    for (auto p = parentOf.find(parent); p != parentOf.end() && depth++ < parentOf.size(); p = parentOf.find(p->second))
      if (removedFeatures.count(p->first)) {
        removedFeatures.insert(feature);
        break;
      }
  }
}

void Session::SelectFeatures(const std::vector<std::string>* fixed) {
  struct Feature {
    std::string parent;
    int level = 1;
  };
  std::map<std::string, Feature> table;
  for (auto& row : Rows("SELECT `Feature`, `Feature_Parent`, `Level` FROM `Feature`"))
    if (row.size() == 3) table[row[0]] = Feature{row[1], ToInt(row[2], 0)};
  auto ctx = Context();
  for (auto& row : Rows("SELECT `Feature_`, `Level`, `Condition` FROM `Condition`"))
    if (row.size() == 3 && table.count(row[0]) && EvaluateCondition(row[2], ctx) == MSICONDITION_TRUE)
      table[row[0]].level = ToInt(row[1], 0);

  features.clear();
  if (fixed) {
    for (auto& f : *fixed)
      if (table.count(f)) features.insert(f);
  } else {
    std::string addLocal = Prop("ADDLOCAL");
    int installLevel = ToInt(Prop("INSTALLLEVEL"), 1);
    if (addLocal.empty()) {
      for (auto& [k, f] : table)
        if (f.level > 0 && f.level <= installLevel) features.insert(k);
    } else {
      for (size_t s = 0; s <= addLocal.size();) {
        size_t e = addLocal.find(',', s);
        if (e == std::string::npos) e = addLocal.size();
        std::string name = addLocal.substr(s, e - s);
        if (name == "ALL") {
          for (auto& [k, f] : table)
            if (f.level > 0) features.insert(k);
        } else if (table.count(name)) {
          // A feature the Condition table (or its own row) sets to level 0 is never installed,
          // nor one below it; a feature brings its parents along.
          bool disabled = false;
          size_t depth = 0;
          for (std::string n = name; !n.empty() && table.count(n) && !disabled && depth++ < table.size(); n = table[n].parent)
            disabled = table[n].level <= 0;
          if (disabled) {
            messages.Info("Feature " + name + ": its level is 0; the feature is not installed.");
          } else {
            for (std::string n = name; !n.empty() && table.count(n) && !features.count(n); n = table[n].parent)
              features.insert(n);
          }
        } else if (!name.empty()) {
          Fail(2711, "The feature '" + name + "' is not in the package.");
        }
        s = e + 1;
      }
    }
  }

  for (const std::string& f : removedFeatures) features.erase(f);

  // Components of the chosen features whose conditions hold.
  for (auto& row : Rows("SELECT `Component`, `Directory_`, `Attributes`, `Condition` FROM `Component`")) {
    if (row.size() != 4) continue;
    componentDir[row[0]] = row[1];
    componentAttr[row[0]] = ToInt(row[2]);
  }
  std::map<std::string, std::string> conditions;
  for (auto& row : Rows("SELECT `Component`, `Condition` FROM `Component`"))
    if (row.size() == 2) conditions[row[0]] = row[1];
  // A maintenance call keeps what the earlier install chose for a component of a feature it
  // installed; only a transitive component's condition is asked again.
  const std::vector<std::vector<std::string>>* before = nullptr;
  if (Maintaining())
    if (auto it = previous.records.find(kComponentsRecord); it != previous.records.end() && !it->second.empty())
      before = &it->second;
  std::set<std::string> installedBefore;
  if (before)
    for (auto& c : before->front()) installedBefore.insert(c);
  std::set<std::string> featuresBefore(previous.features.begin(), previous.features.end());
  components.clear();
  for (auto& row : Rows("SELECT `Feature_`, `Component_` FROM `FeatureComponents`")) {
    if (row.size() != 2 || !features.count(row[0]) || !componentDir.count(row[1])) continue;
    bool transitive = componentAttr[row[1]] & kComponentTransitive;
    if (before && !transitive && featuresBefore.count(row[0])) {
      if (installedBefore.count(row[1])) components.insert(row[1]);
      continue;
    }
    int r = EvaluateCondition(conditions[row[1]], ctx);
    if (r == MSICONDITION_ERROR) messages.Info("Component " + row[1] + ": the condition '" + conditions[row[1]] + "' does not parse; the component is skipped.");
    if (r == MSICONDITION_TRUE || r == MSICONDITION_NONE) components.insert(row[1]);
  }
  leaving.clear();
  for (auto& c : installedBefore)
    if (!components.count(c)) leaving.insert(c);
}

bool Session::IsSecret(std::string_view name) const {
  return hidden.count(name) || win::ContainsNoCase(name, "PASSWORD");
}

void Session::DumpProperties() {
  if (!messages.LogsProperties()) return;
  for (const auto& [name, value] : props) {
    messages.LogLine("Property(S): " + name + " = " + (IsSecret(name) ? std::string("**********") : value));
  }
}

}  // namespace wyx::msi::detail
