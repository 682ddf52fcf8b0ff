// REGEDIT4 reader and writer.
//
// Grammar of the text read (lines end in LF or CR LF; an UTF-8 byte order mark is skipped):
//   file      = "REGEDIT4" eol { blank | comment | keyline | valueline }
//   comment   = ";" any text
//   keyline   = "[" [ "-" ] root [ "\" path ] "]"
//   valueline = ( "@" | quoted ) "=" data
//   data      = "-" | quoted | "dword:" 1*8 hexdigit
//             | "hex" [ "(" 1*8 hexdigit ")" ] ":" [ byte { "," byte } ]
//   byte      = 1*2 hexdigit;  a hex data line ending in "\" continues on the next line
//   quoted    = '"' { any character but '"' and '\' | '\\' | '\"' } '"'
// A value line needs a key line before it that does not delete its key.
#include "platform/win/regfile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <variant>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/result.h"
#include "platform/win/text.h"

namespace wyx::win {
namespace {

std::string Quote(std::string_view s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}

bool PlainText(const RegValue& v) {
  if (v.type != REG_SZ || v.data.empty() || v.data.back() != 0) return false;
  for (size_t i = 0; i + 1 < v.data.size(); ++i)
    if (v.data[i] == 0 || v.data[i] == '\r' || v.data[i] == '\n') return false;
  return true;
}

void WriteValue(std::string& out, const RegValueEntry& e) {
  std::string line = e.name.empty() ? "@=" : Quote(e.name) + "=";
  const RegValue& v = e.value;
  if (PlainText(v)) {
    out += line + Quote(*v.AsString()) + "\n";
    return;
  }
  if (v.AsDword()) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", *v.AsDword());
    out += line + buf + "\n";
    return;
  }
  char buf[32];
  if (v.type == REG_BINARY)
    line += "hex:";
  else
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type), line += buf;
  for (size_t i = 0; i < v.data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", v.data[i]);
    line += buf;
    if (i + 1 < v.data.size()) {
      line += ',';
      if (line.size() > 76) {  // wrapped as regedit does
        out += line + "\\\n";
        line = "  ";
      }
    }
  }
  out += line + "\n";
}

void WriteTree(Registry& reg, RootKey root, const std::string& path, std::string& out) {
  auto values = reg.EnumValues(root, path, View::Reg64);
  if (!path.empty() || !values.empty()) {
    out += "[" + std::string(RootKeyName(root)) + (path.empty() ? "" : "\\" + path) + "]\n";
    for (const auto& v : values) WriteValue(out, v);
    out += "\n";
  }
  for (const std::string& sub : reg.EnumSubkeys(root, path, View::Reg64))
    WriteTree(reg, root, path.empty() ? sub : path + "\\" + sub, out);
}

struct KeyOp {
  bool remove;
  RootKey root;
  std::string path;
};
struct ValueOp {
  RootKey root;
  std::string path;
  std::string name;
  std::optional<RegValue> value;  // nullopt: delete
};

bool Hex(std::string_view s, uint64_t& out, size_t max_digits) {
  if (s.empty() || s.size() > max_digits) return false;
  out = 0;
  for (char c : s) {
    const int d = HexDigitValue(c);
    if (d < 0) return false;
    out = out * 16 + uint64_t(d);
  }
  return true;
}

// Reads a quoted text at s[i] (which is '"'); returns the position after the closing quote.
size_t ReadQuoted(std::string_view s, size_t i, std::string& out, std::string& why) {
  out.clear();
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return i + 1;
    if (c == '\\') {
      if (i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
        out += s[++i];
        continue;
      }
      why = "bad escape in quoted text (write \\\\ for a backslash)";
      return std::string_view::npos;
    }
    out += c;
  }
  why = "quoted text has no closing quote";
  return std::string_view::npos;
}

}  // namespace

std::string FormatRegValue(const RegValueEntry& value) {
  std::string line;
  WriteValue(line, value);
  line.pop_back();  // the line end
  return line;
}

std::string ExportRegText(Registry& reg, std::string_view key) {
  std::string out = "REGEDIT4\n\n";
  // One read transaction around the whole walk: the text is one state of the store, never half
  // of another process's change, and the walk's many reads take the store's lock once.
  reg.Read([&] {
    if (Trim(key).empty()) {
      for (RootKey r : {RootKey::CurrentUser, RootKey::LocalMachine, RootKey::Users}) WriteTree(reg, r, "", out);
      return;
    }
    auto split = SplitKeyName(Trim(key));
    if (!split) throw Error("unknown root key in " + std::string(key));
    // The stored keys behind the name: an HKCR key is the user's and the machine's.
    std::vector<std::pair<RootKey, std::string>> keys;
    if (split->first == RootKey::ClassesRoot) keys.push_back(Registry::UserClassesKey(split->second));
    keys.push_back(reg.Resolve(split->first, split->second, View::Reg64));
    bool found = false;
    for (const auto& [root, path] : keys) {
      if (!reg.KeyExists(root, path, View::Reg64)) continue;
      found = true;
      // Written with the stored spelling of each name, whatever the caller's letter case.
      std::string stored;
      size_t i = 0;
      while (i < path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        for (const std::string& sub : reg.EnumSubkeys(root, stored, View::Reg64))
          if (EqualsNoCase(sub, part)) part = sub;
        stored += (stored.empty() ? "" : "\\") + part;
        i = j + 1;
      }
      WriteTree(reg, root, stored, out);
    }
    if (!found) throw Error("key not found: " + std::string(key));
  });
  return out;
}

void ImportRegText(Registry& reg, std::string_view text, const std::string& file_name) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<std::string> lines = SplitLines(text);
  size_t n = 0;
  auto fail = [&](const std::string& why) {
    throw Error(file_name + ":" + std::to_string(n + 1) + ": " + why);
  };
  while (n < lines.size() && Trim(lines[n]).empty()) ++n;
  if (n == lines.size() || Trim(lines[n]) != "REGEDIT4") fail("not a REGEDIT4 file (first line must be REGEDIT4)");

  std::vector<std::variant<KeyOp, ValueOp>> ops;
  std::optional<KeyOp> current;
  for (++n; n < lines.size(); ++n) {
    std::string_view line = Trim(lines[n]);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') fail("key line must end in ]");
      std::string_view name = line.substr(1, line.size() - 2);
      bool remove = !name.empty() && name[0] == '-';
      if (remove) name.remove_prefix(1);
      auto split = SplitKeyName(name);
      if (!split) fail("unknown root key in [" + std::string(name) + "]");
      // An HKCR key stays one: it is written where the merged view writes (the user's key where
      // it exists, else the machine's).
      auto [root, path] = split->first == RootKey::ClassesRoot
                              ? std::pair(RootKey::ClassesRoot, split->second)
                              : reg.Resolve(split->first, split->second, View::Reg64);
      if (remove && path.find_first_not_of('\\') == std::string::npos) fail("a root key cannot be deleted");
      current = KeyOp{remove, root, path};
      ops.emplace_back(*current);
      continue;
    }
    if (!current) fail("value line before any key line");
    if (current->remove) fail("value line under a deleted key");
    ValueOp op{current->root, current->path, "", std::nullopt};
    size_t i = 0;
    std::string why;
    if (line[0] == '@') {
      i = 1;
    } else if (line[0] == '"') {
      i = ReadQuoted(line, 0, op.name, why);
      if (i == std::string_view::npos) fail(why);
    } else {
      fail("expected a key line, a value line or a comment");
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '=') fail("expected = after the value name");
    std::string data(Trim(line.substr(i + 1)));
    if (data == "-") {
      ops.emplace_back(op);
      continue;
    }
    if (!data.empty() && data[0] == '"') {
      std::string s;
      size_t end = ReadQuoted(data, 0, s, why);
      if (end == std::string_view::npos) fail(why);
      if (!Trim(std::string_view(data).substr(end)).empty()) fail("text after the closing quote");
      op.value = RegValue::Sz(s);
      ops.emplace_back(op);
      continue;
    }
    std::string lower = ToLowerAscii(data);
    if (lower.rfind("dword:", 0) == 0) {
      uint64_t x;
      if (!Hex(std::string_view(data).substr(6), x, 8)) fail("dword needs 1 to 8 hexadecimal digits");
      op.value = RegValue::Dword(uint32_t(x));
      ops.emplace_back(op);
      continue;
    }
    if (lower.rfind("hex", 0) != 0) fail("unknown value data: " + data);
    uint64_t type = REG_BINARY;
    size_t colon = data.find(':');
    if (colon == std::string::npos) fail("hex data needs a colon");
    std::string_view head = std::string_view(data).substr(3, colon - 3);
    if (!head.empty()) {
      if (head.front() != '(' || head.back() != ')' || !Hex(head.substr(1, head.size() - 2), type, 8))
        fail("bad hex type: " + std::string(head));
    }
    std::string bytes = data.substr(colon + 1);
    size_t first_line = n;
    while (!bytes.empty() && Trim(bytes).back() == '\\') {
      bytes = std::string(Trim(bytes));
      bytes.pop_back();
      if (++n >= lines.size() || Trim(lines[n]).empty()) {
        n = first_line;
        fail("continued hex data ends with the file");
      }
      bytes += Trim(lines[n]);
    }
    std::vector<uint8_t> raw;
    std::string_view rest = Trim(bytes);
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view b = Trim(rest.substr(0, comma));
      uint64_t x;
      if (!Hex(b, x, 2)) fail("bad byte in hex data: \"" + std::string(b) + "\"");
      raw.push_back(uint8_t(x));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
      if (Trim(rest).empty()) break;  // a trailing comma
    }
    op.value = RegValue::Raw(uint32_t(type), std::move(raw));
    ops.emplace_back(op);
  }
  reg.Transaction([&] {
    for (const auto& op : ops) {
      if (auto* k = std::get_if<KeyOp>(&op)) {
        if (k->remove)
          reg.DeleteTree(k->root, k->path, View::Reg64);
        else
          reg.CreateKey(k->root, k->path, View::Reg64);
      } else {
        const auto& v = std::get<ValueOp>(op);
        if (v.value)
          reg.SetValue(v.root, v.path, v.name, *v.value, View::Reg64);
        else
          reg.DeleteValue(v.root, v.path, v.name, View::Reg64);
      }
    }
  });
}

void ImportRegFile(Registry& reg, const std::filesystem::path& file) {
  // Read as every input is read: a FIFO or a device is refused, and the size is bounded.
  constexpr std::size_t kLimit = std::size_t{256} << 20;
  std::string text;
  if (const int err = ReadRegularFile(file, kLimit, text))
    throw Error(file.string() + ": cannot be read (" + ReadFailureText(err, kLimit) + ")");
  ImportRegText(reg, text, file.string());
}

}  // namespace wyx::win
