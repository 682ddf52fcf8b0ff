// The designer-file reader: the class library's text form format and its binary "TPF0"
// form, parsed into one tree (DfmObject) and loaded into a Form in stream order.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/model.h"

namespace wyx::ui {

// A damaged designer file: the message is "FILE(LINE): what was expected" (a binary file
// gives its byte offset in place of the line).
struct DfmError : std::runtime_error {
  DfmError(const std::string& file, int line, const std::string& what);
  std::string file;
  int line;
};

struct DfmProperty;
struct DfmItem;

struct DfmValue {
  enum class Kind { Integer, Float, String, Ident, Set, List, Binary, Collection };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;               // String (UTF-8), Ident, Binary (raw bytes)
  std::vector<std::string> set;   // Set identifiers
  std::vector<DfmValue> list;     // List
  std::vector<DfmItem> items;     // Collection
  bool operator==(const DfmValue&) const;
};

struct DfmProperty {
  std::string name;  // dotted: Font.Name, Items.Strings
  DfmValue value;
  int line = 0;
  bool operator==(const DfmProperty& o) const { return name == o.name && value == o.value; }
};

struct DfmItem {
  std::optional<std::int64_t> order;
  std::vector<DfmProperty> properties;
  bool operator==(const DfmItem&) const = default;
};

struct DfmObject {
  enum class Flavour { Object, Inherited, Inline };
  Flavour flavour = Flavour::Object;
  std::string name, class_name;
  std::optional<std::int64_t> index;  // child position of an inherited object
  std::vector<DfmProperty> properties;
  std::vector<DfmObject> children;
  int line = 0;
  bool operator==(const DfmObject& o) const {
    return flavour == o.flavour && name == o.name && class_name == o.class_name && index == o.index &&
           properties == o.properties && children == o.children;
  }
};

// 8-bit text of the setup's code page (Windows-1252), as designer and rule files hold it,
// in UTF-8; a text that starts with a UTF-8 BOM is taken as UTF-8 without it.
std::string DesignerTextToUtf8(std::string_view data);

// Text form: UTF-8 when it starts with a BOM, else Windows-1252.
DfmObject ParseDfmText(std::string_view data, const std::string& file);
// Binary form, starting with "TPF0" or with the resource header the form designer writes
// before it.
DfmObject ParseDfmBinary(std::string_view data, const std::string& file);
// Whether the data begins as a binary form does ("TPF0" or the resource header).
bool IsBinaryDfm(std::string_view data);
// Either form, by the first bytes; data that is neither (bytes no text holds) is refused
// as such, never parsed as text.
DfmObject ParseDfm(std::string_view data, const std::string& file);
DfmObject ReadDfmFile(const std::string& path);  // DfmError when unreadable
// The binary form of a tree (for tools and tests).
std::string WriteDfmBinary(const DfmObject& root);

// Loads the tree into `form`: the root's properties go to the form, each child object
// becomes a component owned by the form (classes from the form's registry, "Class X not
// found" for others), events are bound to handlers the form publishes. Nothing fires while
// loading; timers start at the end.
void LoadDfm(Form& form, const DfmObject& root, const std::string& file);
void LoadDfmFile(Form& form, const std::string& path);

// Picture data as the class library stores it: with the graphic's class name first
// (Picture.Data) or without (Glyph.Data, a bitmap). Gives the format ("bmp", "png", "jpeg",
// "ico", or "" when unknown) and the image file's bytes; nothing when sizes lie.
struct PictureData {
  std::string format;
  std::string bytes;
};
std::optional<PictureData> DecodePictureData(std::string_view data, bool with_class_name);

}  // namespace wyx::ui
