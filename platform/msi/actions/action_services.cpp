// The ServiceInstall and ServiceControl tables: services registered with the emulated service
// manager for the chosen components, and stopped, deleted or started at the events their
// ServiceControl rows name, on install and on removal. As on Windows, a removal takes a service
// away only where a ServiceControl row asks for its deletion at uninstall.
#include "platform/msi/actions/action.h"
#include "platform/win/services.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

// ServiceControl events.
constexpr int kStartOnInstall = 0x1, kStopOnInstall = 0x2, kDeleteOnInstall = 0x8;
constexpr int kStartOnUninstall = 0x10, kStopOnUninstall = 0x20, kDeleteOnUninstall = 0x80;
constexpr const char* kControlRecord = "ServiceControl";

struct Control {
  std::string key, name;
  int event = 0;
  std::string arguments;
  std::string component;
};

// A list of names separated by NULs ([~]) or, as the setup engine hands its lists over, by
// "$NULL$"; empty items are dropped.
std::vector<std::string> NameList(const std::string& text) {
  std::string flat = text;
  for (std::size_t at = 0; (at = flat.find("$NULL$", at)) != std::string::npos;) flat.replace(at, 6, 1, '\0');
  std::vector<std::string> out;
  for (std::size_t s = 0; s <= flat.size();) {
    std::size_t e = flat.find('\0', s);
    if (e == std::string::npos) e = flat.size();
    if (e > s) out.push_back(flat.substr(s, e - s));
    s = e + 1;
  }
  return out;
}

class ServiceAction : public Action {
 public:
  uint64_t Plan(Session& s) override {
    installs_ = s.Rows("SELECT `ServiceInstall`, `Name`, `DisplayName`, `ServiceType`, `StartType`, `ErrorControl`, "
                       "`LoadOrderGroup`, `Dependencies`, `StartName`, `Password`, `Arguments`, `Component_`, "
                       "`Description` FROM `ServiceInstall`");
    auto ctx = s.Context();
    controls_.clear();
    for (auto& row : s.Rows("SELECT `ServiceControl`, `Name`, `Event`, `Arguments`, `Wait`, `Component_` FROM `ServiceControl`"))
      if (row.size() == 6) controls_.push_back({row[0], FormatText(row[1], ctx), ToInt(row[2]), FormatText(row[3], ctx), row[5]});
    return kTicksPerItem * (installs_.size() + controls_.size());
  }

  void Install(Session& s) override {
    Refresh(s);
    win::ServiceTable table = Table(s);
    std::vector<const Control*> chosen;
    auto& record = s.manifest.records[kControlRecord];
    record.clear();
    for (const Control& c : controls_)
      if (s.components.count(c.component)) {
        chosen.push_back(&c);
        // The removal's events act on the names as this install formatted them.
        record.push_back({c.component, c.name, std::to_string(c.event), c.arguments});
      }
    StopAndDelete(s, table, chosen, kStopOnInstall, kDeleteOnInstall);
    InstallServices(s, table);
    StartAll(s, table, chosen, kStartOnInstall);
  }

  void Remove(Session& s) override {
    win::ServiceTable table = Table(s);
    // The controls the earlier install recorded: only its components, with their names as
    // they were then.
    std::vector<Control> recorded;
    for (const auto& row : s.previous.records[kControlRecord])
      if (row.size() == 4 && s.TakingOut(row[0])) recorded.push_back({"", row[1], ToInt(row[2]), row[3], row[0]});
    std::vector<const Control*> leaving;
    for (const Control& c : recorded) leaving.push_back(&c);
    StopAndDelete(s, table, leaving, kStopOnUninstall, kDeleteOnUninstall);
    StartAll(s, table, leaving, kStartOnUninstall);
  }

 private:
  // A removal runs without costing: the rows are read where they are needed.
  void Refresh(Session& s) {
    if (installs_.empty() && controls_.empty()) Plan(s);
  }

  static win::ServiceTable Table(Session& s) { return win::ServiceTable(s.machine.registry, s.machine.profile.computer_name); }

  // The stop and delete events of the controls in the installer's order: every stop (a service
  // to be deleted is stopped first), then every deletion.
  static void StopAndDelete(Session& s, win::ServiceTable& table, const std::vector<const Control*>& controls, int stop,
                            int remove) {
    Announce(s, controls, stop | remove, "StopServices", "Stopping services");
    for (const Control* c : controls)
      if (c->event & (stop | remove)) Stop(s, table, c->name);
    Announce(s, controls, remove, "DeleteServices", "Deleting services");
    for (const Control* c : controls)
      if (c->event & remove) Delete(s, table, c->name);
  }

  static void StartAll(Session& s, win::ServiceTable& table, const std::vector<const Control*>& controls, int start) {
    Announce(s, controls, start, "StartServices", "Starting services");
    for (const Control* c : controls)
      if (c->event & start) Start(s, table, *c);
  }

  static void Announce(Session& s, const std::vector<const Control*>& controls, int events, const char* action,
                       const char* text) {
    for (const Control* c : controls)
      if (c->event & events) {
        s.messages.ActionStart(action, text);
        return;
      }
  }

  void InstallServices(Session& s, win::ServiceTable& table) {
    auto ctx = s.Context();
    bool started = false;
    for (auto& row : installs_) {
      if (row.size() != 13 || !s.components.count(row[11])) continue;
      if (!started) {
        s.messages.ActionStart("InstallServices", "Installing new services");
        started = true;
      }
      win::ServiceConfig c;
      c.name = FormatText(row[1], ctx);
      c.display_name = FormatText(row[2], ctx);
      c.service_type = uint32_t(ToInt(row[3], 0x10));
      c.start_type = uint32_t(ToInt(row[4], 3));
      c.error_control = uint32_t(ToInt(row[5], 1) & 0x3);
      c.load_order_group = FormatText(row[6], ctx);
      c.dependencies = NameList(FormatText(row[7], ctx));
      c.account = FormatText(row[8], ctx);
      // The password (row[9]) is the logon's business: neither the store nor a message sees it.
      c.description = FormatText(row[12], ctx);
      // The service runs its component's key file.
      const auto keyFile = s.filePaths.find(KeyFile(s, row[11]));
      const std::string program = keyFile == s.filePaths.end() ? std::string() : keyFile->second;
      const uint32_t kind = c.service_type & ~0x100u;  // without SERVICE_INTERACTIVE_PROCESS
      c.image_path = "\"" + program + "\"";
      if (const std::string arguments = FormatText(row[10], ctx); !arguments.empty()) c.image_path += " " + arguments;
      if (program.empty() || c.name.empty() || c.start_type < 2 || c.start_type > 4 ||
          (kind != 0x10 && kind != 0x20))
        s.Fail(1923, "Service '" + c.display_name + "' (" + c.name +
                         ") could not be installed. Verify that you have sufficient privileges to install system services.");
      s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Service: " + c.display_name);
      if (auto old = table.Query(c.name)) {
        // An existing service takes the package's configuration, as ChangeServiceConfig gives it.
        s.journal.Add(UndoRecord::ForService(c.name, old, table.GetServiceState("", c.name)));
        table.Configure(c);
        continue;
      }
      s.journal.Add(UndoRecord::ForService(c.name, std::nullopt, 0));
      table.Install(c);
    }
  }

  static std::string KeyFile(Session& s, const std::string& component) {
    for (auto& row : s.Rows("SELECT `Component`, `KeyPath` FROM `Component`"))
      if (row.size() == 2 && row[0] == component) return row[1];
    return "";
  }

  static void Stop(Session& s, win::ServiceTable& table, const std::string& name) {
    const int state = table.GetServiceState("", name);
    if (state < 0 || state == int(win::ServiceState::Stopped)) return;
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Service: " + name);
    s.journal.Add(UndoRecord::ForService(name, table.Query(name), state));
    table.SetState(name, win::ServiceState::Stopped);
  }

  static void Delete(Session& s, win::ServiceTable& table, const std::string& name) {
    auto old = table.Query(name);
    if (!old) return;
    const int state = table.GetServiceState("", name);
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Service: " + name);
    s.journal.Add(UndoRecord::ForService(name, old, state));
    table.Remove(name);
  }

  // The program a service starts: its image path's first item (quoted or up to a blank).
  static std::string ProgramOf(const std::string& imagePath) {
    if (!imagePath.empty() && imagePath[0] == '"') return imagePath.substr(1, imagePath.find('"', 1) - 1);
    return imagePath.substr(0, imagePath.find(' '));
  }

  static void Start(Session& s, win::ServiceTable& table, const Control& c) {
    auto config = table.Query(c.name);
    const std::string program = config ? ProgramOf(config->image_path) : "";
    // A program named through an environment variable is one of Windows' own.
    const bool present = program.find('%') != std::string::npos || s.machine.files.FileExists(program);
    if (!config || config->start_type == 4 || !present)
      s.Fail(1920, "Service '" + (config ? config->display_name : c.name) + "' (" + c.name +
                       ") failed to start. Verify that you have sufficient privileges to start system services.");
    const int state = table.GetServiceState("", c.name);
    if (state == int(win::ServiceState::Running)) return;
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Service: " + config->display_name);
    win::ServiceConfig started = *config;
    started.arguments = c.arguments;
    for (char& ch : started.arguments)
      if (ch == '\0') ch = ' ';
    s.journal.Add(UndoRecord::ForService(c.name, config, state));
    table.Configure(started);
    table.SetState(c.name, win::ServiceState::Running);
  }

  std::vector<std::vector<std::string>> installs_;
  std::vector<Control> controls_;
};

}  // namespace

std::unique_ptr<Action> NewServiceAction() { return std::make_unique<ServiceAction>(); }

}  // namespace wyx::msi::detail
