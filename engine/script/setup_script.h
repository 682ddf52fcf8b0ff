// The setup script that the engine carries behind its own image: its parsed form, the loader
// and writer of the overlay text, and the look-ups every command handler uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/text.h"

namespace wyx::script {

// An overlay that cannot be read: cut short, CommandIds out of step with CommandNames, an integer
// item that is not a number, a code page iconv does not know. The start-up reports it as a
// runtime error (exit code 11).
class DamagedScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by GetCommandHeader for a tracked line without a header id; the executor reports it as a
// runtime error of the line.
class MissingCommandHeaderError : public std::runtime_error {
 public:
  MissingCommandHeaderError();
};

// An index of names without letter case over texts its owner keeps, each known by a number (a
// line, a block): one flat array of slots holding part of each name's hash and its number, so a
// look-up reads a slot or two and a name's text only where the hashes agree. A script of a
// million lines is indexed without the cache misses of a node-based map.
class NameIndex {
 public:
  // A hash without letter case: the name eight bytes at a time (the last eight overlapping the
  // ones before), each byte without the bit that tells an ASCII letter's cases apart.
  static std::uint64_t Hash(std::string_view name) {
    const char* p = name.data();
    const std::size_t n = name.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    auto mix = [&h](std::uint64_t w) {
      h = (h ^ (w & 0xDFDFDFDFDFDFDFDFull)) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    };
    if (n >= 8) {
      std::uint64_t w;
      for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&w, p + i, 8);
        mix(w);
      }
      std::memcpy(&w, p + n - 8, 8);
      mix(w);
    } else if (n >= 4) {
      std::uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      mix(lo | std::uint64_t{hi} << 32);
    } else if (n > 0) {
      const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
      mix(byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
  }

  // Empties the index and sizes it for up to `count` names.
  void Reset(std::size_t count) {
    std::size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
  }
  // The number of the stored name equal to `name` (ignoring case); `nameOf(number)` gives the
  // text of a stored number.
  template <typename NameOf>
  std::optional<std::uint32_t> Find(std::string_view name, std::uint64_t hash, const NameOf& nameOf) const {
    if (slots_.empty()) return std::nullopt;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.number == kFree) return std::nullopt;
      if (slot.tag == tag && SameName(nameOf(slot.number), name)) return slot.number;
    }
  }
  // Asks the memory for the slot a look-up of `hash` reads first, so that a pass over many
  // names can wait on several cache misses at once.
  void Prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
  }
  // Stores `number` for the name unless an equal name is stored; answers the number that is.
  template <typename NameOf>
  std::uint32_t Insert(std::string_view name, std::uint64_t hash, std::uint32_t number, const NameOf& nameOf) {
    return Place(hash, number, nameOf, [name] { return name; });
  }
  // The same for a number whose name is `nameOf(number)`, read only where the hashes agree.
  template <typename NameOf>
  std::uint32_t Insert(std::uint64_t hash, std::uint32_t number, const NameOf& nameOf) {
    return Place(hash, number, nameOf, [&] { return std::string_view(nameOf(number)); });
  }

 private:
  template <typename NameOf, typename Name>
  std::uint32_t Place(std::uint64_t hash, std::uint32_t number, const NameOf& nameOf, const Name& name) {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.number == kFree) {
        slot = Slot{tag, number};
        return number;
      }
      if (slot.tag == tag && SameName(nameOf(slot.number), name())) return slot.number;
    }
  }
  // Names stored as looked up are equal at once; only others are compared without case.
  static bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0 || win::EqualsNoCase(a, b));
  }
  static constexpr std::uint32_t kFree = UINT32_MAX;
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t number = kFree;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Item 3, the parameter table: for each line that has parameters, its GUID followed by its
// parameters, one item each. `Items` is the list as read ("$DOLLAR$" and "$WILD_DOLLAR$" already
// turned back into "$"); Index() splits it into one block per line GUID.
class ParameterTable {
 public:
  struct Block {
    std::uint32_t guid = 0;   // index in Items of the block's GUID item
    std::uint32_t count = 0;  // number of parameters behind it
  };

  std::vector<std::string> Items;

  ParameterTable() = default;
  ParameterTable(const ParameterTable& other);
  ParameterTable& operator=(const ParameterTable& other);
  ParameterTable(ParameterTable&&) noexcept = default;
  ParameterTable& operator=(ParameterTable&&) noexcept = default;

  // An item equal (ignoring case) to the GUID of a line that has no block yet begins that line's
  // block; every other item belongs to the block before it (items before the first block are
  // unreachable). So a parameter never reads into the next line's block. Run it again after
  // changing Items. The lines' GUIDs come indexed (line numbers of commandIds); when given,
  // perLine[line] receives each block found.
  void Index(const std::vector<std::string>& commandIds, const NameIndex& lineIds, std::vector<Block>* perLine);
  const Block* Find(std::string_view lineId) const;  // nullptr when no block has that GUID
  // k = 0: the GUID item; 1..count: the parameters; beyond: "".
  const std::string& At(const Block& block, std::size_t k) const;

 private:
  void Rebuild();
  std::vector<Block> blocks_;
  NameIndex byId_;  // GUID item -> index in blocks_
};

// The ordered list of parameter tables that GetParameter searches (the loader makes one).
using ParameterTables = std::vector<const ParameterTable*>;

// The 25 items of the overlay, declared in the order the overlay stores them, under their own
// names. Lines are numbered from 0. Texts are UTF-8 (converted from CodePage at load).
struct SetupScriptItems {
  // --- per script line (parallel lists) ---
  std::vector<std::string> CommandNames;      // "Set Variable", "If", "Display Dialog", ...
  std::vector<std::string> CommandIds;        // GUID text of each line
  ParameterTable Parameters;                  // `ParameterTable`
  std::vector<std::string> LineFlags;         // "C" for a disabled line, else ""
  // --- product values ---
  std::string ProductCode;
  std::string ProductTitle;                   // also the name of the translation key file
  std::vector<std::string> PluginCommands;    // command names run by plug-in libraries
  std::string CompanyName;
  std::string SupportContact;
  std::string SupportUrl;
  std::string UpdateUrl;
  std::string ProductComments;
  std::string ProductVersion;
  std::vector<std::string> MediaPasswords;    // pairs block name / scrambled password
  std::vector<std::string> LineMedia;         // per line: media folder ("OFFLINE\") or ""
  int RunMode = 0;                            // 2 web/cache media, 3 installed product's cache
  std::vector<std::string> ComponentSizes;    // pairs component name / size in bytes
  std::string RevisionCode;
  std::vector<std::string> OfflineFiles;      // triples block / path in block / target folder
  bool ShowLanguageDialog = false;            // true only for exactly "TRUE"
  std::string DefaultLanguage;
  std::vector<std::string> CommandHeaders;    // pairs header id / line index (decimal)
  std::vector<std::string> CompilerVariables; // pairs NAME / value
  int CodePage = 1252;
  std::vector<std::string> SourceReferences;  // per line: source path "*" zero-based line
};

// The loaded script: the items and the indexes over them. The five per-line lists always hold
// LineCount() entries once BuildIndexes() has run (the loader runs it).
class SetupScript : public SetupScriptItems {
 public:
  SetupScript() = default;
  SetupScript(const SetupScript& other);
  SetupScript& operator=(const SetupScript& other);
  SetupScript(SetupScript&&) noexcept = default;
  SetupScript& operator=(SetupScript&&) noexcept = default;

  // Makes the per-line lists parallel (LineFlags, LineMedia and SourceReferences padded with ""
  // or cut to the line count) and builds the look-up indexes. A CommandIds count that differs
  // from CommandNames raises DamagedScriptError. Run it again after changing the lists.
  void BuildIndexes();

  std::size_t LineCount() const { return CommandNames.size(); }
  bool IsDisabled(std::size_t line) const { return LineFlags[line] == "C"; }
  // Parameters by line index: k = 0 is the line's GUID (empty for a line without parameters,
  // as GetParameter answers); a k beyond the line's parameters gives "".
  std::size_t ParameterCount(std::size_t line) const;
  const std::string& Parameter(std::size_t line, std::size_t k) const;
  std::optional<std::size_t> FindLine(std::string_view lineId) const;  // by GUID, ignoring case
  bool IsPluginCommand(std::string_view name) const;                   // ignoring case
  ParameterTables Tables() const { return {&Parameters}; }

 private:
  friend std::string FindCommandHeader(const SetupScript&, std::size_t);
  void Reindex();
  static constexpr std::uint32_t kNoBlock = UINT32_MAX;  // a line without parameters
  std::vector<ParameterTable::Block> lineBlocks_;       // guid == kNoBlock: none
  NameIndex lineById_;                                  // GUID -> first line with it
  std::vector<std::uint32_t> headerOf_;  // per line: index in CommandHeaders of its header id
  std::vector<std::string> pluginKeys_;  // upper-cased PluginCommands
};

// --- the image and its appended data ---

// Size of the executable image at the start of the file, without appended data: for ELF the
// largest of the section ends (NOBITS sections aside), the section-header table end, the segment
// ends and the program-header table end; for PE the largest PointerToRawData + SizeOfRawData of
// its sections (the section table found through the COFF header's optional-header size). A file
// that is neither raises DamagedScriptError.
std::uint64_t GetStubSize(std::span<const std::uint8_t> file);
std::uint64_t GetStubSize(const std::string& imagePath);

// Copies the bytes of `source` behind its first `size` bytes (behind GetStubSize(source) when
// size is 0) into `target`, replaced atomically (mode 0600). False, writing nothing, when nothing
// lies behind them. I/O failures raise std::system_error.
bool ExtractAppendedData(const std::string& source, const std::string& target, std::uint64_t size = 0);
// The same bytes into memory; false when nothing is appended.
bool ReadAppendedData(const std::string& imagePath, std::string& out);

// --- the overlay ---

// Reads the 25 items from the overlay text (lines end in CR LF or LF) and converts their texts
// from CodePage to UTF-8. Raises DamagedScriptError; never loops.
SetupScript ParseScriptOverlayText(std::string_view overlay);
SetupScript ParseScriptOverlay(const std::string& overlayPath);
// The overlay text of a script: texts converted from UTF-8 to CodePage, a parameter "$" written
// as "$DOLLAR$". Raises std::invalid_argument for what the format cannot hold (a line break, a
// list item "$", a text the code page cannot hold).
std::string FormatScriptOverlay(const SetupScript& script);

// --- look-ups ---

// Parameter k of the line whose GUID is `lineId`, from the first table that holds it; k = 0 is
// the GUID as stored; "" when no table holds it or k lies beyond the line's parameters.
const std::string& GetParameter(const ParameterTables& tables, std::string_view lineId, std::size_t k);
// Header id of the tracked line with that zero-based index: GetCommandHeader raises
// MissingCommandHeaderError when it has none, FindCommandHeader answers "".
std::string GetCommandHeader(const SetupScript& script, std::size_t lineIndex);
std::string FindCommandHeader(const SetupScript& script, std::size_t lineIndex);
// Replaces every "#NAME#" of the compiler variables (ignoring case), pass after pass while the
// text still holds "#" and changes; at most 32 passes, and a pass that would take the text past
// 1 MiB or the whole call past 64 MiB of text scanned is dropped (the text before it returned).
std::string ExpandCompilerVariables(const SetupScript& script, std::string_view text);

// A SourceReferences item split: the path before "*" ("" without one) and the number behind it
// (0 when missing or not a number).
struct SourceReference {
  std::string path;
  long line = 0;
};
SourceReference SplitSourceReference(std::string_view item);

// The commands whose work the installer package does, bound to it by a header id (compared
// exactly, as the executor dispatches).
bool IsInstallerTrackedCommand(std::string_view commandName);

// Media passwords: the authoring side stores them scrambled (hexadecimal text), the media driver
// decodes them. GetMediaPassword is the stored entry after the block name (ignoring case), or "".
std::string ScrambleMediaPassword(std::string_view password);
std::string DecodeMediaPassword(std::string_view stored);
std::string GetMediaPassword(const SetupScript& script, std::string_view blockName);

}  // namespace wyx::script
