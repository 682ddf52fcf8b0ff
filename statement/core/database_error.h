// The one error type of the statement database layer, and how a failure is told to the user: the
// program's own words (what happened, what to do) first, the database engine's text after them.
#pragma once

#include <stdexcept>
#include <string>

namespace vtm::core {

// The error codes of the program's own checks; positive codes are the database engine's
// primary result codes (SQLITE_READONLY, SQLITE_BUSY, ...).
inline constexpr int kNoEngineCode = 0;
inline constexpr int kStatementGone = -1;  // the statement a row belongs to was deleted
inline constexpr int kTotalOutOfRange = -2;  // a total (or share) larger than an amount can hold

// Every failure of the database layer: open, read, write, conversion, constraint.
class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& what, int code = kNoEngineCode)
      : std::runtime_error(what), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// What happened and what the user can do, in the program's words; empty when the error carries
// no engine code (the program's own texts are already meant for the user).
std::string DatabaseErrorWords(const DatabaseError& e);
// The text of an error box: the words, an empty line, then the technical text. Other exceptions
// show their text alone.
std::string DatabaseErrorReport(const std::exception& e);

}  // namespace vtm::core
