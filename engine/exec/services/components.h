// The component (feature) model of a setup run: which components exist, which are selected,
// deleted, hidden or locked, their descriptions and sizes, and the data the dialogs show of them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::win {
class FileSystem;
}
namespace wyx::script {
class TVariableManager;
}

namespace wyx::exec {

// Always defined after the bootstrap, always selected, never shown.
inline constexpr std::string_view kPredefinedComponent = "ZELK-PREDEF-COMPONENT";

// A size entry that is not a decimal 64-bit integer; the executor reports it as the line's
// runtime error.
class ComponentSizeError : public std::runtime_error {
 public:
  explicit ComponentSizeError(const std::string& text);
};

// The seven lists of the run. Names compare without letter case (ASCII). ComponentStates and
// ComponentDescriptions run parallel to ComponentNames (descriptions may be shorter);
// ComponentSizes holds pairs: name, size in decimal. Main thread only.
// Sums and differences of sizes stop at the 64-bit limits instead of wrapping round: sizes come
// from scripts and state files, and a total past the maximum must not turn negative.
int64_t AddSizes(int64_t a, int64_t b);
int64_t SubtractSizes(int64_t a, int64_t b);

class ComponentModel {
 public:
  std::vector<std::string> ComponentNames;
  std::vector<std::string> ComponentStates;        // "TRUE" / "FALSE" ("" not yet known)
  std::vector<std::string> ComponentDescriptions;
  std::vector<std::string> ComponentSizes;         // name, size, name, size, ...
  std::vector<std::string> DeletedComponents;
  std::vector<std::string> HiddenComponents;
  std::vector<std::string> LockedComponents;
  // Summed size of the selection of the installed product (0 on a first installation).
  int64_t InstalledComponentsSize = 0;

  // --- queries ---
  int IndexOfComponent(std::string_view name) const;  // first match, or -1
  bool ComponentExists(std::string_view name) const { return IndexOfComponent(name) != -1; }
  bool IsComponentDeleted(std::string_view name) const;
  bool IsComponentHidden(std::string_view name) const;
  bool IsComponentLocked(std::string_view name) const;
  // The name or one of its ancestors (the path cut at its last "\", repeatedly).
  bool IsComponentOrParentHidden(std::string_view name) const;
  bool IsComponentOrParentLocked(std::string_view name) const;
  // False when missing or deleted; else the state read as a truth value ("TRUE" any case, "-1").
  bool IsComponentSelected(std::string_view name) const;
  std::string GetComponentDescription(std::string_view name) const;
  // The size after the first size pair named so (names are matched at name positions only, so
  // a component named like a number never matches a size); 0 when there is none. A size that is
  // not a decimal integer raises ComponentSizeError.
  int64_t ComponentSize(std::string_view name) const;
  // Sum of ComponentSize over the components whose state reads true and that are not deleted;
  // a name listed more than once counts once, by its first entry (as every query reads it).
  int64_t SelectedComponentsSize() const;
  // SelectedComponentsSize() - InstalledComponentsSize.
  int64_t SpaceRequired() const { return SubtractSizes(SelectedComponentsSize(), InstalledComponentsSize); }

  // --- changes ---
  // Revives a deleted name, adds a missing one (with a size pair "0" when it has none), stores
  // the description (an empty one clears the old) and, for a new component or an empty state,
  // the selection; a known state is kept.
  void DefineComponent(std::string_view name, std::string_view description, bool selected);
  // No effect for a missing name (a deleted one is set too).
  void SetComponentState(std::string_view name, bool selected);
  void SetComponentStateAt(int index, bool selected);  // no effect out of range
  // Empties every list but ComponentSizes.
  void ResetComponents();

  // The commands' changes. SetComponentSpace stores the size for an existing component (its
  // first size pair, else a new pair) and answers whether it did.
  bool SetComponentSpace(std::string_view name, int64_t size);
  // userMayChange false locks an existing, unlocked component; true removes the first lock entry.
  void SetComponentChoice(std::string_view name, bool userMayChange);
  // visible false hides an existing, unhidden component; true removes the first hide entry.
  void SetComponentVisibility(std::string_view name, bool visible);
  // Adds an existing, not yet deleted component to DeletedComponents.
  void DeleteComponent(std::string_view name);

 private:
  int SizeIndex(std::string_view name) const;  // index of the name entry of the first pair, or -1
};

// --- space texts ---

// "1,536 bytes", "5,120 KB", "2,048 MB", "-1 bytes": below 1,048,576 bytes as they are, below
// 1,073,741,824 in KB (integer division), else in MB; digits grouped by ","; unit words from the
// message table.
std::string FormatByteSize(int64_t value);
// Free bytes for the user on the drive of TARGETDIR (expanded); -1 when TARGETDIR is empty or
// its drive cannot be asked.
int64_t DiskFreeBytes(script::TVariableManager& vars, const win::FileSystem& files);
int64_t SpaceRemaining(const ComponentModel& model, script::TVariableManager& vars, const win::FileSystem& files);
std::string ComponentSizeText(const ComponentModel& model, std::string_view name);
std::string SpaceRequiredText(const ComponentModel& model);
std::string DiskFreeText(script::TVariableManager& vars, const win::FileSystem& files);
std::string SpaceRemainingText(const ComponentModel& model, script::TVariableManager& vars,
                               const win::FileSystem& files);

// --- what the dialogs show ---

// One node of the component tree. Image indexes: 1 selected, 0 not, -1 for a node made only
// as an intermediate level. Data: the component's list index + 1, 0 for no component.
struct ComponentTreeNode {
  std::string Text;
  int Parent = -1;              // index in ComponentTree::Nodes, -1 at the top level
  std::vector<int> Children;    // in the order they were added
  int ImageIndex = -1;
  int SelectedIndex = -1;
  int Data = 0;
};

struct ComponentTree {
  std::vector<ComponentTreeNode> Nodes;  // in creation order
  std::vector<int> Roots;                // top-level nodes in order
  // Every node index in tree order (depth first, parents before their children).
  std::vector<int> TreeOrder() const;
  // The node's path: its texts from the top joined by "\".
  std::string PathOf(int node) const;
};

// Every component but the predefined one, deleted ones and those with a hidden ancestor (or
// hidden themselves), as a tree of its path levels. The first level of a path is matched
// (ignoring case) against every node already in the tree, in tree order; further levels among
// the children of the node found.
ComponentTree FillComponentTree(const ComponentModel& model);

struct ComponentCheckItem {
  std::string Text;
  bool Checked = false;
};

// The top-level components (no "\"), not predefined, deleted or hidden, checked when their
// state is exactly "TRUE".
std::vector<ComponentCheckItem> FillComponentCheckList(const ComponentModel& model);
// Copies the checks back: an item changes the component of its name and that component's own
// sub-components (its name followed by "\"), each unless it or an ancestor is locked; for an
// item without "\" the last such component in list order decides the item's check.
void ApplyComponentCheckList(ComponentModel& model, std::vector<ComponentCheckItem>& items);

// A decimal 64-bit integer: optional sign and digits, nothing else. False otherwise.
bool ParseComponentSize(std::string_view text, int64_t& value);

}  // namespace wyx::exec
