// Designer-file reader, text and binary forms, and the loader into the form model.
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
// Binary form: "TPF0", then object := [prefix] shortstring(class) shortstring(name)
// property* 0 object* 0, property := shortstring(name) value, value := type byte + data.
#include "platform/ui/dfm.h"

#include <cmath>
#include <functional>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "platform/win/text.h"

namespace wyx::ui {

DfmError::DfmError(const std::string& f, int l, const std::string& what)
    : std::runtime_error(f + "(" + std::to_string(l) + "): " + what), file(f), line(l) {}

bool DfmValue::operator==(const DfmValue& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Integer: return integer == o.integer;
    case Kind::Float: return real == o.real || std::fabs(real - o.real) <= 1e-12 * std::fabs(real);
    case Kind::String:
    case Kind::Ident:
    case Kind::Binary: return text == o.text;
    case Kind::Set: return set == o.set;
    case Kind::List: return list == o.list;
    case Kind::Collection: return items == o.items;
  }
  return false;
}

namespace {

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 bytes 0x80..0x9F; the rest maps to the same code point. The five bytes 1252
// leaves unassigned become the C1 controls of the same number, as Windows converts them.
const std::uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0xA0) AppendUtf8(out, kCp1252High[c - 0x80]);
    else AppendUtf8(out, c);
  }
  return out;
}

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf16(std::string& out, const std::vector<std::uint32_t>& units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
}

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
using win::HexDigitValue;

constexpr int kMaxDepth = 200;  // nesting of objects, lists and collections

// ---- text form --------------------------------------------------------------------------

class TextParser {
 public:
  TextParser(std::string_view data, const std::string& file) : file_(file) {
    if (data.size() >= 3 && data.substr(0, 3) == "\xEF\xBB\xBF") {
      utf8_ = true;
      data.remove_prefix(3);
    }
    s_ = data;
  }

  DfmObject File() {
    DfmObject root = Object(0);
    Blank();
    if (pos_ < s_.size()) Fail("end of file after the last \"end\"");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& expected) {
    throw DfmError(file_, line_, "expected " + expected);
  }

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
  bool PeekWord(std::string_view word) {
    Blank();
    if (s_.size() - pos_ < word.size() || !EqualsNoCase(s_.substr(pos_, word.size()), word)) return false;
    std::size_t e = pos_ + word.size();
    return e >= s_.size() || !IsIdentChar(s_[e]);
  }

  DfmObject Object(int depth) {
    if (depth > kMaxDepth) Fail("less deeply nested objects");
    DfmObject obj;
    obj.line = line_;
    if (PeekWord("object")) obj.flavour = DfmObject::Flavour::Object;
    else if (PeekWord("inherited")) obj.flavour = DfmObject::Flavour::Inherited;
    else if (PeekWord("inline")) obj.flavour = DfmObject::Flavour::Inline;
    else Fail("\"object\", \"inherited\" or \"inline\"");
    Ident("");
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
      if (AtEnd()) Fail("\"end\" of object " + (obj.name.empty() ? obj.class_name : obj.name));
      if (PeekWord("end")) {
        Ident("");
        return obj;
      }
      if (PeekWord("object") || PeekWord("inherited") || PeekWord("inline")) {
        obj.children.push_back(Object(depth + 1));
        continue;
      }
      if (!obj.children.empty()) Fail("\"end\" or a nested object after the nested objects");
      obj.properties.push_back(Property(depth));
    }
  }

  DfmProperty Property(int depth) {
    DfmProperty p;
    p.line = line_;
    p.name = Ident("a property name, a nested object or \"end\"");
    while (Peek() == '.') {
      ++pos_;
      p.name += "." + Ident("a property name after \".\"");
    }
    Expect('=', "\"=\" after property " + p.name);
    p.value = Value(depth);
    return p;
  }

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
        if (pos_ - b > 16) Fail("a hexadecimal number of at most 16 digits");
      }
      if (pos_ == b) Fail("hexadecimal digits after \"$\"");
      // Hexadecimal numbers of up to 8 digits are 32-bit values ($FFFFFFFF is -1).
      std::int64_t value = pos_ - b <= 8 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(n))
                                          : static_cast<std::int64_t>(n);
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
      v.real = std::strtod(text.c_str(), nullptr) * (neg ? -1 : 1);
      if (!std::isfinite(v.real)) Fail("a number within the range of floating-point numbers");
      // Currency and date suffixes of the class library's writer.
      if (pos_ < s_.size() && (s_[pos_] == 'c' || s_[pos_] == 'd' || s_[pos_] == 's')) ++pos_;
      return v;
    }
    if (text.size() > 19) Fail("an integer of at most 19 digits");
    errno = 0;
    long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (errno) Fail("an integer within 64 bits");
    v.integer = neg ? -n : n;
    return v;
  }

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
            if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r') Fail("\"'\" to end the string");
            if (s_[pos_] == '\'') {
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
      if (!any) Fail("a string after \"+\"");
      std::size_t save = pos_;
      int save_line = line_;
      if (Accept('+')) {
        Blank();
        continue;
      }
      pos_ = save;
      line_ = save_line;
      return out;
    }
  }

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
      while (!Accept(')')) {
        if (AtEnd()) Fail("\")\" to end the list");
        v.list.push_back(Value(depth + 1));
      }
      return v;
    }
    if (Accept('{')) {
      v.kind = DfmValue::Kind::Binary;
      for (;;) {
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
    Fail("a property value");
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
  bool utf8_ = false;
  const std::string& file_;
};

// ---- binary form ------------------------------------------------------------------------

enum : unsigned char {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
  vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
  vaCollection = 14, vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19,
  vaUTF8String = 20, vaDouble = 21,
};

class BinaryParser {
 public:
  BinaryParser(std::string_view data, const std::string& file) : s_(data), file_(file) {}

  DfmObject File() {
    if (s_.size() < 4 || s_.substr(0, 4) != "TPF0") Fail("the signature \"TPF0\"");
    pos_ = 4;
    DfmObject root = Object(0);
    return root;  // bytes after the root object are ignored, as the class library does
  }

 private:
  [[noreturn]] void Fail(const std::string& expected) {
    throw DfmError(file_, static_cast<int>(pos_), "expected " + expected);
  }
  unsigned char Byte(const char* what) {
    if (pos_ >= s_.size()) Fail(what);
    return static_cast<unsigned char>(s_[pos_++]);
  }
  std::string_view Bytes(std::uint64_t n, const char* what) {
    if (n > s_.size() - pos_) Fail(what);
    auto out = s_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  std::uint64_t Le(int n, const char* what) {
    auto b = Bytes(n, what);
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[i]);
    return v;
  }
  std::string Short(const char* what) {
    unsigned char n = Byte(what);
    return std::string(Bytes(n, what));
  }
  std::int64_t Integer(unsigned char type) {
    switch (type) {
      case vaInt8: return static_cast<std::int8_t>(Le(1, "an 8-bit integer"));
      case vaInt16: return static_cast<std::int16_t>(Le(2, "a 16-bit integer"));
      case vaInt32: return static_cast<std::int32_t>(Le(4, "a 32-bit integer"));
      case vaInt64: return static_cast<std::int64_t>(Le(8, "a 64-bit integer"));
    }
    --pos_;
    Fail("an integer value");
  }

  DfmObject Object(int depth) {
    if (depth > kMaxDepth) Fail("less deeply nested objects");
    DfmObject obj;
    obj.line = static_cast<int>(pos_);
    if (pos_ < s_.size() && (static_cast<unsigned char>(s_[pos_]) & 0xF0) == 0xF0) {
      unsigned char flags = Byte("") & 0x0F;
      if (flags & 4) obj.flavour = DfmObject::Flavour::Inline;
      else if (flags & 1) obj.flavour = DfmObject::Flavour::Inherited;
      if (flags & 2) obj.index = Integer(Byte("the child position"));
    }
    obj.class_name = Short("a class name");
    if (obj.class_name.empty()) Fail("a class name");
    obj.name = Short("an object name");
    while (Peek("a property name or the end of the properties") != 0) {
      DfmProperty p;
      p.line = static_cast<int>(pos_);
      p.name = Short("a property name");
      p.value = Value(depth);
      obj.properties.push_back(std::move(p));
    }
    ++pos_;
    while (Peek("a nested object or the end of the object") != 0) obj.children.push_back(Object(depth + 1));
    ++pos_;
    return obj;
  }

  unsigned char Peek(const char* what) {
    if (pos_ >= s_.size()) Fail(what);
    return static_cast<unsigned char>(s_[pos_]);
  }

  double Extended(std::string_view b) {
    std::uint64_t mant = 0;
    for (int i = 7; i >= 0; --i) mant = mant << 8 | static_cast<unsigned char>(b[i]);
    int se = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
    int exp = se & 0x7FFF;
    bool neg = se & 0x8000;
    if (exp == 0 && mant == 0) return neg ? -0.0 : 0.0;
    if (exp == 0x7FFF) Fail("a finite floating-point number");
    double v = std::ldexp(static_cast<double>(mant), exp - 16383 - 63);
    if (!std::isfinite(v)) Fail("a number within the range of floating-point numbers");
    return neg ? -v : v;
  }

  DfmValue Value(int depth) {
    if (depth > kMaxDepth) Fail("less deeply nested values");
    unsigned char type = Byte("a value type");
    DfmValue v;
    switch (type) {
      case vaInt8: case vaInt16: case vaInt32: case vaInt64:
        v.integer = Integer(type);
        return v;
      case vaExtended: v.kind = DfmValue::Kind::Float; v.real = Extended(Bytes(10, "a 10-byte number")); return v;
      case vaSingle: {
        v.kind = DfmValue::Kind::Float;
        std::uint32_t bits = static_cast<std::uint32_t>(Le(4, "a 4-byte number"));
        float f;
        std::memcpy(&f, &bits, 4);
        v.real = f;
        if (!std::isfinite(v.real)) Fail("a finite floating-point number");
        return v;
      }
      case vaDouble: case vaDate: {
        v.kind = DfmValue::Kind::Float;
        std::uint64_t bits = Le(8, "an 8-byte number");
        std::memcpy(&v.real, &bits, 8);
        if (!std::isfinite(v.real)) Fail("a finite floating-point number");
        return v;
      }
      case vaCurrency:
        v.kind = DfmValue::Kind::Float;
        v.real = static_cast<double>(static_cast<std::int64_t>(Le(8, "an 8-byte currency"))) / 10000.0;
        return v;
      case vaString: v.kind = DfmValue::Kind::String; v.text = Cp1252ToUtf8(Short("a string")); return v;
      case vaLString: {
        v.kind = DfmValue::Kind::String;
        auto n = Le(4, "a string length");
        v.text = Cp1252ToUtf8(Bytes(n, "string bytes as many as its length says"));
        return v;
      }
      case vaUTF8String: {
        v.kind = DfmValue::Kind::String;
        auto n = Le(4, "a string length");
        v.text = std::string(Bytes(n, "string bytes as many as its length says"));
        return v;
      }
      case vaWString: {
        v.kind = DfmValue::Kind::String;
        auto n = Le(4, "a string length");
        if (n > (s_.size() - pos_) / 2) Fail("string characters as many as its length says");
        std::vector<std::uint32_t> units;
        for (std::uint64_t i = 0; i < n; ++i) units.push_back(static_cast<std::uint32_t>(Le(2, "")));
        AppendUtf16(v.text, units);
        return v;
      }
      case vaIdent: v.kind = DfmValue::Kind::Ident; v.text = Short("an identifier"); return v;
      case vaFalse: v.kind = DfmValue::Kind::Ident; v.text = "False"; return v;
      case vaTrue: v.kind = DfmValue::Kind::Ident; v.text = "True"; return v;
      case vaNil: v.kind = DfmValue::Kind::Ident; v.text = "nil"; return v;
      case vaNull: v.kind = DfmValue::Kind::Ident; v.text = "Null"; return v;
      case vaBinary: {
        v.kind = DfmValue::Kind::Binary;
        auto n = Le(4, "a binary length");
        v.text = std::string(Bytes(n, "binary bytes as many as its length says"));
        return v;
      }
      case vaSet:
        v.kind = DfmValue::Kind::Set;
        for (;;) {
          std::string e = Short("a set element");
          if (e.empty()) return v;
          v.set.push_back(std::move(e));
        }
      case vaList:
        v.kind = DfmValue::Kind::List;
        while (Peek("a list value or its end") != vaNull) v.list.push_back(Value(depth + 1));
        ++pos_;
        return v;
      case vaCollection:
        v.kind = DfmValue::Kind::Collection;
        while (Peek("a collection item or its end") != vaNull) {
          DfmItem item;
          unsigned char t = Peek("");
          if (t == vaInt8 || t == vaInt16 || t == vaInt32) {
            ++pos_;
            item.order = Integer(t);
          }
          if (Byte("a collection item") != vaList) {
            --pos_;
            Fail("a collection item");
          }
          while (Peek("an item property or the item's end") != 0) {
            DfmProperty p;
            p.line = static_cast<int>(pos_);
            p.name = Short("a property name");
            p.value = Value(depth + 1);
            item.properties.push_back(std::move(p));
          }
          ++pos_;
          v.items.push_back(std::move(item));
        }
        ++pos_;
        return v;
    }
    --pos_;
    Fail("a known value type (not " + std::to_string(type) + ")");
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  const std::string& file_;
};

// ---- binary writer ----------------------------------------------------------------------

void PutLe(std::string& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutShort(std::string& out, std::string_view s) {
  out += static_cast<char>(std::min<std::size_t>(s.size(), 255));
  out += s.substr(0, 255);
}
void PutInteger(std::string& out, std::int64_t v) {
  if (v >= -128 && v <= 127) { out += static_cast<char>(vaInt8); PutLe(out, static_cast<std::uint64_t>(v), 1); }
  else if (v >= -32768 && v <= 32767) { out += static_cast<char>(vaInt16); PutLe(out, static_cast<std::uint64_t>(v), 2); }
  else if (v >= INT32_MIN && v <= INT32_MAX) { out += static_cast<char>(vaInt32); PutLe(out, static_cast<std::uint64_t>(v), 4); }
  else { out += static_cast<char>(vaInt64); PutLe(out, static_cast<std::uint64_t>(v), 8); }
}
void PutValue(std::string& out, const DfmValue& v);
void PutProperties(std::string& out, const std::vector<DfmProperty>& props) {
  for (const auto& p : props) {
    PutShort(out, p.name);
    PutValue(out, p.value);
  }
  out += '\0';
}
void PutValue(std::string& out, const DfmValue& v) {
  switch (v.kind) {
    case DfmValue::Kind::Integer: PutInteger(out, v.integer); break;
    case DfmValue::Kind::Float: {
      out += static_cast<char>(vaDouble);
      std::uint64_t bits;
      std::memcpy(&bits, &v.real, 8);
      PutLe(out, bits, 8);
      break;
    }
    case DfmValue::Kind::String:
      out += static_cast<char>(vaUTF8String);
      PutLe(out, v.text.size(), 4);
      out += v.text;
      break;
    case DfmValue::Kind::Ident:
      if (v.text == "True") out += static_cast<char>(vaTrue);
      else if (v.text == "False") out += static_cast<char>(vaFalse);
      else if (v.text == "nil") out += static_cast<char>(vaNil);
      else { out += static_cast<char>(vaIdent); PutShort(out, v.text); }
      break;
    case DfmValue::Kind::Set:
      out += static_cast<char>(vaSet);
      for (const auto& e : v.set) PutShort(out, e);
      out += '\0';
      break;
    case DfmValue::Kind::List:
      out += static_cast<char>(vaList);
      for (const auto& e : v.list) PutValue(out, e);
      out += '\0';
      break;
    case DfmValue::Kind::Binary:
      out += static_cast<char>(vaBinary);
      PutLe(out, v.text.size(), 4);
      out += v.text;
      break;
    case DfmValue::Kind::Collection:
      out += static_cast<char>(vaCollection);
      for (const auto& item : v.items) {
        if (item.order) PutInteger(out, *item.order);
        out += static_cast<char>(vaList);
        PutProperties(out, item.properties);
      }
      out += '\0';
      break;
  }
}
void PutObject(std::string& out, const DfmObject& o) {
  int flags = (o.flavour == DfmObject::Flavour::Inherited ? 1 : 0) | (o.index ? 2 : 0) |
              (o.flavour == DfmObject::Flavour::Inline ? 4 : 0);
  // A class name of 240 characters or more would read as a prefix byte: give it an empty one.
  if (flags || o.class_name.size() >= 0xF0) {
    out += static_cast<char>(0xF0 | flags);
    if (o.index) PutInteger(out, *o.index);
  }
  PutShort(out, o.class_name);
  PutShort(out, o.name);
  PutProperties(out, o.properties);
  for (const auto& c : o.children) PutObject(out, c);
  out += '\0';
}

// ---- loading ----------------------------------------------------------------------------

std::string KeptText(const DfmValue& v) {
  switch (v.kind) {
    case DfmValue::Kind::Integer: return std::to_string(v.integer);
    case DfmValue::Kind::Float: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", v.real);
      return buf;
    }
    case DfmValue::Kind::String:
    case DfmValue::Kind::Ident: return v.text;
    case DfmValue::Kind::Set: {
      std::string s = "[";
      for (std::size_t i = 0; i < v.set.size(); ++i) s += (i ? "," : "") + v.set[i];
      return s + "]";
    }
    case DfmValue::Kind::List: {
      std::string s;
      for (const auto& e : v.list) s += KeptText(e) + "\r\n";
      return s;
    }
    case DfmValue::Kind::Binary: return {};
    case DfmValue::Kind::Collection: return "(" + std::to_string(v.items.size()) + " items)";
  }
  return {};
}

const char* KindName(PropKind k) {
  switch (k) {
    case PropKind::Integer: return "an integer";
    case PropKind::Boolean: return "True or False";
    case PropKind::Enum: return "an identifier";
    case PropKind::Set: return "a set";
    case PropKind::String: return "a string";
    case PropKind::Char: return "a character";
    case PropKind::Color: return "a colour";
    case PropKind::Component: return "a component name";
    case PropKind::Float: return "a number";
    case PropKind::Strings: return "a list of strings";
    case PropKind::Binary: return "binary data";
    case PropKind::Event: return "a handler name";
  }
  return "a value";
}

class Loader {
 public:
  Loader(Form& form, const std::string& file) : form_(form), file_(file) {}

  void Root(const DfmObject& root) {
    if (!root.name.empty() && form_.Name().empty()) form_.SetName(root.name);
    for (const auto& p : root.properties) Apply(form_, p);
    for (const auto& c : root.children) Child(c, &form_, 1);
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& what) { throw DfmError(file_, line, what); }

  void Child(const DfmObject& o, Component* enclosing, int depth) {
    const ClassInfo* cls = form_.Registry().Find(o.class_name);
    if (!cls) Fail(o.line, "Class " + o.class_name + " not found");
    if (cls->control && !enclosing->Class().accepts_children)
      Fail(o.line, "a container for control " + o.name + " (" + enclosing->Name() + " cannot hold controls)");
    Component* c;
    try {
      c = &form_.CreateComponent(o.class_name, o.name, enclosing);
    } catch (const std::exception& e) {  // the model's refusal, raised again with its line
      Fail(o.line, e.what());
    }
    // A tab sheet belongs to the page control it sits in.
    if (c->InheritsFrom("TTabSheet") && enclosing->InheritsFrom("TPageControl")) c->SetProperty("PageControl", enclosing->Name());
    for (const auto& p : o.properties) Apply(*c, p);
    for (const auto& k : o.children) Child(k, c, depth + 1);
  }

  // A tree view's nodes as the class library streams them: the number of top-level nodes,
  // then each node as a sized record (image, selected image, state and overlay indexes, data,
  // child count, a short string of Windows-1252 text) followed by its children.
  void ReadTreeNodes(Component& c, std::string_view d, int line) {
    std::size_t pos = 0;
    auto lied = [&]() { Fail(line, "tree node data whose sizes match for Items.Data"); };
    auto i32 = [&](std::string_view b, std::size_t at) {
      std::uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
      return static_cast<std::int32_t>(v);
    };
    auto next = [&]() {
      if (pos + 4 > d.size()) lied();
      pos += 4;
      return i32(d, pos - 4);
    };
    std::vector<TreeNode> nodes;
    std::function<void(int, int)> node = [&](int parent, int depth) {
      std::int32_t size = next();
      if (depth > 100 || size < 25 || static_cast<std::size_t>(size) > d.size() - pos) lied();
      std::string_view rec = d.substr(pos, static_cast<std::size_t>(size));
      pos += static_cast<std::size_t>(size);
      std::size_t len = static_cast<unsigned char>(rec[24]);
      std::int32_t count = i32(rec, 20);
      if (25 + len > rec.size() || count < 0 || static_cast<std::size_t>(count) > d.size()) lied();
      TreeNode n;
      n.text = Cp1252ToUtf8(rec.substr(25, len));
      n.parent = parent;
      n.image = i32(rec, 0);
      n.selected_image = i32(rec, 4);
      nodes.push_back(n);
      int self = static_cast<int>(nodes.size()) - 1;
      for (std::int32_t k = 0; k < count; ++k) node(self, depth + 1);
    };
    std::int32_t top = next();
    if (top < 0 || static_cast<std::size_t>(top) > d.size()) lied();
    for (std::int32_t k = 0; k < top; ++k) node(-1, 0);
    if (pos != d.size()) lied();
    c.Nodes() = std::move(nodes);
  }

  void Apply(Component& c, const DfmProperty& p) {
    const DfmValue& v = p.value;
    std::string name = p.name;
    const PropertyInfo* info = c.FindProperty(name);
    if (!info && name.size() > 8 && EqualsNoCase(std::string_view(name).substr(name.size() - 8), ".Strings")) {
      const PropertyInfo* list = c.FindProperty(std::string_view(name).substr(0, name.size() - 8));
      if (list && list->kind == PropKind::Strings) info = list;
    }
    bool event = info ? info->kind == PropKind::Event : (name.size() > 2 && EqualsNoCase(name.substr(0, 2), "On") && v.kind == DfmValue::Kind::Ident);
    try {
      if (event) {
        if (v.kind != DfmValue::Kind::Ident) Fail(p.line, "a handler name for " + name);
        if (!form_.Publishes(v.text)) Fail(p.line, "a published handler for " + name + ": '" + v.text + "' not found");
        c.BindEvent(name, v.text);
        return;
      }
      if (!info) {
        if (v.kind == DfmValue::Kind::Binary) {
          c.SetBinary(name, v.text);
          if (c.InheritsFrom("TTreeView") && EqualsNoCase(name, "Items.Data")) ReadTreeNodes(c, v.text, p.line);
        } else {
          c.SetProperty(name, KeptText(v));
        }
        return;
      }
      auto wrong = [&] { Fail(p.line, std::string(KindName(info->kind)) + " for " + name); };
      using K = DfmValue::Kind;
      switch (info->kind) {
        case PropKind::Integer:
          if (v.kind != K::Integer) wrong();
          c.SetProperty(info->name, std::to_string(v.integer));
          break;
        case PropKind::Boolean:
        case PropKind::Enum:
          if (v.kind != K::Ident) wrong();
          c.SetProperty(info->name, v.text);
          break;
        case PropKind::Set:
          if (v.kind != K::Set) wrong();
          c.SetProperty(info->name, KeptText(v));
          break;
        case PropKind::String:
          if (v.kind != K::String) wrong();
          c.SetProperty(info->name, v.text);
          break;
        case PropKind::Char:
          if (v.kind != K::String || v.text.size() > 4) wrong();
          c.SetProperty(info->name, v.text == std::string(1, '\0') ? "" : v.text.substr(0, 1));
          break;
        case PropKind::Color:
          if (v.kind != K::Ident && v.kind != K::Integer) wrong();
          c.SetProperty(info->name, KeptText(v));
          break;
        case PropKind::Component:
          if (v.kind != K::Ident) wrong();
          c.SetProperty(info->name, v.text == "nil" ? "" : v.text);
          break;
        case PropKind::Float:
          if (v.kind != K::Float && v.kind != K::Integer) wrong();
          c.SetProperty(info->name, KeptText(v));
          break;
        case PropKind::Strings: {
          if (v.kind != K::List) wrong();
          std::vector<std::string> lines;
          for (const auto& e : v.list) {
            if (e.kind != K::String) Fail(p.line, "strings in the list of " + name);
            lines.push_back(e.text);
          }
          c.SetStrings(info->name, std::move(lines));
          break;
        }
        case PropKind::Binary: {
          if (v.kind != K::Binary) wrong();
          bool with_class = EqualsNoCase(info->name, "Picture.Data");
          if (!v.text.empty() && !DecodePictureData(v.text, with_class))
            Fail(p.line, "picture data whose sizes match for " + name);
          c.SetBinary(info->name, v.text);
          break;
        }
        case PropKind::Event: break;
      }
    } catch (const ConvertError& e) {
      Fail(p.line, std::string("a valid value for ") + name + ": " + e.what());
    } catch (const DfmError&) {
      throw;
    } catch (const std::exception& e) {  // the model's refusal of the value, raised again with its line
      Fail(p.line, e.what());
    }
  }

  Form& form_;
  const std::string& file_;
};

}  // namespace

std::string DesignerTextToUtf8(std::string_view data) {
  if (data.substr(0, 3) == "\xEF\xBB\xBF") return std::string(data.substr(3));
  return Cp1252ToUtf8(data);
}

DfmObject ParseDfmText(std::string_view data, const std::string& file) { return TextParser(data, file).File(); }

DfmObject ParseDfmBinary(std::string_view data, const std::string& file) { return BinaryParser(data, file).File(); }

DfmObject ParseDfm(std::string_view data, const std::string& file) {
  if (data.size() >= 4 && data.substr(0, 4) == "TPF0") return ParseDfmBinary(data, file);
  return ParseDfmText(data, file);
}

DfmObject ReadDfmFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DfmError(path, 0, "expected a readable designer file");
  std::ostringstream s;
  s << in.rdbuf();
  return ParseDfm(s.str(), path);
}

std::string WriteDfmBinary(const DfmObject& root) {
  std::string out = "TPF0";
  PutObject(out, root);
  return out;
}

namespace {

// A file designed at another PixelsPerInch than the screen's is scaled to the screen, as
// the class library scales a Scaled form while it loads: places, sizes and font heights. Where
// the screen cannot be told yet (the window backend is started by the first shown window), the
// scaling waits for the form's first show and changes only the values still as the file gave
// them: what the setup wrote in between is already in screen pixels.
struct DesignedValue {
  Component* component;
  const char* property;
  std::int64_t value;
};

std::vector<DesignedValue> ScaledValues(Form& form) {
  std::vector<DesignedValue> out;
  auto add = [&](Component& c, const char* prop) {
    if (c.FindProperty(prop)) out.push_back({&c, prop, c.GetInt(prop)});
  };
  for (const char* p : {"ClientWidth", "ClientHeight", "Font.Height"}) add(form, p);
  for (Component* c : form.Components()) {
    if (!c->IsControl()) continue;
    for (const char* p : {"Left", "Top", "Width", "Height"}) add(*c, p);
    if (!c->GetBool("ParentFont")) add(*c, "Font.Height");
  }
  return out;
}

void ScaleValues(Form& form, const std::vector<DesignedValue>& values, std::int64_t from, std::int64_t to) {
  if (to <= 0 || from == to) return;
  // Components freed since the load are gone from the form's list.
  std::unordered_set<const Component*> live(form.Components().begin(), form.Components().end());
  live.insert(&form);
  bool was = form.IsLoading();
  form.SetLoading(true);  // no events and no anchors, as while loading
  try {
    for (const DesignedValue& d : values) {
      if (!live.count(d.component) || d.component->GetInt(d.property) != d.value) continue;
      d.component->SetInt(d.property,
                          static_cast<std::int64_t>(std::llround(static_cast<double>(d.value) * to / from)));
    }
    form.SetInt("PixelsPerInch", to);
  } catch (...) {
    form.SetLoading(was);
    throw;
  }
  form.SetLoading(was);
}

void ScaleToScreen(Form& form) {
  if (!form.GetBool("Scaled")) return;
  std::int64_t from = form.GetInt("PixelsPerInch");
  if (from <= 0) return;
  if (auto screen = Services().screen->KnownScreen()) {
    ScaleValues(form, ScaledValues(form), from, screen->pixels_per_inch);
    return;
  }
  form.SetBeforeFirstShow([from, values = ScaledValues(form)](Form& shown) {
    ScaleValues(shown, values, from, Services().screen->Screen().pixels_per_inch);
  });
}

}  // namespace

void LoadDfm(Form& form, const DfmObject& root, const std::string& file) {
  bool was = form.IsLoading();
  form.SetLoading(true);
  try {
    Loader(form, file).Root(root);
    ScaleToScreen(form);
  } catch (...) {
    form.SetLoading(was);
    throw;
  }
  if (!was) form.Loaded();
}

void LoadDfmFile(Form& form, const std::string& path) { LoadDfm(form, ReadDfmFile(path), path); }

std::optional<PictureData> DecodePictureData(std::string_view data, bool with_class_name) {
  std::string cls;
  if (with_class_name) {
    if (data.empty()) return std::nullopt;
    std::size_t n = static_cast<unsigned char>(data[0]);
    if (n + 1 > data.size()) return std::nullopt;
    cls = std::string(data.substr(1, n));
    data.remove_prefix(n + 1);
  }
  // Bitmaps and JPEG images carry a 32-bit size before the file; others are the file.
  if (data.size() >= 4) {
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(data[i]);
    bool sized = EqualsNoCase(cls, "TBitmap") || EqualsNoCase(cls, "TJPEGImage") || !with_class_name;
    if (sized) {
      if (size > data.size() - 4) return std::nullopt;
      data = data.substr(4, size);
    }
  } else if (!with_class_name || EqualsNoCase(cls, "TBitmap")) {
    return std::nullopt;
  }
  PictureData out;
  out.bytes = std::string(data);
  if (data.size() >= 14 && data.substr(0, 2) == "BM") {
    std::uint32_t file_size = 0;
    for (int i = 5; i >= 2; --i) file_size = file_size << 8 | static_cast<unsigned char>(data[i]);
    if (file_size > data.size()) return std::nullopt;
    out.format = "bmp";
  } else if (data.size() >= 8 && data.substr(0, 8) == "\x89PNG\r\n\x1a\n") {
    out.format = "png";
  } else if (data.size() >= 3 && data.substr(0, 3) == "\xFF\xD8\xFF") {
    out.format = "jpeg";
  } else if (data.size() >= 6 && data.substr(0, 4) == std::string_view("\0\0\1\0", 4)) {
    out.format = "ico";
  }
  return out;
}

}  // namespace wyx::ui
