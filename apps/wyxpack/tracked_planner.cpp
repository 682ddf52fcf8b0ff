// The rows' schema and the shared helpers of the tracked lines' planner (see tracked_planner.h).
#include "apps/wyxpack/tracked_planner.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <stdexcept>

namespace wyxpack::planning {

// Built once, on the first call; C++ makes that first initialization happen only once even across
// threads, and later calls return the same vector. In each column, the third field is true exactly
// for the SHORT and LONG types. The last string of each table lists its key columns in backquotes.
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

// A linear search by exact, case-sensitive name. An unknown name raises logic_error, so the name
// must be one listed in Tables.
const Table& TableNamed(const std::string& name) {
  for (const Table& t : Tables())
    if (name == t.name) return t;
  throw std::logic_error("no schema for the table " + name);
}

// Each "[", "{" and "}" becomes a bracketed escape, so "a[b}" turns into "a[\[]b[\}]"; every other
// character, "]" included, is copied as it is.
std::string FormattedLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '[' || c == '{' || c == '}') out += std::string("[\\") + c + "]";
    else out += c;
  }
  return out;
}

// Wraps a property name in brackets: "X" gives "[X]". The name itself is not escaped.
std::string Reference(const std::string& property) { return "[" + property + "]"; }

// Name-based (SHA-1) UUID of the uppercased product code, a newline and the component name, in a
// fixed namespace. A product code that differs only in case gives the same GUID; a component name
// that differs in case gives another. The result is 38 uppercase characters in braces.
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

// Empty, "." and ".." are refused, as is any name holding a slash, backslash, colon, quote, angle
// bracket, pipe or control character below 0x20. Any other byte is accepted, bytes of 0x80 and
// above too.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '\\' || c == '/' || c == ':' || c == '"' || c == '<' || c == '>' || c == '|' ||
           static_cast<unsigned char>(c) < 0x20;
  });
}

}  // namespace wyxpack::planning
