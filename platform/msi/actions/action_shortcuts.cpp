// The Shortcut table: a shortcut file for each chosen component's row; the removal takes it out
// with the product's files.
#include <map>
#include <set>

#include "platform/msi/actions/action.h"

namespace wyx::msi::detail {

namespace {

// Writes each Shortcut row of a chosen component as a small text file named by the row's long name
// plus ".lnk", placed in the folder its Directory_ names. Rows whose name is not a plain name, or
// whose folder does not resolve, fail the call.
void CreateShortcuts(Session& s) {
  auto rows = s.Rows("SELECT `Shortcut`, `Directory_`, `Name`, `Component_`, `Target`, `Arguments`, `Description`, "
                        "`Icon_`, `IconIndex`, `ShowCmd`, `WkDir` FROM `Shortcut`");
  if (rows.empty()) return;
  s.messages.ActionStart("CreateShortcuts", "Creating shortcuts");
  s.messages.Progress("1: 1 2: " + std::to_string(kTicksPerItem) + " 3: 1");
  auto ctx = s.Context();
  // Component to key path, read once for every advertised row instead of a query per shortcut.
  std::map<std::string, std::string> keyPaths;
  for (auto& row : s.Rows("SELECT `Component`, `KeyPath` FROM `Component`"))
    if (row.size() == 2) keyPaths[row[0]] = row[1];
  // A Target that equals a Feature key marks an advertised shortcut, so a formatted path is not
  // used for it.
  std::set<std::string> featureNames;
  for (auto& row : s.Rows("SELECT `Feature` FROM `Feature`"))
    if (!row.empty()) featureNames.insert(row[0]);
  for (auto& row : rows) {
    // Rows with the wrong column count, or whose component is not being installed, are skipped
    // without a message.
    if (row.size() != 11 || !s.components.count(row[3])) continue;
    std::string name = LongName(row[2]);
    if (!IsPlainName(name)) s.Fail(1325, "'" + row[2] + "' is not a valid shortcut name (Shortcut '" + row[0] + "').");
    std::string folder = s.FolderOf(row[1]);
    if (folder.empty()) s.Fail(1606, "The shortcut '" + row[0] + "' names an unknown folder.");
    // An advertised shortcut names a feature: it starts the component's key file.
    std::string target = featureNames.count(row[4]) ? s.filePaths[keyPaths[row[3]]] : FormatText(row[4], ctx);
    // Description, Icon and IconIndex are written as the table holds them, without formatting. An
    // empty ShowCmd becomes "1", and an empty WkDir leaves WorkingDirectory blank.
    std::string text = "[Shortcut]\r\nTarget=" + target + "\r\nArguments=" + FormatText(row[5], ctx) +
                       "\r\nWorkingDirectory=" + (row[10].empty() ? std::string() : s.FolderOf(row[10])) +
                       "\r\nDescription=" + row[6] + "\r\nIcon=" + row[7] + "\r\nIconIndex=" + row[8] +
                       "\r\nShowCmd=" + (row[9].empty() ? std::string("1") : row[9]) + "\r\n";
    std::string file = folder + name + ".lnk";
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Shortcut: " + name);
    s.WriteFile(file, text);
    // Listing the file in the manifest is what lets the removal take the shortcut out with the
    // product's files.
    s.manifest.files.push_back(file);
  }
}

class ShortcutAction : public Action {
 public:
  // Costs every Shortcut row, including rows whose component ends up not chosen.
  uint64_t Plan(Session& s) override { return kTicksPerItem * s.Rows("SELECT * FROM `Shortcut`").size(); }
  void Install(Session& s) override { CreateShortcuts(s); }
};

}  // namespace

std::unique_ptr<Action> NewShortcutAction() { return std::make_unique<ShortcutAction>(); }

}  // namespace wyx::msi::detail
