// The package rows of the installer-tracked lines: planned from the script (every check that can
// refuse a line happens before anything is written), then written into wyxpack's copy of the
// package through bound statements and one commit. The layout of each command's rows is
// documented in examples/sample/SCRIPT-FORMAT.md.
#include "apps/wyxpack/tracked_rows.h"

#include <stdlib.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "engine/script/tracked_lines.h"
#include "engine/script/variable_manager.h"
#include "platform/msi/cabinet.h"
#include "platform/msi/msi.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace wyxpack {

namespace fs = std::filesystem;
namespace ws = wyx::script;
namespace msi = wyx::msi;

namespace {

// Stands for the package's root folder (TARGETDIR as a rule) until the package is opened.
const std::string kRootFolder = "\x01root";
// Stand for the component and the feature of a package File key until the package is opened.
const std::string kFileComponent = "\x01" "component:", kFileFeature = "\x01" "feature:";
// The hidden feature that holds every tracked component, so that the install of all features
// brings them and only their conditions decide.
constexpr const char* kFeature = "TrackedLines";
constexpr const char* kCabinetStream = "tracked.cab";
constexpr int kComponentTransitive = 0x40;
constexpr int kFileCompressed = 0x4000;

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

const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = {
      {"Directory",
       {{"Directory", "CHAR(72) NOT NULL", false}, {"Directory_Parent", "CHAR(72)", false},
        {"DefaultDir", "CHAR(255) NOT NULL LOCALIZABLE", false}},
       "`Directory`"},
      {"Feature",
       {{"Feature", "CHAR(38) NOT NULL", false}, {"Feature_Parent", "CHAR(38)", false},
        {"Title", "CHAR(64) LOCALIZABLE", false}, {"Description", "CHAR(255) LOCALIZABLE", false},
        {"Display", "SHORT", true}, {"Level", "SHORT NOT NULL", true}, {"Directory_", "CHAR(72)", false},
        {"Attributes", "SHORT NOT NULL", true}},
       "`Feature`"},
      {"Component",
       {{"Component", "CHAR(72) NOT NULL", false}, {"ComponentId", "CHAR(38)", false},
        {"Directory_", "CHAR(72) NOT NULL", false}, {"Attributes", "SHORT NOT NULL", true},
        {"Condition", "CHAR(255)", false}, {"KeyPath", "CHAR(72)", false}},
       "`Component`"},
      {"FeatureComponents",
       {{"Feature_", "CHAR(38) NOT NULL", false}, {"Component_", "CHAR(72) NOT NULL", false}},
       "`Feature_`, `Component_`"},
      {"Registry",
       {{"Registry", "CHAR(72) NOT NULL", false}, {"Root", "SHORT NOT NULL", true},
        {"Key", "CHAR(255) NOT NULL LOCALIZABLE", false}, {"Name", "CHAR(255) LOCALIZABLE", false},
        {"Value", "LONGCHAR LOCALIZABLE", false}, {"Component_", "CHAR(72) NOT NULL", false}},
       "`Registry`"},
      {"CreateFolder",
       {{"Directory_", "CHAR(72) NOT NULL", false}, {"Component_", "CHAR(72) NOT NULL", false}},
       "`Directory_`, `Component_`"},
      {"Shortcut",
       {{"Shortcut", "CHAR(72) NOT NULL", false}, {"Directory_", "CHAR(72) NOT NULL", false},
        {"Name", "CHAR(128) NOT NULL LOCALIZABLE", false}, {"Component_", "CHAR(72) NOT NULL", false},
        {"Target", "CHAR(72) NOT NULL", false}, {"Arguments", "CHAR(255)", false},
        {"Description", "CHAR(255) LOCALIZABLE", false}, {"Hotkey", "SHORT", true}, {"Icon_", "CHAR(72)", false},
        {"IconIndex", "SHORT", true}, {"ShowCmd", "SHORT", true}, {"WkDir", "CHAR(72)", false}},
       "`Shortcut`"},
      {"IniFile",
       {{"IniFile", "CHAR(72) NOT NULL", false}, {"FileName", "CHAR(255) NOT NULL LOCALIZABLE", false},
        {"DirProperty", "CHAR(72)", false}, {"Section", "CHAR(96) NOT NULL LOCALIZABLE", false},
        {"Key", "CHAR(128) NOT NULL LOCALIZABLE", false}, {"Value", "CHAR(255) NOT NULL LOCALIZABLE", false},
        {"Action", "SHORT NOT NULL", true}, {"Component_", "CHAR(72) NOT NULL", false}},
       "`IniFile`"},
      {"Environment",
       {{"Environment", "CHAR(72) NOT NULL", false}, {"Name", "CHAR(255) NOT NULL LOCALIZABLE", false},
        {"Value", "CHAR(255) LOCALIZABLE", false}, {"Component_", "CHAR(72) NOT NULL", false}},
       "`Environment`"},
      {"RemoveFile",
       {{"FileKey", "CHAR(72) NOT NULL", false}, {"Component_", "CHAR(72) NOT NULL", false},
        {"FileName", "CHAR(255) LOCALIZABLE", false}, {"DirProperty", "CHAR(72) NOT NULL", false},
        {"InstallMode", "SHORT NOT NULL", true}},
       "`FileKey`"},
      {"File",
       {{"File", "CHAR(72) NOT NULL", false}, {"Component_", "CHAR(72) NOT NULL", false},
        {"FileName", "CHAR(255) NOT NULL LOCALIZABLE", false}, {"FileSize", "LONG NOT NULL", true},
        {"Version", "CHAR(72)", false}, {"Language", "CHAR(20)", false}, {"Attributes", "SHORT", true},
        {"Sequence", "LONG NOT NULL", true}},
       "`File`"},
      {"ServiceInstall",
       {{"ServiceInstall", "CHAR(72) NOT NULL", false}, {"Name", "CHAR(255) NOT NULL", false},
        {"DisplayName", "CHAR(255) LOCALIZABLE", false}, {"ServiceType", "LONG NOT NULL", true},
        {"StartType", "LONG NOT NULL", true}, {"ErrorControl", "LONG NOT NULL", true},
        {"LoadOrderGroup", "CHAR(255)", false}, {"Dependencies", "CHAR(255)", false},
        {"StartName", "CHAR(255)", false}, {"Password", "CHAR(255)", false}, {"Arguments", "CHAR(255)", false},
        {"Component_", "CHAR(72) NOT NULL", false}, {"Description", "CHAR(255) LOCALIZABLE", false}},
       "`ServiceInstall`"},
      {"ServiceControl",
       {{"ServiceControl", "CHAR(72) NOT NULL", false}, {"Name", "CHAR(255) NOT NULL LOCALIZABLE", false},
        {"Event", "SHORT NOT NULL", true}, {"Arguments", "CHAR(255) LOCALIZABLE", false}, {"Wait", "SHORT", true},
        {"Component_", "CHAR(72) NOT NULL", false}},
       "`ServiceControl`"},
      {"MoveFile",
       {{"FileKey", "CHAR(72) NOT NULL", false}, {"Component_", "CHAR(72) NOT NULL", false},
        {"SourceName", "CHAR(255) LOCALIZABLE", false}, {"DestName", "CHAR(255) LOCALIZABLE", false},
        {"SourceFolder", "CHAR(72)", false}, {"DestFolder", "CHAR(72) NOT NULL", false},
        {"Options", "SHORT NOT NULL", true}},
       "`FileKey`"},
      {"ProgId",
       {{"ProgId", "CHAR(255) NOT NULL", false}, {"ProgId_Parent", "CHAR(255)", false}, {"Class_", "CHAR(38)", false},
        {"Description", "CHAR(255) LOCALIZABLE", false}, {"Icon_", "CHAR(72)", false}, {"IconIndex", "SHORT", true}},
       "`ProgId`"},
      {"Extension",
       {{"Extension", "CHAR(255) NOT NULL", false}, {"Component_", "CHAR(72) NOT NULL", false},
        {"ProgId_", "CHAR(255)", false}, {"MIME_", "CHAR(64)", false}, {"Feature_", "CHAR(38) NOT NULL", false}},
       "`Extension`, `Component_`"},
      {"Verb",
       {{"Extension_", "CHAR(255) NOT NULL", false}, {"Verb", "CHAR(32) NOT NULL", false}, {"Sequence", "SHORT", true},
        {"Command", "CHAR(255) LOCALIZABLE", false}, {"Argument", "CHAR(255) LOCALIZABLE", false}},
       "`Extension_`, `Verb`"},
      {"MsiAssembly",
       {{"Component_", "CHAR(72) NOT NULL", false}, {"Feature_", "CHAR(38) NOT NULL", false},
        {"File_Manifest", "CHAR(72)", false}, {"File_Application", "CHAR(72)", false}, {"Attributes", "SHORT", true}},
       "`Component_`"},
      {"MsiAssemblyName",
       {{"Component_", "CHAR(72) NOT NULL", false}, {"Name", "CHAR(255) NOT NULL", false},
        {"Value", "CHAR(255) NOT NULL", false}},
       "`Component_`, `Name`"},
      {"ODBCDriver",
       {{"Driver", "CHAR(72) NOT NULL", false}, {"Component_", "CHAR(72) NOT NULL", false},
        {"Description", "CHAR(255) NOT NULL", false}, {"File_", "CHAR(72) NOT NULL", false},
        {"File_Setup", "CHAR(72)", false}},
       "`Driver`"},
      {"ODBCAttribute",
       {{"Driver_", "CHAR(72) NOT NULL", false}, {"Attribute", "CHAR(40) NOT NULL", false},
        {"Value", "CHAR(255) LOCALIZABLE", false}},
       "`Driver_`, `Attribute`"},
      {"ODBCDataSource",
       {{"DataSource", "CHAR(72) NOT NULL", false}, {"Component_", "CHAR(72) NOT NULL", false},
        {"Description", "CHAR(255) NOT NULL", false}, {"DriverDescription", "CHAR(255) NOT NULL", false},
        {"Registration", "SHORT NOT NULL", true}},
       "`DataSource`"},
      {"ODBCSourceAttribute",
       {{"DataSource_", "CHAR(72) NOT NULL", false}, {"Attribute", "CHAR(32) NOT NULL", false},
        {"Value", "CHAR(255) LOCALIZABLE", false}},
       "`DataSource_`, `Attribute`"},
      {"Property",
       {{"Property", "CHAR(72) NOT NULL", false}, {"Value", "LONGCHAR NOT NULL LOCALIZABLE", false}},
       "`Property`"},
      {"Media",
       {{"DiskId", "SHORT NOT NULL", true}, {"LastSequence", "LONG NOT NULL", true},
        {"DiskPrompt", "CHAR(64) LOCALIZABLE", false}, {"Cabinet", "CHAR(255)", false},
        {"VolumeLabel", "CHAR(32)", false}, {"Source", "CHAR(72)", false}},
       "`DiskId`"},
  };
  return tables;
}

const Table& TableNamed(const std::string& name) {
  for (const Table& t : Tables())
    if (name == t.name) return t;
  throw std::logic_error("no schema for the table " + name);
}

// A literal text in a formatted column: "[", "{" and "}" would be read as references and groups.
std::string FormattedLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '[' || c == '{' || c == '}') out += std::string("[\\") + c + "]";
    else out += c;
  }
  return out;
}

std::string Reference(const std::string& property) { return "[" + property + "]"; }

std::string ComponentGuid(const std::string& productCode, const std::string& component) {
  static const uuid_t kComponentSpace = {0x5b, 0x21, 0x9e, 0x40, 0x7c, 0x13, 0x4a, 0x8d,
                                         0xa1, 0x66, 0x02, 0xf4, 0x3e, 0xd9, 0x58, 0x7b};
  const std::string name = wyx::win::ToUpperAscii(productCode) + "\n" + component;
  uuid_t u;
  uuid_generate_sha1(u, kComponentSpace, name.data(), name.size());
  char text[37];
  uuid_unparse_upper(u, text);
  return std::string("{") + text + "}";
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '\\' || c == '/' || c == ':' || c == '"' || c == '<' || c == '>' || c == '|' ||
           static_cast<unsigned char>(c) < 0x20;
  });
}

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

  void Registry() {
    static const std::map<std::string, std::string> kTypes = {
        {"", ""}, {"REG_SZ", ""}, {"REG_EXPAND_SZ", "#%"}, {"REG_DWORD", "#"}, {"REG_BINARY", "#x"}};
    const std::string root = Literal(1, "root");
    if (root != "0" && root != "1" && root != "2" && root != "3" && root != "-1")
      Fail("the root \"" + root + "\" is not 0, 1, 2, 3 or -1");
    auto type = kTypes.find(wyx::win::ToUpperAscii(Literal(2, "value type")));
    if (type == kTypes.end()) Fail("the value type \"" + Raw(2) + "\" is not REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_BINARY");
    if (Raw(3).empty()) Fail("the key (parameter 3) is empty");
    // A value as written, or the property that passes it when it holds a variable.
    auto field = [this](std::size_t k, int n) {
      return Raw(k).find('$') != std::string::npos ? Reference(P(n)) : FormattedLiteral(Raw(k));
    };
    std::string value = field(5, 3);
    // A text that begins with "#" would be read as a typed value.
    if (type->second.empty() && !value.empty() && value[0] == '#') value = "#" + value;
    Component(component_, kRootFolder);
    Add("Registry", {"R" + header_, root, field(3, 1), field(4, 2), type->second + value, component_});
  }

  void CreateFolder() {
    Folder(P(1));
    Component(component_, P(1));
    Add("CreateFolder", {P(1), component_});
  }

  void Shortcut() {
    const std::string& name = FileName(2, "shortcut name");
    const std::string& description = Literal(4, "description");
    for (std::size_t k : {7u, 8u})
      if (!Literal(k, k == 7 ? "icon index" : "show command").empty() && !wyx::win::TryParseInt64(Raw(k)))
        Fail("parameter " + std::to_string(k) + " \"" + Raw(k) + "\" is not a number");
    Folder(P(1));
    std::string workingFolder;
    if (!Raw(6).empty()) {
      workingFolder = P(4);
      Folder(workingFolder);
    }
    Component(component_, P(1));
    Add("Shortcut", {"S" + header_, P(1), ws::ShortcutShortLongName(name), component_, Reference(P(2)),
                     Raw(5).empty() ? std::string() : Reference(P(3)), description, "", "", Raw(7), Raw(8),
                     workingFolder});
  }

  void IniFile() {
    static const std::map<std::string, std::string> kActions = {{"", "0"}, {"SET", "0"}, {"CREATE", "1"}, {"TAG", "3"}};
    const std::string& file = FileName(2, "INI file name");
    auto action = kActions.find(wyx::win::ToUpperAscii(Literal(3, "action")));
    if (action == kActions.end()) Fail("the action \"" + Raw(3) + "\" is not set, create or tag");
    if (Raw(4).empty() || Raw(5).empty()) Fail("the section and the key (parameters 4 and 5) must not be empty");
    Folder(P(1));
    Component(component_, P(1));
    Add("IniFile", {"I" + header_, file, P(1), Reference(P(2)), Reference(P(3)), Reference(P(4)), action->second,
                    component_});
  }

  void Environment() {
    static const std::map<std::string, std::pair<std::string, std::string>> kHow = {
        {"", {"", ""}}, {"SET", {"", ""}}, {"APPEND", {"[~];", ""}}, {"PREPEND", {"", ";[~]"}}};
    const std::string& name = Literal(1, "variable name");
    if (name.empty() || name.find_first_of("=+-!*[]{} ") == 0 || name.find('=') != std::string::npos)
      Fail("the variable name \"" + name + "\" is empty or holds \"=\" or begins with a sign");
    auto how = kHow.find(wyx::win::ToUpperAscii(Literal(3, "way")));
    if (how == kHow.end()) Fail("the way \"" + Raw(3) + "\" is not set, append or prepend");
    const bool system = ws::TextToBool(Literal(4, "system flag"));
    Component(component_, kRootFolder);
    Add("Environment", {"E" + header_, (system ? "*" : "") + name, how->second.first + Reference(P(1)) + how->second.second,
                        component_});
  }

  void DeleteFiles() {
    const std::string& mask = FileName(2, "file name or mask");
    const int mode = (ws::TextToBool(Raw(3)) ? 1 : 0) | (ws::TextToBool(Raw(4)) ? 2 : 0);
    if (mode == 0) Fail("neither parameter 3 (when installing) nor 4 (when removing) is true");
    Folder(P(1));
    Component(component_, P(1));
    Add("RemoveFile", {"D" + header_, component_, mask, P(1), std::to_string(mode)});
  }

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
  void InstallService() {
    const fs::path file = PackedSource(1, "service program");
    if (Raw(2).empty()) Fail("the service name (parameter 2) is empty");
    const int start = Choice(3, "start type", {{"", 3}, {"DEMAND", 3}, {"AUTO", 2}, {"DISABLED", 4}});
    const int type = Choice(7, "service type", {{"", 0x10}, {"OWN", 0x10}, {"SHARED", 0x20}, {"INTERACTIVE", 0x110}});
    const int error = Choice(8, "error control", {{"", 1}, {"NORMAL", 1}, {"IGNORE", 0}, {"CRITICAL", 3}});
    const bool startNow = ws::TextToBool(Literal(11, "start flag"));
    const std::string& group = Literal(12, "load order group");
    Folder(P(9));
    PackFile(file, P(9));
    Add("ServiceInstall", {"V" + header_, Reference(P(1)), Reference(P(2)), std::to_string(type), std::to_string(start),
                           std::to_string(error), group, Reference(P(5)), Reference(P(6)), Reference(P(7)),
                           Reference(P(4)), component_, Reference(P(3))});
    // Stopped and deleted when the product goes; started at once when asked.
    Add("ServiceControl", {"C" + header_, Reference(P(1)), std::to_string(0xA0 | (startNow ? 0x1 : 0)), Reference(P(8)),
                           "1", component_});
    hidden_.push_back(P(7));  // the account's password
  }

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
  void InstallAssembly() {
    const fs::path file = PackedSource(1, "assembly");
    const bool global = Raw(4).empty() || ws::TextToBool(Literal(4, "global cache flag"));
    static const char* const kParts[] = {"Version", "Culture", "PublicKeyToken", "processorArchitecture"};
    std::map<std::string, std::string> parts;  // by the part's name as the table spells it
    const std::string& strongName = Literal(2, "strong name");
    std::size_t at = strongName.find(',');
    parts["Name"] = std::string(wyx::win::Trim(strongName.substr(0, at)));
    while (at != std::string::npos) {
      const std::size_t end = strongName.find(',', at + 1);
      const std::string item(wyx::win::Trim(strongName.substr(at + 1, end == std::string::npos ? end : end - at - 1)));
      at = end;
      const std::size_t eq = item.find('=');
      const char* const* part = std::find_if(std::begin(kParts), std::end(kParts), [&](const char* p) {
        return eq != std::string::npos && wyx::win::EqualsNoCase(wyx::win::Trim(item.substr(0, eq)), p);
      });
      if (part == std::end(kParts) || parts.count(*part))
        Fail("the strong name's part \"" + item + "\" is not one of Version, Culture, PublicKeyToken or processorArchitecture (once each)");
      parts[*part] = std::string(wyx::win::Trim(item.substr(eq + 1)));
    }
    if (!IsPlainFileName(parts["Name"])) Fail("the strong name \"" + strongName + "\" begins with no assembly name");
    const std::string& token = parts["PublicKeyToken"];
    if (global && (parts["Version"].empty() || token.size() != 16 ||
                   !std::all_of(token.begin(), token.end(), [](char c) { return wyx::win::HexDigitValue(c) >= 0; })))
      Fail("the strong name \"" + strongName + "\" needs a Version and a PublicKeyToken of 16 hexadecimal digits for the global assembly cache");
    if (global && parts["Culture"].empty()) parts["Culture"] = "neutral";
    Folder(P(1));
    const std::string key = PackFile(file, P(1));
    Add("MsiAssembly", {component_, kFeature, key, global ? "" : key, "0"});
    for (const auto& [name, value] : parts)
      if (!value.empty()) Add("MsiAssemblyName", {component_, name, value});
  }

  // "NAME=VALUE;NAME=VALUE" as written: the attributes of a driver or a data source.
  std::vector<std::pair<std::string, std::string>> Attributes(std::size_t k, std::size_t longest) const {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string& text = Literal(k, "attributes");
    for (std::size_t at = 0; at <= text.size();) {
      std::size_t end = text.find(';', at);
      if (end == std::string::npos) end = text.size();
      const std::string item(wyx::win::Trim(std::string_view(text).substr(at, end - at)));
      at = end + 1;
      if (item.empty()) continue;
      const std::size_t eq = item.find('=');
      const std::string name(wyx::win::Trim(std::string_view(item).substr(0, eq)));
      if (eq == std::string::npos || name.empty() || name.size() > longest)
        Fail("the attribute \"" + item + "\" is not NAME=VALUE with a name of at most " + std::to_string(longest) + " characters");
      for (const auto& [known, value] : out)
        if (wyx::win::EqualsNoCase(known, name)) Fail("the attribute " + name + " is given twice");
      out.emplace_back(name, FormattedLiteral(std::string(wyx::win::Trim(std::string_view(item).substr(eq + 1)))));
    }
    return out;
  }

  void InstallOdbcDriver() {
    const fs::path file = PackedSource(1, "driver file");
    const std::string& description = Literal(2, "driver description");
    if (description.empty() || description.find(']') != std::string::npos || description.find('\\') != std::string::npos)
      Fail("the driver description (parameter 2) is empty or holds \"\\\" or \"]\"");
    const auto attributes = Attributes(3, 40);
    Folder(P(1));
    const std::string key = PackFile(file, P(1));
    Add("ODBCDriver", {"O" + header_, component_, description, key, ""});
    for (const auto& [name, value] : attributes) Add("ODBCAttribute", {"O" + header_, name, value});
  }

  void CreateOdbcDsn() {
    const std::string& name = Literal(1, "data source name");
    const std::string& driver = Literal(2, "driver description");
    if (name.empty() || name.find_first_of("[]{}(),;?*=!@\\") != std::string::npos || driver.empty())
      Fail("the data source name (parameter 1) is empty or holds one of []{}(),;?*=!@\\, or the driver (parameter 2) is empty");
    const bool machine = ws::TextToBool(Literal(3, "machine flag"));
    const auto attributes = Attributes(4, 32);
    Component(component_, kRootFolder);
    Add("ODBCDataSource", {"N" + header_, component_, name, driver, machine ? "0" : "1"});
    for (const auto& [attribute, value] : attributes) Add("ODBCSourceAttribute", {"N" + header_, attribute, value});
  }

  // The control is a run-time value: one component per control, each switched by its line and
  // by the control the line passed, with the control's undo at the removal (a started service
  // is stopped again, a stopped one started; a deleted one stays deleted).
  void ControlService() {
    static const std::pair<const char*, int> kControls[] = {{"start", 0x1 | 0x20}, {"stop", 0x2 | 0x10}, {"delete", 0x2 | 0x8}};
    if (Raw(1).empty()) Fail("the service name (parameter 1) is empty");
    for (const auto& [control, event] : kControls) {
      const std::string component = component_ + "_" + control;
      Component(component, kRootFolder, {}, " AND " + P(2) + "~=\"" + control + "\"");
      Add("ServiceControl", {"C" + header_ + "_" + control, Reference(P(1)), std::to_string(event), "", "1", component});
    }
  }

  void CopyMoveFiles() {
    const bool move = ws::TextToBool(Literal(2, "move flag"));
    Folder(P(2));
    Component(component_, P(2));
    // No source name: the property P<H>_1 holds the whole path of the source (a mask allowed).
    Add("MoveFile", {"M" + header_, component_, "", "", P(1), P(2), move ? "1" : "0"});
  }

  // A plain file type: the classes keys of HKLM or, for a per-user install, HKCU.
  void CreateFileType() {
    const std::string& ext = Raw(2);
    if (ext.empty() || ext[0] == '.' || ext.find_first_of("\\/ ") != std::string::npos)
      Fail("the extension \"" + ext + "\" (parameter 2) must be given without its dot, blanks or separators");
    if (Raw(1).empty() || Raw(4).empty()) Fail("the ProgId (parameter 1) and the program (parameter 4) must not be empty");
    Component(component_, kRootFolder);
    const std::string classes = "Software\\Classes\\";
    Add("Registry", {"R" + header_ + "_1", "-1", classes + "." + Reference(P(2)), "", Reference(P(1)), component_});
    Add("Registry", {"R" + header_ + "_2", "-1", classes + Reference(P(1)), "", Reference(P(3)), component_});
    Add("Registry", {"R" + header_ + "_3", "-1", classes + Reference(P(1)) + "\\shell\\open\\command", "",
                     "\"" + Reference(P(4)) + "\" \"%1\"", component_});
    if (!Raw(5).empty())
      Add("Registry", {"R" + header_ + "_4", "-1", classes + Reference(P(1)) + "\\DefaultIcon", "", Reference(P(5)), component_});
  }

  // An advertised file type belongs to its program's component (a File key of the package): the
  // ProgId, Extension and Verb rows, which the setup language may rename before the run.
  void AdvertisedFileType() {
    const std::string& progId = Literal(1, "ProgId");
    const std::string& ext = Literal(2, "extension");
    if (progId.empty() || ext.empty() || ext[0] == '.') Fail("the ProgId (parameter 1) and the extension without its dot (parameter 2) must not be empty");
    const std::string& program = Literal(4, "program's File key");
    if (program.empty()) Fail("the program's File key (parameter 4) is empty");
    Add("ProgId", {progId, "", "", Literal(3, "description"), "", ""});
    // The component and feature are the program's, found in the package when it is written.
    Add("Extension", {ext, kFileComponent + program, progId, "", kFileFeature + program});
    Add("Verb", {ext, "open", "1", "&Open", "\"%1\""});
  }

  // The files of parameter 1 (a file, a mask or a folder, relative to the script source's
  // folder), with the subfolders when parameter 2 is true, in a folder per source folder below
  // the one of parameter 3; none when parameter 1 is empty.
  void InstallFiles() {
    // Without source files the package itself holds the line's files, in its Directory P<H>_1.
    if (Raw(1).empty()) return;
    std::string spec = Literal(1, "source files");
    std::replace(spec.begin(), spec.end(), '\\', '/');
    if (spec.empty() || fs::path(spec).is_absolute()) Fail("the source files \"" + Raw(1) + "\" are not a path relative to the script source");
    for (const auto& part : fs::path(spec))
      if (part == "..") Fail("the source files \"" + Raw(1) + "\" leave the script source's folder");
    fs::path folder = sourceFolder_ / spec;
    std::string mask = "*";
    // A file named as it is goes in whatever it is; a mask or a folder takes the author's files.
    bool leaveOut = true;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      mask = folder.filename().string();
      folder = folder.parent_path();
      leaveOut = mask.find_first_of("*?") != std::string::npos;
    }
    if (!fs::is_directory(folder, ec)) Fail("the folder of \"" + Raw(1) + "\" does not exist");
    const bool recursive = ws::TextToBool(Raw(2));
    const wyx::pack::WebBlock* block =
        line_ < script_.LineMedia.size() ? wyx::pack::BlockOfMedia(script_.LineMedia[line_], webBlocks_) : nullptr;
    if (block) {
      // The block's folder as the engine extracts it beside the package (its name, then the
      // folders below the block's own), the source folder of the line's Directory P<H>_1.
      const fs::path blockFolder = (sourceFolder_ / block->folder).lexically_normal();
      const fs::path below = folder.lexically_normal().lexically_relative(blockFolder);
      if (below.empty() || *below.begin() == "..")
        Fail("the files of a line of the web block " + block->name + " must lie in its folder \"" + block->folder + "\"");
      std::string parent = kRootFolder;
      std::vector<std::string> parts = {block->name};
      for (const auto& part : below)
        if (part != "." && !part.empty()) parts.push_back(part.string());
      for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string key = "B" + header_ + "_" + std::to_string(k + 1);
        Add("Directory", {key, parent, ".:" + parts[k]});
        parent = key;
      }
      Add("Directory", {P(1), parent, "."});
      loose_ = true;
    } else {
      Folder(P(1));
    }
    int subfolders = 0;
    const std::size_t before = files_.size();
    AddFolder(folder, mask, recursive, leaveOut, P(1), component_, subfolders);
    if (files_.size() == before) Fail("\"" + Raw(1) + "\" matches no file");
  }

  // Whether a file or folder is one of the setup's own sources or outputs, or lies under one.
  bool IsLeftOut(const fs::path& path) const {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return false;
    for (const fs::path& p : leftOut_) {
      auto [a, b] = std::mismatch(p.begin(), p.end(), real.begin(), real.end());
      if (a == p.end() || (std::next(a) == p.end() && a->empty())) return true;
    }
    return false;
  }

  void AddFolder(const fs::path& folder, const std::string& mask, bool recursive, bool leaveOut,
                 const std::string& directory, const std::string& component, int& subfolders) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) entries.push_back(e);
    if (ec) Fail(folder.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return wyx::win::ToLowerAscii(a.path().filename().string()) < wyx::win::ToLowerAscii(b.path().filename().string());
    });
    std::string keyPath;
    std::vector<std::pair<fs::path, std::string>> below;
    for (const auto& e : entries) {
      const std::string name = e.path().filename().string();
      if (leaveOut && IsLeftOut(e.path())) continue;
      if (e.is_symlink(ec)) Fail(e.path().string() + " is a link");
      if (e.is_directory(ec)) {
        if (recursive) below.emplace_back(e.path(), name);
        continue;
      }
      if (!e.is_regular_file(ec)) Fail(e.path().string() + " is not a regular file");
      if (!wyx::win::MatchWildcard(mask, name)) continue;
      const auto size = e.file_size(ec);
      if (ec || size > 0x7FFFFFFF) Fail(e.path().string() + ": too large for a package (2 GB at most)");
      const std::string key = "F" + header_ + "_" + std::to_string(files_.size() + 1);
      if (keyPath.empty()) keyPath = key;
      // The sequence is the file's place among the tracked files; Write adds the package's own.
      Add("File", {key, component, name, std::to_string(size), "", "", loose_ ? "0" : std::to_string(kFileCompressed),
                   std::to_string(files_.size() + 1)});
      files_.push_back({key, e.path(), loose_});
    }
    if (!keyPath.empty()) Component(component, directory, keyPath);
    for (const auto& [path, name] : below) {
      const std::string n = std::to_string(++subfolders);
      const std::string key = "D" + header_ + "_" + n;
      Add("Directory", {key, directory, name});
      AddFolder(path, mask, true, leaveOut, key, component_ + "_" + n, subfolders);
    }
  }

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

// The package open for the edits; closed without a commit, it stays as it was.
class PackageEditor {
 public:
  explicit PackageEditor(const fs::path& package) : package_(package) {
    Check(msi::MsiOpenDatabase(package.string(), msi::MSIDBOPEN_TRANSACT, &db_), "it is no installer package");
  }

  void Check(uint32_t result, const std::string& what) const {
    if (result != msi::ERROR_SUCCESS)
      throw TrackedRowsError(package_.string() + ": the tracked lines' rows cannot be written: " + what + " (error " +
                             std::to_string(result) + ")");
  }

  std::vector<std::vector<std::string>> Select(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    if (msi::MsiDatabaseIsTablePersistent(db_, TableOf(sql)) != msi::MSICONDITION_TRUE) return rows;
    msi::PMSIHANDLE view;
    Check(msi::ExecuteWithTexts(db_, sql, {}, &view), sql);
    for (;;) {
      msi::PMSIHANDLE rec;
      if (msi::MsiViewFetch(view, &rec) != msi::ERROR_SUCCESS) break;
      std::vector<std::string> row;
      for (uint32_t i = 1; i <= msi::MsiRecordGetFieldCount(rec); ++i) row.push_back(msi::MsiRecordGetString(rec, i));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void EnsureTable(const Table& t) {
    if (msi::MsiDatabaseIsTablePersistent(db_, t.name) == msi::MSICONDITION_TRUE) return;
    std::string sql = std::string("CREATE TABLE `") + t.name + "` (";
    for (const Column& c : t.columns) sql += std::string("`") + c.name + "` " + c.type + ", ";
    sql.resize(sql.size() - 2);
    sql += std::string(" PRIMARY KEY ") + t.keys + ")";
    Check(msi::ExecuteWithTexts(db_, sql, {}), "the table " + std::string(t.name) + " cannot be made");
  }

  // Numbers go into the statement as the decimal texts this tool made (an empty one is left
  // out: the field stays null); every text is bound.
  void Insert(const TrackedRow& row) {
    const Table& t = TableNamed(row.table);
    std::string names, values;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      if (row.numbers[i] && row.fields[i].empty()) continue;
      names += std::string(names.empty() ? "" : ", ") + "`" + t.columns[i].name + "`";
      values += values.empty() ? "" : ", ";
      if (row.numbers[i]) {
        values += std::to_string(std::stoll(row.fields[i]));
      } else {
        values += "?";
        texts.push_back(row.fields[i]);
      }
    }
    Check(msi::ExecuteWithTexts(db_, "INSERT INTO `" + row.table + "` (" + names + ") VALUES (" + values + ")", texts),
          "the " + row.table + " row " + (row.fields.empty() ? std::string() : row.fields[0]) + " cannot be added");
  }

  void AddStream(const std::string& name, const fs::path& file) {
    msi::PMSIHANDLE view;
    Check(msi::MsiDatabaseOpenView(db_, "INSERT INTO `_Streams` (`Name`, `Data`) VALUES (?, ?)", &view), "the cabinet");
    msi::PMSIHANDLE rec = msi::MsiCreateRecord(2);
    msi::MsiRecordSetString(rec, 1, name);
    Check(msi::MsiRecordSetStream(rec, 2, fs::absolute(file).string()), "the cabinet cannot be read");
    Check(msi::MsiViewExecute(view, rec), "the cabinet cannot be embedded");
  }

  void Execute(const std::string& sql, const std::vector<std::string>& texts) {
    Check(msi::ExecuteWithTexts(db_, sql, texts), sql);
  }

  void Commit() { Check(msi::MsiDatabaseCommit(db_), "the package cannot be saved"); }

 private:
  static std::string TableOf(const std::string& sql) {
    const auto from = sql.find("FROM `");
    return sql.substr(from + 6, sql.find('`', from + 6) - from - 6);
  }

  fs::path package_;
  msi::PMSIHANDLE db_;
};

// A temporary cabinet file, removed when it goes out of scope.
struct TemporaryFile {
  fs::path path;
  ~TemporaryFile() {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
  }
};

}  // namespace

TrackedRows TrackedRows::Plan(const ws::SetupScript& script, const fs::path& sourceFolder,
                              const std::vector<fs::path>& leftOut, const std::vector<wyx::pack::WebBlock>& webBlocks) {
  TrackedRows plan;
  for (std::size_t i = 0; i < script.LineCount(); ++i) {
    if (!ws::IsInstallerTrackedCommand(script.CommandNames[i]) || script.LineFlags[i] == "C") continue;
    LinePlanner(script, i, sourceFolder, leftOut, webBlocks, plan.rows_, plan.files_, plan.hidden_).Plan();
  }
  return plan;
}

void TrackedRows::Write(const fs::path& package) const {
  if (rows_.empty()) return;
  PackageEditor db(package);
  std::set<std::string> used = {"Feature", "FeatureComponents"};
  for (const TrackedRow& r : rows_) used.insert(r.table);
  if (!files_.empty()) used.insert("Media");
  const std::size_t loose = std::count_if(files_.begin(), files_.end(), [](const TrackedFile& f) { return f.loose; });
  const std::size_t packed = files_.size() - loose;
  if (!hidden_.empty()) used.insert("Property");
  for (const Table& t : Tables())
    if (used.count(t.name)) db.EnsureTable(t);

  std::string root;
  for (const auto& row : db.Select("SELECT `Directory`, `Directory_Parent` FROM `Directory`"))
    if (row.size() == 2 && (row[1].empty() || row[1] == row[0])) {
      root = row[0];
      break;
    }
  if (root.empty()) {
    root = "TARGETDIR";
    db.Insert({"Directory", {root, "", "SourceDir"}, {false, false, false}});
  }
  std::int64_t sequence = 0, disk = 0;
  for (const auto& row : db.Select("SELECT `Sequence` FROM `File`"))
    sequence = std::max(sequence, wyx::win::TryParseInt64(row.at(0)).value_or(0));
  for (const auto& row : db.Select("SELECT `DiskId`, `LastSequence` FROM `Media`")) {
    disk = std::max(disk, wyx::win::TryParseInt64(row.at(0)).value_or(0));
    sequence = std::max(sequence, wyx::win::TryParseInt64(row.at(1)).value_or(0));
  }
  db.Insert({"Feature", {kFeature, "", "", "", "0", "1", "", "0"}, {false, false, false, false, true, true, false, true}});

  // A package File key's component and the feature that holds it.
  auto fileOwner = [&db, &package](const std::string& placeholder) {
    const bool feature = placeholder.rfind(kFileFeature, 0) == 0;
    const std::string key = placeholder.substr(feature ? kFileFeature.size() : kFileComponent.size());
    std::string component;
    for (const auto& row : db.Select("SELECT `File`, `Component_` FROM `File`"))
      if (row.size() == 2 && row[0] == key) component = row[1];
    if (component.empty()) throw TrackedRowsError(package.string() + ": the package has no file with the key \"" + key + "\"");
    if (!feature) return component;
    for (const auto& row : db.Select("SELECT `Feature_`, `Component_` FROM `FeatureComponents`"))
      if (row.size() == 2 && row[1] == component) return row[0];
    throw TrackedRowsError(package.string() + ": the component of the file \"" + key + "\" is in no feature");
  };
  // The cabinet's files first, the Media row of the cabinet reaching them; the loose ones after.
  std::map<std::string, std::int64_t> sequenceOf;
  std::int64_t next = sequence;
  for (const TrackedFile& f : files_)
    if (!f.loose) sequenceOf[f.key] = ++next;
  for (const TrackedFile& f : files_)
    if (f.loose) sequenceOf[f.key] = ++next;
  for (TrackedRow row : rows_) {
    for (std::string& f : row.fields) {
      if (f == kRootFolder) f = root;
      else if (f.rfind(kFileComponent, 0) == 0 || f.rfind(kFileFeature, 0) == 0) f = fileOwner(f);
    }
    if (row.table == "File") row.fields[7] = std::to_string(sequenceOf.at(row.fields[0]));
    db.Insert(row);
  }
  if (packed > 0) {
    TemporaryFile cab;
    std::string name = (fs::temp_directory_path() / "wyxpack-cab.XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw TrackedRowsError("a temporary cabinet cannot be made");
    ::close(fd);
    cab.path = name;
    std::map<std::string, fs::path> entries;
    for (const TrackedFile& f : files_)
      if (!f.loose) entries[f.key] = f.source;
    std::string error;
    if (!msi::detail::WriteCabinet(cab.path, entries, error))
      throw TrackedRowsError(package.string() + ": the cabinet of the tracked files cannot be written: " + error);
    db.AddStream(kCabinetStream, cab.path);
    db.Insert({"Media",
               {std::to_string(++disk), std::to_string(sequence + static_cast<std::int64_t>(packed)), "",
                std::string("#") + kCabinetStream, "", ""},
               {true, true, false, false, false, false}});
  }
  // The web blocks' files lie loose in the source tree: a Media row without a cabinet.
  if (loose > 0)
    db.Insert({"Media", {std::to_string(++disk), std::to_string(next), "", "", "", ""}, {true, true, false, false, false, false}});
  if (!hidden_.empty()) {
    std::string list;
    for (const auto& row : db.Select("SELECT `Property`, `Value` FROM `Property`"))
      if (row.size() == 2 && row[0] == "MsiHiddenProperties") list = row[1];
    const bool existed = !list.empty();
    for (const std::string& name : hidden_) list += (list.empty() ? "" : ";") + name;
    if (existed) db.Execute("UPDATE `Property` SET `Value` = ? WHERE `Property` = 'MsiHiddenProperties'", {list});
    else db.Insert({"Property", {"MsiHiddenProperties", list}, {false, false}});
  }
  db.Commit();
}

}  // namespace wyxpack
