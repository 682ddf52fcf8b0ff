// The steps of an installer call around its install sequence, each in a file of its own: the
// product registration and source list (registration.cpp), the manifest (manifest.cpp), the
// patch (patch_apply.cpp), and the call's frame with its modes (installer_call.cpp).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/text.h"

namespace wyx::msi::detail {

class Session;
struct Machine;
struct Manifest;
struct UiSettings;

// The LaunchCondition table, asked before a call changes anything, at an install and at a
// removal alike: the first condition that does not hold ends the call with its text (1603).
void CheckLaunchConditions(Session& s);

// Registers the product (and its source list; with its Uninstall entry unless advertised) and
// places its cached package; a rollback takes a first registration out again.
void RegisterProduct(Session& s, bool advertised);
// The removal's last step: every record of the product and its Uninstall entry go.
void UnregisterProduct(Session& s);

// Records the product as a client of each component it installed (journalled).
void RegisterComponentClients(Session& s);
// Notes the GUIDs of the components this call installs in its manifest.
void RecordComponentIds(Session& s);
// The removal's first step: the product stops being a client of its components (or, in a
// maintenance call, of those in `only`: the components that leave it), and what a component
// another product still keeps is taken off the list of what the removal takes out; the keys the
// product made for those values go to the component's record, for its last client to take out.
void ReleaseComponents(Session& s, const std::set<std::string>* only = nullptr);

// The owners of the folders installs made (folder_owners.cpp): an install records itself as an
// owner of each folder it made and of each one another install made that holds what it put
// there (journalled); a removal takes itself off them. The folders that lose their last owner,
// deepest first, and those that keep another.
void RegisterFolderOwners(Session& s);
struct FolderRelease {
  std::vector<std::string> ownerless, kept;
};
// The folders in use by what `m` lists and by the components this call installs.
std::set<std::string, win::NoCaseLess> UsedFolders(Session& s, const Manifest& m);
// With `inUse` (a maintenance call): the product stays an owner of the folders that hold one of
// those, and leaves the others.
FolderRelease ReleaseFolders(Session& s, const std::set<std::string, win::NoCaseLess>* inUse = nullptr);
// Removes the folder when it is empty (journalled): whether it went.
bool RemoveFolderIfEmpty(Session& s, const std::string& folder);

// Reads the manifest of the installed product into the session's `previous`. Without one:
// false, or with `required` a failure (1610), as for a damaged one.
bool LoadPreviousManifest(Session& s, bool required);
// Writes what this call leaves on the machine (with what the earlier install left and this
// call did not touch) beside the cached package; journalled.
void WriteManifest(Session& s);

// The Upgrade table (upgrade.cpp): the related products found (their codes in each row's
// ActionProperty), the features of those that migrate theirs, and their removal.
void FindRelatedProducts(Session& s);
std::vector<std::string> MigratedFeatures(Session& s);
void RemoveExistingProducts(Session& s);
// The removal of another product inside this call (under its lock), committed on its own.
uint32_t RemoveRelatedProduct(Session& s, const std::string& productCode);

// A maintenance call's taking out of the components that leave (a transitive component whose
// condition turned false): what the earlier install left of them is undone through the actions'
// removals and drops out of the session's `previous`; journalled (maintenance.cpp).
void RemoveLeavingComponents(Session& s);

// The patch: the changed files of the installed product it names, its version and patch code.
uint32_t ApplyPatch(Session& s, std::string_view patchPath);

// One installer call of a service: its session, its frame (INITIALIZE and TERMINATE, the
// machine-wide lock, the rollback of a cancelled or failed call) and its modes.
uint32_t InstallProduct(Machine& machine, const UiSettings& ui, std::string_view packagePath, std::string_view commandLine);
uint32_t ConfigureProduct(Machine& machine, const UiSettings& ui, std::string_view productCode, int installState);
uint32_t ApplyPatchPackage(Machine& machine, const UiSettings& ui, std::string_view patchPath);

}  // namespace wyx::msi::detail
