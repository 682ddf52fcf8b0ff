// Environment block with Windows variables and "%NAME%" expansion.
#include "platform/win/environment.h"

#include <unistd.h>

#include "platform/win/folders.h"

// The process's host environment, used by the one-argument ForProfile.
extern char** environ;

namespace wyx::win {

// A null envp gives an empty environment.
Environment Environment::FromHost(char** envp) {
  Environment e;
  for (char** p = envp; p && *p; ++p) {
    std::string_view entry = *p;
    // The search starts at 1 so that an entry beginning with "=" keeps that sign in its name;
    // entries without "=" are skipped.
    size_t eq = entry.find('=', 1);
    if (eq == std::string_view::npos) continue;
    // emplace never replaces, so of names equal under NoCaseLess the first entry stays.
    e.vars_.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return e;
}

Environment Environment::ForProfile(const Profile& profile) { return ForProfile(profile, environ); }

Environment Environment::ForProfile(const Profile& p, char** host_envp) {
  Environment e = FromHost(host_envp);
  KnownFolders k = GetKnownFolders(p);
  auto set = [&](const char* name, const std::string& value) {
    // Set alone would keep a host name's letter case, such as "SYSTEMROOT", so the old entry is
    // removed first.
    e.Unset(name);  // the Windows spelling of the name wins over a host one
    e.Set(name, value);
  };
  set("SystemRoot", k.windows);
  set("windir", k.windows);
  set("SystemDrive", "C:");
  set("ProgramFiles", k.program_files_x86);
  set("CommonProgramFiles", k.common_files_x86);
  // These variables exist only on a 64-bit profile, as WOW64 shows them to a 32-bit program.
  if (p.is_64bit) {
    set("ProgramFiles(x86)", k.program_files_x86);
    set("CommonProgramFiles(x86)", k.common_files_x86);
    set("ProgramW6432", k.program_files);
    set("CommonProgramW6432", k.common_files);
    set("PROCESSOR_ARCHITEW6432", "AMD64");
  }
  set("PROCESSOR_ARCHITECTURE", "x86");  // the engine is a 32-bit program, also under WOW64
  set("ProgramData", k.program_data);
  set("ALLUSERSPROFILE", k.program_data);
  set("USERPROFILE", k.profile);
  set("HOMEDRIVE", "C:");
  set("HOMEPATH", k.profile.substr(2));
  set("APPDATA", k.app_data);
  set("LOCALAPPDATA", k.local_app_data);
  set("TEMP", k.temp);
  set("TMP", k.temp);
  set("PUBLIC", k.public_profile);
  set("COMPUTERNAME", p.computer_name);
  set("USERNAME", p.user_name);
  set("USERDOMAIN", p.domain);
  set("OS", "Windows_NT");
  set("ComSpec", k.system + "\\cmd.exe");
  set("PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
  // sysconf returns -1 on failure; the count then falls back to 1.
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  set("NUMBER_OF_PROCESSORS", std::to_string(cpus > 0 ? cpus : 1));
  return e;
}

// The lookup ignores letter case through the map's NoCaseLess comparator.
std::optional<std::string> Environment::Get(std::string_view name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

// Replacing assigns only the value, so the stored name keeps its first spelling.
void Environment::Set(std::string_view name, std::string_view value) {
  auto it = vars_.find(name);
  if (it != vars_.end())
    it->second = std::string(value);
  else
    vars_.emplace(std::string(name), std::string(value));
}

void Environment::Unset(std::string_view name) {
  auto it = vars_.find(name);
  if (it != vars_.end()) vars_.erase(it);
}

// After an undefined name its closing "%" is consumed too. So with TEMP=C:\T, "%x%TEMP%" gives
// "%x%TEMP%", but "%TEMP%\%x%" gives "C:\T\%x%".
std::string Environment::Expand(std::string_view text) const {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('%', i);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) {
      // An opening "%" with no closing one is copied along with the rest of the text, and scanning
      // ends.
      out.append(text.substr(open));
      break;
    }
    std::string_view name = text.substr(open + 1, close - open - 1);
    // "%%" has an empty name and is never looked up, so it stays as "%%".
    auto it = name.empty() ? vars_.end() : vars_.find(name);
    if (it != vars_.end())
      out += it->second;
    else
      out.append(text.substr(open, close - open + 1));
    i = close + 1;
  }
  return out;
}

std::vector<std::string> Environment::Block() const {
  std::vector<std::string> block;
  // Iteration follows the map's case-free order, so the block comes out sorted without letter
  // case.
  for (const auto& [n, v] : vars_) block.push_back(n + "=" + v);
  return block;
}

}  // namespace wyx::win
