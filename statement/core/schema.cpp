// The schema the program needs: the compiled-in schema text, new database files made from it,
// and the check that an opened file holds every table and field of it.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "statement/core/database.h"
#include "statement/core/text_compare.h"

namespace vtm::core {
namespace detail {
extern const char* const kSchemaSql;
}

// Matches declared types whole and regardless of letter case. Any other type, including an empty
// one, is Text, so "real" is Float but "VARCHAR" is Text.
FieldKind KindOfDeclared(std::string_view declared) {
  if (IEquals(declared, "INTEGER")) return FieldKind::Integer;
  if (IEquals(declared, "CURRENCY")) return FieldKind::Currency;
  if (IEquals(declared, "FLOAT") || IEquals(declared, "REAL") || IEquals(declared, "DOUBLE"))
    return FieldKind::Float;
  return FieldKind::Text;
}

std::string_view Database::SchemaText() { return detail::kSchemaSql; }

void Database::CreateFromSchema(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status makes even a dangling symbolic link count as existing.
  if (fs::exists(fs::symlink_status(path, ec))) throw DatabaseError(path + " already exists");
  fs::path target(path);
  // The temporary file is hidden in the same directory as the target, because link() cannot join
  // names on different file systems.
  std::string tmp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) throw DatabaseError("Cannot create " + path + ": " + std::strerror(errno));
  ::close(fd);
  std::string tmpPath = name.data();
  auto discard = [&] { fs::remove(tmpPath, ec); };
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(tmpPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    discard();
    throw DatabaseError("Cannot create " + path + ": " + msg);
  }
  // The schema runs inside one transaction. On any failure the temporary file is discarded and the
  // target name never appears.
  std::string sql = "PRAGMA journal_mode=DELETE; BEGIN; " + std::string(SchemaText()) + "\nCOMMIT;";
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    discard();
    throw DatabaseError("Cannot create " + path + ": " + msg);
  }
  // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
  if (::link(tmpPath.c_str(), path.c_str()) != 0) {
    int e = errno;
    discard();
    throw DatabaseError("Cannot create " + path + ": " + std::strerror(e));
  }
  // Only the temporary name is removed here; the file stays reachable under path through the link.
  discard();
}

// Loads the built-in schema into an in-memory database and walks its tables and columns. Each
// required field is checked in the opened file by name, in any letter case, and by the kind its
// declared type maps to. Extra tables or fields in the file are not looked at.
void Database::CheckSchema() {
  Require();
  sqlite3* ref = nullptr;
  sqlite3_open_v2(":memory:", &ref, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(ref, sqlite3_close);
  if (sqlite3_exec(ref, std::string(SchemaText()).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    ThrowEngineError(ref, "The built-in schema does not load");
  Statement tables(ref, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  while (tables.Step()) {
    std::string table = tables.Text(0);
    const auto& have = Columns(table);  // throws for a missing table
    Statement cols(ref, "SELECT name, type FROM pragma_table_info(?)");
    cols.Bind(1, table);
    while (cols.Step()) {
      std::string col = cols.Text(0);
      auto found = std::find_if(have.begin(), have.end(), [&](const FieldDef& d) { return IEquals(d.Name, col); });
      if (found == have.end()) throw DatabaseError("Table '" + table + "' has no field '" + col + "'");
      if (found->Kind != KindOfDeclared(cols.Text(1)))
        throw DatabaseError("Field '" + table + "." + col + "' has the wrong type");
    }
  }
}

}  // namespace vtm::core
