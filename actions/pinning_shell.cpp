// The emulated shell of the pin passes: verbs of programs, pinned shortcuts in the user's
// "User Pinned" folders, and the shell's own string resources with the real verb texts.
#include "actions/pinning_shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "engine/support/file_routines.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace wyx::actions {

namespace {

// Reads a small regular file without following a link at its name; nullopt when it cannot.
std::optional<std::string> ReadSmallFile(const fs::path& file) {
  // O_NOFOLLOW makes a link at the final name fail, and O_NONBLOCK keeps a FIFO there from
  // blocking the open; the fstat check then rejects anything but a regular file.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  // Files over 1 MiB (1 << 20 bytes) are refused rather than read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text(std::size_t(st.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    // End of file or a read error stops the loop, and the text is cut to what was read, so a file
    // that shrank meanwhile gives its shorter content.
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
  text.resize(done);
  return text;
}


// The machine of the shell's own file work (the user's profile folders, never redirected ones).
const std::string kShellPlatform = "Win32";

// The extension is lower-cased in ASCII only, so "A.EXE" and "a.exe" both give ".exe".
std::string LowerExt(const std::string& path) { return win::ToLowerAscii(support::ExtractFileExt(path)); }

}  // namespace

// Built once as a function-local static and returned by reference, so rows and their text pointers
// stay valid for the program's life; texts keep their '&' accelerators.
const std::vector<ShellVerbTexts>& ShellVerbTable() {
  static const std::vector<ShellVerbTexts> table = {
      {1033, "en-US", "Pin to Start Men&u", "Unpin from Start Men&u", "Pin to Tas&kbar", "Unpin from Tas&kbar"},
      {1031, "de-DE", "An Start&men\xC3\xBC anheften", "Vom Start&men\xC3\xBC l\xC3\xB6sen",
       "An Tas&kleiste anheften", "Von Tas&kleiste l\xC3\xB6sen"},
      {1036, "fr-FR", "\xC3\x89&pingler au menu D\xC3\xA9marrer", "D\xC3\xA9&tacher du menu D\xC3\xA9marrer",
       "\xC3\x89pingler \xC3\xA0 la &barre des t\xC3\xA2""ches", "D\xC3\xA9tacher de la &barre des t\xC3\xA2""ches"},
      {3082, "es-ES", "Anclar al men\xC3\xBA I&nicio", "Desanclar del men\xC3\xBA I&nicio",
       "Anclar a la barra de &tareas", "Desanclar de la barra de &tareas"},
      {1040, "it-IT", "Aggiungi al menu &Start", "Rimuovi dal menu &Start", "Aggiungi alla &barra delle applicazioni",
       "Rimuovi dalla &barra delle applicazioni"},
      {1043, "nl-NL", "Aan het menu Start &vastmaken", "Van het menu Start &losmaken", "Aan de taak&balk vastmaken",
       "Van de taak&balk losmaken"},
  };
  return table;
}

// Three passes: the exact id, then the first row with the same low ten bits, then the first row.
// For 2058 (0x80A) no row matches exactly, but 0x80A & 0x3FF is 0x00A, as is 3082 (0xC0A), so the
// es-ES row is returned.
const ShellVerbTexts& ShellVerbsFor(std::uint16_t languageId) {
  const auto& table = ShellVerbTable();
  for (const auto& row : table)
    if (row.languageId == languageId) return row;
  for (const auto& row : table)
    if ((row.languageId & 0x3FF) == (languageId & 0x3FF)) return row;
  return table.front();
}

// Any id other than the four pin ids gives nullptr.
const char* ShellVerbText(const ShellVerbTexts& row, int id) {
  switch (id) {
    case IDS_PIN_STARTMENU: return row.pinStartMenu;
    case IDS_UNPIN_STARTMENU: return row.unpinStartMenu;
    case IDS_PIN_TASKBAR: return row.pinTaskbar;
    case IDS_UNPIN_TASKBAR: return row.unpinTaskbar;
    default: return nullptr;
  }
}

// The first line must be exactly "STRINGTABLE". The key carries the tab, so id 538 looks for
// "538\t" and cannot match a line of 5381. The first matching line wins, and its text is
// everything after the tab.
std::optional<std::string> LoadShellString(const fs::path& module, int id) {
  auto text = ReadSmallFile(module);
  if (!text) return std::nullopt;
  auto lines = win::SplitLines(*text);
  if (lines.empty() || lines.front() != "STRINGTABLE") return std::nullopt;
  const std::string key = std::to_string(id) + "\t";
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (lines[i].compare(0, key.size(), key) == 0) return lines[i].substr(key.size());
  return std::nullopt;
}

// The header must be exactly "[Shortcut]"; the first later line that starts with "Target=" in any
// letter case gives its rest, 7 being that prefix's length.
std::optional<std::string> ReadShortcutTarget(const fs::path& file) {
  auto text = ReadSmallFile(file);
  if (!text) return std::nullopt;
  auto lines = win::SplitLines(*text);
  if (lines.empty() || lines.front() != "[Shortcut]") return std::nullopt;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (win::StartsWithNoCase(lines[i], "Target=")) return lines[i].substr(7);
  return std::nullopt;
}

bool WriteShortcut(const fs::path& file, const std::string& target) {
  // ReplaceHostFile returning 0 means success; the file is replaced whole, so pinning onto an
  // existing shortcut of the same name overwrites it.
  return win::ReplaceHostFile(file, "[Shortcut]\r\nTarget=" + target + "\r\n", win::NewFileMode()) == 0;
}

EmulatedShell::EmulatedShell(win::Root& root) : root_(root) {}

// One module text holds all four verb texts of the profile's language row, one "id<TAB>text" line
// each.
void EmulatedShell::InstallResources() {
  const win::Profile& p = root_.profile();
  const ShellVerbTexts& row = ShellVerbsFor(p.language_id);
  std::string module = "STRINGTABLE\r\n";
  for (int id : {IDS_PIN_STARTMENU, IDS_UNPIN_STARTMENU, IDS_PIN_TASKBAR, IDS_UNPIN_TASKBAR})
    module += std::to_string(id) + "\t" + ShellVerbText(row, id) + "\r\n";
  const win::KnownFolders k = win::GetKnownFolders(p);
  std::vector<std::string> systemFolders = {k.system};
  // The x86 system folder is added only when it differs, so a profile whose two folders coincide
  // gets one module.
  if (k.system_x86 != k.system) systemFolders.push_back(k.system_x86);
  for (const std::string& system : systemFolders) {
    // From major version 6 the module goes into the language folder as shell32.dll.mui, where
    // GetPinVerbNames searches; before that it is shell32.dll itself, from which only the
    // Start-menu text is read.
    const std::string file =
        p.major >= 6 ? system + "\\" + row.localeName + "\\shell32.dll.mui" : system + "\\shell32.dll";
    auto host = root_.ToHostPath(file);
    if (!host) continue;
    std::error_code ec;
    // Written as a copy of a system file is, not flushed: one that a power loss left empty is
    // written again.
    const fs::file_status st = fs::symlink_status(*host, ec);
    // An existing entry is kept unless it is an empty regular file, so a folder or link at the
    // name also stays. Query errors only land in ec.
    if (fs::exists(st) && !(fs::is_regular_file(st) && fs::file_size(*host, ec) == 0)) continue;
    fs::create_directories(host->parent_path(), ec);
    win::ReplaceHostFile(*host, module, win::NewFileMode(), win::Durability::Unflushed);
  }
}

// The AppData value of the user's shell folders is used when present and non-empty, else the
// profile's known AppData folder.
std::string EmulatedShell::PinnedFolder(bool taskbar) const {
  auto appData = root_.registry().GetValue(
      win::RootKey::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData");
  std::string base = appData ? appData->AsString().value_or("") : "";
  if (base.empty()) base = win::GetKnownFolders(root_.profile()).app_data;
  return win::AddBackslash(base) + "Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\" +
         (taskbar ? "TaskBar\\" : "StartMenu\\");
}

// One level is followed: a shortcut counts only when its target ends in ".exe". For example,
// "b.lnk" with Target=C:\x.exe gives "C:\x.exe", and a shortcut to another shortcut gives nullopt.
std::optional<std::string> EmulatedShell::ProgramOf(const std::string& itemPath) const {
  const std::string ext = LowerExt(itemPath);
  if (ext == ".exe") return itemPath;
  if (ext != ".lnk") return std::nullopt;
  auto host = root_.ToHostPath(itemPath);
  if (!host) return std::nullopt;
  auto target = ReadShortcutTarget(*host);
  if (!target || LowerExt(*target) != ".exe") return std::nullopt;
  return target;
}

// Every ".lnk" there is read and its target compared without letter case; a folder that cannot be
// listed means not pinned, and unreadable shortcuts are skipped.
bool EmulatedShell::IsPinned(const std::string& program, bool taskbar) const {
  auto entries = root_.files().FindFiles(PinnedFolder(taskbar) + "*.lnk");
  if (!entries) return false;
  for (const auto& e : *entries) {
    auto host = root_.ToHostPath(PinnedFolder(taskbar) + e.name);
    if (!host) continue;
    auto target = ReadShortcutTarget(*host);
    if (target && win::EqualsNoCase(*target, program)) return true;
  }
  return false;
}

// The order is "&Open", then the taskbar verb from NT 6.1, the Start-menu verb from NT 5.1, then
// four fixed verbs. NT 6.0 gives 6 verbs, 6.1 gives 7, and a non-program 5; pin state changes only
// a text, never the count.
std::vector<EmulatedShell::Verb> EmulatedShell::VerbsOf(const std::string& itemPath) const {
  std::vector<Verb> verbs = {{"&Open"}};
  if (auto program = ProgramOf(itemPath)) {
    const win::Profile& p = root_.profile();
    const ShellVerbTexts& row = ShellVerbsFor(p.language_id);
    const bool nt = p.IsNT();
    const bool startMenu = nt && (p.major > 5 || (p.major == 5 && p.minor >= 1));
    const bool taskbar = nt && (p.major > 6 || (p.major == 6 && p.minor >= 1));
    if (taskbar) {
      int id = IsPinned(*program, true) ? IDS_UNPIN_TASKBAR : IDS_PIN_TASKBAR;
      verbs.push_back({ShellVerbText(row, id), id});
    }
    if (startMenu) {
      int id = IsPinned(*program, false) ? IDS_UNPIN_STARTMENU : IDS_PIN_STARTMENU;
      verbs.push_back({ShellVerbText(row, id), id});
    }
  }
  for (const char* name : {"Cu&t", "&Copy", "&Delete", "P&roperties"}) verbs.push_back({name});
  return verbs;
}

std::vector<std::string> EmulatedShell::Verbs(const std::string& folder, const std::string& name) {
  const std::string item = win::AddBackslash(folder) + name;
  // A missing folder or item, or an empty name, throws ShellError.
  if (!support::DirExists(support::Machine{root_, kShellPlatform}, folder))
    throw ShellError("Namespace: no folder " + folder);
  auto attributes = root_.files().GetAttributes(item);
  if (name.empty() || !attributes) throw ShellError("ParseName: no item " + item);
  std::vector<std::string> names;
  for (auto& v : VerbsOf(item)) names.push_back(v.name);
  return names;
}

void EmulatedShell::DoIt(const std::string& folder, const std::string& name, std::size_t index) {
  const std::string item = win::AddBackslash(folder) + name;
  // The verb list is rebuilt here, so whether the verb at this index pins or unpins follows the
  // current pin state.
  auto verbs = VerbsOf(item);
  if (index >= verbs.size()) throw ShellError("Verbs.Item: no verb " + std::to_string(index));
  const int id = verbs[index].id;
  if (id == 0) return;  // the other verbs are not carried out by this shell
  auto program = ProgramOf(item);
  if (!program) throw ShellError("DoIt: " + item + " is no program");
  const bool taskbar = id == IDS_PIN_TASKBAR || id == IDS_UNPIN_TASKBAR;
  const std::string pinned = PinnedFolder(taskbar);
  // Pinning creates the pinned folder if needed and writes a shortcut named after the item's base
  // name that leads to the program. For example, item "b.lnk" leading to "C:\x.exe" writes "b.lnk"
  // with Target=C:\x.exe.
  if (id == IDS_PIN_TASKBAR || id == IDS_PIN_STARTMENU) {
    support::Machine machine{root_, kShellPlatform};
    auto host = root_.ToHostPath(pinned + support::ExtractFileBaseName(item) + ".lnk");
    if (!support::ForceFolders(machine, pinned) || !host || !WriteShortcut(*host, *program))
      throw ShellError("DoIt: cannot pin " + item);
    return;
  }
  // Unpinning removes every shortcut in the folder whose target is the program, whatever its name;
  // a folder that cannot be listed leaves nothing to do, and failed removals are not reported.
  auto entries = root_.files().FindFiles(pinned + "*.lnk");
  if (!entries) return;
  for (const auto& e : *entries) {
    auto host = root_.ToHostPath(pinned + e.name);
    if (!host) continue;
    auto target = ReadShortcutTarget(*host);
    if (target && win::EqualsNoCase(*target, *program)) ::unlink(host->c_str());
  }
}

}  // namespace wyx::actions
