// The folder family: file and folder lists, drive and filter combos, and the shell tree, list
// and combo, each class with its properties, its reactions and its wizard binding.
#include "platform/ui/class_table.h"

namespace wyx::ui::classes {
namespace {

// A file name with a folder points the list at that folder.
void FileListChanged(Component& c, std::string_view property, const std::string&) {
  // Reacts only to FileName, and reads the stored value rather than the new-value argument.
  if (!EqualsNoCase(property, "FileName")) return;
  std::string name = c.GetString("FileName");
  std::size_t slash = name.rfind('\\');
  // No backslash, or one only at the start as in "\a.txt", leaves Directory as it is.
  if (slash != std::string::npos && slash > 0) {
    // A drive root keeps its backslash: "C:\a.txt" has its slash at 2, giving "C:\";
    // "C:\Docs\a.txt" gives "C:\Docs".
    std::string folder = name.substr(0, slash == 2 && name[1] == ':' ? 3 : slash);
    // Compared without case, so "c:\docs" does not rewrite a Directory of "C:\Docs".
    if (!EqualsNoCase(folder, c.GetString("Directory"))) c.SetProperty("Directory", folder);
  }
}

// The choose hooks set an answer's text as the folder property itself.
void ChooseDirectory(Component& c, std::string_view what) { c.SetProperty("Directory", what); }
void ChoosePath(Component& c, std::string_view what) { c.SetProperty("Path", what); }

// Every shell control refreshes as a folder and binds to Path; the callers vary the handlers, the
// bound value, the role and whether the selection shows.
BindingFacts ShellBinding(std::vector<HandlerLink> handlers, BoundValue value, Role1 role, bool shows_selection) {
  return {.handlers = std::move(handlers), .value = value, .role = role, .refresh = Refresh::Folder,
          .property = "Path", .shows_selection = shows_selection};
}

}  // namespace

// TListBox and TComboBox, the parents used here, come from ListClasses, an earlier family.
std::vector<ControlClass> FolderClasses() {
  const int win = kControl | kWinControl;
  // FileType is a set; its default names ftNormal alone.
  const L file_type = {"ftReadOnly", "ftHidden", "ftSystem", "ftVolumeID", "ftDirectory", "ftArchive", "ftNormal"};
  std::vector<ControlClass> d;
  // The file list binds its OnChange and its Directory, refreshing as a file or folder;
  // FileListChanged makes Directory follow a FileName that has a folder.
  d.push_back({.name = "TFileListBox", .parent = "TListBox", .flags = win, .forms = kDialogForm,
               .properties = {T("Directory"), T("FileName"), T("Mask", "*.*"), S("FileType", "[ftNormal]", file_type),
                              B("ShowGlyphs"), R("FileEdit"), Ev("OnChange")},
               .changed = FileListChanged, .change_events = {"Directory"},
               .binding = {.handlers = {{"OnChange", "FileListBox1Change"}}, .value = BoundValue::FileFolder,
                           .role = Role1::TargetFolder, .refresh = Refresh::FileOrFolder, .property = "Directory"}});
  // The folder list may target the folder or its parent, and takes a chosen answer through
  // ChooseDirectory.
  d.push_back({.name = "TDirectoryListBox", .parent = "TListBox", .flags = win, .forms = kDialogForm,
               .properties = {T("Directory"), R("DirLabel"), R("FileList"), Ev("OnChange")},
               .change_events = {"Directory"}, .choose = ChooseDirectory,
               .binding = {.handlers = {{"OnChange", "DirectoryListBox1Change"}}, .value = BoundValue::Folder,
                           .role = Role1::TargetFolderOrParent, .refresh = Refresh::Folder, .property = "Directory"}});
  // The drive combo binds Drive and refreshes as a drive; it has no choose hook.
  d.push_back({.name = "TDriveComboBox", .parent = "TComboBox", .flags = win, .forms = kDialogForm,
               .properties = {Ch("Drive"), R("DirList"), E("TextCase", "tcLowerCase", {"tcLowerCase", "tcUpperCase"})},
               .change_events = {"Drive"},
               .binding = {.handlers = {{"OnChange", "DriveComboBox1Change"}}, .value = BoundValue::Drive,
                           .role = Role1::TargetDrive, .refresh = Refresh::Drive, .property = "Drive"}});
  // The filter combo lists its filters; the dialog form binds nothing to it.
  d.push_back({.name = "TFilterComboBox", .parent = "TComboBox", .flags = win, .forms = kDialogForm,
               .properties = {T("Filter", "All files (*.*)|*.*"), R("FileList")}});
  // The tree shows its selection and may target the folder or its parent.
  d.push_back({.name = "TPTShellTree", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {T("Path"), B("HideSelection", true), B("ShowFiles"), R("ShellList"), R("ShellCombo"), Ev("OnChange")},
               .change_events = {"Path"}, .choose = ChoosePath,
               .binding = ShellBinding({{"OnChange", "PTShellTree1Change"}}, BoundValue::Folder, Role1::TargetFolderOrParent, true)});
  // The list binds two handlers and the containing folder rather than the folder itself.
  d.push_back({.name = "TPTShellList", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {T("Path"), B("HideSelection", true),
                              E("ViewStyle", "vsIcon", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"}), R("ShellTree"),
                              R("ShellCombo"), Ev("OnChange"), Ev("OnFolderChanged")},
               .change_events = {"Path"}, .choose = ChoosePath,
               .binding = ShellBinding({{"OnChange", "PTShellList1Change"}, {"OnFolderChanged", "PTShellList1FolderChanged"}},
                                       BoundValue::ContainingFolder, Role1::TargetFolder, true)});
  // The combo shows the target folder itself (its drive alone would lose the folder).
  d.push_back({.name = "TPTShellCombo", .parent = "TWinControl", .flags = win, .forms = kDialogForm,
               .properties = {T("Path"), R("ShellTree"), R("ShellList"), Ev("OnChange")},
               .change_events = {"Path"}, .choose = ChoosePath,
               .binding = ShellBinding({{"OnChange", "PTShellCombo1Change"}}, BoundValue::Folder, Role1::TargetFolder, false)});
  return d;
}

}  // namespace wyx::ui::classes
