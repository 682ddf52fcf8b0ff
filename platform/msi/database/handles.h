// The handle table of the database calls, shared with the install executor, which opens
// package databases by host path and reads their rows.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/msi/msi.h"

typedef struct _LibmsiRecord LibmsiRecord;

namespace wyx::msi::detail {

// Opens a database by host path (the persist modes of MsiOpenDatabase).
uint32_t OpenDatabaseHost(const std::filesystem::path& hostPath, int persist, MSIHANDLE* database);
// Opens a package for changes that a commit writes to `copyPath` instead: the package itself
// stays as it is.
uint32_t OpenDatabaseCopy(const std::filesystem::path& hostPath, const std::filesystem::path& copyPath,
                          MSIHANDLE* database);
// Another handle of the same open database (closed on its own); 0 for a handle of no database.
MSIHANDLE ShareDatabase(MSIHANDLE database);
// The libmsi record behind a handle (borrowed; null for a handle of another kind).
LibmsiRecord* RecordObject(MSIHANDLE record);
// One fetched row as a reader of its fields (1-based), borrowed for the call that hands it over.
class RowFields {
 public:
  explicit RowFields(LibmsiRecord* record) : record_(record) {}
  uint32_t Count() const;
  std::string Text(uint32_t field) const;  // "" for a null or missing field
  void Text(uint32_t field, std::string& out) const;  // the same into a text kept between rows
  // The field as a number (an integer column, or a text of digits); `fallback` when it has none.
  int Integer(uint32_t field, int fallback) const;

 private:
  LibmsiRecord* record_;
};
// Runs a SELECT and hands each row to `row`, read-only: no record handles and no key columns for
// row edits, which a table read whole by the executor does not need. ERROR_SUCCESS when every
// row was read.
uint32_t ReadRows(MSIHANDLE database, std::string_view query, MSIHANDLE params,
                  const std::function<void(const RowFields&)>& row);
// The host path of a Windows path through the machine's drive map (without one: a native or Z:
// path); empty when it has none.
std::filesystem::path MapPath(const win::FileSystem* files, std::string_view winPath);

}  // namespace wyx::msi::detail
