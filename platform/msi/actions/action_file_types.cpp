// The Extension, ProgId and Verb tables: the file types of the chosen components registered
// under the classes key (the machine's for a per-machine install, the user's otherwise), so that
// the shell opens a document with ".ext" -> ProgId -> shell\verb\command. The values go into the
// manifest's registry record, whose removal takes them out with the keys they made.
#include <climits>
#include <map>

#include "platform/msi/actions/action.h"

namespace wyx::msi::detail {

namespace {

struct Verb {
  std::string verb, command, argument;
  int sequence = INT_MAX;
};

class FileTypeAction : public Action {
 public:
  uint64_t Plan(Session& s) override {
    return kTicksPerItem * s.Rows("SELECT `Extension` FROM `Extension`").size();
  }

  void Install(Session& s) override {
    auto extensions = s.Rows("SELECT `Extension`, `Component_`, `ProgId_` FROM `Extension`");
    if (extensions.empty()) return;
    s.messages.ActionStart("RegisterExtensionInfo", "Registering extension servers");
    std::map<std::string, std::string> descriptions;
    for (auto& row : s.Rows("SELECT `ProgId`, `Description` FROM `ProgId`"))
      if (row.size() == 2) descriptions[row[0]] = row[1];
    std::map<std::string, std::vector<Verb>> verbs;
    for (auto& row : s.Rows("SELECT `Extension_`, `Verb`, `Sequence`, `Command`, `Argument` FROM `Verb`"))
      if (row.size() == 5) verbs[row[0]].push_back({row[1], row[3], row[4], row[2].empty() ? INT_MAX : ToInt(row[2], INT_MAX)});
    std::map<std::string, std::string> keyPaths;
    for (auto& row : s.Rows("SELECT `Component`, `KeyPath` FROM `Component`"))
      if (row.size() == 2) keyPaths[row[0]] = row[1];
    auto ctx = s.Context();
    for (auto& row : extensions) {
      if (row.size() != 3 || !s.components.count(row[1])) continue;
      const std::string& ext = row[0];
      const std::string& progId = row[2];
      s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Extension: " + ext);
      if (progId.empty()) {
        Write(s, "." + ext, "", "");
        continue;
      }
      Write(s, "." + ext, "", progId);
      if (auto d = descriptions.find(progId); d != descriptions.end() && !d->second.empty())
        Write(s, progId, "", d->second);
      // The component's key file opens the documents.
      const std::string program = s.filePaths[keyPaths[row[1]]];
      auto& list = verbs[ext];
      const Verb* first = nullptr;
      for (const Verb& v : list) {
        if (v.verb.empty()) continue;
        const std::string key = progId + "\\shell\\" + v.verb;
        if (!v.command.empty()) Write(s, key, "", FormatText(v.command, ctx));
        const std::string argument = FormatText(v.argument, ctx);
        Write(s, key + "\\command", "", "\"" + program + "\"" + (argument.empty() ? "" : " " + argument));
        if (!first || v.sequence < first->sequence) first = &v;
      }
      // The verb of the lowest sequence is the one a double click runs.
      if (first && first->sequence != INT_MAX) Write(s, progId + "\\shell", "", first->verb);
    }
  }

 private:
  static void Write(Session& s, const std::string& classKey, const std::string& name, const std::string& value) {
    const win::RootKey root = s.perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    const win::View view = win::View::Default;
    const std::string key = "Software\\Classes\\" + classKey;
    auto created = MissingKeys(s, root, view, key);
    JournalMadeKeys(s, root, view, created);
    for (auto& k : created) s.manifest.registry.push_back({static_cast<int>(root), false, k, "", true});
    if (value.empty()) {
      if (!created.empty()) s.machine.registry.CreateKey(root, key, view);
      return;
    }
    s.SetRegistry(root, view, key, name, win::RegValue::Sz(value));
    s.manifest.registry.push_back({static_cast<int>(root), false, key, name, false});
  }
};

}  // namespace

std::unique_ptr<Action> NewFileTypeAction() { return std::make_unique<FileTypeAction>(); }

}  // namespace wyx::msi::detail
