// The user's words for the database engine's failures.
#include "statement/core/database_error.h"

#include <sqlite3.h>

namespace vtm::core {

std::string DatabaseErrorWords(const DatabaseError& e) {
  // Open and Exec mask engine codes with 0xff, so only primary codes reach this switch. Extended
  // codes such as SQLITE_IOERR_WRITE arrive here as SQLITE_IOERR.
  switch (e.Code()) {
    // An empty result makes DatabaseErrorReport show the error's own text alone.
    case kNoEngineCode: return "";
    case kStatementGone:
      return "This statement no longer exists: it was deleted meanwhile, so nothing was saved for it. "
             "Choose a statement on the overview.";
    case kTotalOutOfRange:
      return "A total of this statement would be larger than the statement file can hold (up to "
             "$922,337,203,685,477.58), so the change was not saved. Check the amounts entered.";
    case SQLITE_READONLY:
      return "The statement file is read-only, so no change can be saved. Allow writing to the file (or "
             "restore it into a folder you may write to), then try again.";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "The statement file is in use by another program, so the change could not be saved. Try again "
             "in a moment.";
    case SQLITE_FULL:
      return "The disk of the statement file is full, so the change could not be saved. Free some space, "
             "then try again.";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "The statement file is damaged, so the change could not be saved. Restore a backup of your "
             "statements.";
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "The statement file could not be written, so the change was not saved. Check that its disk "
             "and folder are still there and may be written to, then try again.";
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
      return "The database refused the values entered, so the change was not saved. Check the entries, then "
             "try again.";
    // Any unlisted code, for example SQLITE_ERROR from a bad statement, gets this cautious text
    // because the outcome is not known.
    default:
      return "The statement file reported an error, so the change may not have been saved.";
  }
}

std::string DatabaseErrorReport(const std::exception& e) {
  // Example: DatabaseError("The database is not connected") carries code 0, so words is empty and
  // the report is just that text. With SQLITE_FULL the report is the disk-full words, an empty
  // line, then the engine's text.
  const auto* db = dynamic_cast<const DatabaseError*>(&e);
  std::string words = db ? DatabaseErrorWords(*db) : std::string();
  if (words.empty()) return e.what();
  return words + "\n\n" + e.what();
}

}  // namespace vtm::core
