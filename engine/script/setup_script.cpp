// Loader and writer of the setup script overlay, and the look-ups over the loaded script.
//
// Grammar of the overlay (no header, count or checksum; items in this fixed order):
//   overlay  := list(CommandNames) list(CommandIds) list(ParameterTable) list(LineFlags)
//               value(ProductCode) value(ProductTitle) list(PluginCommands)
//               value(CompanyName) value(SupportContact) value(SupportUrl) value(UpdateUrl)
//               value(ProductComments) value(ProductVersion) list(MediaPasswords) list(LineMedia)
//               integer(RunMode) list(ComponentSizes) value(RevisionCode) list(OfflineFiles)
//               value(ShowLanguageDialog) value(DefaultLanguage) list(CommandHeaders)
//               list(CompilerVariables) integer(CodePage) list(SourceReferences) [anything]
//   list     := { line-other-than-"$" } "$" EOL
//   value    := text EOL
//   integer  := blanks number [ blank text ] EOL
//   number   := a whole number of command parameters, 32 bits (support::TryParseInt32)
//   EOL      := CR LF | LF | end of the text (for the last line only)
// A list or value that the end of the text cuts short is a damaged script.
#include "engine/script/setup_script.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <unordered_set>

#include "engine/script/code_page.h"
#include "engine/support/text_routines.h"
#include "platform/win/files.h"

namespace wyx::script {
namespace {

const std::string kEmpty;

using win::AsciiUpper;
using win::EqualsNoCase;
using win::ToUpperAscii;

bool IsAscii(std::string_view s) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    bits |= w;
  }
  for (; i < s.size(); ++i) bits |= static_cast<unsigned char>(s[i]);
  return (bits & 0x8080808080808080ull) == 0;
}

// ---------------------------------------------------------------- code pages

// iconv's name of a Windows code page; 0 (the system code page) is UTF-8 here.
std::string IconvName(int codePage) {
  switch (codePage) {
    case 0:
    case 65001: return "UTF-8";
    case 20127: return "ASCII";
    case 936: return "GBK";
    case 950: return "BIG5";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    default: break;
  }
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())), fromCp1252_(from == "CP1252"), toCp1252_(to == "CP1252") {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in`; an undecodable byte becomes U+FFFD when `replace`, else the call fails.
  bool Run(std::string_view in, std::string& out, bool replace) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.clear();
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    while (srcLeft > 0) {
      char* dst = buffer.data();
      std::size_t dstLeft = buffer.size();
      std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer.data(), buffer.size() - dstLeft);
      if (r != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // Code page 1252's unassigned bytes, which iconv refuses, convert as on Windows.
      const auto byte = static_cast<unsigned char>(src[0]);
      if (fromCp1252_ && IsCp1252Unassigned(byte)) {
        out += '\xC2';
        out += src[0];
        ++src;
        --srcLeft;
        continue;
      }
      if (toCp1252_ && srcLeft >= 2 && byte == 0xC2 && IsCp1252Unassigned(static_cast<unsigned char>(src[1]))) {
        out += src[1];
        src += 2;
        srcLeft -= 2;
        continue;
      }
      if (!replace) return false;
      out += "\xEF\xBF\xBD";
      ++src;
      --srcLeft;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer.data();
    std::size_t dstLeft = buffer.size();
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer.data(), buffer.size() - dstLeft);
    return true;
  }

 private:
  iconv_t cd_;
  bool fromCp1252_;
  bool toCp1252_;
};

template <typename F>
void ForEachText(SetupScript& s, F&& f) {
  for (auto* list : {&s.CommandNames, &s.CommandIds, &s.Parameters.Items, &s.LineFlags, &s.PluginCommands,
                     &s.MediaPasswords, &s.LineMedia, &s.ComponentSizes, &s.OfflineFiles, &s.CommandHeaders,
                     &s.CompilerVariables, &s.SourceReferences})
    for (auto& item : *list) f(item);
  for (auto* value : {&s.ProductCode, &s.ProductTitle, &s.CompanyName, &s.SupportContact, &s.SupportUrl,
                      &s.UpdateUrl, &s.ProductComments, &s.ProductVersion, &s.RevisionCode, &s.DefaultLanguage})
    f(*value);
}

void ConvertToUtf8(SetupScript& s) {
  std::string from = IconvName(s.CodePage);
  std::unique_ptr<Converter> conv;
  std::string converted;
  ForEachText(s, [&](std::string& text) {
    if (IsAscii(text)) return;
    if (!conv) {
      conv = std::make_unique<Converter>("UTF-8", from);
      if (!conv->ok())
        throw DamagedScriptError("Damaged setup script: unknown code page " + std::to_string(s.CodePage));
    }
    conv->Run(text, converted, true);
    text.swap(converted);
  });
}

// ---------------------------------------------------------------- reading

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // The next line without its CR LF or LF; false at the end of the text.
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* start = text_.data() + pos_;
    const void* nl = std::memchr(start, '\n', text_.size() - pos_);
    std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : text_.size() - pos_;
    pos_ += len + (nl ? 1 : 0);
    if (nl && len > 0 && start[len - 1] == '\r') --len;
    line = std::string_view(start, len);
    return true;
  }

  void List(std::vector<std::string>& out, const char* name) {
    std::string_view line;
    for (;;) {
      if (!Next(line)) throw DamagedScriptError(std::string("Damaged setup script: it ends inside ") + name);
      if (line == "$") return;
      out.emplace_back(line);
    }
  }

  std::string_view Value(const char* name) {
    std::string_view line;
    if (!Next(line)) throw DamagedScriptError(std::string("Damaged setup script: it ends before ") + name);
    return line;
  }

  int Integer(const char* name) {
    std::string_view line = Value(name);
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    std::optional<std::int32_t> v = support::TryParseInt32(line.substr(i, end - i));
    if (!v)
      throw DamagedScriptError(std::string("Damaged setup script: ") + name + " is not a number: \"" +
                               std::string(line.substr(0, 40)) + (line.size() > 40 ? "...\"" : "\""));
    return *v;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------- the image

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads exactly n bytes at off; false when they are not all there.
  virtual bool Read(std::uint64_t off, void* buf, std::size_t n) const = 0;
};

class SpanSource : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> s) : s_(s) {}
  std::uint64_t Size() const override { return s_.size(); }
  bool Read(std::uint64_t off, void* buf, std::size_t n) const override {
    if (off > s_.size() || n > s_.size() - off) return false;
    std::memcpy(buf, s_.data() + off, n);
    return true;
  }

 private:
  std::span<const std::uint8_t> s_;
};

class FdSource : public ByteSource {
 public:
  FdSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t off, void* buf, std::size_t n) const override {
    if (off > size_ || n > size_ - off) return false;
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
      ssize_t r = pread(fd_, p, n, static_cast<off_t>(off));
      if (r <= 0) {
        if (r < 0 && errno == EINTR) continue;
        return false;
      }
      p += r;
      off += static_cast<std::uint64_t>(r);
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

[[noreturn]] void NotAnImage(const std::string& why) {
  throw DamagedScriptError("not an executable image: " + why);
}

std::uint64_t Get(const std::uint8_t* p, int n, bool bigEndian) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[bigEndian ? n - 1 - i : i]) << (8 * i);
  return v;
}

std::uint64_t AddEnd(std::uint64_t off, std::uint64_t size) {
  if (off > UINT64_MAX - size) NotAnImage("an offset overflows");
  return off + size;
}

std::uint64_t ElfStubSize(const ByteSource& src, const std::uint8_t* id) {
  const bool is64 = id[4] == 2;
  if (id[4] != 1 && id[4] != 2) NotAnImage("unknown ELF class");
  if (id[5] != 1 && id[5] != 2) NotAnImage("unknown ELF byte order");
  const bool be = id[5] == 2;
  std::uint8_t h[64];
  const std::size_t hsize = is64 ? 64 : 52;
  if (!src.Read(0, h, hsize)) NotAnImage("ELF header cut short");
  auto rd = [&](const std::uint8_t* p, int n) { return Get(p, n, be); };
  std::uint64_t phoff = is64 ? rd(h + 0x20, 8) : rd(h + 0x1C, 4);
  std::uint64_t shoff = is64 ? rd(h + 0x28, 8) : rd(h + 0x20, 4);
  std::uint64_t ehsize = rd(h + (is64 ? 0x34 : 0x28), 2);
  std::uint64_t phentsize = rd(h + (is64 ? 0x36 : 0x2A), 2);
  std::uint64_t phnum = rd(h + (is64 ? 0x38 : 0x2C), 2);
  std::uint64_t shentsize = rd(h + (is64 ? 0x3A : 0x2E), 2);
  std::uint64_t shnum = rd(h + (is64 ? 0x3C : 0x30), 2);
  const std::uint64_t shmin = is64 ? 64 : 40, phmin = is64 ? 56 : 32;
  std::uint64_t end = std::max<std::uint64_t>(ehsize, hsize);

  if (shoff != 0 && (shnum == 0 || phnum == 0xFFFF) && shentsize >= shmin) {
    // Extended numbering keeps the real counts in section 0.
    std::uint8_t s0[64];
    if (src.Read(shoff, s0, shmin)) {
      if (shnum == 0) shnum = is64 ? rd(s0 + 0x20, 8) : rd(s0 + 0x14, 4);
      if (phnum == 0xFFFF) phnum = rd(s0 + (is64 ? 0x2C : 0x1C), 4);
    }
  }
  if (shnum != 0) {
    if (shentsize < shmin) NotAnImage("section header size too small");
    if (shnum > src.Size() / shentsize + 1) NotAnImage("section header table beyond the file");
    end = std::max(end, AddEnd(shoff, shnum * shentsize));
    std::uint8_t e[64];
    for (std::uint64_t i = 0; i < shnum; ++i) {
      if (!src.Read(shoff + i * shentsize, e, shmin)) NotAnImage("section header table cut short");
      std::uint64_t type = rd(e + 4, 4);
      if (type == 8 /* SHT_NOBITS */) continue;
      std::uint64_t off = is64 ? rd(e + 0x18, 8) : rd(e + 0x10, 4);
      std::uint64_t size = is64 ? rd(e + 0x20, 8) : rd(e + 0x14, 4);
      if (type == 0 /* SHT_NULL */) continue;
      end = std::max(end, AddEnd(off, size));
    }
  }
  if (phnum != 0) {
    if (phentsize < phmin) NotAnImage("program header size too small");
    if (phnum > src.Size() / phentsize + 1) NotAnImage("program header table beyond the file");
    end = std::max(end, AddEnd(phoff, phnum * phentsize));
    std::uint8_t e[56];
    for (std::uint64_t i = 0; i < phnum; ++i) {
      if (!src.Read(phoff + i * phentsize, e, phmin)) NotAnImage("program header table cut short");
      std::uint64_t off = is64 ? rd(e + 8, 8) : rd(e + 4, 4);
      std::uint64_t size = is64 ? rd(e + 0x20, 8) : rd(e + 0x10, 4);
      end = std::max(end, AddEnd(off, size));
    }
  }
  return end;
}

std::uint64_t PeStubSize(const ByteSource& src) {
  std::uint8_t b[40];
  if (!src.Read(0x3C, b, 4)) NotAnImage("DOS header cut short");
  const std::uint64_t pe = Get(b, 4, false);
  if (!src.Read(pe, b, 24)) NotAnImage("PE header cut short");
  if (std::memcmp(b, "PE\0\0", 4) != 0) NotAnImage("no PE signature");
  const std::uint64_t coff = pe + 4;
  const std::uint64_t sections = Get(b + 4 + 2, 2, false);
  const std::uint64_t optional = Get(b + 4 + 16, 2, false);
  const std::uint64_t table = coff + 20 + optional;
  std::uint64_t end = table + sections * 40;
  for (std::uint64_t i = 0; i < sections; ++i) {
    if (!src.Read(table + i * 40, b, 40)) NotAnImage("section table cut short");
    end = std::max(end, Get(b + 20, 4, false) + Get(b + 16, 4, false));
  }
  return end;
}

std::uint64_t StubSize(const ByteSource& src) {
  std::uint8_t id[6];
  if (!src.Read(0, id, 2)) NotAnImage("file too short");
  if (id[0] == 'M' && id[1] == 'Z') return PeStubSize(src);
  if (src.Read(0, id, 6) && id[0] == 0x7F && id[1] == 'E' && id[2] == 'L' && id[3] == 'F') return ElfStubSize(src, id);
  NotAnImage("neither ELF nor PE");
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

[[noreturn]] void ThrowErrno(const std::string& what, int err = errno) {
  throw std::system_error(err, std::generic_category(), what);
}

void OpenForReading(const std::string& path, Fd& f, std::uint64_t& size) {
  f.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) ThrowErrno(path);
  struct stat st {};
  if (fstat(f.fd, &st) != 0) ThrowErrno(path);
  size = static_cast<std::uint64_t>(st.st_size);
}

// ---------------------------------------------------------------- expansion

// Replaces every case-insensitive occurrence of `pattern` (which begins with "#"); false when the
// text would pass `limit`.
bool ReplaceAll(std::string& text, std::string_view pattern, std::string_view value, std::size_t limit) {
  if (pattern.empty() || text.size() < pattern.size()) return true;
  std::string out;
  std::size_t from = 0, i = 0;
  bool any = false;
  while (i + pattern.size() <= text.size()) {
    const void* hit = std::memchr(text.data() + i, pattern[0], text.size() - pattern.size() + 1 - i);
    if (!hit) break;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (EqualsNoCase(std::string_view(text).substr(i, pattern.size()), pattern)) {
      out.append(text, from, i - from);
      out.append(value);
      if (out.size() > limit) return false;
      i += pattern.size();
      from = i;
      any = true;
    } else {
      ++i;
    }
  }
  if (!any) return true;
  out.append(text, from, std::string::npos);
  if (out.size() > limit) return false;
  text.swap(out);
  return true;
}

const std::unordered_set<std::string_view>& TrackedCommands() {
  static const std::unordered_set<std::string_view> names = {
      "Write Registry", "Create File Type", "Advertised File Type", "Create Folder", "Create Shortcut",
      "Advertised Shortcut", "Copy/Move Local Files", "Delete Files", "Edit INI File", "Set Environment",
      "Install Assembly", "Control Service", "Create ODBC DSN", "Install ODBC Driver", "Install Service",
      "Install Files"};
  return names;
}

std::uint32_t NextKey(std::uint32_t& x) {
  x = x * 1103515245u + 12345u;
  return (x >> 16) & 0xFF;
}

}  // namespace

// ---------------------------------------------------------------- ParameterTable

MissingCommandHeaderError::MissingCommandHeaderError()
    : std::runtime_error("Unable to obtain command headers. Please rebuild your project.") {}

ParameterTable::ParameterTable(const ParameterTable& other) : Items(other.Items), blocks_(other.blocks_) { Rebuild(); }

ParameterTable& ParameterTable::operator=(const ParameterTable& other) {
  if (this != &other) {
    Items = other.Items;
    blocks_ = other.blocks_;
    Rebuild();
  }
  return *this;
}

void ParameterTable::Rebuild() {
  byId_.clear();
  byId_.reserve(blocks_.size());
  for (std::size_t b = 0; b < blocks_.size(); ++b) byId_.emplace(Items[blocks_[b].guid], static_cast<std::uint32_t>(b));
}

void ParameterTable::Index(const std::vector<std::string>& commandIds) {
  CaseInsensitiveIndex<std::size_t> ids;
  ids.reserve(commandIds.size());
  for (std::size_t i = 0; i < commandIds.size(); ++i) ids.emplace(commandIds[i], i);
  Index(ids, nullptr);
}

void ParameterTable::Index(const CaseInsensitiveIndex<std::size_t>& lineIds, std::vector<Block>* perLine) {
  std::vector<std::size_t> blockLine;
  blocks_.clear();
  byId_.clear();
  std::vector<bool> lengths(65, false);
  bool longIds = false;
  for (const auto& [id, line] : lineIds) {
    if (id.size() <= 64) lengths[id.size()] = true;
    else longIds = true;
  }
  byId_.reserve(lineIds.size());
  for (std::size_t i = 0; i < Items.size() && i < UINT32_MAX; ++i) {
    const std::string& item = Items[i];
    if (item.size() <= 64 ? lengths[item.size()] : longIds) {
      auto line = lineIds.find(std::string_view(item));
      if (line != lineIds.end() && byId_.try_emplace(item, static_cast<std::uint32_t>(blocks_.size())).second) {
        blocks_.push_back(Block{static_cast<std::uint32_t>(i), 0});
        blockLine.push_back(line->second);
        continue;
      }
    }
    if (!blocks_.empty()) ++blocks_.back().count;
  }
  if (perLine)
    for (std::size_t b = 0; b < blocks_.size(); ++b)
      if (blockLine[b] < perLine->size()) (*perLine)[blockLine[b]] = blocks_[b];
}

const ParameterTable::Block* ParameterTable::Find(std::string_view lineId) const {
  auto it = byId_.find(lineId);
  return it == byId_.end() ? nullptr : &blocks_[it->second];
}

const std::string& ParameterTable::At(const Block& block, std::size_t k) const {
  if (k > block.count) return kEmpty;
  return Items[block.guid + k];
}

// ---------------------------------------------------------------- SetupScript

SetupScript::SetupScript(const SetupScript& other) : SetupScriptItems(other) { Reindex(); }

SetupScript& SetupScript::operator=(const SetupScript& other) {
  if (this != &other) {
    SetupScriptItems::operator=(other);
    Reindex();
  }
  return *this;
}

void SetupScript::BuildIndexes() {
  const std::size_t n = CommandNames.size();
  if (CommandIds.size() != n)
    throw DamagedScriptError("Damaged setup script: " + std::to_string(CommandIds.size()) + " CommandIds for " +
                             std::to_string(n) + " CommandNames");
  LineFlags.resize(n);
  LineMedia.resize(n);
  SourceReferences.resize(n);
  Reindex();
}

void SetupScript::Reindex() {
  const std::size_t n = std::min(CommandNames.size(), CommandIds.size());
  lineById_.clear();
  lineById_.reserve(n);
  std::vector<std::size_t> sharing;  // lines whose GUID an earlier line already has
  for (std::size_t i = 0; i < n; ++i)
    if (!lineById_.emplace(CommandIds[i], i).second) sharing.push_back(i);
  lineBlocks_.assign(n, ParameterTable::Block{kNoBlock, 0});
  Parameters.Index(lineById_, &lineBlocks_);
  // They answer with that line's block, as a look-up by GUID does.
  for (std::size_t i : sharing) lineBlocks_[i] = lineBlocks_[lineById_.find(CommandIds[i])->second];
  headerOf_.assign(n, kNoBlock);
  for (std::size_t i = 0; i + 1 < CommandHeaders.size() && i < UINT32_MAX; i += 2) {
    const std::string& text = CommandHeaders[i + 1];
    // Only the plain decimal text of a line index names that line.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0') ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const std::size_t line = std::stoul(text);
    if (line < n && headerOf_[line] == kNoBlock) headerOf_[line] = static_cast<std::uint32_t>(i);
  }
  pluginKeys_.clear();
  for (const auto& p : PluginCommands) pluginKeys_.push_back(ToUpperAscii(p));
}

std::size_t SetupScript::ParameterCount(std::size_t line) const {
  const auto& b = lineBlocks_.at(line);
  return b.guid == kNoBlock ? 0 : b.count;
}

const std::string& SetupScript::Parameter(std::size_t line, std::size_t k) const {
  const auto& b = lineBlocks_.at(line);
  return b.guid == kNoBlock ? kEmpty : Parameters.At(b, k);
}

std::optional<std::size_t> SetupScript::FindLine(std::string_view lineId) const {
  auto it = lineById_.find(lineId);
  if (it == lineById_.end()) return std::nullopt;
  return it->second;
}

bool SetupScript::IsPluginCommand(std::string_view name) const {
  std::string key = ToUpperAscii(name);
  return std::find(pluginKeys_.begin(), pluginKeys_.end(), key) != pluginKeys_.end();
}

// ---------------------------------------------------------------- image

std::uint64_t GetStubSize(std::span<const std::uint8_t> file) { return StubSize(SpanSource(file)); }

std::uint64_t GetStubSize(const std::string& imagePath) {
  Fd f;
  std::uint64_t size = 0;
  OpenForReading(imagePath, f, size);
  return StubSize(FdSource(f.fd, size));
}

bool ExtractAppendedData(const std::string& source, const std::string& target, std::uint64_t size) {
  Fd in;
  std::uint64_t fileSize = 0;
  OpenForReading(source, in, fileSize);
  const std::uint64_t stub = size != 0 ? size : StubSize(FdSource(in.fd, fileSize));
  if (stub >= fileSize) return false;
  win::ReplacingFile out(target);
  if (out.error()) ThrowErrno(target, out.error());
  std::vector<char> buf(1 << 16);
  std::uint64_t off = stub;
  while (off < fileSize) {
    ssize_t r = pread(in.fd, buf.data(), std::min<std::uint64_t>(buf.size(), fileSize - off), static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) ThrowErrno(source);
    if (!out.Write(std::string_view(buf.data(), static_cast<std::size_t>(r)))) ThrowErrno(target, out.error());
    off += static_cast<std::uint64_t>(r);
  }
  if (!out.Commit(0600)) ThrowErrno(target, out.error());
  return true;
}

bool ReadAppendedData(const std::string& imagePath, std::string& out) {
  Fd in;
  std::uint64_t fileSize = 0;
  OpenForReading(imagePath, in, fileSize);
  FdSource src(in.fd, fileSize);
  const std::uint64_t stub = StubSize(src);
  out.clear();
  if (stub >= fileSize) return false;
  out.resize(fileSize - stub);
  if (!src.Read(stub, out.data(), out.size())) ThrowErrno(imagePath);
  return true;
}

// ---------------------------------------------------------------- overlay

SetupScript ParseScriptOverlayText(std::string_view overlay) {
  SetupScript s;
  LineReader r(overlay);
  r.List(s.CommandNames, "CommandNames");
  r.List(s.CommandIds, "CommandIds");
  r.List(s.Parameters.Items, "ParameterTable");
  // Whole items only: "$" cannot stand alone in a list, so the writer spells it out.
  for (auto& item : s.Parameters.Items)
    if (item.size() >= 8 && item.front() == '$' && item.back() == '$' &&
        (EqualsNoCase(item, "$WILD_DOLLAR$") || EqualsNoCase(item, "$DOLLAR$")))
      item = "$";
  r.List(s.LineFlags, "LineFlags");
  s.ProductCode = r.Value("ProductCode");
  s.ProductTitle = r.Value("ProductTitle");
  r.List(s.PluginCommands, "PluginCommands");
  s.CompanyName = r.Value("CompanyName");
  s.SupportContact = r.Value("SupportContact");
  s.SupportUrl = r.Value("SupportUrl");
  s.UpdateUrl = r.Value("UpdateUrl");
  s.ProductComments = r.Value("ProductComments");
  s.ProductVersion = r.Value("ProductVersion");
  r.List(s.MediaPasswords, "MediaPasswords");
  r.List(s.LineMedia, "LineMedia");
  s.RunMode = r.Integer("RunMode");
  r.List(s.ComponentSizes, "ComponentSizes");
  s.RevisionCode = r.Value("RevisionCode");
  r.List(s.OfflineFiles, "OfflineFiles");
  s.ShowLanguageDialog = r.Value("ShowLanguageDialog") == "TRUE";
  s.DefaultLanguage = r.Value("DefaultLanguage");
  r.List(s.CommandHeaders, "CommandHeaders");
  r.List(s.CompilerVariables, "CompilerVariables");
  s.CodePage = r.Integer("CodePage");
  r.List(s.SourceReferences, "SourceReferences");
  ConvertToUtf8(s);
  s.BuildIndexes();
  return s;
}

SetupScript ParseScriptOverlay(const std::string& overlayPath) {
  Fd f;
  std::uint64_t size = 0;
  OpenForReading(overlayPath, f, size);
  std::string text(size, '\0');
  if (!FdSource(f.fd, size).Read(0, text.data(), text.size())) ThrowErrno(overlayPath);
  return ParseScriptOverlayText(text);
}

std::string FormatScriptOverlay(const SetupScript& s) {
  const std::string to = IconvName(s.CodePage);
  Converter conv(to, "UTF-8");
  const bool utf8 = to == "UTF-8";
  if (!utf8 && !conv.ok()) throw std::invalid_argument("unknown code page " + std::to_string(s.CodePage));
  std::string out, converted;
  auto line = [&](std::string_view text, const char* item) {
    if (text.find_first_of("\r\n") != std::string_view::npos)
      throw std::invalid_argument(std::string(item) + ": a text cannot hold a line break");
    if (utf8 || IsAscii(text)) {
      out += text;
    } else {
      if (!conv.Run(text, converted, false))
        throw std::invalid_argument(std::string(item) + ": \"" + std::string(text) + "\" cannot be written in code page " +
                                    std::to_string(s.CodePage));
      out += converted;
    }
    out += "\r\n";
  };
  auto list = [&](const std::vector<std::string>& items, const char* item, bool parameters = false) {
    for (const auto& text : items) {
      if (text == "$") {
        if (!parameters) throw std::invalid_argument(std::string(item) + ": an item cannot be \"$\"");
        line("$DOLLAR$", item);
      } else {
        line(text, item);
      }
    }
    out += "$\r\n";
  };
  list(s.CommandNames, "CommandNames");
  list(s.CommandIds, "CommandIds");
  list(s.Parameters.Items, "ParameterTable", true);
  list(s.LineFlags, "LineFlags");
  line(s.ProductCode, "ProductCode");
  line(s.ProductTitle, "ProductTitle");
  list(s.PluginCommands, "PluginCommands");
  line(s.CompanyName, "CompanyName");
  line(s.SupportContact, "SupportContact");
  line(s.SupportUrl, "SupportUrl");
  line(s.UpdateUrl, "UpdateUrl");
  line(s.ProductComments, "ProductComments");
  line(s.ProductVersion, "ProductVersion");
  list(s.MediaPasswords, "MediaPasswords");
  list(s.LineMedia, "LineMedia");
  line(std::to_string(s.RunMode), "RunMode");
  list(s.ComponentSizes, "ComponentSizes");
  line(s.RevisionCode, "RevisionCode");
  list(s.OfflineFiles, "OfflineFiles");
  line(s.ShowLanguageDialog ? "TRUE" : "FALSE", "ShowLanguageDialog");
  line(s.DefaultLanguage, "DefaultLanguage");
  list(s.CommandHeaders, "CommandHeaders");
  list(s.CompilerVariables, "CompilerVariables");
  line(std::to_string(s.CodePage), "CodePage");
  list(s.SourceReferences, "SourceReferences");
  return out;
}

// ---------------------------------------------------------------- look-ups

const std::string& GetParameter(const ParameterTables& tables, std::string_view lineId, std::size_t k) {
  for (const ParameterTable* table : tables) {
    if (!table) continue;
    if (const auto* block = table->Find(lineId)) return table->At(*block, k);
  }
  return kEmpty;
}

std::string FindCommandHeader(const SetupScript& script, std::size_t lineIndex) {
  if (lineIndex >= script.headerOf_.size() || script.headerOf_[lineIndex] == SetupScript::kNoBlock) return {};
  return script.CommandHeaders[script.headerOf_[lineIndex]];
}

std::string GetCommandHeader(const SetupScript& script, std::size_t lineIndex) {
  std::string h = FindCommandHeader(script, lineIndex);
  if (h.empty()) throw MissingCommandHeaderError();
  return h;
}

std::string ExpandCompilerVariables(const SetupScript& script, std::string_view text) {
  constexpr int kMaxPasses = 32;
  constexpr std::size_t kMaxSize = 1 << 20;
  // Many pairs over a long text would scan for a long time without growing it.
  std::size_t budget = std::size_t{64} << 20;
  std::string result(text);
  const auto& vars = script.CompilerVariables;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if (result.find('#') == std::string::npos) return result;
    const std::string input = result;
    std::string pattern;
    for (std::size_t i = 0; i + 1 < vars.size(); i += 2) {
      if (result.find('#') == std::string::npos) break;
      if (result.size() + 1 > budget) return input;
      budget -= result.size() + 1;
      pattern.assign("#").append(vars[i]).append("#");
      if (!ReplaceAll(result, pattern, vars[i + 1], kMaxSize)) return input;
    }
    if (result == input) return result;
  }
  return result;
}

SourceReference SplitSourceReference(std::string_view item) {
  SourceReference ref;
  const std::size_t star = item.rfind('*');
  if (star == std::string_view::npos) return ref;
  ref.path = std::string(item.substr(0, star));
  std::string_view num = item.substr(star + 1);
  long v = 0;
  bool negative = !num.empty() && num[0] == '-';
  if (negative || (!num.empty() && num[0] == '+')) num.remove_prefix(1);
  if (num.empty() || num.size() > 18) return ref;
  for (char c : num) {
    if (c < '0' || c > '9') return ref;
    v = v * 10 + (c - '0');
  }
  ref.line = negative ? -v : v;
  return ref;
}

bool IsInstallerTrackedCommand(std::string_view commandName) { return TrackedCommands().count(commandName) != 0; }

// The scrambling keeps a password out of plain sight in the setup file; the archive's own
// encryption is what protects the media.
std::string ScrambleMediaPassword(std::string_view password) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  std::uint32_t x = 0x5A17C3E1u;
  std::uint8_t prev = 0x3C;
  for (unsigned char c : password) {
    const std::uint8_t e = static_cast<std::uint8_t>(c ^ NextKey(x) ^ prev);
    out += hex[e >> 4];
    out += hex[e & 15];
    prev = e;
  }
  return out;
}

std::string DecodeMediaPassword(std::string_view stored) {
  if (stored.size() % 2 != 0) return {};
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiUpper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  std::uint32_t x = 0x5A17C3E1u;
  std::uint8_t prev = 0x3C;
  for (std::size_t i = 0; i < stored.size(); i += 2) {
    int hi = nibble(stored[i]), lo = nibble(stored[i + 1]);
    if (hi < 0 || lo < 0) return {};
    const std::uint8_t e = static_cast<std::uint8_t>(hi << 4 | lo);
    out += static_cast<char>(e ^ NextKey(x) ^ prev);
    prev = e;
  }
  return out;
}

std::string GetMediaPassword(const SetupScript& script, std::string_view blockName) {
  const auto& list = script.MediaPasswords;
  for (std::size_t i = 0; i < list.size(); i += 2)
    if (EqualsNoCase(list[i], blockName)) return i + 1 < list.size() ? list[i + 1] : std::string();
  return {};
}

}  // namespace wyx::script
