// The designer file's text form, parsed into a DfmObject tree.
//
// Text form grammar (tokens are separated by blanks and line ends):
//   file       := object
//   object     := ("object" | "inherited" | "inline") [ident ":"] ident ["[" integer "]"]
//                 property* object* "end"
//   property   := qualname "=" value
//   qualname   := ident ("." ident)*
//   value      := ["-"] number | string | qualname | set | list | binary | collection
//   number     := digits | "$" hexdigits | digits "." digits [("e"|"E") ["+"|"-"] digits]
//   string     := part+ ("+" part+)*        part := "'" (char | "''")* "'" | "#" (digits | "$" hexdigits)
//   set        := "[" [ident ("," ident)*] "]"
//   list       := "(" value* ")"
//   binary     := "{" hexdigit-pairs "}"
//   collection := "<" ("item" ["[" integer "]"] property* "end")* ">"
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/dfm.h"
#include "platform/ui/dfm_chars.h"
#include "platform/win/code_page_1252.h"
#include "platform/win/text.h"

namespace wyx::ui {

namespace {

using dfm_detail::AppendUtf16;
using win::Cp1252ToUtf8;
using dfm_detail::kMaxDepth;
using win::HexDigitValue;

// Only ASCII letters and the underscore can start a name, so any byte of 0x80 or above ends an
// identifier and is never part of one.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }


class TextParser {
 public:
  // A leading UTF-8 byte-order mark sets utf8_, so quoted strings are taken as UTF-8; without it
  // they are converted from code page 1252. The mark is dropped so the grammar starts on the first
  // keyword.
  TextParser(std::string_view data, const std::string& file) : file_(file) {
    if (data.size() >= 3 && data.substr(0, 3) == "\xEF\xBB\xBF") {
      utf8_ = true;
      data.remove_prefix(3);
    }
    s_ = data;
  }

  // Exactly one root object is read; only blanks may follow its "end", otherwise the parse fails
  // with the line where the extra text starts.
  DfmObject File() {
    DfmObject root = Object(0);
    Blank();
    if (pos_ < s_.size()) Fail("end of file after the last \"end\"");
    return root;
  }

 private:
  // Every syntax error leaves through here as a DfmError carrying the file name and the current
  // line.
  [[noreturn]] void Fail(const std::string& expected) {
    throw DfmError(file_, line_, "expected " + expected);
  }

  // Only '\n' advances line_, so "\r\n" counts as one line and a lone '\r' counts as none.
  void Blank() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') ++line_;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') ++pos_;
      else break;
    }
  }
  bool AtEnd() {
    Blank();
    return pos_ >= s_.size();
  }
  char Peek() {
    Blank();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  bool Accept(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  void Expect(char c, const std::string& what) {
    if (!Accept(c)) Fail(what);
  }
  std::string Ident(const char* what) {
    Blank();
    if (pos_ >= s_.size() || !IsIdentStart(s_[pos_])) Fail(what);
    std::size_t b = pos_;
    while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(b, pos_ - b));
  }
  // Case-insensitive whole-word test that consumes nothing: "End" and "END" match "end", but
  // "endX" does not. Callers then call Ident("") to consume the word; the empty message can never
  // show, because the match proves that an identifier starts here.
  bool PeekWord(std::string_view word) {
    Blank();
    if (s_.size() - pos_ < word.size() || !EqualsNoCase(s_.substr(pos_, word.size()), word)) return false;
    std::size_t e = pos_ + word.size();
    return e >= s_.size() || !IsIdentChar(s_[e]);
  }

  // depth is 0 for the root, so the check allows 201 levels of nested objects.
  DfmObject Object(int depth) {
    if (depth > kMaxDepth) Fail("less deeply nested objects");
    DfmObject obj;
    // line_ is read before PeekWord skips any blanks. For a nested object the parent's PeekWord
    // has already skipped them, so this is the keyword's line.
    obj.line = line_;
    if (PeekWord("object")) obj.flavour = DfmObject::Flavour::Object;
    else if (PeekWord("inherited")) obj.flavour = DfmObject::Flavour::Inherited;
    else if (PeekWord("inline")) obj.flavour = DfmObject::Flavour::Inline;
    else Fail("\"object\", \"inherited\" or \"inline\"");
    // Consumes the keyword that PeekWord just matched.
    Ident("");
    // "Button1: TButton" gives a name and a class, while a bare "TButton" sets only the class
    // name.
    std::string first = Ident("an object name or class name");
    if (Accept(':')) {
      obj.name = first;
      obj.class_name = Ident("a class name after \":\"");
    } else {
      obj.class_name = first;
    }
    if (Accept('[')) {
      DfmValue v = Number();
      obj.index = v.integer;
      Expect(']', "\"]\" after the child position");
    }
    for (;;) {
      // Running out of input inside an object names the object, or its class when it has no name,
      // in the error.
      if (AtEnd()) Fail("\"end\" of object " + (obj.name.empty() ? obj.class_name : obj.name));
      if (PeekWord("end")) {
        Ident("");
        return obj;
      }
      if (PeekWord("object") || PeekWord("inherited") || PeekWord("inline")) {
        obj.children.push_back(Object(depth + 1));
        continue;
      }
      // Properties must all come before the first nested object; a property after a child is
      // rejected here.
      if (!obj.children.empty()) Fail("\"end\" or a nested object after the nested objects");
      obj.properties.push_back(Property(depth));
    }
  }

  DfmProperty Property(int depth) {
    DfmProperty p;
    p.line = line_;
    // Peek and Ident skip blanks, so "Font . Name" is accepted and stored without the blanks as
    // "Font.Name".
    p.name = Ident("a property name, a nested object or \"end\"");
    while (Peek() == '.') {
      ++pos_;
      p.name += "." + Ident("a property name after \".\"");
    }
    Expect('=', "\"=\" after property " + p.name);
    p.value = Value(depth);
    return p;
  }

  // The '-' must touch the digits, because no blanks are skipped after it.
  DfmValue Number() {
    Blank();
    DfmValue v;
    bool neg = false;
    if (pos_ < s_.size() && s_[pos_] == '-') {
      neg = true;
      ++pos_;
    }
    if (pos_ < s_.size() && s_[pos_] == '$') {
      ++pos_;
      std::size_t b = pos_;
      std::uint64_t n = 0;
      while (pos_ < s_.size() && HexDigitValue(s_[pos_]) >= 0) {
        n = n * 16 + HexDigitValue(s_[pos_++]);
        // The length is checked after each digit is added, so a 17th digit fails; 16 digits cannot
        // overflow the 64-bit accumulator.
        if (pos_ - b > 16) Fail("a hexadecimal number of at most 16 digits");
      }
      if (pos_ == b) Fail("hexadecimal digits after \"$\"");
      // Hexadecimal numbers of up to 8 digits are 32-bit values ($FFFFFFFF is -1).
      std::int64_t value = pos_ - b <= 8 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(n))
                                          : static_cast<std::int64_t>(n);
      // The sign is applied after the 32-bit reinterpretation, so -$FFFFFFFF becomes -(-1) = 1 and
      // -$10 becomes -16.
      v.integer = neg ? -value : value;
      return v;
    }
    std::size_t b = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    if (pos_ == b) Fail("a number");
    bool real = false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      real = true;
      ++pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      real = true;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      std::size_t eb = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      if (pos_ == eb) Fail("exponent digits");
    }
    std::string text(s_.substr(b, pos_ - b));
    if (real) {
      v.kind = DfmValue::Kind::Float;
      // strtod reads only the unsigned text, so the sign is applied here: "-1.5e3" gives -1500.0.
      // An exponent too large for a double gives infinity and fails on the next line.
      v.real = std::strtod(text.c_str(), nullptr) * (neg ? -1 : 1);
      if (!std::isfinite(v.real)) Fail("a number within the range of floating-point numbers");
      // Currency and date suffixes of the class library's writer.
      if (pos_ < s_.size() && (s_[pos_] == 'c' || s_[pos_] == 'd' || s_[pos_] == 's')) ++pos_;
      return v;
    }
    // 19 digits is the most that can still fit a 64-bit value. strtoll then sets errno when the
    // text is above the signed maximum, for example 9999999999999999999.
    if (text.size() > 19) Fail("an integer of at most 19 digits");
    errno = 0;
    long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (errno) Fail("an integer within 64 bits");
    v.integer = neg ? -n : n;
    return v;
  }

  // Parts inside one run must touch, as in 'a'#13#10'b'; parts on other lines need a '+'. Adjacent
  // #codes collect as UTF-16 units and are flushed before each quoted part and at the end of the
  // run, so #$D83D#$DE00 joins into one code point.
  std::string StringValue() {
    std::string out;
    for (;;) {
      // One run of quoted parts and #codes; codes gather as UTF-16 units.
      std::vector<std::uint32_t> units;
      bool any = false;
      for (;;) {
        if (pos_ < s_.size() && s_[pos_] == '\'') {
          AppendUtf16(out, units);
          units.clear();
          ++pos_;
          std::string raw;
          for (;;) {
            // A quoted part cannot span lines; a line end inside it is reported as an unclosed
            // string.
            if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r') Fail("\"'\" to end the string");
            if (s_[pos_] == '\'') {
              // A doubled quote stands for one quote character: 'it''s' reads as it's.
              if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                raw += '\'';
                pos_ += 2;
                continue;
              }
              ++pos_;
              break;
            }
            raw += s_[pos_++];
          }
          out += utf8_ ? raw : Cp1252ToUtf8(raw);
          any = true;
        } else if (pos_ < s_.size() && s_[pos_] == '#') {
          ++pos_;
          std::uint32_t n = 0;
          std::size_t b = pos_;
          if (pos_ < s_.size() && s_[pos_] == '$') {
            ++pos_;
            b = pos_;
            while (pos_ < s_.size() && HexDigitValue(s_[pos_]) >= 0 && pos_ - b < 6) n = n * 16 + HexDigitValue(s_[pos_++]);
          } else {
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && pos_ - b < 7) n = n * 10 + (s_[pos_++] - '0');
          }
          if (pos_ == b) Fail("a character code after \"#\"");
          if (n > 0xFFFF) Fail("a character code up to 65535");
          units.push_back(n);
          any = true;
        } else {
          break;
        }
      }
      AppendUtf16(out, units);
      // On entry Value has already seen a ' or #, so only a '+' followed by no part can reach this
      // failure.
      if (!any) Fail("a string after \"+\"");
      // Accept skips blanks, and those blanks may cross line ends. When no '+' follows, pos_ and
      // line_ go back together so the caller reads those blanks again with the line count kept in
      // step.
      std::size_t save = pos_;
      int save_line = line_;
      if (Accept('+')) {
        // Skips blanks after the '+' so the next part may stand on a following line.
        Blank();
        continue;
      }
      pos_ = save;
      line_ = save_line;
      return out;
    }
  }

  // The first character after any blanks picks the kind: a sign, '$' or digit gives a number, a
  // quote or '#' gives a string, and a letter gives a dotted name such as clNone. The brackets [ (
  // { < open a set, a list, binary data and a collection.
  DfmValue Value(int depth) {
    if (depth > kMaxDepth) Fail("less deeply nested values");
    char c = Peek();
    DfmValue v;
    if (c == '-' || c == '$' || (c >= '0' && c <= '9')) return Number();
    if (c == '\'' || c == '#') {
      v.kind = DfmValue::Kind::String;
      v.text = StringValue();
      return v;
    }
    if (IsIdentStart(c)) {
      v.kind = DfmValue::Kind::Ident;
      v.text = Ident("");
      while (Peek() == '.') {
        ++pos_;
        v.text += "." + Ident("a name after \".\"");
      }
      return v;
    }
    if (Accept('[')) {
      v.kind = DfmValue::Kind::Set;
      if (Accept(']')) return v;
      for (;;) {
        v.set.push_back(Ident("a set element"));
        if (Accept(']')) return v;
        Expect(',', "\",\" or \"]\" in a set");
      }
    }
    if (Accept('(')) {
      v.kind = DfmValue::Kind::List;
      // List elements may be values of any kind, including nested lists; each is parsed one level
      // deeper against kMaxDepth.
      while (!Accept(')')) {
        if (AtEnd()) Fail("\")\" to end the list");
        v.list.push_back(Value(depth + 1));
      }
      return v;
    }
    if (Accept('{')) {
      v.kind = DfmValue::Kind::Binary;
      for (;;) {
        // Peek skips blanks before each pair, so binary data may wrap across lines, but the two
        // digits of a pair must touch: "{0A 1B}" gives two bytes, and "{0 A}" fails.
        char h = Peek();
        if (h == '}') {
          ++pos_;
          return v;
        }
        int hi = HexDigitValue(h);
        if (hi < 0) Fail("hexadecimal digits or \"}\" in binary data");
        ++pos_;
        int lo = pos_ < s_.size() ? HexDigitValue(s_[pos_]) : -1;
        if (lo < 0) Fail("an even number of hexadecimal digits in binary data");
        ++pos_;
        v.text += static_cast<char>(hi * 16 + lo);
      }
    }
    if (Accept('<')) {
      v.kind = DfmValue::Kind::Collection;
      for (;;) {
        if (Accept('>')) return v;
        if (!PeekWord("item")) Fail("\"item\" or \">\" in a collection");
        Ident("");
        DfmItem item;
        if (Accept('[')) {
          // The item's order is optional; properties inside an item are parsed one level deeper
          // than the collection.
          item.order = Number().integer;
          Expect(']', "\"]\" after the item's order");
        }
        for (;;) {
          if (AtEnd()) Fail("\"end\" of a collection item");
          if (PeekWord("end")) {
            Ident("");
            break;
          }
          item.properties.push_back(Property(depth + 1));
        }
        v.items.push_back(std::move(item));
      }
    }
    // Fail never returns, so no value is needed after it.
    Fail("a property value");
  }

  // A view into the caller's data; that data must outlive the parser.
  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
  bool utf8_ = false;
  // A reference to the caller's string, kept only for error messages.
  const std::string& file_;
};

}  // namespace

// The parser is a temporary that lives for this one call, so file_ and s_ stay valid while File()
// runs.
DfmObject ParseDfmText(std::string_view data, const std::string& file) { return TextParser(data, file).File(); }

}  // namespace wyx::ui
