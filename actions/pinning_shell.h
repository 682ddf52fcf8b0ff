// The shell the pin passes talk to: the "Shell.Application" automation object (an item's verbs
// and invoking one) and the emulated Windows shell behind it, which keeps pinned items as
// shortcut files in the user's "User Pinned" folders and carries the shell's string resources.
//
// Emulated shortcut file (text, CR LF lines), as the shell writes and reads it:
//   [Shortcut]
//   Target=<Windows path of the program>
// Emulated string resource module ("shell32.dll.mui" in the system folder's language folder,
// "shell32.dll" in the system folder before Windows Vista), text, CR LF lines:
//   STRINGTABLE
//   <id><TAB><text>      (one line per string)
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/root.h"

namespace wyx::actions {

// A failed automation call (what the class library raises as an OLE error).
class ShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The shell's string ids of the pin verbs.
enum : int {
  IDS_PIN_STARTMENU = 5381,
  IDS_UNPIN_STARTMENU = 5382,
  IDS_PIN_TASKBAR = 5386,
  IDS_UNPIN_TASKBAR = 5387,
};

// The verb texts of one shell language, as its resources hold them (accelerators included).
struct ShellVerbTexts {
  std::uint16_t languageId;
  const char* localeName;  // the language folder of the resources, "en-US"
  const char* pinStartMenu;
  const char* unpinStartMenu;
  const char* pinTaskbar;
  const char* unpinTaskbar;
};
// The table of shell languages; the first row (English) also serves unknown languages.
const std::vector<ShellVerbTexts>& ShellVerbTable();
// The row of a language id (the primary language decides when the exact id is missing).
const ShellVerbTexts& ShellVerbsFor(std::uint16_t languageId);
// The text of a string id in a row; nullptr for another id.
const char* ShellVerbText(const ShellVerbTexts& row, int id);

// Reads string `id` of a resource module file (host path); nullopt when the file is no module
// of this shell or lacks the string.
std::optional<std::string> LoadShellString(const std::filesystem::path& module, int id);

// A shortcut file's target; nullopt when the file is no shortcut of this shell.
std::optional<std::string> ReadShortcutTarget(const std::filesystem::path& file);
// Writes a shortcut to `target` (replacing the file whole); false when it cannot be written.
bool WriteShortcut(const std::filesystem::path& file, const std::string& target);

// The automation object: Namespace(folder).ParseName(name).Verbs and Verbs.Item(i).DoIt.
class ShellApplication {
 public:
  virtual ~ShellApplication() = default;
  // The verb names of the item in menu order; raises ShellError when the folder or the item
  // cannot be had.
  virtual std::vector<std::string> Verbs(const std::string& folder, const std::string& name) = 0;
  // Invokes the verb at `index` of Verbs(folder, name); raises ShellError when it cannot.
  virtual void DoIt(const std::string& folder, const std::string& name, std::size_t index) = 0;
};

// The emulated shell over a Windows root. Its verbs for a program (an ".exe", or a shortcut of
// this shell to one): "&Open", the pin verbs of the profile's language that the Windows version
// has (Start menu from 5.1, taskbar from 6.1: pin when not pinned there, else unpin), "Cu&t",
// "&Copy", "&Delete", "P&roperties". Other files offer no pin verb. Pinning writes a shortcut
// named after the item (its name without extension, ".lnk") into the target's "User Pinned"
// folder; unpinning removes every shortcut there that leads to the same program.
class EmulatedShell : public ShellApplication {
 public:
  explicit EmulatedShell(win::Root& root);

  // Writes the profile language's resource module where the engine looks for the verb texts
  // (both system folders of a 64-bit profile), unless one is there already.
  void InstallResources();

  std::vector<std::string> Verbs(const std::string& folder, const std::string& name) override;
  void DoIt(const std::string& folder, const std::string& name, std::size_t index) override;

  // The user's pinned-shortcut folder of a target: AppData + "\Microsoft\Internet Explorer\Quick
  // Launch\User Pinned\TaskBar\" or "...\StartMenu\".
  std::string PinnedFolder(bool taskbar) const;
  // Whether a shortcut in that folder leads to `program` (Windows path, no letter case).
  bool IsPinned(const std::string& program, bool taskbar) const;

 private:
  // The program an item starts: the item itself for an ".exe", the target of a shortcut of
  // this shell when that is an ".exe"; nullopt for anything else.
  std::optional<std::string> ProgramOf(const std::string& itemPath) const;
  struct Verb {
    std::string name;
    int id = 0;  // one of the IDS_ values, 0 for the other verbs
  };
  std::vector<Verb> VerbsOf(const std::string& itemPath) const;

  win::Root& root_;
};

}  // namespace wyx::actions
