// The start-up's reading of the command line.
#include "engine/exec/run/startup_switches.h"

#include <algorithm>
#include <initializer_list>

#include "platform/win/text.h"

namespace wyx::exec {

namespace {

// "/word" or "-word", the word compared without letter case.
bool IsSwitch(const std::string& parameter, std::initializer_list<const char*> words) {
  // A bare "/" or "-" is no switch; the rest must equal a word whole, so "/S" matches "s" but
  // "/silent" does not.
  if (parameter.size() < 2 || (parameter[0] != '/' && parameter[0] != '-')) return false;
  const std::string word = win::ToLowerAscii(std::string_view(parameter).substr(1));
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

// Takes the first parameter that contains `text` anywhere; `value` stays untouched when none does.
bool ValuedSwitch(const std::vector<std::string>& parameters, const char* text, std::string& value) {
  for (const auto& p : parameters) {
    std::string lower = win::ToLowerAscii(p);
    if (lower.find(text) != std::string::npos) {
      // Drops the parameter's first three characters wherever the match was: "/L=Setup.log" gives
      // "setup.log".
      value = lower.substr(3);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string CommandLineTail(std::string_view raw) {
  // For "\"a b\" /s" the closing quote is at 4 and the tail starts at 6, giving "/s"; no closing
  // quote, or nothing after it, gives an empty tail.
  if (!raw.empty() && raw.front() == '"') {
    const size_t close = raw.find('"', 1);
    if (close == std::string_view::npos || close + 2 > raw.size()) return {};
    return std::string(raw.substr(close + 2));
  }
  // "x.exe /s" gives "/s"; with no blank the tail is empty.
  const size_t blank = raw.find(' ');
  if (blank == std::string_view::npos) return {};
  return std::string(raw.substr(blank + 1));
}

StartupSwitches ReadSwitches(std::string_view raw, const std::vector<std::string>& parameters) {
  StartupSwitches s;
  s.CommandLineTail = CommandLineTail(raw);
  for (const auto& p : parameters) {
    if (IsSwitch(p, {"s", "qn"})) s.Silent = true;
    if (IsSwitch(p, {"update", "updatesetup"})) s.Update = true;
  }
  ValuedSwitch(parameters, "/g=", s.GpoFile);
  ValuedSwitch(parameters, "/m=", s.SfxFile);
  // "-l=" is looked for only when no parameter contains "/l=".
  if (!ValuedSwitch(parameters, "/l=", s.LogFile)) ValuedSwitch(parameters, "-l=", s.LogFile);
  if (!ValuedSwitch(parameters, "/p=", s.SourcesFolder)) ValuedSwitch(parameters, "-p=", s.SourcesFolder);
  for (const auto& p : parameters) {
    if (p.empty() || p[0] == '/' || p[0] == '-') continue;
    // Split at the first "=": "dir=C:\a=b" gives "DIR" and "C:\a=b"; parameters starting with "/"
    // or "-" were skipped above.
    const size_t eq = p.find('=');
    if (eq == std::string::npos) continue;
    s.CommandLineVariables.push_back(win::ToUpperAscii(std::string_view(p).substr(0, eq)));
    s.CommandLineVariables.push_back(p.substr(eq + 1));
  }
  return s;
}

}  // namespace wyx::exec
