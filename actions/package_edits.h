// Edits of the setup's package before an installer run, written straight into its database:
// the queued installer properties, new product, package and component codes for a new
// instance, the target platform in the summary with every component's 64-bit flag, the word
// count, and the translated Shortcut and ProgId texts. Also the list of installer property
// names (which script variables the package does not get through its variables file).
//
// Every statement binds its values as parameters, so no text of a script or translation can
// change what a statement does. A statement that fails leaves that edit undone and the next one
// runs; a package that cannot be opened or written is the failure of the edits that a run makes
// before its installer call (their text says why), since the call would install another package
// than the one the script asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/secret_texts.h"
#include "platform/msi/msi.h"

namespace wyx::actions {

// Whether the name is an installer property name (no letter case); the empty name is one.
bool IsMsiProperty(std::string_view name);

// Whether a variable or property holds a secret that no log may show (the engine's one rule).
using support::IsSecretName;

// One translated shortcut: the Shortcut rows of a Directory_ key get this Name and Description.
struct ShortcutText {
  std::string directory, name, description;
};
// One translated file type: the ProgId row gets this Description and then the new ProgId.
struct ProgIdText {
  std::string progId, newProgId, description;
};

// The engine-wide values the edits read and the state they keep between runs.
struct PackageEditState {
  // A new instance of the product is being installed ("Transform Instance").
  bool NewInstanceMode = false;
  // The component ids were renewed for this new instance already.
  bool ComponentIdsRenewed = false;
  std::string ProductCode;   // written into the Property table of a new instance
  std::string RevisionCode;  // the new instance's package code
  // The package whose codes were changed for the new instance.
  std::string InstancePackagePath;
};

// One change an edit session made to its package, as another session of the same file makes it
// again.
struct PackageEditStep {
  enum class Kind { Statement, SummaryText, SummaryNumber, SummaryPersist };
  Kind kind = Kind::Statement;
  std::string text;                 // the statement, or the summary's text
  std::vector<std::string> values;  // the statement's values, in order
  std::uint32_t property = 0;       // the summary property
  int number = 0;                   // the summary's number
};

// A run's edits made in a session that is not committed: its database (the caller closes it),
// which the installer call reads, and its changes, which the package file gets on its own.
struct PreparedPackage {
  msi::MSIHANDLE database = 0;
  std::vector<PackageEditStep> steps;
};

// A session of the package as PrepareForRun opens it (0 when it cannot be opened), the caller's
// to hand to PrepareForRun or to close.
msi::MSIHANDLE OpenPackageForEdits(const std::string& packagePath);

// Makes the prepared changes in the package file, in one session and one commit: "" when written
// (or when there is nothing to write), else why not.
std::string WritePreparedEdits(const std::string& packagePath, const std::vector<PackageEditStep>& steps);

class PackageEdits {
 public:
  // Queues a property for the next package run; the value's line breaks are kept as "$NEWLINE$".
  void AddPendingProperty(const std::string& name, const std::string& value);
  // The queue as name, value pairs (values as stored).
  const std::vector<std::pair<std::string, std::string>>& Pending() const { return pending_; }
  // Puts another queue (values as stored) in place of this one: the queue the executor's process
  // edits with, and the empty one once it has.
  void ReplacePending(std::vector<std::pair<std::string, std::string>> queue) { pending_ = std::move(queue); }

  // Before a package's run, in one session with at most one commit (a commit writes the whole
  // package again, its cabinets too):
  // - the component ids of a new instance renewed, once;
  // - the translated Shortcut and ProgId texts of the run's language;
  // - the queued properties (apostrophes as "$QUOTE$"), first renewing the component ids of a
  //   new instance once; the last property of a new instance's run is preceded by its new
  //   package code and ProductCode. Secret properties (IsSecretName) are added to the package's
  //   MsiHiddenProperties, so the installer's log never shows their values. The queue is emptied,
  //   also when the package cannot be opened.
  // - the summary template's platform part for "Win32" ("Intel"), "ia64" ("Intel64") or "x64"
  //   (any other platform keeps it); when it changed, or the platform is another text, every
  //   component's 64-bit flag is cleared for "Win32" and set for any other platform.
  // - the summary's word count := 8 (long names, uncompressed, no admin image, no elevation).
  // "" when done, else why not. With `prepared` the session is not committed: it is handed out
  // with its changes (WritePreparedEdits writes them), so that the installer call reads the edited
  // package without waiting for the file to be written and opened again. `opened`, when not 0,
  // is a session of the package (OpenPackageForEdits) that the file has not changed since, which
  // the edits take over instead of opening it again.
  std::string PrepareForRun(const std::string& packagePath, PackageEditState& state, const std::string& platform,
                            const std::vector<ShortcutText>& shortcuts = {}, const std::vector<ProgIdText>& progIds = {},
                            PreparedPackage* prepared = nullptr, msi::MSIHANDLE opened = 0);

  PackageEditState state;

 private:
  std::vector<std::pair<std::string, std::string>> pending_;
};

// Gives every component a new ComponentId.
void RegenerateComponentIds(const std::string& packagePath);
// The translated texts; "" when written, else why not (the package cannot be opened or written).
std::string UpdateShortcutTable(const std::string& packagePath, const std::vector<ShortcutText>& texts);
std::string UpdateProgIdTable(const std::string& packagePath, const std::vector<ProgIdText>& texts);

}  // namespace wyx::actions
