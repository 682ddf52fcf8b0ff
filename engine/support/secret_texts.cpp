// The secret rule and the command line's masking. Arguments are found by the Windows rules the
// engine's own parameters were split by, so a preset is masked whole however it was quoted.
#include "engine/support/secret_texts.h"

#include <vector>

#include "platform/win/process.h"
#include "platform/win/text.h"

namespace wyx::support {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

struct Span {
  std::size_t begin, end;
};

// Where each argument of a command-line tail lies: blanks outside quotes separate; a quote
// preceded by an odd run of backslashes is literal, and "" inside quotes is one literal quote.
std::vector<Span> ArgumentSpans(std::string_view s) {
  std::vector<Span> spans;
  std::size_t i = 0;
  for (;;) {
    while (i < s.size() && Blank(s[i])) ++i;
    if (i >= s.size()) break;
    const std::size_t begin = i;
    bool quoted = false;
    while (i < s.size() && (quoted || !Blank(s[i]))) {
      if (s[i] == '\\') {
        std::size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        if (n % 2 == 1 && i < s.size() && s[i] == '"') ++i;
        continue;
      }
      if (s[i] == '"') {
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          i += 2;
          continue;
        }
        quoted = !quoted;
      }
      ++i;
    }
    spans.push_back({begin, i});
  }
  return spans;
}

// One argument's text as the program receives it.
std::string ArgumentText(std::string_view raw) {
  const std::vector<std::string> args = win::SplitCommandLine("x " + std::string(raw));
  return args.size() > 1 ? args[1] : std::string();
}

}  // namespace

bool IsSecretName(std::string_view name) { return win::ContainsNoCase(name, "PASSWORD"); }

bool IsSecretPreset(std::string_view argument) {
  if (argument.empty() || argument[0] == '/' || argument[0] == '-') return false;
  const std::size_t eq = argument.find('=');
  return eq != std::string_view::npos && IsSecretName(argument.substr(0, eq));
}

std::string MaskedCommandLine(std::string_view tail) {
  std::string out;
  std::size_t copied = 0;
  for (const Span& span : ArgumentSpans(tail)) {
    const std::string arg = ArgumentText(tail.substr(span.begin, span.end - span.begin));
    if (!IsSecretPreset(arg)) continue;
    out.append(tail.substr(copied, span.begin - copied));
    out += win::QuoteArgument(arg.substr(0, arg.find('=')) + "=" + kSecretMask);
    copied = span.end;
  }
  if (copied == 0) return std::string(tail);
  out.append(tail.substr(copied));
  return out;
}

std::string CommandLineWithoutSecrets(std::string_view tail) {
  std::string out;
  bool dropped = false;
  for (const Span& span : ArgumentSpans(tail)) {
    const std::string_view raw = tail.substr(span.begin, span.end - span.begin);
    if (IsSecretPreset(ArgumentText(raw))) {
      dropped = true;
      continue;
    }
    out += (out.empty() ? "" : " ") + std::string(raw);
  }
  return dropped ? out : std::string(tail);
}

std::string ShownVariableValue(std::string_view name, std::string_view value) {
  if (IsSecretName(name)) return kSecretMask;
  if (win::EqualsNoCase(name, "CMDLINE")) return MaskedCommandLine(value);
  return std::string(value);
}

}  // namespace wyx::support
