// The designer file's binary "TPF0" form: read into a DfmObject tree, and written from one.
//
// Binary form: [resource header] "TPF0", then object := [prefix] shortstring(class)
// shortstring(name) property* 0 object* 0, property := shortstring(name) value, value := type
// byte + data. The form designer writes its binary files as one resource: header := FF 0A 00
// (an RCDATA type) name NUL flags(16-bit) size(32-bit), the size counting the "TPF0" data that
// follows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/dfm.h"
#include "platform/ui/dfm_chars.h"
#include "platform/win/code_page_1252.h"

namespace wyx::ui {

namespace {

using dfm_detail::AppendUtf16;
using win::Cp1252ToUtf8;
using dfm_detail::kMaxDepth;

// The type byte that starts each value. The parser reads all of these, but the writer emits only
// the integer widths, vaDouble, vaUTF8String, vaIdent, vaTrue, vaFalse, vaNil, vaBinary, vaSet,
// vaList and vaCollection, so a round trip turns every string kind into vaUTF8String and Single,
// Extended, Currency and Date into vaDouble.
enum : unsigned char {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
  vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
  vaCollection = 14, vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19,
  vaUTF8String = 20, vaDouble = 21,
};

// The three-argument string_view keeps the NUL as the third byte compared; data shorter than three
// bytes gives a shorter view and never matches.
bool HasResourceHeader(std::string_view data) { return data.substr(0, 3) == std::string_view("\xFF\x0A\x00", 3); }

// Reads with one cursor, pos_, over s_. Every read goes through Byte, Bytes or Peek, which check
// the bounds first and throw DfmError with the byte offset in place of a line.
class BinaryParser {
 public:
  BinaryParser(std::string_view data, const std::string& file) : s_(data), file_(file) {}

  DfmObject File() {
    if (HasResourceHeader(s_)) ResourceHeader();
    // ResourceHeader leaves pos_ within s_, so the subtraction cannot wrap.
    if (s_.size() - pos_ < 4 || s_.substr(pos_, 4) != "TPF0") Fail("the signature \"TPF0\"");
    pos_ += 4;
    DfmObject root = Object(0);
    return root;  // bytes after the root object are ignored, as the class library does
  }

 private:
  // Skips the resource header, and bounds the data to the size it gives.
  void ResourceHeader() {
    // The three header bytes were already matched by HasResourceHeader.
    pos_ = 3;
    while (Byte("the form's name in the resource header, ended by a NUL") != 0) {
    }
    Le(2, "the resource header's flags");
    const std::uint64_t size = Le(4, "the resource header's data size");
    // The size is compared with what remains rather than adding it to pos_, so a size such as
    // 0xFFFFFFFF fails instead of wrapping.
    if (size > s_.size() - pos_) {
      Fail("the " + std::to_string(size) + " bytes of form data that the resource header gives (the file holds " +
           std::to_string(s_.size() - pos_) + ")");
    }
    // Narrowing s_ makes a TPF0 stream that runs past its declared size fail at that size.
    s_ = s_.substr(0, pos_ + size);
  }

  [[noreturn]] void Fail(const std::string& expected) {
    throw DfmError(file_, static_cast<int>(pos_), "expected " + expected);
  }
  unsigned char Byte(const char* what) {
    if (pos_ >= s_.size()) Fail(what);
    return static_cast<unsigned char>(s_[pos_++]);
  }
  // Comparing against the remaining count avoids overflowing pos_ + n.
  std::string_view Bytes(std::uint64_t n, const char* what) {
    if (n > s_.size() - pos_) Fail(what);
    auto out = s_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  // Little-endian: bytes 34 12 with n = 2 give 0x1234.
  std::uint64_t Le(int n, const char* what) {
    auto b = Bytes(n, what);
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[i]);
    return v;
  }
  // A zero length gives an empty string, which sets use as their end and Object refuses as a class
  // name.
  std::string Short(const char* what) {
    unsigned char n = Byte(what);
    return std::string(Bytes(n, what));
  }
  // The casts sign-extend: a vaInt8 byte FF gives -1, and vaInt16 bytes 00 80 give -32768.
  std::int64_t Integer(unsigned char type) {
    switch (type) {
      case vaInt8: return static_cast<std::int8_t>(Le(1, "an 8-bit integer"));
      case vaInt16: return static_cast<std::int16_t>(Le(2, "a 16-bit integer"));
      case vaInt32: return static_cast<std::int32_t>(Le(4, "a 32-bit integer"));
      case vaInt64: return static_cast<std::int64_t>(Le(8, "a 64-bit integer"));
    }
    // Steps back so the error's offset points at the unknown type byte.
    --pos_;
    Fail("an integer value");
  }

  DfmObject Object(int depth) {
    if (depth > kMaxDepth) Fail("less deeply nested objects");
    DfmObject obj;
    obj.line = static_cast<int>(pos_);
    // A first byte with the high nibble F is a flags prefix, not a class-name length; PutObject
    // writes one for long class names so this test stays unambiguous.
    if (pos_ < s_.size() && (static_cast<unsigned char>(s_[pos_]) & 0xF0) == 0xF0) {
      // Bit 4 means inline, bit 1 inherited (inline wins when both are set), and bit 2 means a
      // child position follows as a typed integer.
      unsigned char flags = Byte("") & 0x0F;
      if (flags & 4) obj.flavour = DfmObject::Flavour::Inline;
      else if (flags & 1) obj.flavour = DfmObject::Flavour::Inherited;
      if (flags & 2) obj.index = Integer(Byte("the child position"));
    }
    obj.class_name = Short("a class name");
    if (obj.class_name.empty()) Fail("a class name");
    obj.name = Short("an object name");
    // A zero byte, an empty property name, ends the properties, and a second zero ends the
    // children.
    while (Peek("a property name or the end of the properties") != 0) {
      DfmProperty p;
      p.line = static_cast<int>(pos_);
      p.name = Short("a property name");
      p.value = Value(depth);
      obj.properties.push_back(std::move(p));
    }
    // Peek has just seen the terminator, so stepping over it needs no bounds check.
    ++pos_;
    while (Peek("a nested object or the end of the object") != 0) obj.children.push_back(Object(depth + 1));
    ++pos_;
    return obj;
  }

  unsigned char Peek(const char* what) {
    if (pos_ >= s_.size()) Fail(what);
    return static_cast<unsigned char>(s_[pos_]);
  }

  // An 80-bit extended number: a 64-bit mantissa with an explicit integer bit, then a 15-bit
  // exponent (bias 16383) and a sign bit. For 1.0 the mantissa is 0x8000000000000000 and the
  // exponent 16383, so 2^63 × 2^(16383−16383−63) = 1.
  double Extended(std::string_view b) {
    std::uint64_t mant = 0;
    for (int i = 7; i >= 0; --i) mant = mant << 8 | static_cast<unsigned char>(b[i]);
    int se = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
    int exp = se & 0x7FFF;
    bool neg = se & 0x8000;
    if (exp == 0 && mant == 0) return neg ? -0.0 : 0.0;
    // An all-ones exponent encodes infinities and NaNs; a value past double's range becomes
    // infinite and fails on the next check, while a tiny one quietly becomes zero.
    if (exp == 0x7FFF) Fail("a finite floating-point number");
    double v = std::ldexp(static_cast<double>(mant), exp - 16383 - 63);
    if (!std::isfinite(v)) Fail("a number within the range of floating-point numbers");
    return neg ? -v : v;
  }

  // The depth check bounds recursion through nested lists and collection items as well as objects.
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
      // Dates share the 8-byte double layout and load as plain numbers.
      case vaDouble: case vaDate: {
        v.kind = DfmValue::Kind::Float;
        std::uint64_t bits = Le(8, "an 8-byte number");
        std::memcpy(&v.real, &bits, 8);
        if (!std::isfinite(v.real)) Fail("a finite floating-point number");
        return v;
      }
      case vaCurrency:
        v.kind = DfmValue::Kind::Float;
        // Currency is a 64-bit integer in ten-thousandths: 12345 gives 1.2345.
        v.real = static_cast<double>(static_cast<std::int64_t>(Le(8, "an 8-byte currency"))) / 10000.0;
        return v;
      // Short strings and long strings are Windows-1252 and become UTF-8; vaUTF8String text is
      // kept as it is.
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
        // The unit count is checked against the remaining bytes first, so a huge length fails
        // before any loop or allocation.
        if (n > (s_.size() - pos_) / 2) Fail("string characters as many as its length says");
        std::vector<std::uint32_t> units;
        // After the check above, these two-byte reads cannot run past the end.
        for (std::uint64_t i = 0; i < n; ++i) units.push_back(static_cast<std::uint32_t>(Le(2, "")));
        AppendUtf16(v.text, units);
        return v;
      }
      case vaIdent: v.kind = DfmValue::Kind::Ident; v.text = Short("an identifier"); return v;
      // Booleans, nil and Null become identifiers, the same kind the loader gets from the text
      // form.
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
      // Set elements are short strings ended by an empty one.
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
        // Each item is an optional integer order, a vaList marker, and properties ended by a zero
        // byte; a vaNull byte ends the collection.
        while (Peek("a collection item or its end") != vaNull) {
          DfmItem item;
          unsigned char t = Peek("");
          if (t == vaInt8 || t == vaInt16 || t == vaInt32) {
            ++pos_;
            item.order = Integer(t);
          }
          if (Byte("a collection item") != vaList) {
            // Steps back so the error's offset points at the byte that is not vaList.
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

  // ResourceHeader may shorten s_; file_ refers to the caller's string, which must outlive the
  // parser.
  std::string_view s_;
  std::size_t pos_ = 0;
  const std::string& file_;
};

// ---- binary writer ----------------------------------------------------------------------

void PutLe(std::string& out, std::uint64_t v, int n) {
  // Writes the low n bytes, least significant first, matching Le.
  for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutShort(std::string& out, std::string_view s) {
  // Names longer than 255 bytes are cut to 255.
  out += static_cast<char>(std::min<std::size_t>(s.size(), 255));
  out += s.substr(0, 255);
}
void PutInteger(std::string& out, std::int64_t v) {
  // Picks the smallest width that holds the value: 200 is written as vaInt16 C8 00, and -1 as
  // vaInt8 FF.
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
  // The zero byte reads back as an empty property name, which ends the properties.
  out += '\0';
}
void PutValue(std::string& out, const DfmValue& v) {
  switch (v.kind) {
    case DfmValue::Kind::Integer: PutInteger(out, v.integer); break;
    case DfmValue::Kind::Float: {
      // Every float is written as vaDouble with its raw 8-byte bits.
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
      // True, False and nil get their own type bytes, which the parser maps back to the same
      // identifiers; "Null" goes out as vaIdent.
      if (v.text == "True") out += static_cast<char>(vaTrue);
      else if (v.text == "False") out += static_cast<char>(vaFalse);
      else if (v.text == "nil") out += static_cast<char>(vaNil);
      else { out += static_cast<char>(vaIdent); PutShort(out, v.text); }
      break;
    case DfmValue::Kind::Set:
      out += static_cast<char>(vaSet);
      for (const auto& e : v.set) PutShort(out, e);
      // The zero byte reads back as an empty short string, which ends the set.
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
        // The order goes before the vaList marker, where the parser looks for an integer type
        // byte.
        if (item.order) PutInteger(out, *item.order);
        out += static_cast<char>(vaList);
        PutProperties(out, item.properties);
      }
      out += '\0';
      break;
  }
}
void PutObject(std::string& out, const DfmObject& o) {
  // The same bits Object reads: 1 inherited, 2 index follows, 4 inline.
  int flags = (o.flavour == DfmObject::Flavour::Inherited ? 1 : 0) | (o.index ? 2 : 0) |
              (o.flavour == DfmObject::Flavour::Inline ? 4 : 0);
  // A class name of 240 characters or more would read as a prefix byte: give it an empty one.
  if (flags || o.class_name.size() >= 0xF0) {
    // With no flags set this is a bare 0xF0, which Object reads as a prefix with no flags.
    out += static_cast<char>(0xF0 | flags);
    if (o.index) PutInteger(out, *o.index);
  }
  PutShort(out, o.class_name);
  PutShort(out, o.name);
  PutProperties(out, o.properties);
  for (const auto& c : o.children) PutObject(out, c);
  out += '\0';
}

}  // namespace

DfmObject ParseDfmBinary(std::string_view data, const std::string& file) { return BinaryParser(data, file).File(); }

bool IsBinaryDfm(std::string_view data) { return data.substr(0, 4) == "TPF0" || HasResourceHeader(data); }

// Writes no resource header; ParseDfmBinary reads the output either way.
std::string WriteDfmBinary(const DfmObject& root) {
  std::string out = "TPF0";
  PutObject(out, root);
  return out;
}

}  // namespace wyx::ui
