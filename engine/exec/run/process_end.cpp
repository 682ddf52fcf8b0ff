// The variables dump, the exit-code file and the exit.
#include "engine/exec/run/process_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/exec/run/setup_run.h"
#include "engine/support/secret_texts.h"
#include "platform/ui/journal.h"
#include "platform/win/text.h"

namespace wyx::exec {

namespace {

// The password parameters (1-based) of the commands that take one.
struct PasswordParameter {
  const char* command;
  size_t index;
};
constexpr PasswordParameter kPasswordParameters[] = {
    {"Run Program As", 6},
    {"Schedule Task", 14},
    {"Extract 7Zip Archive", 4},
};

bool IsSecretName(const DumpSecrets& secrets, const std::string& name) {
  const std::string upper = win::ToUpperAscii(name);
  return std::any_of(secrets.names.begin(), secrets.names.end(),
                     [&](const std::string& n) { return win::ToUpperAscii(n) == upper; });
}

bool IsSecretValue(const DumpSecrets& secrets, const std::string& value) {
  return !value.empty() && std::find(secrets.values.begin(), secrets.values.end(), value) != secrets.values.end();
}

// The text with every occurrence of a secret masked.
std::string Masked(std::string text, const DumpSecrets& secrets) {
  for (const auto& secret : secrets.values) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
      text.replace(at, secret.size(), "********");
  }
  return text;
}

// Creates the dump file anew, private to the user: an existing file (perhaps readable by others)
// is removed first, and a link in its place is neither followed nor removed.
int CreatePrivateFile(const std::string& hostPath) {
  struct stat st{};
  if (::lstat(hostPath.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || ::unlink(hostPath.c_str()) != 0) return -1;
  }
  return ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

DumpSecrets PasswordsOf(const script::SetupScript& script, script::TVariableManager& variables) {
  DumpSecrets secrets;
  const auto& names = script.CommandNames;
  for (size_t line = 0; line < names.size() && line < script.CommandIds.size(); ++line) {
    for (const auto& p : kPasswordParameters) {
      if (win::ToUpperAscii(names[line]) != win::ToUpperAscii(p.command)) continue;
      const auto* block = script.Parameters.Find(script.CommandIds[line]);
      if (!block) continue;
      const std::string& text = script.Parameters.At(*block, p.index);
      // Every $NAME$ the parameter names holds (part of) a password.
      for (size_t open = text.find('$'); open != std::string::npos;) {
        const size_t close = text.find('$', open + 1);
        if (close == std::string::npos) break;
        if (close > open + 1) secrets.names.push_back(text.substr(open + 1, close - open - 1));
        open = text.find('$', close + 1);
      }
      try {
        secrets.values.push_back(variables.Expand(text));
      } catch (const script::ExpansionTooLongError&) {
        // Too long to expand is too long to have been written out: the names above still hide it.
        secrets.values.push_back(text);
      }
    }
  }
  for (const std::string& name : secrets.names) secrets.values.push_back(variables.GetValue(name));
  for (size_t i = 1; i < script.MediaPasswords.size(); i += 2)
    secrets.values.push_back(script::DecodeMediaPassword(script.MediaPasswords[i]));
  return secrets;
}

bool WriteVariablesDump(script::TVariableManager& variables, const std::string& hostPath, const DumpSecrets& secrets) {
  std::vector<std::string> list;
  variables.ToStrings(list);
  std::vector<std::pair<std::string, std::string>> vars;
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    if (IsSecretName(secrets, list[i]) || support::IsSecretName(list[i]) || IsSecretValue(secrets, list[i + 1]))
      continue;
    if (win::ToUpperAscii(list[i]) == "CMDLINE")
      list[i + 1] = Masked(support::MaskedCommandLine(list[i + 1]), secrets);
    vars.emplace_back(std::move(list[i]), std::move(list[i + 1]));
  }
  std::sort(vars.begin(), vars.end(), [](const auto& a, const auto& b) {
    const std::string ua = win::ToUpperAscii(a.first), ub = win::ToUpperAscii(b.first);
    return ua != ub ? ua < ub : a.first < b.first;
  });
  std::string text;
  for (const auto& [name, value] : vars)
    text += ui::EscapeJournalText(name) + "=" + ui::EscapeJournalText(value) + "\n";
  int fd = CreatePrivateFile(hostPath);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ok = false;
    else done += static_cast<size_t>(w);
  }
  return ::close(fd) == 0 && ok;
}

void DumpVariablesIfAsked(SetupRun& run) {
  if (const char* dump = std::getenv("WYX_VARIABLES_DUMP"); dump && *dump)
    WriteVariablesDump(run.variables, dump, PasswordsOf(run.engine.Script, run.variables));
}

void EndProcess(int exitCode) {
  if (const char* file = std::getenv("WYX_EXIT_CODE_FILE"); file && *file) {
    if (FILE* f = std::fopen(file, "w")) {
      std::fprintf(f, "%d", exitCode);
      std::fclose(f);
    }
  }
  std::fflush(nullptr);
  std::exit(static_cast<int>(static_cast<unsigned>(exitCode) & 0xFFu));
}

void ProcessEnd::EndProcess(SetupRun& run, int code) {
  DumpVariablesIfAsked(run);
  // std::exit leaves the run unwound: what the IIS calls wrote goes here.
  if (run.ports.iis) run.ports.iis->EndRun();
  exec::EndProcess(code);
}

}  // namespace wyx::exec
