// The headless backend's two files: the journal every shown box or form is appended to
// (WYX_UI_JOURNAL) and the answer script that stands in for the user (WYX_UI_SCRIPT).
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::ui {

// Escapes CR, LF, TAB and backslash as \r \n \t \\ so a text stays one journal field.
std::string EscapeJournalText(std::string_view text);
// The inverse of EscapeJournalText; an unknown escape is kept as it stands.
std::string UnescapeJournalText(std::string_view text);

// Appends one line per call: KIND<TAB>field<TAB>field... with every field escaped.
// The file is opened for each line (append mode), so several processes may share it.
class Journal {
 public:
  explicit Journal(std::string path = {});
  // The journal named by WYX_UI_JOURNAL (no file when unset: lines are dropped).
  static Journal& Process();
  void Write(std::string_view kind, const std::vector<std::string>& fields);
  const std::string& Path() const { return path_; }
  void SetPath(std::string path);

 private:
  std::mutex mutex_;
  std::string path_;
};

// The answer script: one answer a line, taken in order. Blank lines and lines starting
// with '#' are skipped. Its syntax is in platform/ui/ANSWER-SCRIPT.md.
class AnswerScript {
 public:
  AnswerScript() = default;
  explicit AnswerScript(std::vector<std::string> lines);
  static AnswerScript FromText(std::string_view text);
  static AnswerScript FromFile(const std::string& path);  // a missing file is an empty script
  // The script named by WYX_UI_SCRIPT, read once per process.
  static AnswerScript& Process();

  // The next answer without taking it; nothing when the script is used up.
  std::optional<std::string> Peek() const;
  std::optional<std::string> Take();
  bool Empty() const;
  void Load(std::vector<std::string> lines);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

}  // namespace wyx::ui
