// Taskbar and Start-menu pinning around an installer run: items are pinned and unpinned by
// invoking the shell's own verbs, found by their localised texts; an item that offers no verb
// is replaced by its alternate program, whose pinned shortcut is then renamed after the item.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/pinning_shell.h"
#include "engine/support/file_routines.h"

namespace wyx::actions {

// One pin entry: file "|" flags "|" alternate. Flags: "X" the Start menu, "7" the taskbar.
struct PinEntry {
  std::string file;
  std::string flags;
  std::string alternate;
};
PinEntry SplitPinEntry(std::string_view entry);

// Progress between verbs: the verb's name, position, minimum, maximum.
using PinProgress = std::function<void(const std::string& verb, int position, int minimum, int maximum)>;

// The outcome texts of PinItem.
inline constexpr const char* kPinNoFile = "FILE";        // neither the file nor the alternate exists
inline constexpr const char* kPinAlternate = "FAIL";     // the alternate was pinned in the file's place
inline constexpr const char* kPinException = "EXCEPT";   // an automation call failed

class Pinner {
 public:
  // `machine` gives the files, the registry and the Windows version; `shell` the verbs.
  Pinner(const support::Machine& machine, ShellApplication& shell);

  // Pins (or unpins) the file to the taskbar and/or the Start menu. Returns the status: "" when
  // the verbs of the file did it, or one of the texts above.
  std::string PinItem(const std::string& file, const std::string& alternate, bool taskbar, bool startMenu,
                      bool pin, const PinProgress& progress);
  // Every entry with flags, in order.
  void UpdatePinnedItems(bool pin, const std::vector<std::string>& entries, const PinProgress& progress);

  // The verb texts of a kind and target from every resource module of the shell: the language
  // modules ("shell32.dll.mui" anywhere under the system folder) from Windows 6 on, before that
  // the Start-menu text of "shell32.dll" alone. Sorted, without duplicates; read once.
  const std::vector<std::string>& GetPinVerbNames(bool pin, bool taskbar);
  // The name equals one of those texts without letter case, or does once every "&" is removed
  // from both; an empty name never.
  bool IsPinVerb(const std::string& name, bool pin, bool taskbar);
  // The verb text of one module (host path): "" when it has none.
  static std::string GetPinVerbText(const std::filesystem::path& module, bool pin, bool taskbar);
  // AppData of the user's shell folders + "\Microsoft\Internet Explorer\Quick Launch\", "" when
  // the value is missing.
  std::string GetQuickLaunchDir();

 private:
  bool Exists(const std::string& path) const;

  support::Machine machine_;
  ShellApplication& shell_;
  bool namesRead_[2][2] = {{false, false}, {false, false}};
  std::vector<std::string> names_[2][2];
};

}  // namespace wyx::actions
