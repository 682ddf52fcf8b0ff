// Script variables: the store TVariableManager (one lock, "$NAME$" expansion) and the routines the
// rest of the engine calls on a run's store (each run owns one, case-insensitive, LockReads true).
//
// Locking: every write enters the store's lock; reads enter it too when LockReads is true (it is
// for a run's store); a listing holds it for the whole listing; an expansion takes it once per
// looked-up name, so a concurrent write may change a value between two references of one text.
// The lock is re-entrant, and no other lock is ever taken while it is held.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/comma_text.h"
#include "engine/support/string_hash_table.h"

namespace wyx::script {

// The memory bound of one expansion. A text without a self-reference always expands whole; only
// a text that would grow past this many bytes fails, with ExpansionTooLongError, and is never
// returned cut short.
inline constexpr size_t kMaxExpandedLength = size_t{1} << 26;

// An expansion that would pass kMaxExpandedLength. The executor reports it as the runtime error
// of the line; `Variable()` is the outermost reference being expanded when the bound was hit.
class ExpansionTooLongError : public std::runtime_error {
 public:
  explicit ExpansionTooLongError(std::string variable);
  const std::string& Variable() const { return variable_; }

 private:
  std::string variable_;
};

// Context texts of DefineVariable / AssignVariable.
inline constexpr const char* kInjectOverrideContext = "Inject Override Command Line";
inline constexpr const char* kCompilationContext = "Compilation";
// What GetExpandedVariableOrMarker gives for an undefined variable.
inline constexpr const char* kUndefinedMarker = "$ZELKNX$";

class TVariableManager {
 public:
  // The table is case-sensitive or not as asked, capacity 0, load factor 2.0.
  TVariableManager(bool caseSensitive, bool lockReads);
  TVariableManager(const TVariableManager&) = delete;
  TVariableManager& operator=(const TVariableManager&) = delete;

  // Enter / leave the lock when forWrite is true or LockReads is true; otherwise nothing.
  void Lock(bool forWrite);
  void Unlock(bool forWrite);
  bool LockReads() const { return lockReads_; }

  // Store under the write lock; an empty name stores nothing. The two have the same effect.
  void SetVariable(std::string_view name, std::string_view value);
  void SetValue(std::string_view name, std::string_view value);
  // Under the read lock; empty for an empty or undefined name.
  std::string GetValue(std::string_view name);
  // One lookup under the read lock: found flag, value cleared first and set when found.
  bool TryGetValue(std::string_view name, std::string& value);
  // Under the read lock; false for an empty name.
  bool Exists(std::string_view name);
  // Removes every variable, under the write lock.
  void Clear();
  // Clears list and appends name, value, name, value, ... in the table's enumeration order, all
  // under one read lock; returns the entry count (twice the number of variables).
  int ToStrings(std::vector<std::string>& list);
  // Number of variables.
  int64_t Count();
  // Moves on with every store and every Clear (from any thread): a reader that saw the same
  // generation before knows that no variable changed since.
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  // The names one reader follows, replacing those it gave before: WatchedGeneration moves with
  // every store of one of them (in any letter case the store's names ignore) and with every Clear,
  // so a reader of a few values knows that none of them changed while the rest of the store did.
  void SetWatchedNames(const std::vector<std::string>& names);
  uint64_t WatchedGeneration() const { return watchedGeneration_.load(std::memory_order_acquire); }

  // Replaces every "$NAME$" of a defined NAME by its value and scans the inserted text again;
  // unknown references, lone and doubled dollars stay. A reference to a name whose own inserted
  // value is still being scanned (A = "$A$"; A = "$B$", B = "$A$") is a self-reference: it is left
  // in place and the scan goes on after it; that chain of names is the only thing that ends an
  // expansion early. Throws ExpansionTooLongError rather than pass kMaxExpandedLength.
  std::string Expand(std::string_view text);
  // As Expand, but a reference in the original text becomes a double-quoted text: a double quote,
  // the value fully expanded with every double quote doubled, a double quote. A reference can
  // neither reach out of the quotes nor change the structure of a condition; the doubling is kept
  // on purpose for that safety, although the quotes of a value could be inserted as they stand.
  std::string ExpandQuoted(std::string_view text);
  // The store of AssignVariable, under one lock: in a silent run under the upper-cased name, and
  // dropped for a name that came from the command line unless `overrideCommandLine`.
  void AssignProtected(std::string_view name, std::string_view value, bool overrideCommandLine);

  // Start-up state for AssignVariable's command-line protection: the run's silent flag and the
  // command-line presets as alternating entries name, value, name, value (names upper case).
  void SetSilentMode(bool silent);
  bool SilentMode();
  void SetCommandLineVariables(std::vector<std::string> entries);
  std::vector<std::string> CommandLineVariables();

  // Case sensitivity of the names (false for a run's store).
  bool CaseSensitive() const { return table_.CaseSensitive(); }
  // Buckets of the underlying table, for diagnostics.
  uint32_t BucketCount();

 private:
  std::string ExpandImpl(std::string_view text, bool quoted);
  // The one-pass expansion of a text none of whose values holds a "$" (nothing to scan again);
  // false, with `out` unspecified, when a value does or the result would pass the bound.
  bool ExpandFlat(std::string_view text, bool quoted, std::string& out);
  // A store under the held write lock; name is not empty.
  void StoreLocked(std::string_view name, std::string_view value);

  struct Watched {
    uint32_t hash;
    std::string name;
  };

  std::recursive_mutex lock_;  // re-entrant like the critical section it stands for
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint64_t> watchedGeneration_{0};
  std::vector<Watched> watched_;
  uint64_t watchedHashBits_ = 0;  // bit (hash % 64) of every watched name: most stores test one bit
  bool lockReads_;
  support::TStringHashTable table_;
  bool silentMode_ = false;
  std::vector<std::string> commandLineVariables_;
};

// The routines below work on the store they are given: a run's store (case-insensitive,
// LockReads true).

// Exists then GetValue: the value, or an empty text when undefined.
std::string GetVariable(TVariableManager& vars, std::string_view name);
// Empty name: nothing. A defined name: AssignVariable(name, value, context). Otherwise SetVariable.
void DefineVariable(TVariableManager& vars, std::string_view name, std::string_view value, std::string_view context);
// In a silent run the name is upper-cased, and a name that came from the command line is only
// overwritten under the context kInjectOverrideContext (otherwise the assignment is dropped).
// Then SetValue when the name exists, else DefineVariable.
void AssignVariable(TVariableManager& vars, std::string_view name, std::string_view value, std::string_view context);
// Stores without context and without command-line protection.
void SetVariable(TVariableManager& vars, std::string_view name, std::string_view value);
bool VariableExists(TVariableManager& vars, std::string_view name);
// "$NAME$" (a text opening with "$" whose only other "$" is its last character) gives NAME; any
// other text (also "$", "$$", "$A$B$", "A") gives an empty name.
std::string StripDollars(std::string_view text);
// mustBeReference: an empty StripDollars name answers true, else VariableExists(name).
// Otherwise a "$NAME$" text is tested by its name and any other text as a bare name.
bool ReferencedVariableExists(TVariableManager& vars, std::string_view text, bool mustBeReference);
std::string ExpandVariables(TVariableManager& vars, std::string_view text);        // vars.Expand
std::string ExpandVariablesQuoted(TVariableManager& vars, std::string_view text);  // vars.ExpandQuoted
// text is a bare name or "$NAME$"; a defined variable gives its value passed through Expand,
// an undefined one an empty text / kUndefinedMarker.
std::string GetExpandedVariable(TVariableManager& vars, std::string_view text);
std::string GetExpandedVariableOrMarker(TVariableManager& vars, std::string_view text);
// "TRUE" / "FALSE"; TextToBool is true for "TRUE" in any letter case and for "-1" only.
std::string BoolToText(bool value);
bool TextToBool(std::string_view text);
void ClearVariables(TVariableManager& vars);
// All variables as one comma text (name, value, ... joined by ","; an entry holding a character
// 1..32, a double quote or a comma is double-quoted with inner quotes doubled).
std::string VariablesToText(TVariableManager& vars);
// Replaces every variable by the pairs of a comma text (an unpaired last entry is ignored),
// under one lock so no reader sees a half-replaced set.
void VariablesFromText(TVariableManager& vars, std::string_view text);
// The comma-text codec on its own, for plug-in runners and tests.
using support::JoinCommaText;
using support::SplitCommaText;
// CR LF <-> "$NEWLINE$" (decoding accepts any letter case; a lone LF is not encoded).
std::string EncodeNewlines(std::string_view text);
// Every line break (CR LF, a lone CR, a lone LF) as "$NEWLINE$": a value kept on one line.
std::string EncodeLineBreaks(std::string_view text);
std::string DecodeNewlines(std::string_view text);
// Collapses each pair of backslashes (left to right, no overlap) to one, keeping the two that
// open a UNC path.
std::string CollapseBackslashes(std::string_view text);
// Expands the variables in path, then CollapseBackslashes.
std::string NormalizePath(TVariableManager& vars, std::string_view path);

}  // namespace wyx::script
