// The handle table of the database calls, shared with the install executor, which opens
// package databases by host path and reads their streams.
#pragma once

#include <filesystem>
#include <string>

#include "platform/msi/msi.h"

typedef struct _LibmsiDatabase LibmsiDatabase;
typedef struct _LibmsiRecord LibmsiRecord;

namespace wyx::msi::detail {

// Opens a database by host path (the persist modes of MsiOpenDatabase).
uint32_t OpenDatabaseHost(const std::filesystem::path& hostPath, int persist, MSIHANDLE* database);
// Opens a package for changes that a commit writes to `copyPath` instead: the package itself
// stays as it is.
uint32_t OpenDatabaseCopy(const std::filesystem::path& hostPath, const std::filesystem::path& copyPath,
                          MSIHANDLE* database);
// The libmsi objects behind a handle (borrowed; null for a handle of another kind).
LibmsiDatabase* DatabaseObject(MSIHANDLE database);
LibmsiRecord* RecordObject(MSIHANDLE record);
// The host path of a Windows path under the mapping of MsiSetPathMapping; empty when it has
// none.
std::filesystem::path MapPath(std::string_view winPath);

}  // namespace wyx::msi::detail
