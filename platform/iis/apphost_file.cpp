// applicationHost.config of IIS 7 and later: the sites, their applications and virtual
// directories, bindings and limits in the system.applicationHost sections; what IIS 7 keeps
// elsewhere stays beside its site or folder as <property name value> entries.
#include <string>

#include "platform/iis/iis_store.h"
#include "platform/iis/xml.h"

namespace wyx::iis {
namespace {

// Properties that have an IIS 7 home of their own, and where it is.
struct Mapped {
  // Key of the property in a Site's Properties map.
  const char* property;
  const char* element;    // child of the site ("" for the site itself)
  const char* attribute;
};
// ServerComment has an empty element, so both loops over this table skip it. The site name is
// written from Description() and read back from the name attribute instead. The other two
// properties become attributes of the site's <limits> child.
constexpr Mapped kSiteMapped[] = {
    {"ServerComment", "", "name"},
    {"ConnectionTimeout", "limits", "connectionTimeout"},
    {"MaxConnections", "limits", "maxConnections"},
};

// Writes each property whose key matches no skip entry (compared without case) as <property name
// value>. All of them go under one <properties> child, which is created only for the first such
// property, so an owner with nothing left gets no empty list. For example, {AppPoolAutoStart, Foo}
// with skip {AppPoolAutoStart} yields one <properties> holding only Foo.
void WriteRest(XmlElement& owner, const Properties& props, std::initializer_list<std::string_view> skip) {
  XmlElement* list = nullptr;
  for (const auto& [k, v] : props) {
    bool skipped = false;
    for (auto s : skip) skipped = skipped || win::EqualsNoCase(k, s);
    if (skipped) continue;
    if (!list) list = &owner.Add("properties");
    list->Add("property").Set("name", k).Set("value", v);
  }
}

// A missing <properties> list reads as success. Any child that is not <property>, or whose name
// fails IsPropertyName, fails the whole read. Each value is assigned over whatever props already
// holds, so a key repeated in the list keeps its last value.
bool ReadRest(const XmlElement& owner, Properties& props) {
  const XmlElement* list = owner.Child("properties");
  if (!list) return true;
  for (const auto& p : list->children) {
    if (p.name != "property" || !IsPropertyName(p.Attribute("name"))) return false;
    props[p.Attribute("name")] = p.Attribute("value");
  }
  return true;
}

}  // namespace

// Emits configuration/system.applicationHost with the pools first and then the sites, each in the
// config's own order. The result is that of WriteXml.
bool WriteAppHost(const Config& config, std::string& text) {
  XmlElement root;
  root.name = "configuration";
  XmlElement& host = root.Add("system.applicationHost");
  XmlElement& pools = host.Add("applicationPools");
  for (const auto& p : config.pools) {
    XmlElement& add = pools.Add("add");
    add.Set("name", p.name);
    auto auto_start = p.properties.find("AppPoolAutoStart");
    if (auto_start != p.properties.end()) add.Set("autoStart", auto_start->second);
    WriteRest(add, p.properties, {"AppPoolAutoStart"});
  }
  XmlElement& sites = host.Add("sites");
  for (const auto& s : config.sites) {
    XmlElement& site = sites.Add("site");
    site.Set("name", s.Description()).Set("id", std::to_string(s.id));
    // Only a ServerState equal to kStarted gives "true"; a missing or unparsable ServerState reads
    // as kStopped and gives "false".
    site.Set("serverAutoStart", s.State() == kStarted ? "true" : "false");
    XmlElement* bindings = nullptr;
    // Each binding property present becomes one <binding> whose bindingInformation is the whole
    // value. For example, ServerBindings ":80:" gives protocol "http" and bindingInformation
    // ":80:".
    for (auto [prop, protocol] : {std::pair{"ServerBindings", "http"}, std::pair{"SecureBindings", "https"}}) {
      auto it = s.properties.find(prop);
      if (it == s.properties.end()) continue;
      if (!bindings) bindings = &site.Add("bindings");
      bindings->Add("binding").Set("protocol", protocol).Set("bindingInformation", it->second);
    }
    XmlElement* limits = nullptr;
    for (const auto& m : kSiteMapped) {
      auto it = s.properties.find(m.property);
      if (it == s.properties.end() || !*m.element) continue;
      if (!limits) limits = &site.Add("limits");
      limits->Set(m.attribute, it->second);
    }
    for (const auto& f : s.folders) {
      // Each folder becomes its own application with a single virtual directory at "/". The root
      // folder's empty name gives path "/", and "app/sub" gives "/app/sub".
      XmlElement& app = site.Add("application");
      app.Set("path", "/" + f.name);
      auto pool = f.properties.find("AppPoolId");
      if (pool != f.properties.end()) app.Set("applicationPool", pool->second);
      XmlElement& dir = app.Add("virtualDirectory");
      dir.Set("path", "/");
      auto path = f.properties.find("Path");
      dir.Set("physicalPath", path != f.properties.end() ? path->second : "");
      WriteRest(app, f.properties, {"AppPoolId", "Path"});
    }
    // ServerState is not skipped, so it is also stored as a <property>. ReadAppHost then keeps it
    // in preference to serverAutoStart.
    WriteRest(site, s.properties, {"ServerComment", "ServerBindings", "SecureBindings", "ConnectionTimeout",
                                   "MaxConnections"});
  }
  return WriteXml(root, text);
}

// Clears config first, so a failed read leaves whatever was parsed before the failure. A file
// without system.applicationHost or without <sites> still succeeds, with only what was read so
// far.
bool ReadAppHost(std::string_view text, Config& config, std::string& error) {
  config = Config{};
  XmlElement root;
  if (!ReadXml(text, root, error)) return false;
  auto fail = [&](const char* why) {
    error = why;
    return false;
  };
  if (root.name != "configuration") return fail("the root element is not <configuration>");
  const XmlElement* host = root.Child("system.applicationHost");
  if (!host) return true;
  if (const XmlElement* pools = host->Child("applicationPools")) {
    for (const auto& add : pools->children) {
      // Children other than <add> are ignored.
      if (add.name != "add") continue;
      // Pool names must be non-empty and unique; FindPool compares without case.
      if (add.Attribute("name").empty() || config.FindPool(add.Attribute("name"))) return fail("bad application pool");
      Pool p{add.Attribute("name"), {}};
      if (add.HasAttribute("autoStart")) p.properties["AppPoolAutoStart"] = add.Attribute("autoStart");
      if (!ReadRest(add, p.properties)) return fail("bad pool property");
      config.pools.push_back(std::move(p));
    }
  }
  const XmlElement* sites = host->Child("sites");
  if (!sites) return true;
  for (const auto& s : sites->children) {
    if (s.name != "site") continue;
    auto id = win::TryParseInt32(s.Attribute("id"));
    // Ids must parse, be positive and be unique. AddSite keeps the sites sorted by id whatever the
    // file's order.
    if (!id || *id <= 0 || config.FindSite(*id)) return fail("a site without a good, unique id");
    Site& site = config.AddSite(*id);
    site.properties["ServerComment"] = s.Attribute("name");
    // Rest properties are read after the name, so a <property name="ServerComment"> replaces it.
    // Bindings and limits are read afterwards and override rest entries of the same key.
    if (!ReadRest(s, site.properties)) return fail("bad site property");
    if (const XmlElement* bindings = s.Child("bindings"))
      for (const auto& b : bindings->children) {
        if (b.name != "binding") continue;
        const std::string protocol = b.Attribute("protocol");
        // Each assignment replaces the last one, so only the final http binding and the final
        // https binding survive.
        if (protocol == "http") site.properties["ServerBindings"] = b.Attribute("bindingInformation");
        else if (protocol == "https") site.properties["SecureBindings"] = b.Attribute("bindingInformation");
      }
    if (const XmlElement* limits = s.Child("limits"))
      for (const auto& m : kSiteMapped)
        if (*m.element && limits->HasAttribute(m.attribute)) site.properties[m.property] = limits->Attribute(m.attribute);
    // A ServerState taken from the rest properties wins. Otherwise only serverAutoStart="false"
    // gives kStopped; a missing or other value gives kStarted.
    if (!site.properties.count("ServerState"))
      site.properties["ServerState"] = std::to_string(s.Attribute("serverAutoStart") == "false" ? kStopped : kStarted);
    for (const auto& a : s.children) {
      if (a.name != "application") continue;
      std::string path = a.Attribute("path");
      if (path.empty() || path[0] != '/') return fail("an application path that does not start with \"/\"");
      // "/" normalizes to the root folder "", "/app//sub/" to "app/sub", and "/../x" is refused.
      // Repeats are compared without case.
      auto name = NormalizeFolderName(path);
      if (!name || site.FindFolder(*name)) return fail("a bad or repeated application path");
      Folder f{*name, {}};
      if (a.HasAttribute("applicationPool")) f.properties["AppPoolId"] = a.Attribute("applicationPool");
      // Without a <virtualDirectory> the folder has no Path at all. Rest properties read next may
      // replace AppPoolId or Path.
      if (const XmlElement* dir = a.Child("virtualDirectory")) f.properties["Path"] = dir->Attribute("physicalPath");
      if (!ReadRest(a, f.properties)) return fail("bad folder property");
      site.folders.push_back(std::move(f));
    }
  }
  return true;
}

}  // namespace wyx::iis
