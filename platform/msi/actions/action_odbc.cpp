// The ODBC tables: drivers (ODBCDriver with their ODBCAttribute values) registered under
// ODBCINST.INI with a usage count, data sources (ODBCDataSource with their ODBCSourceAttribute
// values) under the machine's or the user's ODBC.INI, as the ODBC installer keeps them; the
// removal takes a data source out and a driver once its last user goes.
#include "platform/msi/actions/action.h"
#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

// A driver's key is this prefix plus its description under LocalMachine, so a driver described as
// "X" lives at SOFTWARE\ODBC\ODBCINST.INI\X.
constexpr const char* kDrivers = "SOFTWARE\\ODBC\\ODBCINST.INI\\";
// Holds one value per registered driver, named by its description and set to "Installed".
constexpr const char* kDriverList = "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers";
constexpr const char* kSources = "SOFTWARE\\ODBC\\ODBC.INI\\";
// Maps each data source name to the description of its driver, under whichever root the source was
// registered in.
constexpr const char* kSourceList = "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources";
// Names under which this call's records go into the manifest; the removal reads the same names
// back from s.previous.records.
constexpr const char* kDriverRecord = "ODBCDriver";
constexpr const char* kSourceRecord = "ODBCDataSource";
// Every ODBC key is read and written in the default view, whatever the component's 64-bit
// attribute.
constexpr win::View kView = win::View::Default;

// A key the call makes goes again when the call is undone.
void MakeKey(Session& s, win::RootKey root, const std::string& key) {
  auto& reg = s.machine.registry;
  // A key that already exists gets no undo record, so undoing the call never deletes a key it
  // found on the machine.
  if (reg.KeyExists(root, key, kView)) return;
  s.journal.Add(UndoRecord::ForKey(UndoRecord::MadeKey, root, kView, key));
  reg.CreateKey(root, key, kView);
}

// Deletes a key that holds nothing any more; its undo makes it again.
void DropEmptyKey(Session& s, win::RootKey root, const std::string& key) {
  auto& reg = s.machine.registry;
  // Any value or subkey left keeps the key; for example, a data source key still holding an
  // attribute another product wrote stays.
  if (!reg.KeyExists(root, key, kView) || !reg.EnumValues(root, key, kView).empty() ||
      !reg.EnumSubkeys(root, key, kView).empty())
    return;
  s.journal.Add(UndoRecord::ForKey(UndoRecord::DeletedKey, root, kView, key));
  reg.DeleteKey(root, key, kView);
}

// The attributes of one driver or data source: (name, value) pairs, values formatted.
std::vector<std::pair<std::string, std::string>> Attributes(Session& s, const char* sql, const std::string& owner) {
  std::vector<std::pair<std::string, std::string>> out;
  auto ctx = s.Context();
  // Reads the whole attribute table once per owner and keeps only rows for that owner with a
  // non-empty attribute name.
  for (auto& row : s.Rows(sql))
    if (row.size() == 3 && row[0] == owner && !row[1].empty()) out.emplace_back(row[1], FormatText(row[2], ctx));
  return out;
}

void InstallDrivers(Session& s) {
  auto rows = s.Rows("SELECT `Driver`, `Component_`, `Description`, `File_`, `File_Setup` FROM `ODBCDriver`");
  bool started = false;
  for (auto& row : rows) {
    if (row.size() != 5 || !s.components.count(row[1])) continue;
    // The action start is sent once, and only when at least one row's component is chosen.
    if (!started) s.messages.ActionStart("InstallODBC", "Installing ODBC components"), started = true;
    const std::string& description = row[2];
    auto file = s.filePaths.find(row[3]);
    // The driver file must be one this call installs; a row without a description also fails, with
    // 1918.
    if (description.empty() || file == s.filePaths.end())
      s.Fail(1918, "Error installing ODBC driver " + description + ", ODBC error 13: the driver file " + row[3] +
                       " is not installed. Verify that the file exists and that you can access it.");
    const std::string key = kDrivers + description;
    auto& reg = s.machine.registry;
    // A driver already there counts as one user when it has no usage count.
    auto usage = reg.GetValue(win::RootKey::LocalMachine, key, "UsageCount", kView);
    // Example: no key gives 0 users, so UsageCount becomes 1; a key without a DWORD count gives 1,
    // so it becomes 2.
    uint32_t users = usage && usage->AsDword() ? *usage->AsDword() : reg.KeyExists(win::RootKey::LocalMachine, key, kView) ? 1 : 0;
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Driver: " + description);
    MakeKey(s, win::RootKey::LocalMachine, key);
    s.SetRegistry(win::RootKey::LocalMachine, kView, key, "Driver", win::RegValue::Sz(file->second));
    // The record is the description followed by the names of the extra values written;
    // RemoveDrivers deletes exactly those names.
    std::vector<std::string> record = {description};
    // Setup is written only when the column names a file this call installs; otherwise it is left
    // alone.
    if (auto setup = s.filePaths.find(row[4]); !row[4].empty() && setup != s.filePaths.end()) {
      s.SetRegistry(win::RootKey::LocalMachine, kView, key, "Setup", win::RegValue::Sz(setup->second));
      record.push_back("Setup");
    }
    // A repair of this product counts it once.
    bool counted = false;
    // A driver this product recorded before is already in the count, so a repair must not add
    // itself again.
    if (s.Maintaining())
      for (const auto& r : s.previous.records[kDriverRecord]) counted = counted || (!r.empty() && r[0] == description);
    // Example: a repair finding UsageCount 3 keeps 3; a first install finding 3 writes 4; a repair
    // whose count vanished writes 1.
    s.SetRegistry(win::RootKey::LocalMachine, kView, key, "UsageCount",
                  win::RegValue::Dword(counted && users > 0 ? users : users + 1));
    for (auto& [name, value] :
         Attributes(s, "SELECT `Driver_`, `Attribute`, `Value` FROM `ODBCAttribute`", row[0])) {
      s.SetRegistry(win::RootKey::LocalMachine, kView, key, name, win::RegValue::Sz(value));
      record.push_back(name);
    }
    MakeKey(s, win::RootKey::LocalMachine, kDriverList);
    s.SetRegistry(win::RootKey::LocalMachine, kView, kDriverList, description, win::RegValue::Sz("Installed"));
    s.manifest.records[kDriverRecord].push_back(std::move(record));
  }
}

void InstallSources(Session& s) {
  auto rows = s.Rows(
      "SELECT `DataSource`, `Component_`, `Description`, `DriverDescription`, `Registration` FROM `ODBCDataSource`");
  for (auto& row : rows) {
    if (row.size() != 5 || !s.components.count(row[1])) continue;
    const std::string& name = row[2];
    // Registration 1 puts the source under the current user; any other value, including an
    // unparsable one, uses the machine.
    const win::RootKey root = ToInt(row[4]) == 1 ? win::RootKey::CurrentUser : win::RootKey::LocalMachine;
    // The driver is looked up under LocalMachine even for a per-user source, so the driver must
    // already be registered there, for example by InstallDrivers in this same call.
    auto driver = s.machine.registry.GetValue(win::RootKey::LocalMachine, kDrivers + row[3], "Driver", kView);
    if (name.empty() || !driver || !driver->AsString())
      s.Fail(1919, "Error configuring ODBC data source: " + name + ", ODBC error 6: the driver " + row[3] +
                       " is not installed.");
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Data source: " + name);
    const std::string key = kSources + name;
    MakeKey(s, root, key);
    // The source's Driver value is the driver's file path copied from the driver's key, not the
    // description.
    s.SetRegistry(root, kView, key, "Driver", win::RegValue::Sz(*driver->AsString()));
    // The root is stored as its number in text; RemoveSources turns it back with ToInt, then reads
    // the name and the attribute names from index 2.
    std::vector<std::string> record = {std::to_string(static_cast<int>(root)), name};
    for (auto& [attribute, value] :
         Attributes(s, "SELECT `DataSource_`, `Attribute`, `Value` FROM `ODBCSourceAttribute`", row[0])) {
      s.SetRegistry(root, kView, key, attribute, win::RegValue::Sz(value));
      record.push_back(attribute);
    }
    MakeKey(s, root, kSourceList);
    s.SetRegistry(root, kView, kSourceList, name, win::RegValue::Sz(row[3]));
    s.manifest.records[kSourceRecord].push_back(std::move(record));
  }
}

// Walks the previous call's source records newest first, the reverse of the order the install
// wrote them.
void RemoveSources(Session& s) {
  const auto& records = s.previous.records[kSourceRecord];
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    // A record needs at least a root and a name; shorter ones are skipped.
    if (it->size() < 2) continue;
    const auto root = static_cast<win::RootKey>(ToInt((*it)[0]));
    const std::string key = kSources + (*it)[1];
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Data source: " + (*it)[1]);
    s.DeleteRegistryValue(root, kView, key, "Driver");
    for (std::size_t i = 2; i < it->size(); ++i) s.DeleteRegistryValue(root, kView, key, (*it)[i]);
    // The source's key goes only when nothing else is left in it; the list key follows the same
    // rule after the name is taken out.
    DropEmptyKey(s, root, key);
    s.DeleteRegistryValue(root, kView, kSourceList, (*it)[1]);
    DropEmptyKey(s, root, kSourceList);
  }
}

// A driver that other products use too keeps its registration, one user less.
void RemoveDrivers(Session& s) {
  const auto& records = s.previous.records[kDriverRecord];
  const win::RootKey root = win::RootKey::LocalMachine;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->empty()) continue;
    const std::string key = kDrivers + (*it)[0];
    auto usage = s.machine.registry.GetValue(root, key, "UsageCount", kView);
    // A driver without a readable count is treated as having this product as its only user, so it
    // is removed fully.
    const uint32_t users = usage && usage->AsDword() ? *usage->AsDword() : 1;
    s.messages.Send(INSTALLMESSAGE_ACTIONDATA, "Driver: " + (*it)[0]);
    // Example: UsageCount 3 becomes 2 and every value stays; only a count of 1 or none takes the
    // registration out.
    if (users > 1) {
      s.SetRegistry(root, kView, key, "UsageCount", win::RegValue::Dword(users - 1));
      continue;
    }
    for (const char* name : {"Driver", "UsageCount"}) s.DeleteRegistryValue(root, kView, key, name);
    // Index 1 onwards holds Setup, when written, and the attribute names recorded at install.
    for (std::size_t i = 1; i < it->size(); ++i) s.DeleteRegistryValue(root, kView, key, (*it)[i]);
    DropEmptyKey(s, root, key);
    s.DeleteRegistryValue(root, kView, kDriverList, (*it)[0]);
    DropEmptyKey(s, root, kDriverList);
  }
}

class OdbcAction : public Action {
 public:
  // Counts every driver and data source row, chosen or not, for the progress total.
  uint64_t Plan(Session& s) override {
    return kTicksPerItem * (s.Rows("SELECT * FROM `ODBCDriver`").size() + s.Rows("SELECT * FROM `ODBCDataSource`").size());
  }
  void Install(Session& s) override {
    // A maintenance call sets everything again; its earlier records are replaced by this call's.
    InstallDrivers(s);
    InstallSources(s);
  }
  void Remove(Session& s) override {
    // Nothing recorded by the earlier install means no action start and no registry reads.
    if (s.previous.records.count(kSourceRecord) == 0 && s.previous.records.count(kDriverRecord) == 0) return;
    s.messages.ActionStart("RemoveODBC", "Removing ODBC components");
    // Sources go before drivers, the reverse of the install order.
    RemoveSources(s);
    RemoveDrivers(s);
  }
};

}  // namespace

std::unique_ptr<Action> NewOdbcAction() { return std::make_unique<OdbcAction>(); }

}  // namespace wyx::msi::detail
