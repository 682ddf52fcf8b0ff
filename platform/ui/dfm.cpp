// Designer files: the shared tree and characters, reading either form from a file, and the
// loader of a tree into the form model (the forms' own parsers are dfm_text and dfm_binary).
#include "platform/ui/dfm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/ui/dfm_chars.h"
#include "platform/win/code_page_1252.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "platform/win/utf8.h"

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

namespace dfm_detail {

using win::AppendUtf8;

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

}  // namespace dfm_detail

namespace {

using win::Cp1252ToUtf8;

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
          // An image list's Bitmap is the list's own stream, no picture (image_list.h reads it).
          bool with_class = EqualsNoCase(info->name, "Picture.Data");
          if (!v.text.empty() && !EqualsNoCase(info->name, "Bitmap") && !DecodePictureData(v.text, with_class))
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

DfmObject ParseDfm(std::string_view data, const std::string& file) {
  if (IsBinaryDfm(data)) return ParseDfmBinary(data, file);
  // A text form holds no NUL and no control bytes but tab, line ends and the page break; a file
  // with one is no designer file of either form.
  const auto control = std::find_if(data.begin(), data.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f';
  });
  if (control != data.end())
    throw DfmError(file, 0,
                   "expected a designer file: not the binary form (it begins with neither \"TPF0\" nor a resource "
                   "header) and not the text form (byte " +
                       std::to_string(control - data.begin()) + " is a control character)");
  return ParseDfmText(data, file);
}

DfmObject ReadDfmFile(const std::string& path) {
  // Read as every input is read: a FIFO or a device is refused, and the size is bounded.
  constexpr std::size_t kLimit = std::size_t{64} << 20;
  std::string bytes;
  if (const int err = win::ReadRegularFile(path, kLimit, bytes))
    throw DfmError(path, 0, "expected a readable designer file (" + win::ReadFailureText(err, kLimit) + ")");
  return ParseDfm(bytes, path);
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
