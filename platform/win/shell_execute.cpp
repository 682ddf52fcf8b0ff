// ShellExecuteEx over the registry store's associations and posix_spawn.
#include "platform/win/shell_execute.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/root.h"
#include "platform/win/text.h"

namespace wyx::win {
namespace {

// The extension of a name with its dot, "" when it has none.
std::string Extension(std::string_view file) {
  std::string name = WindowsNamePart(file);
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// A class key's default value in HKEY_CLASSES_ROOT, which is the registry's merged view of the
// user's own classes (where a per-user install writes its file types) over the machine's.
std::optional<RegValue> ClassValue(Registry& reg, const std::string& key) {
  return reg.GetValue(RootKey::ClassesRoot, key, "");
}

std::optional<std::string> DefaultValue(Registry& reg, const std::string& key) {
  auto v = ClassValue(reg, key);
  if (!v) return std::nullopt;
  return v->AsString();
}

// A command value with its environment references expanded (REG_EXPAND_SZ).
std::optional<std::string> CommandOf(Root& root, const std::string& key) {
  Registry& reg = root.registry();
  auto v = ClassValue(reg, key);
  if (!v) return std::nullopt;
  auto text = v->AsString();
  if (!text || text->empty()) return std::nullopt;
  if (v->type == REG_EXPAND_SZ) return root.MakeEnvironment().Expand(*text);
  return text;
}

// %1 and %L give the file, %* the parameters, %% a percent sign; a command without %1 or %L
// gets the file quoted at its end, as the shell appends it.
std::string FillCommand(std::string_view command, std::string_view file, std::string_view parameters) {
  std::string out;
  bool had_file = false;
  for (size_t i = 0; i < command.size(); ++i) {
    if (command[i] != '%' || i + 1 == command.size()) {
      out += command[i];
      continue;
    }
    const char c = command[i + 1];
    if (c == '1' || c == 'L' || c == 'l') {
      out += file;
      had_file = true;
    } else if (c == '*') {
      out += parameters;
    } else if (c == '%') {
      out += '%';
    } else if (c >= '2' && c <= '9') {
      // Further arguments of a document's command: none are given.
    } else {
      out += command[i];
      continue;
    }
    ++i;
  }
  if (!had_file) out += " \"" + std::string(file) + "\"";
  return out;
}

bool IsHostFolder(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool IsProgramName(std::string_view file_name) {
  const std::string ext = Extension(file_name);
  if (ext.empty()) return true;
  for (const char* e : {".exe", ".com", ".bat", ".cmd", ".pif", ".scr"})
    if (EqualsNoCase(ext, e)) return true;
  return false;
}

Result<std::string> AssociatedCommand(Root& root, std::string_view file, std::string_view verb,
                                      std::string_view parameters) {
  using R = Result<std::string>;
  auto host = root.ToHostPath(file);
  std::vector<std::string> keys;  // the class keys to look in, in order
  try {
    Registry& reg = root.registry();
    if (host && IsHostFolder(*host)) {
      keys = {"Directory", "Folder"};
    } else {
      const std::string ext = Extension(file);
      if (ext.empty()) return R::Fail("no association for " + std::string(file));
      if (auto prog_id = DefaultValue(reg, ext); prog_id && !prog_id->empty()) keys.push_back(*prog_id);
      keys.push_back(ext);
    }
    for (const std::string& key : keys) {
      std::string v(verb);
      if (v.empty()) {
        auto named = DefaultValue(reg, key + "\\shell");
        if (named && !named->empty()) v = *named;
        else if (reg.KeyExists(RootKey::ClassesRoot, key + "\\shell\\open")) v = "open";
        else if (auto verbs = reg.EnumSubkeys(RootKey::ClassesRoot, key + "\\shell"); !verbs.empty()) v = verbs.front();
        else continue;
      }
      if (auto command = CommandOf(root, key + "\\shell\\" + v + "\\command"))
        return FillCommand(*command, file, parameters);
    }
  } catch (const Error& e) {  // a registry store that cannot be read has no associations
    return R::Fail(e.what());
  }
  return R::Fail("no association for " + std::string(file) + (verb.empty() ? "" : " and the verb " + std::string(verb)));
}

Result<Process> ShellExecute(Root& root, const ShellExecuteRequest& r) {
  using R = Result<Process>;
  if (r.file.empty()) return R::Fail("no file to start");
  // A bare name is the working folder's file when it lies there; a program is otherwise looked
  // for on the path by the start itself.
  std::string file = r.file;
  const bool bare = file.find_first_of("\\/:") == std::string::npos;
  if (bare && !r.folder.empty()) {
    const std::string local = AddBackslash(r.folder) + file;
    if (auto h = root.ToHostPath(local); h && std::filesystem::exists(*h)) file = local;
  }
  StartOptions options;
  options.working_folder = r.folder;
  options.detached = true;
  options.environment = r.environment;
  auto host = root.ToHostPath(file);
  const bool exists = host && std::filesystem::exists(*host);
  if (!exists && !(bare && IsProgramName(file))) return R::Fail("file not found: " + r.file);
  if (exists && !IsHostFolder(*host) && IsProgramName(file)) {
    std::string command_line = "\"" + file + "\"";
    if (!r.parameters.empty()) command_line += " " + r.parameters;
    return Process::Start(root.files(), command_line, options);
  }
  if (!exists) return Process::Start(root.files(), file + (r.parameters.empty() ? "" : " " + r.parameters), options);
  auto command = AssociatedCommand(root, file, r.verb, r.parameters);
  if (!command) {
    // A host program that no association claims (a script or an image with its execute bit, as
    // the installer leaves the programs it installs) starts as a program, as an installed
    // program does on Windows.
    if (!IsHostFolder(*host) && (r.verb.empty() || EqualsNoCase(r.verb, "open")) && ::access(host->c_str(), X_OK) == 0) {
      std::string command_line = "\"" + file + "\"";
      if (!r.parameters.empty()) command_line += " " + r.parameters;
      return Process::Start(root.files(), command_line, options);
    }
    return R::Fail(command.error());
  }
  return Process::Start(root.files(), *command, options);
}

}  // namespace wyx::win
