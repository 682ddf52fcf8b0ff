// The MsiAssembly and MsiAssemblyName tables: a .NET assembly installed for the whole machine (a
// row without File_Application) goes into the global assembly cache, in the folder its strong name
// gives, instead of its component's folder. Its files stay the file action's (staging, rollback,
// repair, removal and the component reference counts); this file chooses their folder and
// publishes the assembly.
#include <algorithm>

#include "platform/msi/actions/action.h"
#include "platform/msi/actions/action_files.h"
#include "platform/win/dotnet.h"
#include "platform/win/folders.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

constexpr int kWin32Assembly = 1;
constexpr const char* kAssemblyRecord = "MsiAssembly";

bool AllOf(std::string_view text, bool (*allowed)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}
bool IsVersionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool IsHexChar(char c) { return win::HexDigitValue(c) >= 0; }
bool IsCultureChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The assembly's strong name from its MsiAssemblyName values, and why it cannot name a folder of
// the cache (empty when it can): each part becomes a folder name, so none may leave its place.
struct StrongName {
  std::string name, version, culture, token, architecture;

  std::string Text() const {
    std::string text = name + ", Version=" + version + ", Culture=" + (culture.empty() ? "neutral" : culture) +
                       ", PublicKeyToken=" + token;
    if (!architecture.empty()) text += ", processorArchitecture=" + architecture;
    return text;
  }
  std::string Fault() const {
    if (!IsPlainName(name) || name.find_first_of("*?") != std::string::npos) return "its name is not a file name";
    if (!AllOf(version, IsVersionChar) || version.front() == '.' || version.back() == '.' ||
        version.find("..") != std::string::npos)
      return "its version is not a version";
    if (!culture.empty() && !win::EqualsNoCase(culture, "neutral") && !AllOf(culture, IsCultureChar))
      return "its culture is not a culture name";
    if (token.size() != 16 || !AllOf(token, IsHexChar))
      return "it has no public key token, so it has no strong name for the global assembly cache";
    if (!architecture.empty() && win::GlobalAssemblyCacheFolderFor(architecture) == std::string_view("GAC"))
      return "its processor architecture is not MSIL, x86, amd64 or ia64";
    return {};
  }
};

struct GlobalAssembly {
  std::string component;
  StrongName strongName;
  std::string folder;  // in the cache, with "\"
};

// The machine-wide .NET assemblies of the package. `strict`: an assembly of a component this call
// installs whose strong name cannot name its folder fails the call (before anything changed);
// otherwise such an assembly is left out.
std::vector<GlobalAssembly> GlobalAssemblies(Session& s, bool strict) {
  std::vector<GlobalAssembly> out;
  auto rows = s.Rows("SELECT `Component_`, `File_Application`, `Attributes` FROM `MsiAssembly`");
  if (rows.empty()) return out;
  auto names = s.Rows("SELECT `Component_`, `Name`, `Value` FROM `MsiAssemblyName`");
  const std::string windows = win::GetKnownFolders(s.machine.profile).windows;
  for (auto& row : rows) {
    if (row.size() != 3 || !row[1].empty() || ToInt(row[2]) == kWin32Assembly) continue;
    GlobalAssembly a{row[0], {}, {}};
    for (auto& n : names) {
      if (n.size() != 3 || n[0] != a.component) continue;
      if (win::EqualsNoCase(n[1], "Name")) a.strongName.name = n[2];
      else if (win::EqualsNoCase(n[1], "Version")) a.strongName.version = n[2];
      else if (win::EqualsNoCase(n[1], "Culture")) a.strongName.culture = n[2];
      else if (win::EqualsNoCase(n[1], "PublicKeyToken")) a.strongName.token = n[2];
      else if (win::EqualsNoCase(n[1], "processorArchitecture")) a.strongName.architecture = n[2];
    }
    if (const std::string fault = a.strongName.Fault(); !fault.empty()) {
      if (strict && s.components.count(a.component))
        s.Fail(1935, "An error occurred during the installation of assembly '" + a.strongName.Text() +
                         "' (component " + a.component + "): " + fault + ".");
      continue;
    }
    const StrongName& n = a.strongName;
    a.folder = win::GlobalAssemblyFolder(windows, win::GlobalAssemblyCacheFolderFor(n.architecture), n.name, n.version,
                                         n.culture, win::ToLowerAscii(n.token));
    out.push_back(std::move(a));
  }
  return out;
}

class AssemblyAction : public Action {
 public:
  uint64_t Plan(Session& s) override {
    if (s.mode == Mode::Advertise) return 0;
    for (auto& a : GlobalAssemblies(s, true))
      if (s.components.count(a.component)) assemblies_.push_back(std::move(a));
    return 0;  // the files' bytes are the file action's ticks
  }
  void Install(Session& s) override {
    if (assemblies_.empty()) return;
    s.messages.ActionStart("MsiPublishAssemblies", "Publishing assembly information");
    for (const GlobalAssembly& a : assemblies_) {
      s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Application Context: (null), Assembly Name: " + a.strongName.Text());
      s.manifest.records[kAssemblyRecord].push_back({a.component, a.strongName.Text(), a.folder});
    }
  }
  void Remove(Session& s) override {
    auto it = s.previous.records.find(kAssemblyRecord);
    if (it == s.previous.records.end() || it->second.empty()) return;
    s.messages.ActionStart("MsiUnpublishAssemblies", "Unpublishing assembly information");
    for (const auto& r : it->second)
      if (r.size() >= 2) s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Application Context: (null), Assembly Name: " + r[1]);
  }

 private:
  std::vector<GlobalAssembly> assemblies_;
};

}  // namespace

std::map<std::string, std::string> GlobalAssemblyFolders(Session& s, bool strict) {
  std::map<std::string, std::string> folders;
  for (auto& a : GlobalAssemblies(s, strict)) folders[a.component] = a.folder;
  return folders;
}

std::unique_ptr<Action> NewAssemblyAction() { return std::make_unique<AssemblyAction>(); }

}  // namespace wyx::msi::detail
