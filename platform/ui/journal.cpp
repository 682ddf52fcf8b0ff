// Journal and answer-script files of the headless backend.
#include "platform/ui/journal.h"
#include "platform/win/text.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace wyx::ui {

// A tab becomes the two characters backslash and t, so a field never splits a journal line or its
// tab-separated fields.
std::string EscapeJournalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeJournalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end, or one before an unknown letter, is kept as it stands along
    // with that letter.
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[i + 1];
      if (n == 'r') { out += '\r'; ++i; continue; }
      if (n == 'n') { out += '\n'; ++i; continue; }
      if (n == 't') { out += '\t'; ++i; continue; }
      if (n == '\\') { out += '\\'; ++i; continue; }
    }
    out += text[i];
  }
  return out;
}

Journal::Journal(std::string path) : path_(std::move(path)) {}

Journal& Journal::Process() {
  // The variable is read once, at the first call; an empty path makes Write drop every line.
  static Journal journal([] {
    const char* p = std::getenv("WYX_UI_JOURNAL");
    return std::string(p ? p : "");
  }());
  return journal;
}

void Journal::SetPath(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

void Journal::Write(std::string_view kind, const std::vector<std::string>& fields) {
  // The line is built before the lock is taken; the path is read under the lock, so SetPath
  // applies from the next line on.
  std::string line(kind);
  for (const auto& f : fields) {
    line += '\t';
    line += EscapeJournalText(f);
  }
  line += '\n';
  std::lock_guard lock(mutex_);
  if (path_.empty()) return;
  // The file is opened, appended to and closed for every line.
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  out << line;
}

AnswerScript::AnswerScript(std::vector<std::string> lines) { Load(std::move(lines)); }

AnswerScript AnswerScript::FromText(std::string_view text) {
  return AnswerScript(win::SplitLines(text));
}

AnswerScript AnswerScript::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable or missing file gives an empty script.
  if (!in) return AnswerScript();
  std::ostringstream s;
  s << in.rdbuf();
  return FromText(s.str());
}

AnswerScript& AnswerScript::Process() {
  static AnswerScript script = [] {
    const char* p = std::getenv("WYX_UI_SCRIPT");
    // An unset or empty variable gives an empty script.
    return p && *p ? FromFile(p) : AnswerScript();
  }();
  return script;
}

// Restarts the script from its first answer.
void AnswerScript::Load(std::vector<std::string> lines) {
  std::lock_guard lock(mutex_);
  lines_.clear();
  next_ = 0;
  for (auto& l : lines) {
    std::size_t b = l.find_first_not_of(" \t");
    // A line is a comment only when '#' is its first non-blank character.
    if (b == std::string::npos || l[b] == '#') continue;
    // Trailing blanks, tabs and CR are cut, so script files with CRLF line ends work.
    std::size_t e = l.find_last_not_of(" \t\r");
    lines_.push_back(l.substr(b, e - b + 1));
  }
}

std::optional<std::string> AnswerScript::Peek() const {
  std::lock_guard lock(mutex_);
  if (next_ >= lines_.size()) return std::nullopt;
  return lines_[next_];
}

// Unlike Peek, this moves past the answer it returns.
std::optional<std::string> AnswerScript::Take() {
  std::lock_guard lock(mutex_);
  if (next_ >= lines_.size()) return std::nullopt;
  return lines_[next_++];
}

bool AnswerScript::Empty() const {
  std::lock_guard lock(mutex_);
  return next_ >= lines_.size();
}

}  // namespace wyx::ui
