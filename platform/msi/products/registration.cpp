// The product's registration: the installer's record of the product (product store), its
// source list and its Uninstall entry; written by an install (and undone by its rollback) and
// taken out by the removal.
#include <algorithm>
#include <ctime>

#include "platform/msi/call/session.h"
#include "platform/msi/call/steps.h"
#include "platform/win/text.h"
#include "platform/win/uninstall_entry.h"

namespace wyx::msi::detail {

namespace {

using win::UninstallKey;

// The date of today as the Uninstall entry keeps it ("yyyymmdd").
std::string Today() {
  // Eight digits and the terminating null fit easily in the 16-byte buffer; localtime_r gives the
  // local calendar day, not UTC.
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

// A source folder as the registration keeps it: a Windows path with one trailing "\", also when
// it was given as a host path.
std::string WindowsFolder(const Session& s, const std::string& folder) {
  // An empty folder stays empty, so empty SOURCELIST items can be dropped by the caller's
  // emptiness check.
  if (folder.empty()) return folder;
  // A path that maps to the host is normalised by a round trip through ToWindowsPath; text that
  // does not map is kept as given, with only the backslash added.
  auto host = s.machine.files.ToHostPath(folder);
  return host ? win::AddBackslash(s.machine.files.ToWindowsPath(*host)) : win::AddBackslash(folder);
}

// SRCDIR takes precedence; SourceDir is used only when SRCDIR is empty.
std::string SourceFolder(const Session& s) { return WindowsFolder(s, s.Prop("SRCDIR").empty() ? s.Prop("SourceDir") : s.Prop("SRCDIR")); }

void RegisterSourceList(Session& s, bool perMachine) {
  auto& reg = s.machine.registry;
  win::RootKey root = perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
  // The list lives under the product's registration key, in HKLM for a per-machine product and
  // HKCU for a per-user one.
  std::string key = ProductStore::RegistrationKey(perMachine, PackGuid(s.productCode)) + "\\SourceList";
  std::string source = SourceFolder(s);
  reg.SetValue(root, key, "PackageName", win::RegValue::Sz(s.packageHost.filename().string()), win::View::Reg64);
  // RegisterProduct reads InstallSource back from this value by taking the text after its last
  // ';'.
  reg.SetValue(root, key, "LastUsedSource", win::RegValue::ExpandSz("n;1;" + source), win::View::Reg64);
  // The call's own source is always network entry 1; SOURCELIST items follow in their given order,
  // and an item equal (case-sensitively) to one already listed is skipped.
  std::vector<std::string> sources = {source};
  std::string list = s.Prop("SOURCELIST");
  // The bound `at <= list.size()` also yields the last segment after the final ';'. For example,
  // "a;;b" gives "a", "" and "b", and the empty item is dropped; an empty list gives one empty
  // item and no entry.
  for (size_t at = 0; at <= list.size();) {
    size_t e = list.find(';', at);
    if (e == std::string::npos) e = list.size();
    std::string item = WindowsFolder(s, list.substr(at, e - at));
    if (!item.empty() && std::find(sources.begin(), sources.end(), item) == sources.end()) sources.push_back(item);
    at = e + 1;
  }
  for (size_t i = 0; i < sources.size(); ++i)
    reg.SetValue(root, key + "\\Net", std::to_string(i + 1), win::RegValue::ExpandSz(sources[i]), win::View::Reg64);
  reg.SetValue(root, key + "\\Media", "MediaPackage", win::RegValue::Sz(s.Prop("MEDIAPACKAGEPATH")), win::View::Reg64);
}

}  // namespace

// The package is cached first, then the record is built. Any existing source list is saved, and
// the undo is journalled. One transaction writes the store record, the source list and, unless
// advertised, the Uninstall entry. Component clients and folder owners are written afterwards.
void RegisterProduct(Session& s, bool advertised) {
  s.messages.ActionStart("RegisterProduct", "Registering product");
  s.messages.ActionStart("PublishFeatures", "Publishing Product Features");
  s.messages.ActionStart("PublishProduct", "Publishing product information");
  std::string cache = CacheFolder(s.productCode);
  std::string localPackage = cache + "package.msi";

  // The cached package: a copy of the package, kept for later repairs and the removal.
  PlaceCachedPackage(s, localPackage);

  ProductRegistration r;
  r.ProductCode = s.productCode;
  r.PackageCode = s.packageCode;
  r.ProductName = s.productName;
  r.ProductVersion = s.productVersion;
  r.InstallLocation = s.Prop("ARPINSTALLLOCATION");
  // A malformed UpgradeCode leaves the field empty rather than reaching the store, which rejects
  // codes that are not braced GUIDs.
  if (IsBracedGuid(s.Prop("UpgradeCode"))) r.UpgradeCode = s.Prop("UpgradeCode");
  r.Language = s.Prop("ProductLanguage");
  r.LocalPackage = localPackage;
  r.PerMachine = s.perMachine;
  r.Advertised = advertised;

  auto& reg = s.machine.registry;
  win::RootKey arpRoot = s.perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
  // The Uninstall entry follows the package's bitness, while the store's keys always use the
  // 64-bit view.
  win::View arpView = s.package64 ? win::View::Reg64 : win::View::Default;
  std::string arpKey = UninstallKey(s.productCode);
  bool hadRegistration = s.hadPrevious;
  // A call on the cached package (a patch, a repair without the source) keeps the source list
  // the product has: the cached package is no source.
  std::vector<std::pair<std::string, std::vector<win::RegValueEntry>>> keptList;
  // The saved values must be read before store.RegisterProduct replaces the earlier record. The
  // first entry is the SourceList key itself.
  if (win::EqualsNoCase(s.packageWin, localPackage)) {
    win::RootKey root = s.perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
    std::string list = ProductStore::RegistrationKey(s.perMachine, PackGuid(s.productCode)) + "\\SourceList";
    for (const std::string& key : {list, list + "\\Net", list + "\\Media"})
      keptList.emplace_back(key, reg.EnumValues(root, key, win::View::Reg64));
  }
  // A new registration goes again with the call's undo, also after a kill.
  if (!hadRegistration)
    s.journal.Add(UndoRecord::ForRegistration(s.productCode, arpRoot, arpView, advertised ? std::string() : arpKey));
  reg.Transaction([&] {
    s.machine.store.RegisterProduct(r);
    // A new list is written when nothing was saved or when the saved SourceList key held no
    // values.
    if (keptList.empty() || keptList.front().second.empty()) {
      RegisterSourceList(s, s.perMachine);
    } else {
      win::RootKey root = s.perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
      for (auto& [key, values] : keptList)
        for (auto& v : values) reg.SetValue(root, key, v.name, v.value, win::View::Reg64);
    }
    // An advertised product stops here, with only its registration and source list.
    if (advertised) return;
    // Clearing the key first matters because `sz` and `flag` skip empty values, so without it an
    // earlier install's values would remain.
    reg.DeleteTree(arpRoot, arpKey, arpView);
    auto sz = [&](const char* name, const std::string& v) {
      if (!v.empty()) reg.SetValue(arpRoot, arpKey, name, win::RegValue::Sz(v), arpView);
    };
    auto flag = [&](const char* name, const char* prop) {
      if (!s.Prop(prop).empty()) reg.SetValue(arpRoot, arpKey, name, win::RegValue::Dword(1), arpView);
    };
    sz("DisplayName", s.productName);
    sz("DisplayVersion", s.productVersion);
    sz("Publisher", s.manufacturer);
    sz("InstallLocation", s.Prop("ARPINSTALLLOCATION"));
    std::string source = SourceFolder(s);
    // The saved LastUsedSource wins over the current folder. For "n;1;D:\src\" the text after the
    // last ';' is "D:\src\"; a value with no ';' is used whole.
    if (!keptList.empty())
      for (auto& v : keptList.front().second)
        if (win::EqualsNoCase(v.name, "LastUsedSource") && v.value.AsString())
          source = v.value.AsString()->substr(v.value.AsString()->rfind(';') == std::string::npos ? 0 : v.value.AsString()->rfind(';') + 1);
    sz("InstallSource", source);
    // For example, "2.5.300" packs to 0x0205012C, which gives VersionMajor 2 and VersionMinor 5.
    uint32_t version = PackVersion(s.productVersion);
    reg.SetValue(arpRoot, arpKey, "Version", win::RegValue::Dword(version), arpView);
    reg.SetValue(arpRoot, arpKey, "VersionMajor", win::RegValue::Dword(version >> 24), arpView);
    reg.SetValue(arpRoot, arpKey, "VersionMinor", win::RegValue::Dword((version >> 16) & 0xFF), arpView);
    sz("InstallDate", Today());
    sz("Comments", s.Prop("ARPCOMMENTS"));
    sz("Contact", s.Prop("ARPCONTACT"));
    sz("HelpLink", s.Prop("ARPHELPLINK"));
    sz("HelpTelephone", s.Prop("ARPHELPTELEPHONE"));
    sz("URLInfoAbout", s.Prop("ARPURLINFOABOUT"));
    sz("URLUpdateInfo", s.Prop("ARPURLUPDATEINFO"));
    sz("Readme", s.Prop("ARPREADME"));
    sz("DisplayIcon", s.Prop("ARPPRODUCTICON"));
    reg.SetValue(arpRoot, arpKey, "UninstallString", win::RegValue::ExpandSz("MsiExec.exe /X" + s.productCode), arpView);
    reg.SetValue(arpRoot, arpKey, "ModifyPath", win::RegValue::ExpandSz("MsiExec.exe /I" + s.productCode), arpView);
    reg.SetValue(arpRoot, arpKey, "WindowsInstaller", win::RegValue::Dword(1), arpView);
    uint64_t bytes = s.installedBytes;
    // This is whole KiB, rounded down; for example, 1,500,000 bytes gives 1464.
    reg.SetValue(arpRoot, arpKey, "EstimatedSize", win::RegValue::Dword(static_cast<uint32_t>(bytes / 1024)), arpView);
    // Any non-empty property value sets the flag to 1; an empty property leaves the value absent.
    flag("NoModify", "ARPNOMODIFY");
    flag("NoRemove", "ARPNOREMOVE");
    flag("NoRepair", "ARPNOREPAIR");
    flag("SystemComponent", "ARPSYSTEMCOMPONENT");
  });
  // This step runs only for a full install and lies outside the registry transaction.
  if (!advertised) {
    RegisterComponentClients(s);
    RegisterFolderOwners(s);
  }
}

// The last step of a removal sends no message, so nothing can cancel it half done.
void UnregisterProduct(Session& s) {
  auto& reg = s.machine.registry;
  // Assignment and bitness come from the previous install's properties. Only "1" counts, so any
  // other ALLUSERS value means per user. These choose the same root and view that registration
  // used.
  bool perMachine = s.previous.properties["ALLUSERS"] == "1";
  win::RootKey arpRoot = perMachine ? win::RootKey::LocalMachine : win::RootKey::CurrentUser;
  win::View arpView = s.previous.properties["Package64"] == "1" ? win::View::Reg64 : win::View::Default;
  // The store record (both assignments, every SID) and the Uninstall entry are removed together.
  reg.Transaction([&] {
    s.machine.store.UnregisterProduct(s.productCode);
    reg.DeleteTree(arpRoot, UninstallKey(s.productCode), arpView);
  });
}

}  // namespace wyx::msi::detail
