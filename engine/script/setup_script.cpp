// The parsed setup script's indexes (parameter blocks, lines by GUID, command headers) and the
// look-ups every command handler uses.
#include "engine/script/setup_script.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/support/text_routines.h"

namespace wyx::script {
namespace {

const std::string kEmpty;

using win::EqualsNoCase;
using win::ToUpperAscii;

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

// A pass over a long list of names hashes each name some entries before its look-up and asks for
// its index slot meanwhile: a million names wait on their cache misses together instead of one
// after the other. Of the entries 0..count-1, `wanted(i)` says which are looked up and
// `nameOf(i)` gives their names; Next gives them in order.
template <typename NameOf, typename Wanted>
class HashAhead {
 public:
  HashAhead(const NameIndex& index, std::size_t count, NameOf nameOf, Wanted wanted)
      : index_(index), count_(count), nameOf_(nameOf), wanted_(wanted) {
    while (queued_ < kAhead && Fill()) {
    }
  }
  // The next wanted entry and its hash; false when none is left.
  bool Next(std::size_t& i, std::uint64_t& hash) {
    if (queued_ == 0) return false;
    i = ring_[head_].i;
    hash = ring_[head_].hash;
    head_ = (head_ + 1) % kAhead;
    --queued_;
    Fill();
    return true;
  }

 private:
  static constexpr std::size_t kAhead = 16;
  struct Entry {
    std::size_t i = 0;
    std::uint64_t hash = 0;
  };
  // Queues the next wanted entry; false when none is left.
  bool Fill() {
    for (; scan_ < count_; ++scan_) {
      if (!wanted_(scan_)) continue;
      const std::uint64_t hash = NameIndex::Hash(nameOf_(scan_));
      index_.Prefetch(hash);
      ring_[(head_ + queued_) % kAhead] = Entry{scan_++, hash};
      ++queued_;
      return true;
    }
    return false;
  }
  const NameIndex& index_;
  std::size_t count_;
  NameOf nameOf_;
  Wanted wanted_;
  Entry ring_[kAhead];
  std::size_t head_ = 0, queued_ = 0, scan_ = 0;
};

// Indexes names 0..count-1 (fewer than 2^32) in order; `onShared(i, first)` hears of each name
// that an earlier one already has.
template <typename NameOf, typename OnShared>
void InsertAll(NameIndex& index, std::size_t count, NameOf nameOf, OnShared onShared) {
  index.Reset(count);
  auto lookup = [&](std::uint32_t k) -> std::string_view { return nameOf(k); };
  HashAhead ahead(index, count, nameOf, [](std::size_t) { return true; });
  std::size_t i = 0;
  std::uint64_t hash = 0;
  while (ahead.Next(i, hash)) {
    const std::uint32_t first = index.Insert(nameOf(i), hash, static_cast<std::uint32_t>(i), lookup);
    if (first != i) onShared(i, first);
  }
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
  InsertAll(byId_, blocks_.size(), [this](std::size_t b) -> std::string_view { return Items[blocks_[b].guid]; },
            [](std::size_t, std::uint32_t) {});
}

void ParameterTable::Index(const std::vector<std::string>& commandIds, const NameIndex& lineIds,
                           std::vector<Block>* perLine) {
  blocks_.clear();
  // Only an item as long as some line's GUID can be one; most parameters are not hashed at all.
  std::vector<bool> lengths(65, false);
  bool longIds = false;
  for (const std::string& id : commandIds) {
    if (id.size() <= 64) lengths[id.size()] = true;
    else longIds = true;
  }
  auto idOf = [&](std::uint32_t line) -> std::string_view { return commandIds[line]; };
  std::vector<bool> lineHasBlock(commandIds.size(), false);
  // Each block belongs to a line of its own.
  const std::size_t most = std::min(commandIds.size(), Items.size());
  blocks_.reserve(most);
  std::vector<std::uint32_t> blockLine;
  std::vector<std::uint64_t> blockHash;
  blockLine.reserve(most);
  blockHash.reserve(most);
  const std::size_t end = std::min<std::size_t>(Items.size(), UINT32_MAX);
  HashAhead ahead(
      lineIds, end, [this](std::size_t i) -> std::string_view { return Items[i]; },
      [&](std::size_t i) { return Items[i].size() <= 64 ? lengths[Items[i].size()] : longIds; });
  std::size_t counted = 0;  // the items before it belong to the last block (or to none)
  auto countUpTo = [&](std::size_t i) {
    if (!blocks_.empty()) blocks_.back().count += static_cast<std::uint32_t>(i - counted);
    counted = i;
  };
  std::size_t i = 0;
  std::uint64_t hash = 0;
  while (ahead.Next(i, hash)) {
    countUpTo(i);
    // The first item naming a line begins its block; a later one is a parameter.
    if (auto line = lineIds.Find(Items[i], hash, idOf); line && !lineHasBlock[*line]) {
      lineHasBlock[*line] = true;
      blocks_.push_back(Block{static_cast<std::uint32_t>(i), 0});
      blockLine.push_back(*line);
      blockHash.push_back(hash);
      counted = i + 1;
    }
  }
  countUpTo(end);
  byId_.Reset(blocks_.size());
  auto guidOf = [this](std::uint32_t b) -> std::string_view { return Items[blocks_[b].guid]; };
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    if (b + 16 < blocks_.size()) byId_.Prefetch(blockHash[b + 16]);
    byId_.Insert(blockHash[b], static_cast<std::uint32_t>(b), guidOf);
  }
  if (perLine)
    for (std::size_t b = 0; b < blocks_.size(); ++b)
      if (blockLine[b] < perLine->size()) (*perLine)[blockLine[b]] = blocks_[b];
}

const ParameterTable::Block* ParameterTable::Find(std::string_view lineId) const {
  auto guidOf = [this](std::uint32_t b) -> std::string_view { return Items[blocks_[b].guid]; };
  auto b = byId_.Find(lineId, NameIndex::Hash(lineId), guidOf);
  return b ? &blocks_[*b] : nullptr;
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
  std::vector<std::pair<std::size_t, std::uint32_t>> sharing;  // lines whose GUID an earlier line has
  InsertAll(lineById_, std::min<std::size_t>(n, UINT32_MAX),
            [this](std::size_t line) -> std::string_view { return CommandIds[line]; },
            [&](std::size_t line, std::uint32_t first) { sharing.emplace_back(line, first); });
  lineBlocks_.assign(n, ParameterTable::Block{kNoBlock, 0});
  Parameters.Index(CommandIds, lineById_, &lineBlocks_);
  // They answer with that line's block, as a look-up by GUID does.
  for (auto [line, first] : sharing) lineBlocks_[line] = lineBlocks_[first];
  headerOf_.assign(n, kNoBlock);
  for (std::size_t i = 0; i + 1 < CommandHeaders.size() && i < UINT32_MAX; i += 2) {
    const std::string& text = CommandHeaders[i + 1];
    // Only the plain decimal text of a line index names that line.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0') ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::size_t line = 0;
    for (const char c : text) line = line * 10 + static_cast<std::size_t>(c - '0');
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
  auto idOf = [this](std::uint32_t line) -> std::string_view { return CommandIds[line]; };
  auto line = lineById_.Find(lineId, NameIndex::Hash(lineId), idOf);
  if (!line) return std::nullopt;
  return *line;
}

bool SetupScript::IsPluginCommand(std::string_view name) const {
  std::string key = ToUpperAscii(name);
  return std::find(pluginKeys_.begin(), pluginKeys_.end(), key) != pluginKeys_.end();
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
  const std::size_t star = item.find('*');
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

}  // namespace wyx::script
