// The package database calls over libmsi: a process-wide handle table of databases, views,
// records and summaries, and the row edits (MsiViewModify) libmsi lacks, done as bound
// statements over the fetched row's primary key.
#include <fcntl.h>
#include <libmsi.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/msi/database/handles.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace wyx::msi {

namespace {

// A GObject reference held by a handle.
struct GRef {
  // Adopts a reference the caller already holds without taking another, so wrapping a freshly
  // created libmsi object balances its creation; the default null means an empty reference.
  explicit GRef(gpointer o = nullptr) : obj(o) {}
  // A copy takes its own reference, so the original and the copy each drop one when destroyed.
  GRef(const GRef& other) : obj(other.obj ? g_object_ref(other.obj) : nullptr) {}
  // The source is left null so that its destructor releases nothing.
  GRef(GRef&& other) noexcept : obj(other.obj) { other.obj = nullptr; }
  // Copy assignment is not available; fields are replaced by moving a new GRef in, as with
  // `view.shadow = GRef(shadow)`.
  GRef& operator=(const GRef&) = delete;
  // The object held so far is released before the new one is taken; the self-check keeps a
  // self-move from releasing the object it would keep.
  GRef& operator=(GRef&& other) noexcept {
    if (this != &other) {
      if (obj) g_object_unref(obj);
      obj = other.obj;
      other.obj = nullptr;
    }
    return *this;
  }
  ~GRef() {
    if (obj) g_object_unref(obj);
  }
  // Untyped: each user casts it back to the libmsi type it stored (database, query, record or
  // summary).
  gpointer obj;
};

// Shared by the database handles, views and summaries that refer to it, so it stays open until the
// last of them goes, whatever order handles are closed in.
struct DatabaseObj {
  GRef db;
  std::filesystem::path path;     // the package file
  std::filesystem::path outPath;  // where libmsi writes a commit before the rename; empty: read-only
  bool copy = false;              // the commit stays at outPath
};

// Built by MsiDatabaseOpenView and kept alive by the records it fetched, so their key values and
// table name stay usable for MsiViewModify.
struct ViewObj {
  std::shared_ptr<DatabaseObj> database;
  GRef query;
  // A SELECT over one table also runs as a shadow query that fetches the primary key in front
  // of the asked columns, so a fetched row can be changed later.
  GRef shadow;
  // Empty unless a shadow was made; MsiViewModify refuses inserts on a view without it.
  std::string table;
  std::vector<std::string> keys;     // primary key columns
  std::vector<std::string> columns;  // the asked columns, by name
  // Set by MsiViewExecute and cleared by MsiViewClose; MsiViewFetch refuses rows while it is
  // false.
  bool executed = false;
  bool changes = false;  // UPDATE, INSERT, DELETE, CREATE, DROP, ALTER
};

// What a record handle refers to; records made by MsiCreateRecord or fetched without a shadow have
// no view and no key values.
struct RecordObj {
  GRef record;
  // Set for a record fetched from a view with a shadow: the row's primary key values.
  std::shared_ptr<ViewObj> view;
  // The key values as text, in the order of `view->keys`; MsiViewModify binds them back as
  // strings.
  std::vector<std::string> keyValues;
};

// A summary stream of a database, either one already open or one opened just for this summary.
struct SummaryObj {
  std::shared_ptr<DatabaseObj> database;
  GRef summary;
  bool ownsDatabase = false;  // opened from a path: persisting commits that database
};

using Object = std::variant<std::shared_ptr<DatabaseObj>, std::shared_ptr<ViewObj>,
                            std::shared_ptr<RecordObj>, std::shared_ptr<SummaryObj>>;

// Guards both the handle table and the next number; every handle call may come from any thread.
std::mutex gMutex;
std::map<MSIHANDLE, Object> gHandles;
// Starts at 1 because 0 is the null handle.
MSIHANDLE gNext = 1;

// The loop skips 0 and any number still in the table, so no two open objects ever share a handle
// even after the counter wraps.
MSIHANDLE Add(Object obj) {
  std::lock_guard lock(gMutex);
  while (gNext == 0 || gHandles.count(gNext)) ++gNext;
  MSIHANDLE h = gNext++;
  gHandles.emplace(h, std::move(obj));
  return h;
}

// Returns a copy of the shared pointer taken under the lock, so the object outlives a concurrent
// MsiCloseHandle; null both for an unknown handle and for a handle of another kind, and callers
// answer ERROR_INVALID_HANDLE for either.
template <class T>
std::shared_ptr<T> Get(MSIHANDLE h) {
  std::lock_guard lock(gMutex);
  auto it = gHandles.find(h);
  if (it == gHandles.end()) return nullptr;
  auto* p = std::get_if<std::shared_ptr<T>>(&it->second);
  return p ? *p : nullptr;
}

// Installer result code of a libmsi failure.
uint32_t CodeOf(GError* error) {
  // Takes ownership of the error and frees it. ERROR_FUNCTION_FAILED stands for "no more specific
  // code", and several callers remap it to a code of their own.
  if (!error) return ERROR_FUNCTION_FAILED;
  uint32_t code = ERROR_FUNCTION_FAILED;
  if (error->domain == LIBMSI_RESULT_ERROR) {
    switch (error->code) {
      case LIBMSI_RESULT_ACCESS_DENIED: code = ERROR_ACCESS_DENIED; break;
      case LIBMSI_RESULT_INVALID_HANDLE: code = ERROR_INVALID_HANDLE; break;
      case LIBMSI_RESULT_NOT_ENOUGH_MEMORY:
      case LIBMSI_RESULT_OUTOFMEMORY: code = ERROR_NOT_ENOUGH_MEMORY; break;
      case LIBMSI_RESULT_INVALID_DATA: code = ERROR_INVALID_DATA; break;
      case LIBMSI_RESULT_INVALID_PARAMETER: code = ERROR_INVALID_PARAMETER; break;
      case LIBMSI_RESULT_OPEN_FAILED: code = ERROR_OPEN_FAILED; break;
      case LIBMSI_RESULT_MORE_DATA: code = ERROR_MORE_DATA; break;
      // A libmsi "not found" becomes the installer's end-of-rows code, which the fetch loops treat
      // as a normal end.
      case LIBMSI_RESULT_NOT_FOUND: code = ERROR_NO_MORE_ITEMS; break;
      case LIBMSI_RESULT_UNKNOWN_PROPERTY: code = ERROR_UNKNOWN_PROPERTY; break;
      case LIBMSI_RESULT_BAD_QUERY_SYNTAX: code = ERROR_BAD_QUERY_SYNTAX; break;
      case LIBMSI_RESULT_INVALID_FIELD: code = ERROR_INVALID_FIELD; break;
      case LIBMSI_RESULT_INVALID_TABLE: code = ERROR_INVALID_TABLE; break;
      case LIBMSI_RESULT_DATATYPE_MISMATCH: code = ERROR_DATATYPE_MISMATCH; break;
      case LIBMSI_RESULT_INVALID_DATATYPE: code = ERROR_UNSUPPORTED_TYPE; break;
      default: break;
    }
  }
  g_error_free(error);
  return code;
}

// Backticks let table and column names that are also SQL keywords appear in the statements built
// below.
std::string Quoted(const std::string& name) { return "`" + name + "`"; }

// The texts of a record's fields; the record is released.
std::vector<std::string> TakeFieldTexts(LibmsiRecord* rec) {
  std::vector<std::string> texts;
  if (!rec) return texts;
  guint n = libmsi_record_get_field_count(rec);
  for (guint i = 1; i <= n; ++i) {
    gchar* s = libmsi_record_get_string(rec, i);
    texts.emplace_back(s ? s : "");
    g_free(s);
  }
  g_object_unref(rec);
  return texts;
}

// Column names of a query's result.
std::vector<std::string> ColumnNames(LibmsiQuery* query) {
  // Names come in the result's column order, so a "*" selection is expanded to the real column
  // names.
  return TakeFieldTexts(libmsi_query_get_column_info(query, LIBMSI_COL_INFO_NAMES, nullptr));
}

// "SELECT cols FROM table [WHERE ...|ORDER BY ...]" over a single table: the shadow query.
void MakeShadow(ViewObj& view, const std::string& sql) {
  // Group 1 is the column list (lazy, up to the first FROM), group 2 the single table, group 3 an
  // optional WHERE or ORDER tail with its leading space. A second table or a join after the name
  // fails the match, and the view then stays without a shadow.
  static const std::regex select(R"(^\s*SELECT\s+(.+?)\s+FROM\s+`?([A-Za-z_][A-Za-z0-9_.]*)`?(\s+(WHERE|ORDER)\b.*)?\s*$)",
                                 std::regex::icase);
  std::smatch m;
  if (!std::regex_match(sql, m, select)) return;
  // A key column put in front would make rows distinct that DISTINCT would merge, so such views
  // stay plain.
  if (m[1].str().find("DISTINCT") != std::string::npos || m[1].str().find("distinct") != std::string::npos) return;
  std::string table = m[2].str();
  auto* db = static_cast<LibmsiDatabase*>(view.database->db.obj);
  // A table libmsi knows no primary key for gives an empty list here, and the view then gets no
  // shadow.
  std::vector<std::string> keyNames = TakeFieldTexts(libmsi_database_get_primary_keys(db, table.c_str(), nullptr));
  std::vector<std::string> cols = ColumnNames(static_cast<LibmsiQuery*>(view.query.obj));
  // Without keys there is no WHERE clause for row edits; without columns there is nothing to copy
  // back into fetched records.
  if (keyNames.empty() || cols.empty()) return;
  // Example: for "SELECT `Value` FROM `Property` WHERE `Property` = ?" with key Property the
  // shadow is "SELECT `Property`, `Value` FROM `Property` WHERE `Property` = ?", the tail copied
  // unchanged so the same parameters bind.
  std::string shadowSql = "SELECT ";
  for (const auto& k : keyNames) shadowSql += Quoted(k) + ", ";
  for (size_t i = 0; i < cols.size(); ++i) shadowSql += (i ? ", " : "") + Quoted(cols[i]);
  shadowSql += " FROM " + Quoted(table) + m[3].str();
  LibmsiQuery* shadow = libmsi_query_new(db, shadowSql.c_str(), nullptr);
  // A shadow libmsi refuses leaves the view plain; no error is reported.
  if (!shadow) return;
  // The view's fields are set only once the shadow exists, so a plain view keeps an empty table,
  // keys and columns.
  view.shadow = GRef(shadow);
  view.table = table;
  view.keys = std::move(keyNames);
  view.columns = std::move(cols);
}

// Runs one statement with the given record's fields bound.
uint32_t RunBound(LibmsiDatabase* db, const std::string& sql, LibmsiRecord* params) {
  GError* error = nullptr;
  LibmsiQuery* q = libmsi_query_new(db, sql.c_str(), &error);
  if (!q) return CodeOf(error);
  bool ok = libmsi_query_execute(q, params, &error);
  libmsi_query_close(q, nullptr);
  g_object_unref(q);
  return ok ? ERROR_SUCCESS : CodeOf(error);
}

// A null source field leaves the target null. An integer is tried first and LIBMSI_NULL_INT means
// the field holds no integer, so it is copied as text; integer columns thus stay integers in bound
// statements.
void CopyField(LibmsiRecord* from, guint f, LibmsiRecord* to, guint t) {
  if (libmsi_record_is_null(from, f)) return;
  gint i = libmsi_record_get_int(from, f);
  if (i != static_cast<gint>(LIBMSI_NULL_INT)) {
    libmsi_record_set_int(to, t, i);
    return;
  }
  gchar* s = libmsi_record_get_string(from, f);
  libmsi_record_set_string(to, t, s ? s : "");
  g_free(s);
}

// A query of the statement; a failure answers the installer's code, a statement libmsi does not
// take ERROR_BAD_QUERY_SYNTAX.
uint32_t NewQuery(const DatabaseObj& db, const std::string& sql, LibmsiQuery*& query) {
  GError* error = nullptr;
  query = libmsi_query_new(static_cast<LibmsiDatabase*>(db.db.obj), sql.c_str(), &error);
  if (query) return ERROR_SUCCESS;
  uint32_t code = CodeOf(error);
  // libmsi reports an unparsable statement with no specific code, so that case is answered as a
  // syntax error.
  return code == ERROR_FUNCTION_FAILED ? ERROR_BAD_QUERY_SYNTAX : code;
}

bool IsDriveLetterPath(std::string_view p) {
  // True for "C:" and "z:\setup.msi"; the case of the letter does not matter.
  return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

}  // namespace

namespace detail {

// With a machine's file system the mapping is left to it entirely. Without one only drive Z: is
// mapped, to the host root: "Z:\tmp\a.msi" gives "/tmp/a.msi" and a bare "Z:" gives "/". Any other
// drive gives an empty path, and a path without a drive letter is taken as a host path as it
// stands.
std::filesystem::path MapPath(const win::FileSystem* files, std::string_view winPath) {
  if (winPath.empty()) return {};
  if (files) {
    auto host = files->ToHostPath(winPath);
    return host ? *host : std::filesystem::path();
  }
  if (IsDriveLetterPath(winPath)) {
    if (win::AsciiUpper(winPath[0]) != 'Z') return {};
    std::string rest(winPath.substr(2));
    for (char& c : rest)
      if (c == '\\') c = '/';
    return rest.empty() ? std::filesystem::path("/") : std::filesystem::path(rest);
  }
  return std::filesystem::path(std::string(winPath));
}

// Every failure leaves `*database` at 0; only a fully opened database gets a handle.
uint32_t OpenDatabaseHost(const std::filesystem::path& hostPath, int persist, MSIHANDLE* database) {
  if (!database) return ERROR_INVALID_PARAMETER;
  *database = 0;
  // Modes outside READONLY..CREATEDIRECT are refused before anything is opened.
  if (persist < MSIDBOPEN_READONLY || persist > MSIDBOPEN_CREATEDIRECT) return ERROR_INVALID_PARAMETER;
  if (hostPath.empty()) return ERROR_OPEN_FAILED;
  auto obj = std::make_shared<DatabaseObj>();
  obj->path = hostPath;
  guint flags = 0;
  // A read-only database gets no outPath, and every writing call checks for that empty path.
  if (persist == MSIDBOPEN_READONLY) {
    flags = LIBMSI_DB_FLAGS_READONLY;
  } else {
    // All writable modes, the direct ones included, are opened transacted: changes reach the file
    // only through MsiDatabaseCommit.
    flags = LIBMSI_DB_FLAGS_TRANSACT;
    if (persist == MSIDBOPEN_CREATE || persist == MSIDBOPEN_CREATEDIRECT) flags |= LIBMSI_DB_FLAGS_CREATE;
    obj->outPath = hostPath;
    // Example: "/pkg/a.msi" commits to "/pkg/a.msi.commit", which the commit then renames over the
    // package.
    obj->outPath += ".commit";
  }
  std::error_code ec;
  // Only the create modes may name a file that does not exist yet.
  if (!(flags & LIBMSI_DB_FLAGS_CREATE) && !std::filesystem::is_regular_file(hostPath, ec)) return ERROR_OPEN_FAILED;
  GError* error = nullptr;
  std::string path = hostPath.string();
  std::string out = obj->outPath.string();
  LibmsiDatabase* db = libmsi_database_new(path.c_str(), flags, obj->outPath.empty() ? nullptr : out.c_str(), &error);
  // Any libmsi open error answers ERROR_OPEN_FAILED; its detail is dropped.
  if (!db) {
    if (error) g_error_free(error);
    return ERROR_OPEN_FAILED;
  }
  obj->db = GRef(db);
  *database = Add(obj);
  return ERROR_SUCCESS;
}

// The package must exist; it is opened transacted with `copyPath` as the commit target, and `copy`
// keeps MsiDatabaseCommit from renaming the result over the package.
uint32_t OpenDatabaseCopy(const std::filesystem::path& hostPath, const std::filesystem::path& copyPath,
                          MSIHANDLE* database) {
  if (!database) return ERROR_INVALID_PARAMETER;
  *database = 0;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(hostPath, ec) || copyPath.empty()) return ERROR_OPEN_FAILED;
  auto obj = std::make_shared<DatabaseObj>();
  obj->path = hostPath;
  obj->outPath = copyPath;
  obj->copy = true;
  GError* error = nullptr;
  LibmsiDatabase* db = libmsi_database_new(hostPath.c_str(), LIBMSI_DB_FLAGS_TRANSACT, copyPath.c_str(), &error);
  if (!db) {
    if (error) g_error_free(error);
    return ERROR_OPEN_FAILED;
  }
  obj->db = GRef(db);
  *database = Add(obj);
  return ERROR_SUCCESS;
}

// The new handle shares the same DatabaseObj, so closing either handle leaves the other working.
MSIHANDLE ShareDatabase(MSIHANDLE database) {
  auto db = Get<DatabaseObj>(database);
  return db ? Add(db) : 0;
}

uint32_t RowFields::Count() const { return libmsi_record_get_field_count(record_); }

std::string RowFields::Text(uint32_t field) const {
  std::string value;
  Text(field, value);
  return value;
}

// `out` is cleared first, so a value kept from an earlier row never survives a null or
// out-of-range field.
void RowFields::Text(uint32_t field, std::string& out) const {
  out.clear();
  if (field > libmsi_record_get_field_count(record_) || libmsi_record_is_null(record_, field)) return;
  gchar* s = libmsi_record_get_string(record_, field);
  if (s) out = s;
  g_free(s);
}

// An integer field is returned directly; otherwise its text is parsed, so "42" gives 42 while
// "abc", a null field or a field past the end gives `fallback`.
int RowFields::Integer(uint32_t field, int fallback) const {
  if (field > libmsi_record_get_field_count(record_) || libmsi_record_is_null(record_, field)) return fallback;
  gint i = libmsi_record_get_int(record_, field);
  if (i != static_cast<gint>(LIBMSI_NULL_INT)) return i;
  auto v = win::TryParseInt32(Text(field));
  return v ? *v : fallback;
}

// The query is run as given, with no shadow, so rows carry only the asked columns.
uint32_t ReadRows(MSIHANDLE database, std::string_view query, MSIHANDLE params,
                  const std::function<void(const RowFields&)>& row) {
  auto db = Get<DatabaseObj>(database);
  if (!db) return ERROR_INVALID_HANDLE;
  LibmsiRecord* bound = nullptr;
  if (params) {
    // The parameter record is borrowed from its handle; closing that handle during the call would
    // release it.
    bound = RecordObject(params);
    if (!bound) return ERROR_INVALID_HANDLE;
  }
  LibmsiQuery* q = nullptr;
  if (uint32_t code = NewQuery(*db, std::string(query), q); code != ERROR_SUCCESS) return code;
  // Releases the query on every return path below.
  GRef hold(q);
  GError* error = nullptr;
  if (!libmsi_query_execute(q, bound, &error)) return CodeOf(error);
  while (LibmsiRecord* rec = libmsi_query_fetch(q, &error)) {
    // The row is released once the callback returns, so a RowFields must not be kept past the
    // call.
    GRef held(rec);
    row(RowFields(rec));
  }
  uint32_t code = ERROR_SUCCESS;
  // The end of the rows also comes as an error ("no more items"); anything else is a failure.
  if (error) {
    code = CodeOf(error);
    // A fetch failure without a specific code is also read as the end of the rows, the same rule
    // MsiViewFetch follows.
    if (code == ERROR_NO_MORE_ITEMS || code == ERROR_FUNCTION_FAILED) code = ERROR_SUCCESS;
  }
  libmsi_query_close(q, nullptr);
  return code;
}

// The pointer is borrowed: it stays valid only while the handle, or another owner of the record,
// is open.
LibmsiRecord* RecordObject(MSIHANDLE record) {
  auto rec = Get<RecordObj>(record);
  return rec ? static_cast<LibmsiRecord*>(rec->record.obj) : nullptr;
}

}  // namespace detail

// Closing 0 is a success. The object is moved out and destroyed after the lock is released, so
// libmsi releases run outside the mutex; views, records and summaries keep their database alive on
// their own.
uint32_t MsiCloseHandle(MSIHANDLE handle) {
  if (handle == 0) return ERROR_SUCCESS;
  Object obj;
  {
    std::lock_guard lock(gMutex);
    auto it = gHandles.find(handle);
    if (it == gHandles.end()) return ERROR_INVALID_HANDLE;
    obj = std::move(it->second);
    gHandles.erase(it);
  }
  return ERROR_SUCCESS;  // the objects go with `obj`, outside the lock
}

// Answers how many handles were open; all objects are destroyed when `all` goes at the end,
// outside the lock.
uint32_t MsiCloseAllHandles() {
  std::map<MSIHANDLE, Object> all;
  {
    std::lock_guard lock(gMutex);
    all.swap(gHandles);
  }
  return static_cast<uint32_t>(all.size());
}

// Without a machine the path follows MapPath's native and Z: rules.
uint32_t MsiOpenDatabase(std::string_view databasePath, int persist, MSIHANDLE* database) {
  if (database) *database = 0;
  return detail::OpenDatabaseHost(detail::MapPath(nullptr, databasePath), persist, database);
}

uint32_t MsiOpenDatabase(const win::FileSystem& machine, std::string_view databasePath, int persist, MSIHANDLE* database) {
  if (database) *database = 0;
  return detail::OpenDatabaseHost(detail::MapPath(&machine, databasePath), persist, database);
}

// A read-only database commits as a success that writes nothing.
uint32_t MsiDatabaseCommit(MSIHANDLE database) {
  auto db = Get<DatabaseObj>(database);
  if (!db) return ERROR_INVALID_HANDLE;
  if (db->outPath.empty()) return ERROR_SUCCESS;  // read-only: nothing to write
  GError* error = nullptr;
  if (!libmsi_database_commit(static_cast<LibmsiDatabase*>(db->db.obj), &error)) {
    std::error_code ec;
    // A failed commit removes the partial output, in copy mode the copy file itself.
    std::filesystem::remove(db->outPath, ec);
    return CodeOf(error);
  }
  // In copy mode the result stays at `outPath` and the package is left as it was.
  if (db->copy) return ERROR_SUCCESS;
  // The commit went to a file beside the package; it replaces the package in one step.
  std::error_code ec;
  // On a failed rename the package keeps its old content, and the commit file is removed so that a
  // later commit starts afresh.
  std::filesystem::rename(db->outPath, db->path, ec);
  if (ec) {
    std::filesystem::remove(db->outPath, ec);
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

// The statement is parsed here, so a bad query fails at open rather than at execute.
uint32_t MsiDatabaseOpenView(MSIHANDLE database, std::string_view query, MSIHANDLE* view) {
  if (!view) return ERROR_INVALID_PARAMETER;
  *view = 0;
  auto db = Get<DatabaseObj>(database);
  if (!db) return ERROR_INVALID_HANDLE;
  std::string sql(query);
  LibmsiQuery* q = nullptr;
  if (uint32_t code = NewQuery(*db, sql, q); code != ERROR_SUCCESS) return code;
  auto obj = std::make_shared<ViewObj>();
  obj->database = db;
  obj->query = GRef(q);
  // The leading word is collected letter by letter and uppercased: "  select * FROM `File`" gives
  // "SELECT". A query of only blanks gives an empty word.
  size_t start = sql.find_first_not_of(" \t\r\n");
  std::string verb;
  for (size_t i = start; i != std::string::npos && i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])); ++i)
    verb += win::AsciiUpper(sql[i]);
  // Any leading word other than SELECT, an empty one included, marks the view as a change, which a
  // read-only database refuses at execute.
  obj->changes = verb != "SELECT";
  // Only SELECT views try for a shadow; changing statements never get row edits.
  if (!obj->changes) MakeShadow(*obj, sql);
  *view = Add(obj);
  return ERROR_SUCCESS;
}

uint32_t MsiViewExecute(MSIHANDLE view, MSIHANDLE params) {
  auto v = Get<ViewObj>(view);
  if (!v) return ERROR_INVALID_HANDLE;
  // libmsi would change its copy in memory; a read-only database takes no change at all.
  if (v->changes && v->database->outPath.empty()) return ERROR_FUNCTION_FAILED;
  LibmsiRecord* rec = nullptr;
  if (params) {
    rec = detail::RecordObject(params);
    if (!rec) return ERROR_INVALID_HANDLE;
  }
  GError* error = nullptr;
  // With a shadow, only the shadow runs and the plain query is left unexecuted; rows are then
  // fetched from the shadow.
  if (v->shadow.obj) {
    if (!libmsi_query_execute(static_cast<LibmsiQuery*>(v->shadow.obj), rec, &error)) {
      if (error) g_error_free(error);
      error = nullptr;
      v->shadow = GRef();  // fall back to the plain query (no row edits)
    }
  }
  // Reached with no shadow from the start or after the shadow failed, so errors reported are those
  // of the plain query.
  if (!v->shadow.obj) {
    if (!libmsi_query_execute(static_cast<LibmsiQuery*>(v->query.obj), rec, &error)) return CodeOf(error);
  }
  // Execute may be called again after MsiViewClose to run the view anew with other parameters.
  v->executed = true;
  return ERROR_SUCCESS;
}

// Binds `values` as strings to fields 1..n of a new record, or binds no record when there are
// none. The view handle goes to `*view` when asked for and is otherwise held in `own`; the result
// is that of MsiViewExecute.
uint32_t ExecuteWithTexts(MSIHANDLE database, std::string_view query, const std::vector<std::string>& values,
                          MSIHANDLE* view) {
  MSIHANDLE opened = 0;
  if (uint32_t r = MsiDatabaseOpenView(database, query, &opened); r != ERROR_SUCCESS) return r;
  PMSIHANDLE own;
  if (view) *view = opened;
  else own = opened;
  PMSIHANDLE params = values.empty() ? 0 : MsiCreateRecord(static_cast<uint32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) MsiRecordSetString(params, static_cast<uint32_t>(i + 1), values[i]);
  return MsiViewExecute(opened, params);
}

uint32_t MsiViewFetch(MSIHANDLE view, MSIHANDLE* record) {
  if (!record) return ERROR_INVALID_PARAMETER;
  *record = 0;
  auto v = Get<ViewObj>(view);
  if (!v) return ERROR_INVALID_HANDLE;
  // Fetching before MsiViewExecute, or after MsiViewClose, is refused.
  if (!v->executed) return ERROR_FUNCTION_FAILED;
  GError* error = nullptr;
  auto obj = std::make_shared<RecordObj>();
  // A shadow row holds the keys first, then the asked columns. Example: keys [Property], columns
  // [Value]: row field 1 goes to keyValues and row field 2 to field 1 of the returned record.
  if (v->shadow.obj) {
    LibmsiRecord* row = libmsi_query_fetch(static_cast<LibmsiQuery*>(v->shadow.obj), &error);
    if (!row) {
      uint32_t code = error ? CodeOf(error) : ERROR_NO_MORE_ITEMS;
      // The end of the rows comes as a null row with no error or with no specific code, and both
      // answer ERROR_NO_MORE_ITEMS.
      return code == ERROR_FUNCTION_FAILED ? ERROR_NO_MORE_ITEMS : code;
    }
    guint nk = static_cast<guint>(v->keys.size());
    guint nc = static_cast<guint>(v->columns.size());
    LibmsiRecord* out = libmsi_record_new(nc);
    for (guint i = 1; i <= nk; ++i) {
      // Key values are kept as text whatever the column type.
      gchar* s = libmsi_record_get_string(row, i);
      obj->keyValues.emplace_back(s ? s : "");
      g_free(s);
    }
    for (guint i = 1; i <= nc; ++i) CopyField(row, nk + i, out, i);
    g_object_unref(row);
    obj->record = GRef(out);
    // The link to this very view is what lets MsiViewModify update or delete the row.
    obj->view = v;
  } else {
    LibmsiRecord* row = libmsi_query_fetch(static_cast<LibmsiQuery*>(v->query.obj), &error);
    if (!row) {
      uint32_t code = error ? CodeOf(error) : ERROR_NO_MORE_ITEMS;
      return code == ERROR_FUNCTION_FAILED ? ERROR_NO_MORE_ITEMS : code;
    }
    // A plain row is handed over as it is, with no key values, so MsiViewModify refuses to update
    // or delete it.
    obj->record = GRef(row);
  }
  *record = Add(obj);
  return ERROR_SUCCESS;
}

uint32_t MsiViewModify(MSIHANDLE view, int mode, MSIHANDLE record) {
  auto v = Get<ViewObj>(view);
  auto r = Get<RecordObj>(record);
  if (!v || !r) return ERROR_INVALID_HANDLE;
  // A read-only database takes no row edits.
  if (v->database->outPath.empty()) return ERROR_FUNCTION_FAILED;
  auto* db = static_cast<LibmsiDatabase*>(v->database->db.obj);
  auto* rec = static_cast<LibmsiRecord*>(r->record.obj);
  // A shadowed view uses its kept column names; a plain view asks its query for them.
  std::vector<std::string> cols = v->columns.empty() ? ColumnNames(static_cast<LibmsiQuery*>(v->query.obj)) : v->columns;
  guint nc = static_cast<guint>(cols.size());
  // Appends " WHERE k1 = ? AND k2 = ?" and binds the fetched key values from field `first` on.
  // Example: keys [A, B] and first 3 give " WHERE `A` = ? AND `B` = ?" bound to fields 3 and 4.
  auto whereKey = [&](LibmsiRecord* params, guint first) {
    std::string where;
    for (size_t i = 0; i < v->keys.size(); ++i) {
      where += (i ? " AND " : " WHERE ") + Quoted(v->keys[i]) + " = ?";
      libmsi_record_set_string(params, first + static_cast<guint>(i), r->keyValues[i].c_str());
    }
    return where;
  };
  switch (mode) {
    // The parameter record holds the nc column values, then the keys. Example: columns [Value],
    // keys [Property] give "UPDATE `Property` SET `Value` = ? WHERE `Property` = ?", with field 1
    // the record's Value and field 2 the key value as fetched.
    case MSIMODIFY_UPDATE: {
      // The record must have been fetched from this same view with a shadow, not merely from the
      // same table.
      if (r->view != v || r->keyValues.empty()) return ERROR_FUNCTION_FAILED;
      LibmsiRecord* params = libmsi_record_new(nc + static_cast<guint>(v->keys.size()));
      std::string sql = "UPDATE " + Quoted(v->table) + " SET ";
      for (guint i = 1; i <= nc; ++i) {
        sql += (i > 1 ? ", " : "") + Quoted(cols[i - 1]) + " = ?";
        CopyField(rec, i, params, i);
      }
      sql += whereKey(params, nc + 1);
      uint32_t code = RunBound(db, sql, params);
      g_object_unref(params);
      return code;
    }
    case MSIMODIFY_DELETE: {
      if (r->view != v || r->keyValues.empty()) return ERROR_FUNCTION_FAILED;
      LibmsiRecord* params = libmsi_record_new(static_cast<guint>(v->keys.size()));
      // Example: keys [Property] give "DELETE FROM `Property` WHERE `Property` = ?", bound to the
      // key value as fetched.
      std::string sql = "DELETE FROM " + Quoted(v->table) + whereKey(params, 1);
      uint32_t code = RunBound(db, sql, params);
      g_object_unref(params);
      return code;
    }
    case MSIMODIFY_INSERT:
    case MSIMODIFY_INSERT_TEMPORARY: {
      // The table name comes only from a shadow, so plain views cannot insert.
      if (v->table.empty()) return ERROR_FUNCTION_FAILED;
      std::string sql = "INSERT INTO " + Quoted(v->table) + " (";
      std::string marks;
      for (guint i = 0; i < nc; ++i) {
        sql += (i ? ", " : "") + Quoted(cols[i]);
        marks += i ? ", ?" : "?";
      }
      sql += ") VALUES (" + marks + ")";
      // The TEMPORARY suffix follows the VALUES list.
      if (mode == MSIMODIFY_INSERT_TEMPORARY) sql += " TEMPORARY";
      // The caller's record is bound directly, so its fields 1..nc must be in the order of the
      // view's columns.
      return RunBound(db, sql, rec);
    }
    default:
      // Modes other than update, delete and the two inserts are not supported.
      return ERROR_FUNCTION_FAILED;
  }
}

// The view handle stays open: it can be executed again, and fetching is refused until it is.
uint32_t MsiViewClose(MSIHANDLE view) {
  auto v = Get<ViewObj>(view);
  if (!v) return ERROR_INVALID_HANDLE;
  libmsi_query_close(static_cast<LibmsiQuery*>(v->query.obj), nullptr);
  if (v->shadow.obj) libmsi_query_close(static_cast<LibmsiQuery*>(v->shadow.obj), nullptr);
  v->executed = false;
  return ERROR_SUCCESS;
}

// TRUE when the table catalogue lists the name, FALSE when it does not or the lookup fails to run,
// and ERROR only for a bad handle or a query libmsi refuses.
int MsiDatabaseIsTablePersistent(MSIHANDLE database, std::string_view table) {
  auto db = Get<DatabaseObj>(database);
  if (!db) return MSICONDITION_ERROR;
  // Asked of the table catalogue: libmsi's own check warns on stderr for every missing table.
  auto* d = static_cast<LibmsiDatabase*>(db->db.obj);
  LibmsiQuery* q = libmsi_query_new(d, "SELECT `Name` FROM `_Tables` WHERE `Name` = ?", nullptr);
  if (!q) return MSICONDITION_ERROR;
  std::string name(table);
  LibmsiRecord* params = libmsi_record_new(1);
  libmsi_record_set_string(params, 1, name.c_str());
  int answer = MSICONDITION_FALSE;
  if (libmsi_query_execute(q, params, nullptr)) {
    LibmsiRecord* row = libmsi_query_fetch(q, nullptr);
    if (row) {
      answer = MSICONDITION_TRUE;
      g_object_unref(row);
    }
  }
  g_object_unref(params);
  libmsi_query_close(q, nullptr);
  g_object_unref(q);
  return answer;
}

MSIHANDLE MsiCreateRecord(uint32_t fieldCount) {
  // A count above 65535 answers the null handle rather than an error code.
  if (fieldCount > 65535) return 0;
  auto obj = std::make_shared<RecordObj>();
  obj->record = GRef(libmsi_record_new(fieldCount));
  return Add(obj);
}

uint32_t MsiRecordGetFieldCount(MSIHANDLE record) {
  LibmsiRecord* rec = detail::RecordObject(record);
  // A bad handle answers all bits set, since 0 is a valid field count.
  return rec ? libmsi_record_get_field_count(rec) : static_cast<uint32_t>(-1);
}

bool MsiRecordIsNull(MSIHANDLE record, uint32_t field) {
  LibmsiRecord* rec = detail::RecordObject(record);
  // A bad handle reads as a null field.
  return !rec || libmsi_record_is_null(rec, field);
}

uint32_t MsiRecordSetString(MSIHANDLE record, uint32_t field, std::string_view value) {
  LibmsiRecord* rec = detail::RecordObject(record);
  if (!rec) return ERROR_INVALID_HANDLE;
  // A field past the count is refused here; field 0 passes through to libmsi.
  if (field > libmsi_record_get_field_count(rec)) return ERROR_INVALID_PARAMETER;
  std::string v(value);
  return libmsi_record_set_string(rec, field, v.c_str()) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

uint32_t MsiRecordSetInteger(MSIHANDLE record, uint32_t field, int value) {
  LibmsiRecord* rec = detail::RecordObject(record);
  if (!rec) return ERROR_INVALID_HANDLE;
  if (field > libmsi_record_get_field_count(rec)) return ERROR_INVALID_PARAMETER;
  return libmsi_record_set_int(rec, field, value) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

// The file path is mapped without a machine, so only native and Z: paths reach a host file.
uint32_t MsiRecordSetStream(MSIHANDLE record, uint32_t field, std::string_view filePath) {
  LibmsiRecord* rec = detail::RecordObject(record);
  if (!rec) return ERROR_INVALID_HANDLE;
  std::filesystem::path host = detail::MapPath(nullptr, filePath);
  std::error_code ec;
  // A missing or non-regular file answers ERROR_FILE_NOT_FOUND before libmsi is asked.
  if (host.empty() || !std::filesystem::is_regular_file(host, ec)) return ERROR_FILE_NOT_FOUND;
  return libmsi_record_load_stream(rec, field, host.c_str()) ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

uint32_t MsiRecordGetString(MSIHANDLE record, uint32_t field, std::string& value) {
  value.clear();
  LibmsiRecord* rec = detail::RecordObject(record);
  if (!rec) return ERROR_INVALID_HANDLE;
  if (field > libmsi_record_get_field_count(rec)) return ERROR_INVALID_PARAMETER;
  // A null field is a success with an empty value.
  if (libmsi_record_is_null(rec, field)) return ERROR_SUCCESS;
  gchar* s = libmsi_record_get_string(rec, field);
  if (s) value = s;
  g_free(s);
  return ERROR_SUCCESS;
}

std::string MsiRecordGetString(MSIHANDLE record, uint32_t field) {
  std::string value;
  MsiRecordGetString(record, field, value);
  return value;
}

int MsiRecordGetInteger(MSIHANDLE record, uint32_t field) {
  LibmsiRecord* rec = detail::RecordObject(record);
  // A bad handle, a field past the end and a null field all answer MSI_NULL_INTEGER; unlike
  // RowFields::Integer, no text is parsed.
  if (!rec || field > libmsi_record_get_field_count(rec) || libmsi_record_is_null(rec, field)) return MSI_NULL_INTEGER;
  return libmsi_record_get_int(rec, field);
}

uint32_t MsiRecordClearData(MSIHANDLE record) {
  LibmsiRecord* rec = detail::RecordObject(record);
  if (!rec) return ERROR_INVALID_HANDLE;
  libmsi_record_clear(rec);
  return ERROR_SUCCESS;
}

uint32_t MsiRecordReadStream(MSIHANDLE record, uint32_t field, std::string& data) {
  data.clear();
  LibmsiRecord* rec = detail::RecordObject(record);
  if (!rec) return ERROR_INVALID_HANDLE;
  // Field 0 is refused here, unlike in the setters.
  if (field == 0 || field > libmsi_record_get_field_count(rec)) return ERROR_INVALID_PARAMETER;
  GInputStream* in = libmsi_record_get_stream(rec, field);
  // A field that holds no stream answers ERROR_DATATYPE_MISMATCH.
  if (!in) return ERROR_DATATYPE_MISMATCH;
  // The whole stream is read in chunks of this size; a read error stops with ERROR_FUNCTION_FAILED
  // and `data` keeps what was read before it.
  char buf[65536];
  uint32_t code = ERROR_SUCCESS;
  while (true) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
    if (n < 0) {
      code = ERROR_FUNCTION_FAILED;
      break;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  g_object_unref(in);
  return code;
}

namespace {

// The summary of an open database, or of the package at `databasePath` (mapped through `files`).
uint32_t OpenSummary(MSIHANDLE database, const win::FileSystem* files, std::string_view databasePath,
                     uint32_t updateCount, MSIHANDLE* summary) {
  // With a database handle the summary shares that database; otherwise it opens the package itself
  // and keeps the database through the summary alone.
  if (!summary) return ERROR_INVALID_PARAMETER;
  *summary = 0;
  auto obj = std::make_shared<SummaryObj>();
  if (database) {
    obj->database = Get<DatabaseObj>(database);
    if (!obj->database) return ERROR_INVALID_HANDLE;
  } else {
    MSIHANDLE db = 0;
    uint32_t code = detail::OpenDatabaseHost(detail::MapPath(files, databasePath),
                                             updateCount ? MSIDBOPEN_TRANSACT : MSIDBOPEN_READONLY, &db);
    // Any failure to open the package is answered as ERROR_INSTALL_PACKAGE_OPEN_FAILED.
    if (code != ERROR_SUCCESS) return ERROR_INSTALL_PACKAGE_OPEN_FAILED;
    obj->database = Get<DatabaseObj>(db);
    // The temporary handle is closed at once; the shared pointer taken just before keeps the
    // database open for the summary.
    MsiCloseHandle(db);
    obj->ownsDatabase = true;
  }
  if (updateCount && obj->database->outPath.empty()) updateCount = 0;  // a read-only database
  GError* error = nullptr;
  LibmsiSummaryInfo* si = libmsi_summary_info_new(static_cast<LibmsiDatabase*>(obj->database->db.obj), updateCount, &error);
  // No handle is made when libmsi refuses the summary; the database opened here then goes with
  // `obj`.
  if (!si) return CodeOf(error);
  obj->summary = GRef(si);
  *summary = Add(obj);
  return ERROR_SUCCESS;
}

}  // namespace

uint32_t MsiGetSummaryInformation(MSIHANDLE database, std::string_view databasePath, uint32_t updateCount,
                                  MSIHANDLE* summary) {
  // A database handle of 0 makes the summary open `databasePath` with MapPath's native and Z:
  // rules.
  return OpenSummary(database, nullptr, databasePath, updateCount, summary);
}

uint32_t MsiGetSummaryInformation(const win::FileSystem& machine, std::string_view databasePath, uint32_t updateCount,
                                  MSIHANDLE* summary) {
  // This variant always opens by path, mapped through the machine's drives.
  return OpenSummary(0, &machine, databasePath, updateCount, summary);
}

// The out pointers are optional; only the one matching the type is written. The codepage reports
// VT_I2 and other integers VT_I4; a property of no known type answers VT_EMPTY as a success.
uint32_t MsiSummaryInfoGetProperty(MSIHANDLE summary, uint32_t property, uint32_t* type, int* intValue,
                                   uint64_t* timeValue, std::string& text) {
  text.clear();
  auto s = Get<SummaryObj>(summary);
  if (!s) return ERROR_INVALID_HANDLE;
  auto* si = static_cast<LibmsiSummaryInfo*>(s->summary.obj);
  auto prop = static_cast<LibmsiProperty>(property);
  GError* error = nullptr;
  LibmsiPropertyType t = libmsi_summary_info_get_property_type(si, prop, &error);
  // Only an error set here fails the call; the typed getters below are not checked.
  if (error) return CodeOf(error);
  uint32_t vt = VT_EMPTY;
  switch (t) {
    case LIBMSI_PROPERTY_TYPE_INT: {
      vt = (property == PID_CODEPAGE) ? VT_I2 : VT_I4;
      int v = libmsi_summary_info_get_int(si, prop, nullptr);
      if (intValue) *intValue = v;
      break;
    }
    case LIBMSI_PROPERTY_TYPE_STRING: {
      vt = VT_LPSTR;
      const gchar* v = libmsi_summary_info_get_string(si, prop, nullptr);
      if (v) text = v;
      break;
    }
    case LIBMSI_PROPERTY_TYPE_FILETIME: {
      vt = VT_FILETIME;
      guint64 v = libmsi_summary_info_get_filetime(si, prop, nullptr);
      if (timeValue) *timeValue = v;
      break;
    }
    default:
      break;
  }
  if (type) *type = vt;
  return ERROR_SUCCESS;
}

// VT_I2 and VT_I4 both set an integer; any other type answers ERROR_DATATYPE_MISMATCH before
// libmsi is asked.
uint32_t MsiSummaryInfoSetProperty(MSIHANDLE summary, uint32_t property, uint32_t type, int intValue,
                                   uint64_t timeValue, std::string_view text) {
  auto s = Get<SummaryObj>(summary);
  if (!s) return ERROR_INVALID_HANDLE;
  auto* si = static_cast<LibmsiSummaryInfo*>(s->summary.obj);
  auto prop = static_cast<LibmsiProperty>(property);
  GError* error = nullptr;
  bool ok = false;
  std::string v(text);
  switch (type) {
    case VT_I2:
    case VT_I4: ok = libmsi_summary_info_set_int(si, prop, intValue, &error); break;
    case VT_LPSTR: ok = libmsi_summary_info_set_string(si, prop, v.c_str(), &error); break;
    case VT_FILETIME: ok = libmsi_summary_info_set_filetime(si, prop, timeValue, &error); break;
    default: return ERROR_DATATYPE_MISMATCH;
  }
  if (!ok) {
    uint32_t code = CodeOf(error);
    // A refusal without a specific code is answered as a type mismatch.
    return code == ERROR_FUNCTION_FAILED ? ERROR_DATATYPE_MISMATCH : code;
  }
  return ERROR_SUCCESS;
}

// The summary is first written into libmsi's database. For a summary on a caller's database handle
// the caller must still call MsiDatabaseCommit; a summary that opened its own database commits it
// here through a temporary handle, since the caller has none.
uint32_t MsiSummaryInfoPersist(MSIHANDLE summary) {
  auto s = Get<SummaryObj>(summary);
  if (!s) return ERROR_INVALID_HANDLE;
  // A read-only database, including one opened with an update count of 0, cannot be persisted.
  if (s->database->outPath.empty()) return ERROR_FUNCTION_FAILED;
  GError* error = nullptr;
  if (!libmsi_summary_info_persist(static_cast<LibmsiSummaryInfo*>(s->summary.obj), &error)) return CodeOf(error);
  if (!s->ownsDatabase) return ERROR_SUCCESS;
  MSIHANDLE db = Add(s->database);
  uint32_t code = MsiDatabaseCommit(db);
  MsiCloseHandle(db);
  return code;
}

}  // namespace wyx::msi
