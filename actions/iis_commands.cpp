// The IIS script commands: sites and virtual folders listed, created, read, changed, controlled
// and deleted on the web service named by IISHOST, and the ASP.NET registration of a new folder.
#include "actions/iis_commands.h"

#include <optional>

#include "engine/exec/command_registry.h"
#include "engine/exec/run_machine.h"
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

void GetSiteList(CommandContext& c) { c.SetResult(1, Service(c).SiteList(), true); }

void GetSiteIndex(CommandContext& c) {
  const std::string description = c.TranslatedPath(1, 1);
  c.SetResult(2, std::to_string(Service(c).SiteIndex(description)), true);
}

// Parameter 2 of the two property commands carries nothing the service needs.
void GetProperty(CommandContext& c) {
  exec::RunMachine machine(c);
  std::string value = "!ERROR!";
  if (auto site = SiteNumber(c, 3)) Service(c).GetProperty(*site, c.Truth(1), c.Path(4), c.Path(5), value);
  c.SetResult(6, value, true);
}

void SetProperty(CommandContext& c) {
  exec::RunMachine machine(c);
  if (auto site = SiteNumber(c, 3)) Service(c).SetProperty(*site, c.Truth(1), c.Path(4), c.Path(5), c.Path(6));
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
  Service(c).CreateSite(r);
}

// The framework's own folder name of a short ASP.NET version ("1", "2"); other texts stay.
std::string FrameworkVersion(const std::string& version) {
  if (version == "1") return "v1.1.4322";
  if (version == "2") return "v2.0.50727";
  return version;
}

void RegisterAspNet(CommandContext& c, int site, const std::string& folder, const std::string& version) {
  win::Root& root = c.Machine().root;
  const std::string tool_folder =
      win::GetKnownFolders(root.profile()).windows + "\\Microsoft.NET\\Framework\\" + FrameworkVersion(version);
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
  if (!Service(c).CreateFolder(r) || version == "0") return;
  RegisterAspNet(c, r.site, iis::NormalizeFolderName(r.folder).value_or(""), version);
}

void DeleteSite(CommandContext& c) {
  if (auto site = SiteNumber(c, 1)) Service(c).DeleteSite(*site);
}

void DeleteFolder(CommandContext& c) {
  exec::RunMachine machine(c);
  if (auto site = SiteNumber(c, 1)) Service(c).DeleteFolder(*site, c.Path(2));
}

// A site number or operation that is not a number fails the line.
void ControlSite(CommandContext& c) {
  const int site = c.Number(1);
  const int operation = c.Number(2);
  iis::WebService service = Service(c);
  if (service.SiteState(site) == -1) return;
  service.Control(site, operation);
}

void AnonymousUser(CommandContext& c) {
  if (c.Raw(1).empty()) return;
  c.SetResult(1, Service(c).AnonymousUser(), false);
}

}  // namespace

std::string IisAnonymousUser(win::Root& root) { return iis::WebService(root, "localhost").AnonymousUser(); }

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
