// Reader of the setup script overlay: the 25 items, converted to UTF-8, then indexed.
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
//   number   := a whole number of command parameters, 32 bits (win::TryParseInt32)
//   EOL      := CR LF | LF | end of the text (for the last line only)
// A list or value that the end of the text cuts short is a damaged script.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/code_page.h"
#include "engine/script/image_file.h"
#include "engine/script/setup_script.h"
#include "engine/support/text_routines.h"
#include "platform/win/text.h"

namespace wyx::script {
namespace {

using win::EqualsNoCase;

// Converts the texts that are not plain ASCII (the lists' items the reader noted, and the values)
// from the script's code page, which the overlay gives only near its end.
void ConvertToUtf8(SetupScript& s, const std::vector<std::string*>& listTexts) {
  std::string from = IconvName(s.CodePage);
  std::unique_ptr<Converter> conv;
  std::string converted;
  auto convert = [&](std::string& text) {
    if (IsAscii(text)) return;
    if (!conv) {
      conv = std::make_unique<Converter>("UTF-8", from);
      if (!conv->ok())
        throw DamagedScriptError("Damaged setup script: unknown code page " + std::to_string(s.CodePage));
    }
    conv->Run(text, converted, true);
    text.swap(converted);
  };
  // The items lie all over the lists, read long before: their strings and then their texts are
  // asked for some items ahead, so that their cache misses overlap.
  for (std::size_t k = 0; k < listTexts.size(); ++k) {
    if (k + 16 < listTexts.size()) __builtin_prefetch(listTexts[k + 16]);
    if (k + 8 < listTexts.size()) __builtin_prefetch(listTexts[k + 8]->data());
    convert(*listTexts[k]);
  }
  for (auto* value : {&s.ProductCode, &s.ProductTitle, &s.CompanyName, &s.SupportContact, &s.SupportUrl,
                      &s.UpdateUrl, &s.ProductComments, &s.ProductVersion, &s.RevisionCode, &s.DefaultLanguage})
    convert(*value);
}

// Where a list that begins at a line start ends: the number of its items, the offset behind the
// EOL of its closing "$" line, and its first byte from 0x80 up (npos: none).
struct ListExtent {
  std::size_t count = 0;
  std::size_t end = 0;
  std::size_t nonAscii = std::string_view::npos;
};

// Whether the "$" at `at` (at a line start) is a whole line; `next` receives the offset behind it.
bool ClosesList(std::string_view text, std::size_t at, std::size_t& next) {
  const std::size_t i = at + 1;
  if (i == text.size() || text[i] == '\n') {
    next = i + (i < text.size());
    return true;
  }
  if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
    next = i + 2;
    return true;
  }
  return false;
}

#if defined(__SSE2__)
// The set bits of a mask (the build targets no instruction for it).
int CountBits(std::uint64_t m) {
  m = m - ((m >> 1) & 0x5555555555555555ull);
  m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
  m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((m * 0x0101010101010101ull) >> 56);
}

// Of 64 bytes, one bit each: the line feeds, the "$" and the bytes from 0x80 up.
struct ByteMasks {
  std::uint64_t lf = 0, dollar = 0, high = 0;
};

ByteMasks MaskBytes(const char* p) {
  const __m128i lf = _mm_set1_epi8('\n'), dollar = _mm_set1_epi8('$');
  ByteMasks m;
  for (int k = 0; k < 4; ++k) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    auto bits = [k](__m128i v) { return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(v))} << (16 * k); };
    m.lf |= bits(_mm_cmpeq_epi8(chunk, lf));
    m.dollar |= bits(_mm_cmpeq_epi8(chunk, dollar));
    m.high |= bits(chunk);
  }
  return m;
}
#endif

// One pass over the list's bytes, 64 at a time: its items are the line feeds before the first
// "$" that stands at a line start and alone on its line. False when the text ends first.
bool FindListEnd(std::string_view text, std::size_t from, ListExtent& extent) {
  const char* p = text.data();
  std::size_t i = from, next = 0;
  extent = ListExtent{};
  bool lineStart = true;
  auto noteNonAscii = [&](std::size_t at) {
    if (extent.nonAscii == std::string_view::npos) extent.nonAscii = at;
  };
#if defined(__SSE2__)
  for (; i + 64 <= text.size(); i += 64) {
    const ByteMasks m = MaskBytes(p + i);
    std::uint64_t before = ~std::uint64_t{0};  // the bytes of the list in this block
    for (std::uint64_t starts = ((m.lf << 1) | std::uint64_t{lineStart}) & m.dollar; starts != 0; starts &= starts - 1) {
      const int bit = std::countr_zero(starts);
      if (ClosesList(text, i + static_cast<std::size_t>(bit), next)) {
        before = (std::uint64_t{1} << bit) - 1;
        break;
      }
    }
    extent.count += static_cast<std::size_t>(CountBits(m.lf & before));
    if (m.high & before) noteNonAscii(i + static_cast<std::size_t>(std::countr_zero(m.high & before)));
    if (before != ~std::uint64_t{0}) {
      extent.end = next;
      return true;
    }
    lineStart = (m.lf >> 63) != 0;
  }
#endif
  for (; i < text.size(); ++i) {
    if (lineStart && p[i] == '$' && ClosesList(text, i, next)) {
      extent.end = next;
      return true;
    }
    if (static_cast<unsigned char>(p[i]) >= 0x80) noteNonAscii(i);
    lineStart = p[i] == '\n';
    extent.count += lineStart;
  }
  return false;
}

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text), lines_(text) {}

  // The next line without its CR LF or LF; false at the end of the text.
  bool Next(std::string_view& line) { return lines_.Next(line); }

  // The items up to the list's closing "$". They are counted first, so that a list of a million
  // items is allocated once and its items stay in place (the reader keeps pointers to those
  // that need converting from the code page). With `dollars`, an item that spells out "$" ("$"
  // cannot stand alone in a list) is read as "$".
  void List(std::vector<std::string>& out, const char* name, bool dollars = false) {
    ListExtent extent;
    if (!FindListEnd(text_, lines_.Position(), extent))
      throw DamagedScriptError(std::string("Damaged setup script: it ends inside ") + name);
    out.reserve(out.size() + extent.count);
    listEnd_ = extent.end;
    nonAsciiAt_ = extent.nonAscii;
    std::string_view line;
    for (std::size_t k = 0; k < extent.count; ++k) {
      Next(line);
      const bool nonAscii = nonAsciiAt_ < lines_.Position();
      if (dollars && line.size() >= 8 && line.front() == '$' && line.back() == '$' &&
          (EqualsNoCase(line, "$WILD_DOLLAR$") || EqualsNoCase(line, "$DOLLAR$")))
        line = "$";
      out.emplace_back(line);
      if (nonAscii) {
        nonAscii_.push_back(&out.back());
        SkipNonAscii();
      }
    }
    lines_.MoveTo(extent.end);
  }

  // The list items read so far that are not plain ASCII.
  const std::vector<std::string*>& NonAscii() const { return nonAscii_; }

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
    std::optional<std::int32_t> v = win::TryParseInt32(line.substr(i, end - i));
    if (!v)
      throw DamagedScriptError(std::string("Damaged setup script: ") + name + " is not a number: \"" +
                               std::string(line.substr(0, 40)) + (line.size() > 40 ? "...\"" : "\""));
    return *v;
  }

 private:
  // Finds the list's next byte from 0x80 up behind the item just read, so the list is searched
  // once.
  void SkipNonAscii() {
    const std::size_t pos = lines_.Position();
    const std::size_t at = FindNonAscii(text_.substr(pos, listEnd_ - pos));
    nonAsciiAt_ = at == std::string_view::npos ? at : pos + at;
  }

  std::string_view text_;
  win::LineReader lines_;
  std::size_t listEnd_ = 0;
  std::size_t nonAsciiAt_ = std::string_view::npos;  // the list's first byte from 0x80 up at or behind pos_
  std::vector<std::string*> nonAscii_;
};

}  // namespace

SetupScript ParseScriptOverlayText(std::string_view overlay) {
  SetupScript s;
  LineReader r(overlay);
  r.List(s.CommandNames, "CommandNames");
  r.List(s.CommandIds, "CommandIds");
  r.List(s.Parameters.Items, "ParameterTable", true);  // whole items only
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
  ConvertToUtf8(s, r.NonAscii());
  s.BuildIndexes();
  return s;
}

SetupScript ParseScriptOverlay(const std::string& overlayPath) {
  image::Fd f;
  std::uint64_t size = 0;
  image::OpenForReading(overlayPath, f, size);
  // Read over, not zeroed first: the parse is the only reader of the buffer.
  auto text = std::make_unique_for_overwrite<char[]>(size);
  if (!image::FdSource(f.fd, size).Read(0, text.get(), size)) image::ThrowErrno(overlayPath);
  return ParseScriptOverlayText(std::string_view(text.get(), size));
}

}  // namespace wyx::script
