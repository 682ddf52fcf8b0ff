// The conditional-expression evaluator and the formatted-text expander of the installer.
#include "platform/msi/call/condition.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include "platform/win/text.h"

namespace wyx::msi::detail {

namespace {

// A value: an integer or a text (a property whose value reads as an integer is an integer).
struct Value {
  bool isInt = false;
  int64_t i = 0;
  std::string s;
  bool Truth() const { return isInt ? i != 0 : !s.empty(); }
};

bool ParseInt(std::string_view t, int64_t& out) {
  if (t.empty()) return false;
  size_t p = 0;
  bool neg = false;
  if (t[0] == '-') {
    neg = true;
    p = 1;
  }
  // With at most 18 digits, v stays below 10^18, under the int64_t limit of about 9.22·10^18, so
  // the loop below cannot overflow. A bare "-" or a 19-digit number is refused and leaves out
  // untouched.
  if (p >= t.size() || t.size() - p > 18) return false;
  int64_t v = 0;
  for (; p < t.size(); ++p) {
    if (!std::isdigit(static_cast<unsigned char>(t[p]))) return false;
    v = v * 10 + (t[p] - '0');
  }
  out = neg ? -v : v;
  return true;
}

// Property and environment values come through here. "42" and "-7" become integers, while "", "4
// 2" and "+5" stay texts, so an unset property is an empty text that reads as false.
Value FromText(std::string text) {
  Value v;
  if (ParseInt(text, v.i)) {
    v.isInt = true;
  } else {
    v.s = std::move(text);
  }
  return v;
}

class Parser {
 public:
  // The parser keeps references to text and ctx but owns neither, so both must outlive it;
  // EvaluateCondition uses it only as a temporary.
  Parser(std::string_view text, const ConditionContext& ctx) : t_(text), ctx_(ctx) {}

  // The truth of the whole text; nullopt when it does not follow the grammar.
  std::optional<bool> Parse() {
    bool v = Imp();
    Skip();
    // After the top-level Imp, any leftover text other than whitespace (for example the ")" in
    // "A)") makes the expression fail the grammar.
    if (bad_ || p_ != t_.size()) return std::nullopt;
    return v;
  }

 private:
  // A damaged or hostile row must not nest the parse deeper than the stack allows: beyond this
  // depth of parentheses and NOTs the text does not follow the grammar.
  static constexpr int kMaxDepth = 200;
  // Counts one nesting level for as long as it lives. The constructor raises depth_ and marks the
  // parse bad past kMaxDepth, and the destructor lowers depth_ again on every return path.
  struct Nest {
    explicit Nest(Parser& p) : parser(p) {
      if (++parser.depth_ > kMaxDepth) parser.bad_ = true;
    }
    ~Nest() { --parser.depth_; }
    Parser& parser;
  };

  void Skip() {
    while (p_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[p_]))) ++p_;
  }
  // Marks the text as not following the grammar; the parse then winds up without reading on.
  template <class T>
  T Bad(T fallback) {
    bad_ = true;
    return fallback;
  }
  // A keyword at the current position, followed by a non-name character (none after a fault).
  bool Keyword(std::string_view word) {
    if (bad_) return false;
    Skip();
    if (t_.size() - p_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (win::AsciiUpper(t_[p_ + i]) != word[i]) return false;
    size_t e = p_ + word.size();
    // Only the text side is upper-cased, so callers must pass word in upper case. This check keeps
    // "ORDER" or "AND_X" from being read as OR or AND followed by a name.
    if (e < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[e])) || t_[e] == '_' || t_[e] == '.')) return false;
    p_ = e;
    return true;
  }
  // Each level reads its operands from the next tighter level and folds them left to right, so "A
  // OR B AND C" groups as A OR (B AND C). Once bad_ is set, Keyword returns false and every loop
  // ends.
  bool Imp() {
    bool a = Eqv();
    while (Keyword("IMP")) {
      bool b = Eqv();
      // This is material implication: the result is false only for true IMP false.
      a = !a || b;
    }
    return a;
  }
  bool Eqv() {
    bool a = Xor();
    while (Keyword("EQV")) {
      bool b = Xor();
      a = a == b;
    }
    return a;
  }
  bool Xor() {
    bool a = Or();
    while (Keyword("XOR")) {
      bool b = Or();
      a = a != b;
    }
    return a;
  }
  bool Or() {
    bool a = And();
    while (Keyword("OR")) {
      bool b = And();
      a = a || b;
    }
    return a;
  }
  bool And() {
    bool a = Not();
    while (Keyword("AND")) {
      bool b = Not();
      a = a && b;
    }
    return a;
  }
  bool Not() {
    if (Keyword("NOT")) {
      Nest nest(*this);
      // Once the depth limit has marked the parse bad, the recursion stops here instead of going
      // deeper.
      return !bad_ && !Not();
    }
    return Comparison();
  }
  bool Comparison() {
    Skip();
    if (p_ < t_.size() && t_[p_] == '(') {
      ++p_;
      Nest nest(*this);
      if (bad_) return false;
      bool v = Imp();
      Skip();
      if (p_ >= t_.size() || t_[p_] != ')') return Bad(false);
      ++p_;
      return v;
    }
    Value a = Operand();
    Skip();
    bool noCase = false;
    // save is taken before the optional '~' so a lone value can step back to it. A '~' with no
    // operator after it fails the grammar.
    size_t save = p_;
    if (p_ < t_.size() && t_[p_] == '~') {
      noCase = true;
      ++p_;
    }
    std::string op;
    // Two-character operators come first so that "<=" is not read as "<" followed by an operand
    // starting with "=".
    static const char* const kOps[] = {"<>", "<=", ">=", "><", "<<", ">>", "=", "<", ">"};
    for (const char* o : kOps) {
      std::string_view ov(o);
      if (t_.substr(p_, ov.size()) == ov) {
        op = o;
        p_ += ov.size();
        break;
      }
    }
    if (op.empty()) {
      if (noCase) return Bad(false);
      p_ = save;
      return a.Truth();
    }
    Value b = Operand();
    return Compare(a, op, b, noCase);
  }
  static bool Compare(const Value& a, const std::string& op, const Value& b, bool noCase) {
    if (a.isInt && b.isInt) {
      if (op == "=") return a.i == b.i;
      if (op == "<>") return a.i != b.i;
      if (op == "<") return a.i < b.i;
      if (op == "<=") return a.i <= b.i;
      if (op == ">") return a.i > b.i;
      if (op == ">=") return a.i >= b.i;
      if (op == "><") return (a.i & b.i) != 0;
      // For integers, "<<" compares the high 16-bit word and ">>" the low word. With a =
      // 0x00030005, both "a << 3" and "a >> 5" hold.
      if (op == "<<") return ((a.i >> 16) & 0xFFFF) == b.i;
      if (op == ">>") return (a.i & 0xFFFF) == b.i;
      return false;
    }
    if (a.isInt != b.isInt) {
      // A text and an integer: only inequality holds (an empty text never equals a number).
      return op == "<>";
    }
    // "~" lowers both texts in ASCII before comparing, so "Abc" ~= "aBC" holds; the ordering
    // operators then compare bytes.
    std::string x = noCase ? win::ToLowerAscii(a.s) : a.s;
    std::string y = noCase ? win::ToLowerAscii(b.s) : b.s;
    if (op == "=") return x == y;
    if (op == "<>") return x != y;
    if (op == "<") return x < y;
    if (op == "<=") return x <= y;
    if (op == ">") return x > y;
    if (op == ">=") return x >= y;
    // For texts, "><" tests containment, "<<" a prefix and ">>" a suffix. For example, "setup.exe"
    // >> ".exe" holds.
    if (op == "><") return x.find(y) != std::string::npos;
    if (op == "<<") return x.compare(0, y.size(), y) == 0;
    if (op == ">>") return x.size() >= y.size() && x.compare(x.size() - y.size(), y.size(), y) == 0;
    return false;
  }
  std::string Name() {
    size_t s = p_;
    while (p_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[p_])) || t_[p_] == '_' || t_[p_] == '.')) ++p_;
    // An empty name, as after a lone "%" or "$" followed by a space, fails the grammar.
    if (p_ == s) return Bad(std::string());
    return std::string(t_.substr(s, p_ - s));
  }
  Value Operand() {
    Skip();
    if (p_ >= t_.size()) return Bad(Value{});
    char c = t_[p_];
    if (c == '"') {
      // Quoted text has no escape and ends at the next quote. It stays text even when it reads as
      // a number, so "12" compared with 12 satisfies only "<>".
      size_t e = t_.find('"', p_ + 1);
      if (e == std::string_view::npos) return Bad(Value{});
      Value v;
      v.s = std::string(t_.substr(p_ + 1, e - p_ - 1));
      p_ = e + 1;
      return v;
    }
    // A '-' belongs to the number only when a digit follows it. A run of more than 18 digits fails
    // in ParseInt.
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && p_ + 1 < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_ + 1])))) {
      size_t s = p_++;
      while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) ++p_;
      Value v;
      if (!ParseInt(t_.substr(s, p_ - s), v.i)) return Bad(Value{});
      v.isInt = true;
      return v;
    }
    if (c == '%') {
      ++p_;
      std::string name = Name();
      auto env = ctx_.environment ? ctx_.environment(name) : std::nullopt;
      return FromText(env.value_or(""));
    }
    if (c == '$' || c == '?' || c == '&' || c == '!') {
      ++p_;
      std::string name = Name();
      Value v;
      v.isInt = true;
      bool feature = c == '&' || c == '!';
      bool installed = c == '?' || c == '!';
      // Without a state callback, every state reads as INSTALLSTATE_UNKNOWN.
      v.i = ctx_.state ? ctx_.state(name, feature, installed) : INSTALLSTATE_UNKNOWN;
      return v;
    }
    std::string name = Name();
    return FromText(ctx_.property ? ctx_.property(name) : std::string());
  }

  std::string_view t_;
  const ConditionContext& ctx_;
  size_t p_ = 0;
  bool bad_ = false;
  int depth_ = 0;
};

}  // namespace

int EvaluateCondition(std::string_view expression, const ConditionContext& context) {
  bool blank = true;
  for (char c : expression)
    if (!std::isspace(static_cast<unsigned char>(c))) blank = false;
  // An empty or whitespace-only expression gives MSICONDITION_NONE without parsing. SuccessResult
  // treats that result like true.
  if (blank) return MSICONDITION_NONE;
  std::optional<bool> truth = Parser(expression, context).Parse();
  if (!truth) return MSICONDITION_ERROR;
  return *truth ? MSICONDITION_TRUE : MSICONDITION_FALSE;
}

std::string FormatText(std::string_view text, const ConditionContext& context) {
  std::string out;
  for (size_t p = 0; p < text.size(); ++p) {
    char c = text[p];
    // Braces are dropped wherever they appear, not only in matched pairs, so "{a}b}" gives "ab".
    if (c == '{' || c == '}') continue;
    if (c != '[') {
      out += c;
      continue;
    }
    size_t e = text.find(']', p + 1);
    // An unterminated '[' copies the rest of the text, bracket included, and ends the expansion.
    if (e == std::string_view::npos) {
      out += text.substr(p);
      break;
    }
    std::string_view ref = text.substr(p + 1, e - p - 1);
    // p moves to the ']' and the loop increment then steps past it, so "[]" yields nothing.
    p = e;
    if (ref.empty()) continue;
    // "[\c]" emits only the first character after the backslash.
    if (ref[0] == '\\') {
      if (ref.size() > 1) out += ref[1];
    } else if (ref == "~") {
      out += '\0';
    } else if (ref[0] == '%') {
      auto env = context.environment ? context.environment(ref.substr(1)) : std::nullopt;
      out += env.value_or("");
    } else if (ref[0] == '#' || ref[0] == '!') {
      if (context.filePath) out += context.filePath(ref.substr(1));
    } else if (ref[0] == '$') {
      if (context.componentFolder) out += context.componentFolder(ref.substr(1));
    } else {
      // A reference with none of the prefixes above, such as "[INSTALLDIR]", is looked up as a
      // property. With no property callback it expands to "".
      if (context.property) out += context.property(ref);
    }
  }
  return out;
}

}  // namespace wyx::msi::detail
