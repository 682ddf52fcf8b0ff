// One home per control class: a descriptor holds what a class is and does (its published
// properties, the model's reactions to its changes, what the answer script's verbs do to it,
// and how the wizard's dialog form binds it, as data), and the class table keys them by name.
//
// Adding a control class: write its descriptor into its family's file, platform/ui/class_*.cpp
// (components.cpp for the non-visual ones; a new family is a new file, declared in
// class_table.h and listed in classes.cpp). A class that needs a widget of its own adds one
// entry to its family's file in platform/ui_qt (view_*.cpp); without one it is shown as its
// nearest ancestor's view. Only a new kind of wizard binding (a BoundValue or Role1 not yet
// there) also touches wizard/pool_binding.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/model.h"

namespace wyx::ui {

enum ClassFlags : int { kControl = 1, kWinControl = 2, kAcceptsChildren = 4, kFormClass = 8 };
// The form kinds whose registries create the class by name.
enum FormKinds : unsigned { kDialogForm = 1, kPoolForm = 2, kLanguageForm = 4, kRetryForms = 8 };

// ---- the wizard's binding, as data --------------------------------------------------------
// The dialog form ties a control to the script variable its Hint names and gives it the
// role its Tag names; these facts say how, so the binding never asks for a class by name.

// When a handler of the dialog form is bound to a control's event.
// Role1 handlers are bound by the role itself, once it has what it shows.
enum class BindWhen { Always, WithHint, Role1, HintOrRole1 };
struct HandlerLink {
  const char* event;
  const char* handler;  // one of the dialog form's published handlers
  BindWhen when = BindWhen::Always;
};

// The text a control shows: designed (or translated) once, then shown with variables expanded.
enum class ShownText {
  None,
  Caption,  // Caption, Text or Lines (Component::Text), expanded
  Items,    // the Items, expanded, empty lines dropped, no item checked
  Edit,     // Text as cached, unexpanded: what the user typed stays
  Memo,     // Lines, read-only without a variable, with the scroll watch
};

// What the variable's value sets.
enum class BoundValue {
  None,
  Checked,          // TRUE/FALSE in Checked
  Text,             // Text, backslashes collapsed
  MaskedText,       // Text as it is
  SelectedItems,    // one item a line selects the items equal to it
  CheckedItems,     // one item a line checks the items equal to it
  ComboChoice,      // a drop-down list selects the item named, else the Text
  Position,         // a number in Position
  Folder,           // an existing folder in `property`
  FileFolder,       // the existing folder of the file named, without its backslash, in `property`
  ContainingFolder, // the existing folder holding the path named, in `property`
  Drive,            // the letter of an existing drive in `property`
};

// What Tag 1 asks of the control.
enum class Role1 {
  None,
  TargetFolder,          // the binding target folder, when it exists, in `property`
  TargetFolderOrParent,  // the same, else its parent folder
  TargetDrive,           // the target folder's drive letter in `property`
  ProgressText,          // the Caption shows $PROGRESSTEXT$
  Progress,              // $PROGRESS$ (0..100) in `progress_property`
  DefinedProgress,       // the same, only when PROGRESS is defined
  Placeholder,           // an empty text shows the Tag's placeholder (Tags 1 to 4)
  Viewer,                // the support file of `viewer` (a memo: Tag 1 readme, Tag 2 license)
  FeatureTree,           // the component tree
  FeatureCheckList,      // the component check list (no variable then)
};

// The support file a viewer control shows.
enum class Viewer { None, Text, RichText, Index, Movie };

// What reaches the variable right after binding: the selected node (through the OnChange
// handler), or the selected item (the OnClick handler, then the OnClickCheck one when linked).
enum class FirstSelection { None, Node, Item };

// What a Tag-100 control does when a variable changes: the variable's path shown again.
enum class Refresh { None, Text, FileOrFolder, Folder, Drive };

struct BindingFacts {
  std::vector<HandlerLink> handlers = {};
  ShownText text = ShownText::None;
  BoundValue value = BoundValue::None;
  Role1 role = Role1::None;
  Refresh refresh = Refresh::None;
  Viewer viewer = Viewer::None;
  const char* property = nullptr;           // where a folder, drive or position lands
  const char* progress_property = nullptr;  // Position or Progress
  bool shows_selection = false;    // HideSelection off
  bool read_only = false;          // ReadOnly on
  bool expands_nodes = false;      // tree node texts are expanded
  bool starts_active = false;      // an animation starts at once
  bool plays_movies = false;       // points FlashControlFile at the support folder's player
  FirstSelection first_selection = FirstSelection::None;
  bool component_texts = false;    // Tags 2..6 show the current component's texts
  bool shows_chosen_folder = false;// Tag 2 shows the folder a browse or a folder list chose
};

// ---- the descriptor -----------------------------------------------------------------------

struct ControlClass {
  const char* name = "";
  const char* parent = nullptr;
  int flags = 0;          // ClassFlags
  unsigned forms = 0;     // FormKinds
  std::vector<PropertyInfo> properties = {};  // own ones; the ancestors' come with them

  // Model hooks. A hook left empty is the nearest ancestor's (binding facts are not).
  // On every change of a property, also while a designer file loads, before the backend
  // hears of it: keeps properties that are one value seen two ways in step (Component::Store).
  void (*keep_in_step)(Component& c, std::string_view property, const std::string& now) = nullptr;
  // After the backend heard of a change (never while loading): what the class does with it.
  void (*changed)(Component& c, std::string_view property, const std::string& now) = nullptr;
  // Once the form's designer file is loaded.
  void (*loaded)(Component& c) = nullptr;
  // A handler was bound to (or unbound from) one of its events.
  void (*event_bound)(Component& c, std::string_view event) = nullptr;
  // A property whose text the class computes (nothing: the stored one).
  std::optional<std::string> (*read)(const Component& c, std::string_view property) = nullptr;
  // The properties whose programmatic change fires OnChange.
  std::vector<const char*> change_events = {};

  // The answer script's verbs (nothing: the button's click, the list's item choice).
  void (*click)(Component& c) = nullptr;
  void (*choose)(Component& c, std::string_view what) = nullptr;
  bool click_ends_on_mouse_up = false;  // a click ends on OnMouseUp too (non-window controls always)
  bool exclusive_check = false;         // one of a parent's such controls is checked (radio buttons)
  bool choice_fires_select = false;     // choosing an item fires OnChange and OnSelect too

  BindingFacts binding = {};
};

// The descriptor of a component's class: its own, its hooks completed from its ancestors'.
const ControlClass& ControlClassOf(const Component& c);
// The descriptor of a built-in class by name (nullptr: none).
const ControlClass* FindControlClass(std::string_view name);

// The item an answer names: "#n" by index, else its text (exact first, then without case).
int FindAnswerItem(const std::vector<std::string>& items, std::string_view what);

}  // namespace wyx::ui
