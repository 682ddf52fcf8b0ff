// The package rows of the installer-tracked lines: planned from the script (every check that can
// refuse a line happens before anything is written), then written into wyxpack's copy of the
// package through bound statements and one commit. The layout of each command's rows is
// documented in examples/sample/SCRIPT-FORMAT.md.
#include "apps/wyxpack/tracked_rows.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "apps/wyxpack/tracked_planner.h"
#include "platform/msi/database/cabinet.h"
#include "platform/msi/msi.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace wyxpack {

namespace fs = std::filesystem;
namespace ws = wyx::script;
namespace msi = wyx::msi;

using namespace planning;

namespace {

// The package open for the edits; closed without a commit, it stays as it was.
class PackageEditor {
 public:
  // Every failure of the editor goes through Check, so a path that is not a package stops Write
  // here, before any table is made or row added.
  explicit PackageEditor(const fs::path& package) : package_(package) {
    Check(msi::MsiOpenDatabase(package.string(), msi::MSIDBOPEN_TRANSACT, &db_), "it is no installer package");
  }

  // Any result other than ERROR_SUCCESS becomes a TrackedRowsError naming the package, the step in
  // `what` and the installer's numeric result.
  void Check(uint32_t result, const std::string& what) const {
    if (result != msi::ERROR_SUCCESS)
      throw TrackedRowsError(package_.string() + ": the tracked lines' rows cannot be written: " + what + " (error " +
                             std::to_string(result) + ")");
  }

  // Returns each fetched record as the texts of its fields 1 to its field count; a table the
  // package lacks gives no rows rather than an error, so Write can read File, Media or Property in
  // a package that has none of them.
  std::vector<std::vector<std::string>> Select(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    // TableOf takes the table's name from the query, so every query given here must name its table
    // as "FROM `Name`".
    if (msi::MsiDatabaseIsTablePersistent(db_, TableOf(sql)) != msi::MSICONDITION_TRUE) return rows;
    msi::PMSIHANDLE view;
    Check(msi::ExecuteWithTexts(db_, sql, {}, &view), sql);
    for (;;) {
      msi::PMSIHANDLE rec;
      // Any fetch result other than success, the normal end of the rows included, ends the loop.
      if (msi::MsiViewFetch(view, &rec) != msi::ERROR_SUCCESS) break;
      std::vector<std::string> row;
      for (uint32_t i = 1; i <= msi::MsiRecordGetFieldCount(rec); ++i) row.push_back(msi::MsiRecordGetString(rec, i));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Builds the statement from the schema, e.g. columns A and B give "CREATE TABLE `T` (`A` typeA,
  // `B` typeB PRIMARY KEY keys)"; a table the package already has is kept as it is, whatever its
  // columns.
  void EnsureTable(const Table& t) {
    if (msi::MsiDatabaseIsTablePersistent(db_, t.name) == msi::MSICONDITION_TRUE) return;
    std::string sql = std::string("CREATE TABLE `") + t.name + "` (";
    for (const Column& c : t.columns) sql += std::string("`") + c.name + "` " + c.type + ", ";
    // Drops the ", " that follows the last column.
    sql.resize(sql.size() - 2);
    sql += std::string(" PRIMARY KEY ") + t.keys + ")";
    Check(msi::ExecuteWithTexts(db_, sql, {}), "the table " + std::string(t.name) + " cannot be made");
  }

  // Numbers go into the statement as the decimal texts this tool made (an empty one is left
  // out: the field stays null); every text is bound.
  void Insert(const TrackedRow& row) {
    const Table& t = TableNamed(row.table);
    std::string names, values;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      // A skipped column is left out of both the names and the values, so the two lists stay
      // paired by position.
      if (row.numbers[i] && row.fields[i].empty()) continue;
      names += std::string(names.empty() ? "" : ", ") + "`" + t.columns[i].name + "`";
      values += values.empty() ? "" : ", ";
      if (row.numbers[i]) {
        values += std::to_string(std::stoll(row.fields[i]));
      } else {
        // Each text gets a "?" and is pushed in the same order, so `texts` lines up with the
        // placeholders and a text holding quotes or backquotes never becomes part of the
        // statement.
        values += "?";
        texts.push_back(row.fields[i]);
      }
    }
    // The error names the row by its first field, the key of each table written here.
    Check(msi::ExecuteWithTexts(db_, "INSERT INTO `" + row.table + "` (" + names + ") VALUES (" + values + ")", texts),
          "the " + row.table + " row " + (row.fields.empty() ? std::string() : row.fields[0]) + " cannot be added");
  }

  // Adds the file's bytes as the stream `name` of _Streams; the path is made absolute before it is
  // handed to MsiRecordSetStream.
  void AddStream(const std::string& name, const fs::path& file) {
    msi::PMSIHANDLE view;
    Check(msi::MsiDatabaseOpenView(db_, "INSERT INTO `_Streams` (`Name`, `Data`) VALUES (?, ?)", &view), "the cabinet");
    msi::PMSIHANDLE rec = msi::MsiCreateRecord(2);
    msi::MsiRecordSetString(rec, 1, name);
    Check(msi::MsiRecordSetStream(rec, 2, fs::absolute(file).string()), "the cabinet cannot be read");
    Check(msi::MsiViewExecute(view, rec), "the cabinet cannot be embedded");
  }

  void Execute(const std::string& sql, const std::vector<std::string>& texts) {
    Check(msi::ExecuteWithTexts(db_, sql, texts), sql);
  }

  void Commit() { Check(msi::MsiDatabaseCommit(db_), "the package cannot be saved"); }

 private:
  // For "SELECT `File`, `Component_` FROM `File`" it finds "FROM `" and returns the text up to the
  // next backquote: "File".
  static std::string TableOf(const std::string& sql) {
    const auto from = sql.find("FROM `");
    return sql.substr(from + 6, sql.find('`', from + 6) - from - 6);
  }

  fs::path package_;
  msi::PMSIHANDLE db_;
};

// A temporary cabinet file, removed when it goes out of scope.
struct TemporaryFile {
  fs::path path;
  // Errors of the removal are ignored, and an empty path, left when mkstemp failed, removes
  // nothing.
  ~TemporaryFile() {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
  }
};

}  // namespace

// Skips every line whose command is not installer-tracked or whose flag is "C"; each other line is
// planned in script order by its own LinePlanner, all appending to the same rows, files and hidden
// names, so a refused line throws before Write touches any package.
TrackedRows TrackedRows::Plan(const ws::SetupScript& script, const fs::path& sourceFolder,
                              const std::vector<fs::path>& leftOut, const std::vector<wyx::pack::WebBlock>& webBlocks) {
  TrackedRows plan;
  for (std::size_t i = 0; i < script.LineCount(); ++i) {
    if (!ws::IsInstallerTrackedCommand(script.CommandNames[i]) || script.LineFlags[i] == "C") continue;
    LinePlanner(script, i, sourceFolder, leftOut, webBlocks, plan.rows_, plan.files_, plan.hidden_).Plan();
  }
  return plan;
}

void TrackedRows::Write(const fs::path& package) const {
  if (rows_.empty()) return;
  PackageEditor db(package);
  // Feature and FeatureComponents are always made because the hidden feature's row is added below;
  // Media only when there are files, Property only when there are hidden names.
  std::set<std::string> used = {"Feature", "FeatureComponents"};
  for (const TrackedRow& r : rows_) used.insert(r.table);
  if (!files_.empty()) used.insert("Media");
  const std::size_t loose = std::count_if(files_.begin(), files_.end(), [](const TrackedFile& f) { return f.loose; });
  const std::size_t packed = files_.size() - loose;
  if (!hidden_.empty()) used.insert("Property");
  for (const Table& t : Tables())
    if (used.count(t.name)) db.EnsureTable(t);

  // The root is the first Directory row whose parent is empty or itself; a package with none gets
  // TARGETDIR (default folder SourceDir), and this key replaces every kRootFolder placeholder.
  std::string root;
  for (const auto& row : db.Select("SELECT `Directory`, `Directory_Parent` FROM `Directory`"))
    if (row.size() == 2 && (row[1].empty() || row[1] == row[0])) {
      root = row[0];
      break;
    }
  if (root.empty()) {
    root = "TARGETDIR";
    db.Insert({"Directory", {root, "", "SourceDir"}, {false, false, false}});
  }
  // New files and media follow the package's own: e.g. existing File sequences up to 12 and one
  // disk give the first tracked file 13 and the first new Media row DiskId 2.
  std::int64_t sequence = 0, disk = 0;
  for (const auto& row : db.Select("SELECT `Sequence` FROM `File`"))
    sequence = std::max(sequence, wyx::win::TryParseInt64(row.at(0)).value_or(0));
  for (const auto& row : db.Select("SELECT `DiskId`, `LastSequence` FROM `Media`")) {
    disk = std::max(disk, wyx::win::TryParseInt64(row.at(0)).value_or(0));
    sequence = std::max(sequence, wyx::win::TryParseInt64(row.at(1)).value_or(0));
  }
  db.Insert({"Feature", {kFeature, "", "", "", "0", "1", "", "0"}, {false, false, false, false, true, true, false, true}});

  // A package File key's component and the feature that holds it.
  auto fileOwner = [&db, &package](const std::string& placeholder) {
    // A placeholder starting with kFileFeature asks for the feature, any other for the component;
    // the File key follows the prefix. A key the package lacks, or a component in no
    // FeatureComponents row, throws; the first feature found is returned.
    const bool feature = placeholder.rfind(kFileFeature, 0) == 0;
    const std::string key = placeholder.substr(feature ? kFileFeature.size() : kFileComponent.size());
    std::string component;
    for (const auto& row : db.Select("SELECT `File`, `Component_` FROM `File`"))
      if (row.size() == 2 && row[0] == key) component = row[1];
    if (component.empty()) throw TrackedRowsError(package.string() + ": the package has no file with the key \"" + key + "\"");
    if (!feature) return component;
    for (const auto& row : db.Select("SELECT `Feature_`, `Component_` FROM `FeatureComponents`"))
      if (row.size() == 2 && row[1] == component) return row[0];
    throw TrackedRowsError(package.string() + ": the component of the file \"" + key + "\" is in no feature");
  };
  // The cabinet's files first, the Media row of the cabinet reaching them; the loose ones after.
  std::map<std::string, std::int64_t> sequenceOf;
  // Cabinet files are numbered first so one Media row covers them: with sequence 12, two packed
  // and one loose file get 13, 14 and 15; the cabinet's LastSequence is 14 and the loose Media
  // row's is 15.
  std::int64_t next = sequence;
  for (const TrackedFile& f : files_)
    if (!f.loose) sequenceOf[f.key] = ++next;
  for (const TrackedFile& f : files_)
    if (f.loose) sequenceOf[f.key] = ++next;
  // Each row is copied, so placeholders are replaced without changing rows_; field 7 of a File
  // row, its Sequence, is overwritten with the number given above to its key.
  for (TrackedRow row : rows_) {
    for (std::string& f : row.fields) {
      if (f == kRootFolder) f = root;
      else if (f.rfind(kFileComponent, 0) == 0 || f.rfind(kFileFeature, 0) == 0) f = fileOwner(f);
    }
    if (row.table == "File") row.fields[7] = std::to_string(sequenceOf.at(row.fields[0]));
    db.Insert(row);
  }
  if (packed > 0) {
    TemporaryFile cab;
    // mkstemp makes the file under a unique name; only the name is kept, and cab.path is set after
    // it succeeds, so the file is removed even when WriteCabinet or a later step throws.
    std::string name = (fs::temp_directory_path() / "wyxpack-cab.XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw TrackedRowsError("a temporary cabinet cannot be made");
    ::close(fd);
    cab.path = name;
    // The map orders the cabinet entries by File key, the name each entry is stored under.
    std::map<std::string, fs::path> entries;
    for (const TrackedFile& f : files_)
      if (!f.loose) entries[f.key] = f.source;
    std::string error;
    if (!msi::detail::WriteCabinet(cab.path, entries, error))
      throw TrackedRowsError(package.string() + ": the cabinet of the tracked files cannot be written: " + error);
    // The "#" before the stream name in the Media row's Cabinet field marks a cabinet kept as a
    // stream inside the package.
    db.AddStream(kCabinetStream, cab.path);
    db.Insert({"Media",
               {std::to_string(++disk), std::to_string(sequence + static_cast<std::int64_t>(packed)), "",
                std::string("#") + kCabinetStream, "", ""},
               {true, true, false, false, false, false}});
  }
  // The web blocks' files lie loose in the source tree: a Media row without a cabinet.
  if (loose > 0)
    db.Insert({"Media", {std::to_string(++disk), std::to_string(next), "", "", "", ""}, {true, true, false, false, false, false}});
  // Names are appended to MsiHiddenProperties with ";" between them; an existing non-empty list is
  // updated in place and keeps its names first, otherwise a new Property row holds the list.
  if (!hidden_.empty()) {
    std::string list;
    for (const auto& row : db.Select("SELECT `Property`, `Value` FROM `Property`"))
      if (row.size() == 2 && row[0] == "MsiHiddenProperties") list = row[1];
    const bool existed = !list.empty();
    for (const std::string& name : hidden_) list += (list.empty() ? "" : ";") + name;
    if (existed) db.Execute("UPDATE `Property` SET `Value` = ? WHERE `Property` = 'MsiHiddenProperties'", {list});
    else db.Insert({"Property", {"MsiHiddenProperties", list}, {false, false}});
  }
  db.Commit();
}

}  // namespace wyxpack

