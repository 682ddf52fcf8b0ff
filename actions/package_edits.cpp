// The package edits of an installer run, through the installer's database calls with bound
// parameters.
#include "actions/package_edits.h"

#include <set>
#include <utility>

#include "engine/script/variable_manager.h"
#include "engine/support/text_routines.h"
#include "platform/msi/msi.h"
#include "platform/win/guid.h"
#include "platform/win/text.h"

namespace wyx::actions {

namespace {

// A database opened for direct edits, committed and closed by Commit / on destruction.
class EditDatabase {
 public:
  explicit EditDatabase(const std::string& path) : path_(path), db_(OpenPackageForEdits(path)) {}
  // Takes `opened`, a session of `path`, when it is not 0.
  EditDatabase(const std::string& path, msi::MSIHANDLE opened)
      : path_(path), db_(opened ? opened : OpenPackageForEdits(path)) {}
  bool ok() const { return db_ != 0; }
  const std::string& path() const { return path_; }
  msi::MSIHANDLE handle() const { return db_; }
  bool Commit() { return db_ && msi::MsiDatabaseCommit(db_) == msi::ERROR_SUCCESS; }

  // Runs a statement with its values bound in order; false when it could not be run.
  bool Run(std::string_view query, const std::vector<std::string>& values) {
    Record({PackageEditStep::Kind::Statement, std::string(query), values, 0, 0});
    return msi::ExecuteWithTexts(db_, query, values) == msi::ERROR_SUCCESS;
  }
  // From now on every change is also written down here, as another session would make it again.
  void RecordInto(std::vector<PackageEditStep>* steps) { steps_ = steps; }
  void Record(PackageEditStep step) {
    if (steps_) steps_->push_back(std::move(step));
  }

  // The rows of a two-column SELECT as (first, second) texts; stops at the first failure.
  std::vector<std::pair<std::string, std::string>> Rows(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> rows;
    msi::PMSIHANDLE view;
    if (msi::MsiDatabaseOpenView(db_, query, &view) != msi::ERROR_SUCCESS) return rows;
    if (msi::MsiViewExecute(view, 0) != msi::ERROR_SUCCESS) return rows;
    for (;;) {
      msi::PMSIHANDLE record;
      if (msi::MsiViewFetch(view, &record) != msi::ERROR_SUCCESS) break;
      rows.emplace_back(msi::MsiRecordGetString(record, 1), msi::MsiRecordGetString(record, 2));
    }
    msi::MsiViewClose(view);
    return rows;
  }

  // The database, now the caller's to close.
  msi::MSIHANDLE Release() { return std::exchange(db_, 0); }

  EditDatabase(const EditDatabase&) = delete;
  EditDatabase& operator=(const EditDatabase&) = delete;
  ~EditDatabase() {
    if (db_) msi::MsiCloseHandle(db_);
  }

 private:
  std::string path_;
  msi::MSIHANDLE db_ = 0;
  std::vector<PackageEditStep>* steps_ = nullptr;
};

// Summary properties of an open database; its changes are recorded with the database's.
class Summary {
 public:
  explicit Summary(EditDatabase& db) : db_(db) {
    if (msi::MsiGetSummaryInformation(db.handle(), "", 1, &handle_) != msi::ERROR_SUCCESS) handle_ = 0;
  }
  ~Summary() {
    if (handle_) msi::MsiCloseHandle(handle_);
  }
  Summary(const Summary&) = delete;
  Summary& operator=(const Summary&) = delete;
  bool ok() const { return handle_ != 0; }
  std::string Text(uint32_t property) {
    uint32_t type = 0;
    int i = 0;
    uint64_t t = 0;
    std::string text;
    if (msi::MsiSummaryInfoGetProperty(handle_, property, &type, &i, &t, text) != msi::ERROR_SUCCESS) return "";
    return text;
  }
  void SetText(uint32_t property, const std::string& value) {
    db_.Record({PackageEditStep::Kind::SummaryText, value, {}, property, 0});
    msi::MsiSummaryInfoSetProperty(handle_, property, msi::VT_LPSTR, 0, 0, value);
  }
  int Int(uint32_t property) {
    uint32_t type = 0;
    int i = 0;
    uint64_t t = 0;
    std::string text;
    if (msi::MsiSummaryInfoGetProperty(handle_, property, &type, &i, &t, text) != msi::ERROR_SUCCESS) return -1;
    return i;
  }
  void SetInt(uint32_t property, int value) {
    db_.Record({PackageEditStep::Kind::SummaryNumber, "", {}, property, value});
    msi::MsiSummaryInfoSetProperty(handle_, property, msi::VT_I4, value, 0, "");
  }
  void Persist() {
    db_.Record({PackageEditStep::Kind::SummaryPersist, "", {}, 0, 0});
    msi::MsiSummaryInfoPersist(handle_);
  }

 private:
  EditDatabase& db_;
  msi::MSIHANDLE handle_ = 0;
};

// Adds the queued secret properties to the package's MsiHiddenProperties (";"-separated names).
void HideSecretProperties(EditDatabase& db, const std::vector<std::pair<std::string, std::string>>& queue) {
  std::vector<std::string> secrets;
  for (const auto& [name, value] : queue)
    if (IsSecretName(name)) secrets.push_back(name);
  if (secrets.empty()) return;
  std::string hidden;
  for (const auto& [name, value] : db.Rows("SELECT `Property`, `Value` FROM `Property`"))
    if (name == "MsiHiddenProperties") hidden = value;
  for (const std::string& name : secrets) {
    bool listed = false;
    for (std::size_t start = 0; start <= hidden.size();) {
      std::size_t end = hidden.find(';', start);
      if (end == std::string::npos) end = hidden.size();
      if (hidden.compare(start, end - start, name) == 0) listed = true;
      start = end + 1;
    }
    if (!listed) hidden += (hidden.empty() ? "" : ";") + name;
  }
  db.Run("INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {"MsiHiddenProperties", hidden});
  db.Run("UPDATE `Property` SET `Value`=? WHERE `Property`=?", {hidden, "MsiHiddenProperties"});
}

std::string NotOpened(const std::string& packagePath) {
  return "the package " + packagePath + " cannot be opened for editing";
}
std::string NotCommitted(const std::string& packagePath) {
  return "the edits of the package " + packagePath + " cannot be written";
}

// Runs the statements of every item in one direct-mode session of the package.
template <class Item, class Statements>
std::string EditEach(const std::string& packagePath, const std::vector<Item>& items, Statements statements) {
  EditDatabase db(packagePath);
  if (!db.ok()) return NotOpened(packagePath);
  for (const Item& item : items) statements(db, item);
  return db.Commit() ? std::string() : NotCommitted(packagePath);
}

void WriteShortcutText(EditDatabase& db, const ShortcutText& t) {
  db.Run("UPDATE `Shortcut` SET `Name`=? WHERE `Directory_`=?", {t.name, t.directory});
  db.Run("UPDATE `Shortcut` SET `Description`=? WHERE `Directory_`=?", {t.description, t.directory});
}

void WriteProgIdText(EditDatabase& db, const ProgIdText& t) {
  db.Run("UPDATE `ProgId` SET `Description`=? WHERE `ProgId`=?", {t.description, t.progId});
  db.Run("UPDATE `ProgId` SET `ProgId`=? WHERE `ProgId`=?", {t.newProgId, t.progId});
}

void WriteNewComponentIds(EditDatabase& db) {
  for (const auto& [component, oldId] : db.Rows("SELECT `Component`, `ComponentId` FROM `Component`"))
    db.Run("UPDATE `Component` SET `ComponentId`=? WHERE `Component`=?", {win::NewGuidString(), component});
}

// Writes the queued properties (apostrophes as "$QUOTE$") into an open session, the last one of a
// new instance's run preceded by its new package code and ProductCode.
void WriteQueuedProperties(EditDatabase& db, const std::vector<std::pair<std::string, std::string>>& queue,
                           PackageEditState& st) {
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (i + 1 == queue.size() && st.NewInstanceMode) {
      {
        Summary summary(db);
        if (summary.ok()) {
          summary.SetText(msi::PID_REVNUMBER, st.RevisionCode);
          summary.Persist();
        }
      }
      db.Run("UPDATE `Property` SET `Value`=? WHERE `Property`=?", {st.ProductCode, "ProductCode"});
      st.InstancePackagePath = db.path();
    }
    const std::string value = support::ReplaceText(script::DecodeNewlines(queue[i].second), "'", "$QUOTE$", false, true);
    // The insert fails for a property the package has already; the update then sets it.
    db.Run("INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", {queue[i].first, value});
    db.Run("UPDATE `Property` SET `Value`=? WHERE `Property`=?", {value, queue[i].first});
  }
  HideSecretProperties(db, queue);
}

constexpr uint32_t kComponent64Bit = 0x100;  // msidbComponentAttributes64bit

// The summary template's platform part for "Win32" ("Intel"), "ia64" ("Intel64") or "x64"; any
// other platform keeps it. When it changed (or the platform is another text), every component's
// 64-bit flag is cleared for "Win32" and set for any other platform. True when it changed the
// package.
bool WriteTargetPlatform(EditDatabase& db, const std::string& platform) {
  bool changed = true, edited = false;
  {
    Summary summary(db);
    if (!summary.ok()) return false;
    std::string tmpl = summary.Text(msi::PID_TEMPLATE);
    if (tmpl.size() > 259) tmpl.resize(259);  // the 260-byte buffer it is read into
    std::size_t semi = tmpl.find(';');
    std::string platformPart = semi == std::string::npos ? tmpl : tmpl.substr(0, semi);
    const std::string languagePart = semi == std::string::npos ? tmpl : tmpl.substr(semi + 1);
    std::string expected;
    if (platform == "Win32") expected = "Intel";
    else if (platform == "ia64") expected = "Intel64";
    else if (platform == "x64") expected = "x64";
    if (!expected.empty()) {
      changed = platformPart != expected;
      platformPart = expected;
    }
    const std::string updated = platformPart + ";" + languagePart;
    if (updated != tmpl) {
      summary.SetText(msi::PID_TEMPLATE, updated);
      summary.Persist();
      edited = true;
    }
  }
  if (!changed) return edited;
  for (const auto& [component, text] : db.Rows("SELECT `Component`, `Attributes` FROM `Component`")) {
    auto attributes = win::TryParseInt32(text);
    if (!attributes) continue;
    uint32_t bits = uint32_t(*attributes);
    bits = platform == "Win32" ? (bits & ~kComponent64Bit) : (bits | kComponent64Bit);
    if (bits == uint32_t(*attributes)) continue;
    db.Run("UPDATE `Component` SET `Attributes`=? WHERE `Component`=?", {std::to_string(int32_t(bits)), component});
    edited = true;
  }
  return edited;
}

// The summary's word count := 8 (long names, uncompressed, no admin image, no elevation); true
// when it changed it.
bool WriteSummaryWordCount(EditDatabase& db) {
  Summary summary(db);
  if (!summary.ok() || summary.Int(msi::PID_WORDCOUNT) == 8) return false;
  summary.SetInt(msi::PID_WORDCOUNT, 8);
  summary.Persist();
  return true;
}

}  // namespace

std::string PackageEdits::PrepareForRun(const std::string& packagePath, PackageEditState& st, const std::string& platform,
                                        const std::vector<ShortcutText>& shortcuts,
                                        const std::vector<ProgIdText>& progIds, PreparedPackage* prepared,
                                        msi::MSIHANDLE opened) {
  if (prepared) *prepared = {};
  // One session and at most one commit: a commit writes the whole package again, cabinets too.
  EditDatabase db(packagePath, opened);
  if (!db.ok()) {
    pending_.clear();
    return NotOpened(packagePath);
  }
  if (prepared) db.RecordInto(&prepared->steps);
  bool edited = false;
  if (st.NewInstanceMode && !st.ComponentIdsRenewed) {
    st.ComponentIdsRenewed = true;
    WriteNewComponentIds(db);
    edited = true;
  }
  for (const ShortcutText& t : shortcuts) WriteShortcutText(db, t);
  for (const ProgIdText& t : progIds) WriteProgIdText(db, t);
  edited = edited || !shortcuts.empty() || !progIds.empty();
  if (!pending_.empty()) {
    WriteQueuedProperties(db, std::exchange(pending_, {}), st);
    edited = true;
  }
  edited = WriteTargetPlatform(db, platform) || edited;
  edited = WriteSummaryWordCount(db) || edited;
  if (prepared) {
    if (!edited) prepared->steps.clear();  // the statements that changed nothing need not run again
    prepared->database = db.Release();
    return {};
  }
  if (edited && !db.Commit()) return NotCommitted(packagePath);
  return {};
}

msi::MSIHANDLE OpenPackageForEdits(const std::string& packagePath) {
  msi::MSIHANDLE db = 0;
  if (msi::MsiOpenDatabase(packagePath, msi::MSIDBOPEN_DIRECT, &db) != msi::ERROR_SUCCESS) return 0;
  return db;
}

std::string WritePreparedEdits(const std::string& packagePath, const std::vector<PackageEditStep>& steps) {
  if (steps.empty()) return {};
  EditDatabase db(packagePath);
  if (!db.ok()) return NotOpened(packagePath);
  msi::MSIHANDLE summary = 0;
  for (const PackageEditStep& step : steps) {
    using Kind = PackageEditStep::Kind;
    if (step.kind == Kind::Statement) {
      db.Run(step.text, step.values);
      continue;
    }
    if (!summary && msi::MsiGetSummaryInformation(db.handle(), "", 1, &summary) != msi::ERROR_SUCCESS) summary = 0;
    if (!summary) continue;
    if (step.kind == Kind::SummaryText) msi::MsiSummaryInfoSetProperty(summary, step.property, msi::VT_LPSTR, 0, 0, step.text);
    if (step.kind == Kind::SummaryNumber) msi::MsiSummaryInfoSetProperty(summary, step.property, msi::VT_I4, step.number, 0, "");
    if (step.kind == Kind::SummaryPersist) {
      msi::MsiSummaryInfoPersist(summary);
      msi::MsiCloseHandle(std::exchange(summary, 0));
    }
  }
  if (summary) msi::MsiCloseHandle(summary);
  return db.Commit() ? std::string() : NotCommitted(packagePath);
}

void RegenerateComponentIds(const std::string& packagePath) {
  EditDatabase db(packagePath);
  if (!db.ok()) return;
  WriteNewComponentIds(db);
  db.Commit();
}

std::string UpdateShortcutTable(const std::string& packagePath, const std::vector<ShortcutText>& texts) {
  return EditEach(packagePath, texts, WriteShortcutText);
}

std::string UpdateProgIdTable(const std::string& packagePath, const std::vector<ProgIdText>& texts) {
  return EditEach(packagePath, texts, WriteProgIdText);
}

}  // namespace wyx::actions
