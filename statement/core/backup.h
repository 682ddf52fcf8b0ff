// Backup and restore of the whole database file: a consistent copy into or out of a folder the
// user picks, written beside its target first and renamed into place, so that an interruption
// leaves either the old file or the new one.
#pragma once

#include <string>

namespace vtm::core {

// The file name of a backup inside its folder.
inline constexpr const char* kBackupFileName = "vtm.ABS";

// The backup file of a folder: folder + "/vtm.ABS" (a trailing separator is not doubled).
std::string BackupFilePath(const std::string& folder);

struct CopyOutcome {
  bool Ok = false;
  std::string Detail;  // why it failed, for logs and tools; empty on success
};

// Copies the (disconnected) database file to folder/vtm.ABS, replacing an older backup there.
// The copy is one read transaction of the database (another program may be writing to it), so
// it never holds part of a transaction; a hot journal of a killed writer is rolled back first.
// The backup is readable by its owner only. Temporary copies that a killed backup or restore
// left in the folder are removed.
CopyOutcome BackupDatabaseFile(const std::string& databaseFile, const std::string& folder);

// Replaces the database file by folder/vtm.ABS once that copy has proved to be a sound
// statement database (an SQLite file that passes the integrity check and holds every table
// and field of the schema). Refuses the database file as its own source and a backup with an
// unfinished transaction (a journal) beside it, and removes a stale journal beside the database
// file so that the restored file opens as it was copied. A database file that is a symbolic
// link is restored where the link points; the link stays. Nothing is changed on failure.
CopyOutcome RestoreDatabaseFile(const std::string& folder, const std::string& databaseFile);

// Empty when `path` is a sound statement database, else why not ("it is damaged (...)").
std::string CheckStatementDatabase(const std::string& path);

}  // namespace vtm::core
