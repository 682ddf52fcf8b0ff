// The XML writer and reader of the applicationHost store.
#include "platform/iis/xml.h"

#include <cstdint>

namespace wyx::iis {

// Returns the value of the first attribute whose key matches exactly, with letter case counting. A
// missing key and an empty value both give "", so HasAttribute is the only way to tell them apart.
std::string XmlElement::Attribute(std::string_view key) const {
  for (const auto& [k, v] : attributes)
    if (k == key) return v;
  return {};
}

bool XmlElement::HasAttribute(std::string_view key) const {
  for (const auto& a : attributes)
    if (a.first == key) return true;
  return false;
}

// Replaces the value of an existing key in place, which keeps the attribute order, or else appends
// a new pair. It returns *this, so calls chain, e.g. e.Set("a", "1").Set("b", "2").
XmlElement& XmlElement::Set(std::string key, std::string value) {
  for (auto& a : attributes)
    if (a.first == key) {
      a.second = std::move(value);
      return *this;
    }
  attributes.emplace_back(std::move(key), std::move(value));
  return *this;
}

// The returned reference points into children, so it stays valid only until another child is added
// to this element and the vector may reallocate.
XmlElement& XmlElement::Add(std::string child_name) {
  children.emplace_back();
  children.back().name = std::move(child_name);
  return children.back();
}

// Gives the first child with that name, or nullptr. The pointer lasts only while children is
// unchanged.
const XmlElement* XmlElement::Child(std::string_view child_name) const {
  for (const auto& c : children)
    if (c.name == child_name) return &c;
  return nullptr;
}

namespace {

// Appends value to out with the five markup characters as entities, and tab, line feed and
// carriage return as character references, so attribute-value normalization in XML parsers does
// not turn them into spaces.
bool EscapeInto(std::string_view value, std::string& out) {
  for (char ch : value) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // Any other byte below 0x20 cannot appear in XML 1.0, so the writer stops with false and
        // out keeps what was appended so far. Bytes of 0x80 and above pass through unchanged.
        if (static_cast<unsigned char>(ch) < 0x20) return false;
        out += ch;
    }
  }
  return true;
}

// These are the characters the reader accepts in element names and attribute keys, ASCII only; a
// name is one or more of them.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_' || c == ':';
}

// Writes one element indented two spaces per depth level; names and keys go out as they are and
// only values are escaped. An element with no children closes itself, e.g. <site id="1" />.
// Otherwise its children follow one per line, and the end tag is indented like the start tag.
bool WriteElement(const XmlElement& e, int depth, std::string& out) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += '<';
  out += e.name;
  for (const auto& [k, v] : e.attributes) {
    out += ' ';
    out += k;
    out += "=\"";
    if (!EscapeInto(v, out)) return false;
    out += '"';
  }
  if (e.children.empty()) {
    out += " />\n";
    return true;
  }
  out += ">\n";
  for (const auto& c : e.children)
    if (!WriteElement(c, depth + 1, out)) return false;
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += "</" + e.name + ">\n";
  return true;
}

// A recursive-descent reader over a view of the text, which must outlive it. pos_ is the byte
// offset reached so far. The first error is kept in why_, and ok_ stays false from then on.
class Reader {
 public:
  explicit Reader(std::string_view t) : t_(t) {}

  // Accepts declarations, comments and whitespace before and after exactly one root element;
  // anything else after the root fails.
  bool Document(XmlElement& root, std::string& error) {
    SkipMisc();
    if (!Element(root, 0)) return Fail(error);
    SkipMisc();
    if (ok_ && pos_ != t_.size()) Error("text after the root element");
    return ok_ || Fail(error);
  }

 private:
  // Reports the stored reason together with pos_, the byte offset where reading stopped.
  bool Fail(std::string& error) {
    error = why_ + " at byte " + std::to_string(pos_);
    return false;
  }
  // Only the first reason is kept, so failures reported while the recursion unwinds do not
  // overwrite it. It always returns false, so callers can write return Error(...).
  bool Error(const char* why) {
    if (ok_) why_ = why;
    ok_ = false;
    return false;
  }
  bool StartsWith(std::string_view s) const { return t_.substr(pos_, s.size()) == s; }
  void SkipSpace() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) ++pos_;
  }
  // Moves pos_ just past the next occurrence of end. When there is none, it records "unterminated
  // markup" and leaves pos_ where it was.
  bool SkipPast(std::string_view end) {
    auto at = t_.find(end, pos_);
    if (at == std::string_view::npos) return Error("unterminated markup");
    pos_ = at + end.size();
    return true;
  }
  // Declarations, processing instructions and comments between elements.
  void SkipMisc() {
    // The loop stops once ok_ is false, as after an unterminated comment, and Document then
    // reports that error.
    while (ok_) {
      SkipSpace();
      if (StartsWith("<?")) SkipPast("?>");
      else if (StartsWith("<!--")) SkipPast("-->");
      else return;
    }
  }
  bool Name(std::string& name) {
    std::size_t start = pos_;
    while (pos_ < t_.size() && IsNameChar(t_[pos_])) ++pos_;
    if (pos_ == start) return Error("a name was expected");
    name.assign(t_.substr(start, pos_ - start));
    return true;
  }
  // pos_ is at '&', and the ';' must follow with at most nine characters between them, so
  // "&#x10FFFF;" is the longest character reference that fits.
  bool Entity(std::string& out) {
    auto end = t_.find(';', pos_);
    if (end == std::string_view::npos || end - pos_ > 10) return Error("bad entity reference");
    std::string_view ent = t_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    if (ent == "amp") out += '&';
    else if (ent == "lt") out += '<';
    else if (ent == "gt") out += '>';
    else if (ent == "quot") out += '"';
    else if (ent == "apos") out += '\'';
    else if (ent.size() > 1 && ent[0] == '#') {
      // For "&#x41;", the hex digits "41" give code 65, the byte 'A'. Only a lowercase x marks
      // hex.
      bool hex = ent[1] == 'x';
      std::uint32_t code = 0;
      std::string_view digits = ent.substr(hex ? 2 : 1);
      if (digits.empty()) return Error("bad character reference");
      for (char c : digits) {
        int d = (c >= '0' && c <= '9') ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        if (d < 0) return Error("bad character reference");
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        // Checking after every digit keeps code at most 0x10FFFF * 16 + 15, so the 32-bit value
        // cannot overflow.
        if (code > 0x10FFFF) return Error("bad character reference");
      }
      // This refuses the same control characters EscapeInto will not write; tab, line feed and
      // carriage return pass.
      if (code < 0x20 && code != 9 && code != 10 && code != 13) return Error("bad character reference");
      if (code == 0) return Error("bad character reference");
      // The code is encoded as UTF-8. For example, &#233; (0xE9) takes the two-byte branch and
      // gives 0xC3 0xA9.
      if (code < 0x80) out += static_cast<char>(code);
      else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
    } else {
      return Error("unknown entity");
    }
    return true;
  }
  // Reads a start tag and its attributes, then the content up to the matching end tag. e is filled
  // in as reading goes, so after a failure it holds a partial element. The root has depth 0, so at
  // most 65 levels are read.
  bool Element(XmlElement& e, int depth) {
    if (depth > 64) return Error("elements nested too deeply");
    if (!StartsWith("<")) return Error("an element was expected");
    ++pos_;
    if (!Name(e.name)) return false;
    for (;;) {
      SkipSpace();
      if (pos_ >= t_.size()) return Error("unterminated element");
      if (StartsWith("/>")) {
        pos_ += 2;
        return true;
      }
      if (t_[pos_] == '>') {
        ++pos_;
        break;
      }
      std::string key;
      if (!Name(key)) return false;
      SkipSpace();
      if (!StartsWith("=")) return Error("\"=\" was expected");
      ++pos_;
      SkipSpace();
      // Either quote kind may open a value, which ends only at the same kind, so the other kind
      // may appear inside it.
      if (pos_ >= t_.size() || (t_[pos_] != '"' && t_[pos_] != '\'')) return Error("a quoted value was expected");
      char quote = t_[pos_++];
      std::string value;
      for (;;) {
        if (pos_ >= t_.size()) return Error("unterminated attribute value");
        char c = t_[pos_];
        if (c == quote) {
          ++pos_;
          break;
        }
        if (c == '<') return Error("\"<\" in an attribute value");
        if (c == '&') {
          if (!Entity(value)) return false;
          continue;
        }
        value += c;
        ++pos_;
      }
      // Duplicate keys are refused, so in a tree that was read, the first match Attribute finds is
      // the only one.
      if (e.HasAttribute(key)) return Error("an attribute given twice");
      e.attributes.emplace_back(std::move(key), std::move(value));
    }
    // Content: child elements, comments and text (the store keeps none of its text).
    for (;;) {
      if (pos_ >= t_.size()) return Error("unterminated element");
      if (StartsWith("<!--")) {
        if (!SkipPast("-->")) return false;
      } else if (StartsWith("</")) {
        pos_ += 2;
        std::string end;
        if (!Name(end)) return false;
        if (end != e.name) return Error("mismatched end tag");
        SkipSpace();
        if (!StartsWith(">")) return Error("\">\" was expected");
        ++pos_;
        return true;
      } else if (StartsWith("<")) {
        // The child is appended first and then read in place.
        e.children.emplace_back();
        if (!Element(e.children.back(), depth + 1)) return false;
      } else if (t_[pos_] == '&') {
        std::string ignored;
        if (!Entity(ignored)) return false;
      } else {
        // Any other byte of text is skipped, one at a time.
        ++pos_;
      }
    }
  }

  std::string_view t_;
  std::size_t pos_ = 0;
  bool ok_ = true;
  std::string why_;
};

}  // namespace

// out is overwritten, starting with the declaration. A false return leaves it partly written.
bool WriteXml(const XmlElement& root, std::string& out) {
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  return WriteElement(root, 0, out);
}

// root is reset first. After a failure it holds whatever was read before the error.
bool ReadXml(std::string_view text, XmlElement& root, std::string& error) {
  root = XmlElement{};
  return Reader(text).Document(root, error);
}

}  // namespace wyx::iis
