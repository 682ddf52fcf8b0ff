// The IIS script commands: sites and virtual folders listed, created, read, changed, controlled
// and deleted, and the ASP.NET registration of a new folder. Up to IIS 6 they reach the web
// service named by IISHOST; from IIS 7 on every routine goes through the wrapper library.
#include "actions/iis_commands.h"

#include <optional>

#include "actions/iis_wrapper.h"
#include "engine/exec/run/command_registry.h"
#include "engine/exec/services/dotnet_tools.h"
#include "engine/exec/run/run_machine.h"
#include "engine/script/variable_manager.h"
#include "engine/support/shell_run.h"
#include "platform/iis/iis_config.h"
#include "platform/iis/iis_server.h"
#include "platform/win/folders.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::actions {
namespace {

using exec::CommandContext;

iis::WebService Service(CommandContext& c) {
  return iis::WebService(c.Machine().root, c.Variables().GetValue("IISHOST"));
}

// The run's wrapper library when the machine runs IIS 7 or later; nullptr on the older road.
IisWrapper* Iis7(CommandContext& c) {
  IisWrapper& wrapper = RunIisWrapper(c.Setup());
  return wrapper.UseIIS7(c.Setup(), c.Variables().GetValue("IISHOST")) ? &wrapper : nullptr;
}

// A site number where a failure is only ignored: nullopt when the text is not a number.
std::optional<int> SiteNumber(CommandContext& c, std::size_t k) {
  auto n = win::TryParseInt32(c.Path(k));
  return n ? std::optional<int>(*n) : std::nullopt;
}

// A number parameter that may be left empty (0).
std::int32_t OptionalNumber(CommandContext& c, std::size_t k) {
  return c.Expanded(k).empty() ? 0 : c.Number(k);
}

// "a|b" split at its first "|".
std::pair<std::string, std::string> SplitBar(const std::string& text) {
  auto bar = text.find('|');
  if (bar == std::string::npos) return {text, ""};
  return {text.substr(0, bar), text.substr(bar + 1)};
}

std::int32_t LeadingNumber(const std::string& text) {
  return text.empty() ? 0 : exec::ParseNumber(text);
}

void GetSiteList(CommandContext& c) {
  IisWrapper* iis7 = Iis7(c);
  c.SetResult(1, iis7 ? iis7->SiteList() : Service(c).SiteList(), true);
}

void GetSiteIndex(CommandContext& c) {
  const std::string description = c.TranslatedPath(1, 1);
  IisWrapper* iis7 = Iis7(c);
  c.SetResult(2, std::to_string(iis7 ? iis7->SiteIndex(description) : Service(c).SiteIndex(description)), true);
}

// Parameter 2 of the two property commands carries nothing the service needs; the wrapper is
// not told the site-level flag.
void GetProperty(CommandContext& c) {
  exec::RunMachine machine(c);
  std::string value = "!ERROR!";
  if (auto site = SiteNumber(c, 3)) {
    if (IisWrapper* iis7 = Iis7(c)) iis7->GetProperty(*site, c.Path(4), c.Path(5), value);
    else Service(c).GetProperty(*site, c.Truth(1), c.Path(4), c.Path(5), value);
  }
  c.SetResult(6, value, true);
}

void SetProperty(CommandContext& c) {
  exec::RunMachine machine(c);
  auto site = SiteNumber(c, 3);
  if (!site) return;
  if (IisWrapper* iis7 = Iis7(c)) iis7->SetProperty(*site, c.Path(4), c.Path(5), c.Path(6));
  else Service(c).SetProperty(*site, c.Truth(1), c.Path(4), c.Path(5), c.Path(6));
}

void CreateSite(CommandContext& c) {
  iis::SiteRequest r;
  r.description = c.TranslatedPath(1, 1);
  r.site = SiteNumber(c, 2).value_or(0);
  r.ip = c.Path(3);
  r.hostHeader = c.Path(4);
  r.port = c.Path(5);
  r.sslPort = c.Path(6);
  r.connectionTimeout = OptionalNumber(c, 7);
  r.keepAlive = c.Truth(8);
  r.logging = c.Truth(9);
  r.enableAsp = c.Truth(10);
  r.allowExe = c.Truth(11);
  r.unlimited = c.Truth(12);
  r.extra = c.Truth(13);
  r.maxConnections = OptionalNumber(c, 14);
  r.serverSize = OptionalNumber(c, 15);
  if (IisWrapper* iis7 = Iis7(c)) iis7->CreateSite(r);
  else Service(c).CreateSite(r);
}

void RegisterAspNet(CommandContext& c, int site, const std::string& folder, const std::string& version) {
  exec::PlaceFrameworkTools(c);
  win::Root& root = c.Machine().root;
  const std::string tool_folder = exec::FrameworkFolder(c, version);
  // The folder name passed the store's name check, so no quote can end the quoted path early.
  const std::string metabase_path =
      "w3svc/" + std::to_string(site) + "/" + (folder.empty() ? std::string("Root") : "Root/" + folder);
  support::ShellRun(root, tool_folder + "\\aspnet_regiis.exe", "-s \"" + metabase_path + "\"", tool_folder, false,
                    true);
}

void CreateFolder(CommandContext& c) {
  exec::RunMachine machine(c);
  iis::FolderRequest r;
  r.folder = c.TranslatedPath(1, 1);
  r.path = c.Path(2);
  r.readSource = c.Truth(3);
  r.read = c.Truth(4);
  r.write = c.Truth(5);
  r.browse = c.Truth(6);
  r.logVisits = c.Truth(7);
  r.indexed = c.Truth(8);
  auto [mode, pool] = SplitBar(c.Path(9));
  r.applicationMode = LeadingNumber(mode);
  r.pool = pool;
  auto [permissions, version] = SplitBar(c.Path(10));
  r.executePermissions = LeadingNumber(permissions);
  if (version.empty()) version = "0";
  r.enableDefaultDoc = c.Truth(11);
  r.defaultDoc = c.TranslatedPath(12, 12);
  r.footer = c.TranslatedPath(13, 13);
  r.anonymous = c.Truth(14);
  r.ntlm = c.Truth(15);
  r.basic = c.Truth(16);
  r.mimeMap = c.Path(17);
  auto site = SiteNumber(c, 18);
  if (!site) return;
  r.site = *site;
  IisWrapper* iis7 = Iis7(c);
  if (!(iis7 ? iis7->CreateFolder(r) : Service(c).CreateFolder(r)) || version == "0") return;
  RegisterAspNet(c, r.site, iis::NormalizeFolderName(r.folder).value_or(""), version);
}

void DeleteSite(CommandContext& c) {
  auto site = SiteNumber(c, 1);
  if (!site) return;
  if (IisWrapper* iis7 = Iis7(c)) iis7->DeleteSite(*site);
  else Service(c).DeleteSite(*site);
}

void DeleteFolder(CommandContext& c) {
  exec::RunMachine machine(c);
  auto site = SiteNumber(c, 1);
  if (!site) return;
  if (IisWrapper* iis7 = Iis7(c)) iis7->DeleteFolder(*site, c.Path(2));
  else Service(c).DeleteFolder(*site, c.Path(2));
}

// A site number or operation that is not a number fails the line.
void ControlSite(CommandContext& c) {
  const int site = c.Number(1);
  const int operation = c.Number(2);
  if (IisWrapper* iis7 = Iis7(c)) {
    iis7->Control(site, operation);
    return;
  }
  iis::WebService service = Service(c);
  if (service.SiteState(site) == -1) return;
  service.Control(site, operation);
}

void AnonymousUser(CommandContext& c) {
  if (c.Raw(1).empty()) return;
  c.SetResult(1, RunIisWrapper(c.Setup()).AnonymousUser(c.Setup()), false);
}

}  // namespace

void RegisterIisCommands(exec::CommandRegistry& registry) {
  registry.Register("Get IIS Site List", GetSiteList);
  registry.Register("Get IIS Site Index", GetSiteIndex);
  registry.Register("Get IIS Property", GetProperty);
  registry.Register("Set IIS Property", SetProperty);
  registry.Register("Create IIS Site", CreateSite);
  registry.Register("Create Virtual Folder", CreateFolder);
  registry.Register("Delete IIS Site", DeleteSite);
  registry.Register("Delete Virtual Folder", DeleteFolder);
  registry.Register("Control IIS Site", ControlSite);
  registry.Register("IIS Anonymous User", AnonymousUser);
}

}  // namespace wyx::actions
