// The pin and unpin passes: verb look-up by the shell's localised texts, the alternate program,
// and the renaming of its pinned shortcut.
#include "actions/pinning.h"

#include <stdio.h>

#include <algorithm>

#include "engine/support/text_routines.h"
#include "engine/support/trace_log.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace wyx::actions {

namespace {

// Drops every '&', so "Pin to Tas&kbar" becomes "Pin to Taskbar"; a doubled "&&" is dropped as
// well.
std::string WithoutAccelerators(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '&') out += c;
  return out;
}

// Letter case is ignored by upper-casing both sides with the support routine and comparing the
// whole strings, never a prefix.
bool SameTextLocale(std::string_view a, std::string_view b) {
  return support::AnsiUpperCase(a) == support::AnsiUpperCase(b);
}

bool AtLeast(const win::Profile& p, int major, int minor) {
  if (!p.IsNT()) return false;  // Windows 9x reports 4.x: older than every version asked for
  // With 6.1 asked, 6.0 fails, 6.1 and 6.2 pass, and 10.0 passes on the major test alone.
  return p.major > major || (p.major == major && p.minor >= minor);
}

}  // namespace

// Only the first two bars split: "a.exe|7X|b.exe" gives file "a.exe", flags "7X", alternate
// "b.exe"; "a.exe|X" leaves the alternate empty; "a.exe" gives only the file, and its empty flags
// make UpdatePinnedItems skip it.
PinEntry SplitPinEntry(std::string_view entry) {
  PinEntry e;
  std::size_t bar = entry.find('|');
  e.file = std::string(entry.substr(0, bar));
  if (bar == std::string_view::npos) return e;
  std::string_view rest = entry.substr(bar + 1);
  std::size_t bar2 = rest.find('|');
  e.flags = std::string(rest.substr(0, bar2));
  if (bar2 != std::string_view::npos) e.alternate = std::string(rest.substr(bar2 + 1));
  return e;
}

Pinner::Pinner(const support::Machine& machine, ShellApplication& shell) : machine_(machine), shell_(shell) {}

bool Pinner::Exists(const std::string& path) const {
  return !path.empty() && (support::WideFileExists(machine_, path) || support::DirExists(machine_, path));
}

std::string Pinner::GetPinVerbText(const fs::path& module, bool pin, bool taskbar) {
  const int id = taskbar ? (pin ? IDS_PIN_TASKBAR : IDS_UNPIN_TASKBAR) : (pin ? IDS_PIN_STARTMENU : IDS_UNPIN_STARTMENU);
  // A module that cannot be read, is no string module or lacks the id gives "", which callers
  // treat as no text; longer texts are cut to 260 characters.
  std::string text = LoadShellString(module, id).value_or("");
  if (text.size() > 260) text.resize(260);
  return text;
}

const std::vector<std::string>& Pinner::GetPinVerbNames(bool pin, bool taskbar) {
  // Each pin/taskbar pair has its own cached list; the flag is set before reading, so a kind that
  // yields no texts stays empty and is never read again.
  std::vector<std::string>& names = names_[pin][taskbar];
  if (namesRead_[pin][taskbar]) return names;
  namesRead_[pin][taskbar] = true;
  const win::Profile& p = machine_.root.profile();
  std::string system = machine_.root.GetSpecialFolder(win::CSIDL_SYSTEM);
  auto add = [&](const std::string& module) {
    auto host = support::HostPath(machine_, module);
    if (!host) return;
    std::string text = GetPinVerbText(*host, pin, taskbar);
    if (!text.empty()) names.push_back(text);
  };
  // From NT 6 every "shell32.dll.mui" under the system folder contributes, so all installed
  // language folders count. Earlier systems read only the Start-menu text of shell32.dll; their
  // taskbar list stays empty, so IsPinVerb is false for every taskbar verb.
  if (p.IsNT() && p.major >= 6) {
    for (const std::string& module : support::FindFiles(machine_, win::AddBackslash(system) + "shell32.dll.mui", true))
      add(module);
  } else if (!taskbar) {
    add(win::AddBackslash(system) + "shell32.dll");
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The plain comparison runs over all texts first; only when none matches are the accelerators
// removed on both sides, so "Pin to Task&bar" still matches "Pin to Tas&kbar".
bool Pinner::IsPinVerb(const std::string& name, bool pin, bool taskbar) {
  if (name.empty()) return false;
  const auto& texts = GetPinVerbNames(pin, taskbar);
  for (const auto& t : texts)
    if (SameTextLocale(name, t)) return true;
  const std::string bare = WithoutAccelerators(name);
  for (const auto& t : texts)
    if (SameTextLocale(bare, WithoutAccelerators(t))) return true;
  return false;
}

std::string Pinner::GetQuickLaunchDir() {
  auto v = machine_.root.LookupValue(win::RootKey::CurrentUser,
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\", "AppData");
  if (!v) {
    support::TraceIgnoredFailure("reading the user's AppData folder", v.error());
    return "";
  }
  // An absent value or one with no string form also gives "", which later stops the renaming of
  // pinned shortcuts.
  const std::string appData = *v ? v.value()->AsString().value_or("") : "";
  if (appData.empty()) return "";
  return win::AddBackslash(appData) + "Microsoft\\Internet Explorer\\Quick Launch\\";
}

std::string Pinner::PinItem(const std::string& file, const std::string& alternate, bool taskbar, bool startMenu,
                            bool pin, const PinProgress& progress) {
  const bool alternateExists = Exists(alternate);
  if (!Exists(file) && !alternateExists) return kPinNoFile;
  std::string status;
  const win::Profile& profile = machine_.root.profile();
  // A target the Windows version lacks counts as done: on NT 6.0 with both asked, only the Start
  // menu is left. When nothing is left, the empty status returns before the shell is asked.
  bool startDone = !startMenu || !AtLeast(profile, 5, 1);
  bool taskDone = !taskbar || !AtLeast(profile, 6, 1);
  if (startDone && taskDone) return status;
  try {
    const std::string folder = win::RemoveBackslash(support::ExtractFilePath(file));
    const std::string name = support::ExtractFileName(file);
    std::vector<std::string> verbs;
    try {
      verbs = shell_.Verbs(folder, name);
    } catch (const ShellError& e) {  // an item the shell cannot name has no verbs
      support::TraceIgnoredFailure("listing the verbs of " + file, e.what());
      verbs.clear();
    }
    const int count = int(verbs.size());
    // With no verbs at all, the alternate is taken at once if it exists, and the loop below does
    // not run.
    bool useAlternate = count == 0 && alternateExists;
    for (int i = 1; i <= count && !(startDone && taskDone); ++i) {
      const std::string& verb = verbs[std::size_t(i - 1)];
      if (progress) progress(verb, i, 0, count);
      if (!startDone && IsPinVerb(verb, pin, false)) {
        // DoIt looks the verbs up again and invokes by index. In EmulatedShell the number and
        // order of verbs depend only on the item and the Windows version, not on pin state, so
        // indices from the list above stay valid after a pin.
        shell_.DoIt(folder, name, std::size_t(i - 1));
        startDone = true;
      }
      if (!taskDone && IsPinVerb(verb, pin, true)) {
        shell_.DoIt(folder, name, std::size_t(i - 1));
        taskDone = true;
      }
      // Only the last verb, with a target still undone, selects the alternate; a loop that ends
      // early with both targets done never gets here.
      if (i == count && (!startDone || !taskDone)) useAlternate = alternateExists;
    }
    if (useAlternate) {
      status = kPinAlternate;
      const std::string quickLaunch = GetQuickLaunchDir();
      std::vector<std::string> folders;
      if (!taskDone) folders.push_back(quickLaunch + "User Pinned\\TaskBar\\");
      if (!startDone) folders.push_back(quickLaunch + "User Pinned\\StartMenu\\");
      auto move = [&](const std::string& from, const std::string& to) {
        if (quickLaunch.empty()) return;
        for (const std::string& f : folders) {
          auto src = support::HostPath(machine_, f + support::ExtractFileBaseName(from) + ".lnk");
          auto dst = support::HostPath(machine_, f + support::ExtractFileBaseName(to) + ".lnk");
          // As MoveFile: an existing target is never replaced.
          std::error_code ec;
          if (src && dst && !fs::exists(fs::symlink_status(*dst, ec))) ::rename(src->c_str(), dst->c_str());
        }
      };
      // Unpinning renames the file's shortcut to the alternate's name before the alternate's verbs
      // run; pinning runs them first and then renames the new shortcut after the file. The nested
      // calls get only the undone targets and an empty alternate, so they cannot fall back again;
      // their status is not used.
      if (!pin) {
        move(file, alternate);
        PinItem(alternate, "", !taskDone, !startDone, false, progress);
      } else {
        PinItem(alternate, "", !taskDone, !startDone, true, progress);
        move(alternate, file);
      }
    }
  } catch (const std::exception& e) {  // the routine answers every failure with its status text
    support::TraceIgnoredFailure("pinning " + file, e.what());
    status = kPinException;
  }
  return status;
}

void Pinner::UpdatePinnedItems(bool pin, const std::vector<std::string>& entries, const PinProgress& progress) {
  for (const std::string& text : entries) {
    PinEntry e = SplitPinEntry(text);
    // '7' anywhere in the flags asks for the taskbar and 'X' for the Start menu, so "X7" asks for
    // both; each item's status is dropped.
    if (e.flags.empty()) continue;
    PinItem(e.file, e.alternate, e.flags.find('7') != std::string::npos, e.flags.find('X') != std::string::npos, pin,
            progress);
  }
}

}  // namespace wyx::actions
