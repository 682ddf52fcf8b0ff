// Condition evaluator. Grammar (a space is the character 32 only; tabs and line breaks are
// ordinary characters; spaces are skipped before every term, around operators, after quoted
// texts and before connectives):
//
//   condition  = term { connective term }          ; strictly left to right, no precedence
//   term       = "(" condition ")" | comparison
//   comparison = quoted operator quoted
//   quoted     = '"' { char | '""' } '"'           ; '""' inside stands for one '"'
//   operator   = chars up to the next '"' or space: "=" "<>" "<" "<=" ">" ">="
//   connective = chars up to the next '"' or space: "and" | "or"
//
// The whole text is read as "(" text ")"; anything left unconsumed makes the answer ERROR.
// Every step answers 1 (true), 0 (false) or -1 (error), and an error ends the parse at once.
#include "engine/script/condition.h"

namespace wyx::script {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  int Condition() {
    int value = Term();
    if (value < 0) return -1;
    for (;;) {
      SkipSpaces();
      if (s_.empty() || s_.front() == ')') return value;
      const std::string_view word = Word();
      const int term = Term();
      if (term < 0) return -1;
      if (word == "and") {
        value = (value == 1 && term == 1) ? 1 : 0;
      } else if (word == "or") {
        value = (value == 1 || term == 1) ? 1 : 0;
      } else {
        return -1;
      }
    }
  }

  bool Done() const { return s_.empty(); }

 private:
  int Term() {
    SkipSpaces();
    if (s_.empty()) return -1;
    if (s_.front() == '(') {
      if (++depth_ > kMaxConditionDepth + 1) return -1;  // +1: the wrapping parentheses
      s_.remove_prefix(1);
      const int value = Condition();
      if (value < 0) return -1;
      SkipSpaces();
      if (s_.empty() || s_.front() != ')') return -1;
      s_.remove_prefix(1);
      --depth_;
      return value;
    }
    if (s_.front() == '"') return Comparison();
    return -1;
  }

  int Comparison() {
    SkipSpaces();
    std::string left, right;
    if (!Quoted(left)) return -1;
    SkipSpaces();
    const std::string_view op = Word();
    SkipSpaces();
    if (!Quoted(right)) return -1;
    SkipSpaces();
    // string_view compares bytes as unsigned values; a prefix is the smaller text.
    const int c = std::string_view(left).compare(right);
    if (op == "=") return c == 0;
    if (op == "<>") return c != 0;
    if (op == "<") return c < 0;
    if (op == "<=") return c <= 0;
    if (op == ">") return c > 0;
    if (op == ">=") return c >= 0;
    return -1;
  }

  // Reads a quoted text; without its closing quote nothing is consumed and the answer is false.
  bool Quoted(std::string& out) {
    if (s_.empty() || s_.front() != '"') return false;
    out.clear();
    for (size_t i = 1; i < s_.size();) {
      if (s_[i] == '"') {
        if (i + 1 < s_.size() && s_[i + 1] == '"') {
          out += '"';
          i += 2;
          continue;
        }
        s_.remove_prefix(i + 1);
        return true;
      }
      out += s_[i++];
    }
    return false;
  }

  // Operators and connectives run up to the next double quote or space, or the end.
  std::string_view Word() {
    size_t n = 0;
    while (n < s_.size() && s_[n] != '"' && s_[n] != ' ') ++n;
    const std::string_view w = s_.substr(0, n);
    s_.remove_prefix(n);
    return w;
  }

  void SkipSpaces() {
    size_t n = 0;
    while (n < s_.size() && s_[n] == ' ') ++n;
    s_.remove_prefix(n);
  }

  std::string_view s_;
  int depth_ = 0;
};

}  // namespace

std::string Evaluate(std::string_view condition) {
  std::string wrapped;
  wrapped.reserve(condition.size() + 2);
  wrapped += '(';
  wrapped += condition;
  wrapped += ')';
  Parser parser(wrapped);
  const int outcome = parser.Condition();
  if (!parser.Done() || outcome < 0) return "ERROR";
  return outcome == 1 ? "TRUE" : "FALSE";
}

bool IsValidExpression(std::string_view condition) {
  std::string text(condition);
  for (char& c : text)
    if (c == '$') c = '"';
  return Evaluate(text) != "ERROR";
}

}  // namespace wyx::script
