// The installer-tracked commands: the package does their work, so a line only switches its rows
// on (A<header> := "TRUE"), hands over its run-time values (P<header>_n), and for shortcuts and
// file types leaves the pin request and the translated texts for the installer run.
#include <map>
#include <string>

#include "engine/exec/run/command_registry.h"
#include "engine/exec/commands/install_commands.h"
#include "engine/script/setup_script.h"
#include "engine/script/tracked_lines.h"
#include "engine/script/variable_manager.h"

namespace wyx::exec {

namespace {

using Translated = std::map<int, std::string>;  // parameter number -> translated, expanded text

std::string Header(CommandContext& c) { return script::GetCommandHeader(c.Script(), c.Line()); }

// The switch of the line's action, for the commands that queue texts of their own once the
// header id was found.
void Mark(CommandContext& c, const std::string& header) {
  QueueLoggedProperty(c.Setup(), script::TrackedSwitchProperty(header), "TRUE");
}

// The line's media block (web and cache setups); false when the failure ended the run.
bool LineMediaAvailable(CommandContext& c) {
  const auto& media = c.Script().LineMedia;
  if (c.Script().RunMode == 2 && c.Line() < media.size() && !media[c.Line()].empty())
    c.Port().media->MakeLineMediaAvailable(c);
  return !c.Run().endRequested;
}

// The values of the command's table, a translated parameter in its translated form; each is
// expanded (once more) and taken as a path. Value `secret` (a password) is queued for this run
// only: the property log of maintenance runs never holds it.
void PassValues(CommandContext& c, const std::string& header, const Translated& translated = {}, int secret = 0) {
  const script::TrackedPasses passes = script::TrackedPassesOf(c.Name());
  int n = 0;
  for (int k : passes.parameters) {
    ++n;
    const std::string& raw = c.Raw(std::size_t(k));
    if (passes.onlyWithVariables && raw.find('$') == std::string::npos) continue;
    auto it = translated.find(k);
    const std::string value = script::NormalizePath(c.Variables(), it == translated.end() ? raw : it->second);
    if (n == secret) QueueMsiProperty(c.Setup(), script::TrackedValueProperty(header, n), value);
    else QueueLoggedProperty(c.Setup(), script::TrackedValueProperty(header, n), value);
  }
}

// Write Registry, Create Folder, Copy/Move Local Files, Delete Files, Edit INI File, Set
// Environment, Create ODBC DSN: the mark and the values.
void MarkAndPass(CommandContext& c) {
  const std::string header = MarkTrackedLine(c);
  PassValues(c, header);
}

// Install Assembly, Install ODBC Driver: the mark, the media, the values.
void MarkFetchAndPass(CommandContext& c) {
  const std::string header = MarkTrackedLine(c);
  if (!LineMediaAvailable(c)) return;
  PassValues(c, header);
}

void CreateFileType(CommandContext& c) {
  const Translated t = {{1, c.Translated(1, 1)}, {3, c.Translated(3, 2)}};
  const std::string header = MarkTrackedLine(c);
  PassValues(c, header, t);
}

// The package's ProgId row gets the translated ProgId and description before the run.
void AdvertisedFileType(CommandContext& c) {
  const std::string progId = c.Translated(1, 1), description = c.Translated(3, 2);
  const std::string header = Header(c);
  auto& texts = c.Run().AdvertisedFileTypes;
  texts.insert(texts.end(), {c.Raw(1), progId, description});
  Mark(c, header);
}

void ControlService(CommandContext& c) {
  const Translated t = {{1, c.Translated(1, 1)}};
  const std::string header = MarkTrackedLine(c);
  PassValues(c, header, t);
}

// Install Service passes the account's password (parameter 14) as its value 7.
constexpr int kServicePasswordValue = 7;

void InstallService(CommandContext& c) {
  Translated t;
  int index = 0;
  for (int k : {4, 5, 6, 9, 10}) t[k] = c.Translated(std::size_t(k), ++index);
  // The installer reads "$NULL$" where the script separates the dependencies by "~".
  std::string& dependencies = t[10];
  for (std::size_t at = 0; (at = dependencies.find('~', at)) != std::string::npos; at += 6)
    dependencies.replace(at, 1, "$NULL$");
  const std::string header = MarkTrackedLine(c);
  if (!LineMediaAvailable(c)) return;
  PassValues(c, header, t, kServicePasswordValue);
}

// Create Shortcut and Advertised Shortcut: the pin request, the mark with the shortcut's
// translated texts for its Shortcut rows (keyed by the folder property P<header>_1), the values.
void CreateShortcut(CommandContext& c) {
  std::string name = c.Translated(2, 1);
  const std::string description = c.Translated(4, 2);
  const std::string& pin = c.Raw(9);
  if (const auto bar = pin.find('|'); bar != std::string::npos && bar + 1 < pin.size()) {
    script::TVariableManager& vars = c.Variables();
    c.Run().PinRequests.push_back(script::NormalizePath(vars, c.Raw(3) + "\\" + name + ".lnk") + "|" +
                                  pin.substr(bar + 1) + "|" + script::NormalizePath(vars, c.Raw(1)));
  }
  const std::string header = Header(c);
  name = script::ShortcutShortLongName(name);
  auto& texts = c.Run().AdvertisedShortcuts;
  texts.insert(texts.end(), {script::TrackedValueProperty(header, 1), name, description});
  Mark(c, header);
  PassValues(c, header);
}

}  // namespace

void RegisterTrackedCommands(CommandRegistry& r) {
  for (const char* name : {"Write Registry", "Create Folder", "Copy/Move Local Files", "Delete Files",
                           "Edit INI File", "Set Environment", "Create ODBC DSN"})
    r.Register(name, MarkAndPass);
  r.Register("Install Assembly", MarkFetchAndPass);
  r.Register("Install ODBC Driver", MarkFetchAndPass);
  r.Register("Create File Type", CreateFileType);
  r.Register("Advertised File Type", AdvertisedFileType);
  r.Register("Control Service", ControlService);
  r.Register("Install Service", InstallService);
  r.Register("Create Shortcut", CreateShortcut);
  r.Register("Advertised Shortcut", CreateShortcut);
}

}  // namespace wyx::exec
