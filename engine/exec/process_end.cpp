// The variables dump, the exit-code file and the exit.
#include "engine/exec/process_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/exec/setup_run.h"
#include "platform/ui/journal.h"
#include "platform/win/text.h"

namespace wyx::exec {

// ToStrings fills the list with names and values alternating, so the loop below pairs element i
// with element i + 1; the `i + 1 < size` test keeps a trailing odd element from being read past
// the end.
bool WriteVariablesDump(script::TVariableManager& variables, const std::string& hostPath) {
  std::vector<std::string> list;
  variables.ToStrings(list);
  std::vector<std::pair<std::string, std::string>> vars;
  for (size_t i = 0; i + 1 < list.size(); i += 2) vars.emplace_back(std::move(list[i]), std::move(list[i + 1]));
  // Names are compared upper-cased first, and the exact text breaks ties, so the order is always
  // the same: "abc" comes before "ABD" (ABC < ABD), and "ABC" comes before "Abc" because their
  // upper-cased forms match.
  std::sort(vars.begin(), vars.end(), [](const auto& a, const auto& b) {
    const std::string ua = win::ToUpperAscii(a.first), ub = win::ToUpperAscii(b.first);
    return ua != ub ? ua < ub : a.first < b.first;
  });
  std::string text;
  for (const auto& [name, value] : vars)
    text += ui::EscapeJournalText(name) + "=" + ui::EscapeJournalText(value) + "\n";
  // O_TRUNC replaces any earlier dump, O_NOFOLLOW makes the open fail when the last path component
  // is a symbolic link, and a newly created file gets mode 0600.
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  // write may take only part of the buffer, so `done` moves on by each count until the whole text
  // is written; EINTR retries, and any other error or a zero-byte write stops with false.
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ok = false;
    else done += static_cast<size_t>(w);
  }
  // A failing close also makes the result false, even when every write succeeded.
  return ::close(fd) == 0 && ok;
}

void DumpVariablesIfAsked(script::TVariableManager& variables) {
  // An unset or empty variable writes nothing, and the dump's result is not checked here.
  if (const char* dump = std::getenv("WYX_VARIABLES_DUMP"); dump && *dump) WriteVariablesDump(variables, dump);
}

void EndProcess(int exitCode) {
  if (const char* file = std::getenv("WYX_EXIT_CODE_FILE"); file && *file) {
    if (FILE* f = std::fopen(file, "w")) {
      std::fprintf(f, "%d", exitCode);
      std::fclose(f);
    }
  }
  std::fflush(nullptr);
  // The file gets the full code, but the process status keeps only the low byte: 257 is written as
  // "257" and exits with 1, and -1 exits with 255.
  std::exit(static_cast<int>(static_cast<unsigned>(exitCode) & 0xFFu));
}

void ProcessEnd::EndProcess(SetupRun& run, int code) {
  // The dump has to come first, because exec::EndProcess never returns.
  DumpVariablesIfAsked(run.variables);
  exec::EndProcess(code);
}

}  // namespace wyx::exec
