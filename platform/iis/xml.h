// A small XML element tree with a writer that escapes every attribute value and a reader that
// refuses anything it cannot read whole (so a damaged file is reported, never half-read).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wyx::iis {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;

  // The value of an attribute; "" when it is missing.
  std::string Attribute(std::string_view key) const;
  bool HasAttribute(std::string_view key) const;
  XmlElement& Set(std::string key, std::string value);
  XmlElement& Add(std::string child_name);  // a new last child
  const XmlElement* Child(std::string_view child_name) const;
};

// The document text, with the declaration. False when a value holds a character XML 1.0 cannot
// carry (a control character other than tab, line feed and carriage return).
bool WriteXml(const XmlElement& root, std::string& out);
// The root element of the text; false with a reason (and its byte offset) when the text is not
// well-formed.
bool ReadXml(std::string_view text, XmlElement& root, std::string& error);

}  // namespace wyx::iis
