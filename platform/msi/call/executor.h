// The install executor's outcomes of a call (a cancel, a failure) and the product manifest that
// remembers what an install put on the machine.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/msi/msi.h"

namespace wyx::msi::detail {

// Ends a run: the UI handler answered IDCANCEL.
struct Cancelled {};
// Ends a run with a failure: the code it answers and the cause for the log and the UI.
struct Failure {
  uint32_t code;
  std::string cause;
};

// What an install left on the machine, kept beside the cached package so that a removal and a
// repair undo or redo exactly that. One entry a line: kind TAB fields (TAB, LF and "\" escaped).
struct Manifest {
  std::map<std::string, std::string> directories;  // resolved target folders by Directory key
  std::vector<std::string> features;               // installed features
  std::map<std::string, std::string> properties;   // ALLUSERS, SRCDIR, ... as the install had them
  std::vector<std::string> files;                  // installed files (Windows paths)
  std::vector<std::string> folders;                // folders the install created, parents first
  struct RegEntry {
    int root = 2;  // RootKey as an int
    bool view64 = false;
    std::string key;
    std::string name;
    bool keyOnly = false;  // a key the install created (removed when empty)
  };
  std::vector<RegEntry> registry;
  // A line an install changed and its undo: an added line goes, an added tag is taken out of
  // the list again, a replaced value is put back.
  struct IniEntry {
    enum Undo { Delete, RemoveTag, PutBack };
    std::string file, section, key;
    Undo undo = Delete;
    std::string text;  // the tag added, or the value replaced
  };
  std::vector<IniEntry> ini;
  struct EnvEntry {
    bool machine = false;
    std::string name, value;
    int action = 0;  // 0 set, 1 appended, 2 prepended
  };
  std::vector<EnvEntry> environment;
  // What the other actions left, by action name: rows of texts each action reads back itself.
  std::map<std::string, std::vector<std::vector<std::string>>> records;

  std::string Serialize() const;
  static std::optional<Manifest> Parse(const std::string& text);
};

}  // namespace wyx::msi::detail
