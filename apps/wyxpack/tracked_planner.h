// The planner of the tracked lines' package rows: one LinePlanner a line, the rows' schema, and
// the helpers every command family shares. Each family plans its rows in a file of its own
// (plan_<family>.cpp), as the installer's actions live in platform/msi's action_<family>.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/wyxpack/tracked_rows.h"
#include "apps/wyxpack/web_media.h"
#include "engine/script/setup_script.h"
#include "engine/script/tracked_lines.h"
#include "platform/win/text.h"

namespace wyxpack::planning {

namespace fs = std::filesystem;
namespace ws = wyx::script;

// Stands for the package's root folder (TARGETDIR as a rule) until the package is opened.
inline const std::string kRootFolder = "\x01root";
// Stand for the component and the feature of a package File key until the package is opened.
inline const std::string kFileComponent = "\x01" "component:", kFileFeature = "\x01" "feature:";
// The hidden feature that holds every tracked component, so that the install of all features
// brings them and only their conditions decide.
inline constexpr const char* kFeature = "TrackedLines";
inline constexpr const char* kCabinetStream = "tracked.cab";
inline constexpr int kComponentTransitive = 0x40;
inline constexpr int kFileCompressed = 0x4000;

struct Column {
  const char* name;
  const char* type;  // as CREATE TABLE wants it
  bool number;
};

struct Table {
  const char* name;
  std::vector<Column> columns;
  const char* keys;  // the PRIMARY KEY clause's columns
};

// The tables the rows go into, with the columns of each.
const std::vector<Table>& Tables();
const Table& TableNamed(const std::string& name);

// A literal text in a formatted column: "[", "{" and "}" would be read as references and groups.
std::string FormattedLiteral(const std::string& text);
std::string Reference(const std::string& property);
// The component's GUID: the same for the same product and component name in every build.
std::string ComponentGuid(const std::string& productCode, const std::string& component);
bool IsPlainFileName(const std::string& name);

// Plans the rows of one line; the line's errors name its source place.
class LinePlanner {
 public:
  LinePlanner(const ws::SetupScript& script, std::size_t line, const fs::path& sourceFolder,
              const std::vector<fs::path>& leftOut, const std::vector<wyx::pack::WebBlock>& webBlocks,
              std::vector<TrackedRow>& rows, std::vector<TrackedFile>& files, std::vector<std::string>& hidden)
      : script_(script), line_(line), sourceFolder_(sourceFolder), leftOut_(leftOut), webBlocks_(webBlocks), rows_(rows),
        files_(files), hidden_(hidden),
        command_(script.CommandNames[line]), header_(ws::FindCommandHeader(script, line)),
        component_("Tracked" + header_) {}

  void Plan() {
    if (command_ == "Write Registry") Registry();
    else if (command_ == "Create Folder") CreateFolder();
    else if (command_ == "Create Shortcut" || command_ == "Advertised Shortcut") Shortcut();
    else if (command_ == "Edit INI File") IniFile();
    else if (command_ == "Set Environment") Environment();
    else if (command_ == "Delete Files") DeleteFiles();
    else if (command_ == "Install Files") InstallFiles();
    else if (command_ == "Install Service") InstallService();
    else if (command_ == "Control Service") ControlService();
    else if (command_ == "Copy/Move Local Files") CopyMoveFiles();
    else if (command_ == "Create File Type") CreateFileType();
    else if (command_ == "Advertised File Type") AdvertisedFileType();
    else if (command_ == "Install Assembly") InstallAssembly();
    else if (command_ == "Install ODBC Driver") InstallOdbcDriver();
    else if (command_ == "Create ODBC DSN") CreateOdbcDsn();
  }

 private:
  const std::string& Raw(std::size_t k) const { return script_.Parameter(line_, k); }
  std::string P(int n) const { return ws::TrackedValueProperty(header_, n); }

  [[noreturn]] void Fail(const std::string& why) const {
    std::string where = script_.SourceReferences.size() > line_ ? script_.SourceReferences[line_] : std::string();
    if (auto star = where.find('*'); star != std::string::npos) {
      const auto n = wyx::win::TryParseInt64(where.substr(star + 1));
      where = where.substr(0, star) + ":" + (n ? std::to_string(*n + 1) : where.substr(star + 1));
    }
    throw TrackedRowsError((where.empty() ? std::string() : where + ": ") + command_ + ": " + why);
  }

  // A parameter the package takes as it is written (no run-time value is passed for it).
  const std::string& Literal(std::size_t k, const char* what) const {
    if (Raw(k).find('$') != std::string::npos)
      Fail(std::string("the ") + what + " (parameter " + std::to_string(k) + ") is written into the package and cannot hold variables");
    return Raw(k);
  }
  const std::string& FileName(std::size_t k, const char* what) const {
    const std::string& name = Literal(k, what);
    if (!IsPlainFileName(name)) Fail(std::string("the ") + what + " \"" + name + "\" is not a file name");
    return name;
  }

  void Add(const std::string& table, std::vector<std::string> fields) {
    const Table& t = TableNamed(table);
    TrackedRow row{table, std::move(fields), {}};
    for (const Column& c : t.columns) row.numbers.push_back(c.number);
    rows_.push_back(std::move(row));
  }
  // The line's folder: a Directory row keyed by the property that holds its path, so that the
  // package's Shortcut texts (and every row of the line) find it under that key.
  void Folder(const std::string& key) { Add("Directory", {key, kRootFolder, "."}); }
  void Component(const std::string& key, const std::string& folder, const std::string& keyPath = {},
                 const std::string& andCondition = {}) {
    Add("Component", {key, ComponentGuid(script_.ProductCode, key), folder, std::to_string(kComponentTransitive),
                      ws::TrackedSwitchProperty(header_) + "=\"TRUE\"" + andCondition, keyPath});
    Add("FeatureComponents", {kFeature, key});
  }

  void Registry();

  void CreateFolder();

  void Shortcut();

  void IniFile();

  void Environment();

  void DeleteFiles();

  // A word of a closed list, as written (no variables); `words` maps the upper-cased word to its
  // number, and an empty parameter is the first entry's.
  int Choice(std::size_t k, const char* what, const std::map<std::string, int>& words) const {
    auto it = words.find(wyx::win::ToUpperAscii(Literal(k, what)));
    if (it == words.end()) {
      std::string list;
      for (const auto& [word, n] : words)
        if (!word.empty()) list += (list.empty() ? "" : ", ") + wyx::win::ToLowerAscii(word);
      Fail(std::string("the ") + what + " \"" + Raw(k) + "\" is not one of " + list);
    }
    return it->second;
  }

  // The program of a service: one file, relative to the script source's folder, packed into the
  // package and installed into the folder of value 9 as the key file of the line's component.
  void InstallService();

  // One file of the line, relative to the script source's folder, that goes into the package.
  fs::path PackedSource(std::size_t k, const char* what) const {
    const std::string& source = Literal(k, what);
    std::string spec = source;
    std::replace(spec.begin(), spec.end(), '\\', '/');
    if (spec.empty() || fs::path(spec).is_absolute())
      Fail(std::string("the ") + what + " \"" + source + "\" is not a path relative to the script source");
    for (const auto& part : fs::path(spec))
      if (part == "..") Fail(std::string("the ") + what + " \"" + source + "\" leaves the script source's folder");
    const fs::path file = sourceFolder_ / spec;
    std::error_code ec;
    if (fs::is_symlink(file, ec) || !fs::is_regular_file(file, ec)) Fail(std::string("the ") + what + " \"" + source + "\" is not a file");
    const auto size = fs::file_size(file, ec);
    if (ec || size > 0x7FFFFFFF) Fail(file.string() + ": too large for a package (2 GB at most)");
    return file;
  }
  // The line's packed file F<H>_1, installed into `folder` as the key file of the line's component.
  std::string PackFile(const fs::path& file, const std::string& folder) {
    const std::string key = "F" + header_ + "_1";
    Component(component_, folder, key);
    Add("File", {key, component_, file.filename().string(), std::to_string(fs::file_size(file)), "", "",
                 std::to_string(kFileCompressed), std::to_string(files_.size() + 1)});
    files_.push_back({key, file, false});
    return key;
  }

  // An assembly for the global assembly cache (or, with parameter 4 false, private to its
  // folder): its file, its MsiAssembly row and the parts of its strong name.
  void InstallAssembly();

  // "NAME=VALUE;NAME=VALUE" as written: the attributes of a driver or a data source.
  std::vector<std::pair<std::string, std::string>> Attributes(std::size_t k, std::size_t longest) const;

  void InstallOdbcDriver();

  void CreateOdbcDsn();

  // The control is a run-time value: one component per control, each switched by its line and
  // by the control the line passed, with the control's undo at the removal (a started service
  // is stopped again, a stopped one started; a deleted one stays deleted).
  void ControlService();

  void CopyMoveFiles();

  // A plain file type: the classes keys of HKLM or, for a per-user install, HKCU.
  void CreateFileType();

  // An advertised file type belongs to its program's component (a File key of the package): the
  // ProgId, Extension and Verb rows, which the setup language may rename before the run.
  void AdvertisedFileType();

  // The files of parameter 1 (a file, a mask or a folder, relative to the script source's
  // folder), with the subfolders when parameter 2 is true, in a folder per source folder below
  // the one of parameter 3; none when parameter 1 is empty.
  void InstallFiles();

  // Whether a file or folder is one of the setup's own sources or outputs, or lies under one.
  bool IsLeftOut(const fs::path& path) const;

  void AddFolder(const fs::path& folder, const std::string& mask, bool recursive, bool leaveOut, const std::string& directory, const std::string& component, int& subfolders);

  const ws::SetupScript& script_;
  std::size_t line_;
  const fs::path& sourceFolder_;
  const std::vector<fs::path>& leftOut_;
  const std::vector<wyx::pack::WebBlock>& webBlocks_;
  bool loose_ = false;  // the line's files come from a web block
  std::vector<TrackedRow>& rows_;
  std::vector<TrackedFile>& files_;
  std::vector<std::string>& hidden_;
  const std::string& command_;
  std::string header_, component_;
};

}  // namespace wyxpack::planning
