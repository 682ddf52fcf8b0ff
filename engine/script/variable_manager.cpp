// Script variable store and the variable routines of the executor: expansion, command-line
// protection, the variables as comma text, newline codec, path normalisation.
#include "engine/script/variable_manager.h"

#include <algorithm>

#include "platform/win/text.h"

namespace wyx::script {

namespace {

// RAII over Lock/Unlock, so an exception inside a locked section never leaves the lock held.
class Guard {
 public:
  Guard(TVariableManager& m, bool forWrite) : m_(m), forWrite_(forWrite) { m_.Lock(forWrite_); }
  ~Guard() { m_.Unlock(forWrite_); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  TVariableManager& m_;
  bool forWrite_;
};

}  // namespace

ExpansionTooLongError::ExpansionTooLongError(std::string variable)
    : std::runtime_error("Expanding the variable " + variable + " gives a text longer than " +
                         std::to_string(kMaxExpandedLength) + " characters"),
      variable_(std::move(variable)) {}

TVariableManager::TVariableManager(bool caseSensitive, bool lockReads)
    : lockReads_(lockReads), table_(caseSensitive, 2.0, 0) {}

void TVariableManager::Lock(bool forWrite) {
  if (forWrite || lockReads_) lock_.lock();
}

void TVariableManager::Unlock(bool forWrite) {
  if (forWrite || lockReads_) lock_.unlock();
}

void TVariableManager::StoreLocked(std::string_view name, std::string_view value) {
  const uint32_t hash = table_.HashOf(name);
  table_.PutHashed(name, value, hash);
  if ((watchedHashBits_ >> (hash % 64)) & 1) {
    for (const Watched& w : watched_)
      if (w.hash == hash && table_.SameKey(w.name, name)) {
        watchedGeneration_.fetch_add(1, std::memory_order_release);
        break;
      }
  }
  generation_.fetch_add(1, std::memory_order_release);
}

void TVariableManager::SetVariable(std::string_view name, std::string_view value) {
  if (name.empty()) return;
  Guard g(*this, true);
  StoreLocked(name, value);
}

void TVariableManager::SetWatchedNames(const std::vector<std::string>& names) {
  Guard g(*this, true);
  watched_.clear();
  watchedHashBits_ = 0;
  for (const std::string& name : names) {
    const uint32_t hash = table_.HashOf(name);
    watched_.push_back({hash, name});
    watchedHashBits_ |= uint64_t{1} << (hash % 64);
  }
  watchedGeneration_.fetch_add(1, std::memory_order_release);
}

void TVariableManager::SetValue(std::string_view name, std::string_view value) { SetVariable(name, value); }

std::string TVariableManager::GetValue(std::string_view name) {
  std::string value;
  TryGetValue(name, value);
  return value;
}

bool TVariableManager::TryGetValue(std::string_view name, std::string& value) {
  value.clear();
  if (name.empty()) return false;
  Guard g(*this, false);
  const std::string* found = table_.FindValue(name);
  if (!found) return false;
  value = *found;
  return true;
}

bool TVariableManager::Exists(std::string_view name) {
  if (name.empty()) return false;
  Guard g(*this, false);
  return table_.ContainsKey(name);
}

void TVariableManager::Clear() {
  Guard g(*this, true);
  table_.Clear();
  watchedGeneration_.fetch_add(1, std::memory_order_release);
  generation_.fetch_add(1, std::memory_order_release);
}

int TVariableManager::ToStrings(std::vector<std::string>& list) {
  list.clear();
  Guard g(*this, false);
  list.reserve(static_cast<size_t>(table_.Count()) * 2);
  auto e = table_.GetEnumerator();
  while (e->MoveNext()) {
    list.push_back(e->CurrentKey());
    list.push_back(e->CurrentValue());
  }
  return static_cast<int>(list.size());
}

int64_t TVariableManager::Count() {
  Guard g(*this, false);
  return table_.Count();
}

uint32_t TVariableManager::BucketCount() {
  Guard g(*this, false);
  return table_.BucketCount();
}

void TVariableManager::SetSilentMode(bool silent) {
  Guard g(*this, true);
  silentMode_ = silent;
}

bool TVariableManager::SilentMode() {
  Guard g(*this, false);
  return silentMode_;
}

void TVariableManager::SetCommandLineVariables(std::vector<std::string> entries) {
  Guard g(*this, true);
  commandLineVariables_ = std::move(entries);
}

std::vector<std::string> TVariableManager::CommandLineVariables() {
  Guard g(*this, false);
  return commandLineVariables_;
}

std::string TVariableManager::Expand(std::string_view text) { return ExpandImpl(text, false); }

std::string TVariableManager::ExpandQuoted(std::string_view text) { return ExpandImpl(text, true); }

// With no "$" in an inserted value there is nothing to scan again and no self-reference, so the
// text is read once from left to right and each value is copied straight from the table.
bool TVariableManager::ExpandFlat(std::string_view text, bool quoted, std::string& out) {
  constexpr size_t npos = std::string_view::npos;
  out.clear();
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find('$', pos);
    if (open == npos) break;
    const size_t close = text.find('$', open + 1);
    if (close == npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    bool defined = false;
    if (!name.empty()) {
      Guard g(*this, false);
      if (const std::string* value = table_.FindValue(name)) {
        if (value->find('$') != std::string::npos) return false;
        const size_t quotes = quoted ? static_cast<size_t>(std::count(value->begin(), value->end(), '"')) + 2 : 0;
        if (out.size() + (open - pos) + value->size() + quotes + (text.size() - close - 1) > kMaxExpandedLength)
          return false;  // the full scan decides whether this passes the bound
        out.append(text.substr(pos, open - pos));
        if (quoted) {
          out += '"';
          for (const char c : *value) {
            out += c;
            if (c == '"') out += '"';
          }
          out += '"';
        } else {
          out += *value;
        }
        pos = close + 1;
        defined = true;
      }
    }
    if (!defined) {
      // The closing dollar may open the next reference.
      out.append(text.substr(pos, close - pos));
      pos = close;
    }
  }
  out.append(text.substr(pos));
  return true;
}

// The scan works on the text still to be scanned kept reversed in `rest` (its back is the next
// character), so a substitution at the scan position costs the length of the inserted value, not
// of the whole text. Everything before the scan position is final and sits in `out`.
std::string TVariableManager::ExpandImpl(std::string_view text, bool quoted) {
  if (text.find('$') == std::string_view::npos) return std::string(text);
  if (std::string flat; ExpandFlat(text, quoted, flat)) return flat;
  constexpr size_t npos = std::string::npos;
  std::string out;
  out.reserve(text.size());
  std::string rest(text.rbegin(), text.rend());
  // Quoted mode: rest[region..] is the content of the value quoted last; its double quotes are
  // doubled when written out, and `extra` counts them so the length limit sees the real size.
  size_t region = npos;
  size_t extra = 0;
  // Values whose inserted text is still being scanned; `end` is rest.size() at the point where
  // the value has been consumed. A reference to one of these names is a self-reference.
  struct Active {
    std::string name;
    size_t end;
  };
  std::vector<Active> active;

  auto emit = [&](size_t from) {  // moves rest[from..] to out
    for (size_t i = rest.size(); i > from; --i) {
      const char c = rest[i - 1];
      if (c == '"' && region != npos && i - 1 >= region) {
        out += "\"\"";
        --extra;
      } else {
        out += c;
      }
    }
    rest.resize(from);
    if (region != npos && rest.size() <= region) region = npos;
  };

  std::string value;
  for (;;) {
    const size_t open = rest.rfind('$');
    if (open == npos) break;
    emit(open + 1);
    const bool inRegion = region != npos;
    const size_t low = inRegion ? region : 0;
    size_t close = npos;
    if (open > low) {
      close = rest.rfind('$', open - 1);
      if (close != npos && close < low) close = npos;  // a quoted value is a closed text
    }
    std::string name;
    if (close != npos) name.assign(rest.rbegin() + 1, rest.rbegin() + static_cast<std::ptrdiff_t>(rest.size() - 1 - close));
    while (!active.empty() && active.back().end >= rest.size()) active.pop_back();
    bool defined = !name.empty() && TryGetValue(name, value);
    if (defined) {
      for (const Active& a : active)
        if (table_.SameKey(a.name, name)) {
          defined = false;
          break;
        }
    }
    if (!defined) {
      // The closing dollar may open the next reference.
      emit(close != npos ? close + 1 : open);
      continue;
    }
    const bool newRegion = quoted && !inRegion;
    const size_t insQuotes = quoted ? static_cast<size_t>(std::count(value.begin(), value.end(), '"')) : 0;
    const size_t removedQuotes = inRegion ? static_cast<size_t>(std::count(name.begin(), name.end(), '"')) : 0;
    const size_t curLen = out.size() + rest.size() + extra;
    const size_t newLen = curLen - (open - close + 1) - removedQuotes + value.size() + insQuotes + (newRegion ? 2 : 0);
    // Only growth can pass the bound; the line fails rather than go on with a text cut short.
    if (newLen > kMaxExpandedLength && newLen > curLen)
      throw ExpansionTooLongError(active.empty() ? name : active.front().name);
    rest.resize(close);
    extra -= removedQuotes;
    for (Active& a : active)  // a reference that ran past a value's end joins the new value to it
      if (a.end > close) a.end = close;
    if (newRegion) {
      out += '"';
      rest += '"';
      region = rest.size();
    }
    active.push_back({std::move(name), rest.size()});
    rest.append(value.rbegin(), value.rend());
    extra += insQuotes;
  }
  emit(0);
  return out;
}

// ---- routines on a run's store ------------------------------------------------------------------

std::string GetVariable(TVariableManager& m, std::string_view name) {
  if (!m.Exists(name)) return {};
  return m.GetValue(name);
}

void DefineVariable(TVariableManager& m, std::string_view name, std::string_view value, std::string_view context) {
  if (name.empty()) return;
  if (m.Exists(name)) {
    AssignVariable(m, name, value, context);
  } else {
    m.SetVariable(name, value);
  }
}

namespace {

// A name entry (even index) of the command-line presets equal to name, ignoring case.
bool IsCommandLineName(const std::vector<std::string>& entries, std::string_view name) {
  for (size_t i = 0; i < entries.size(); i += 2)
    if (support::SameTextIgnoreCase(entries[i], name)) return true;
  return false;
}

}  // namespace

void TVariableManager::AssignProtected(std::string_view name, std::string_view value, bool overrideCommandLine) {
  if (name.empty()) return;
  Guard g(*this, true);
  if (!silentMode_) {
    StoreLocked(name, value);
    return;
  }
  std::string upper;
  std::string_view stored = name;
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    upper = win::ToUpperAscii(name);
    stored = upper;
  }
  if (!overrideCommandLine && IsCommandLineName(commandLineVariables_, stored)) return;
  StoreLocked(stored, value);
}

void AssignVariable(TVariableManager& m, std::string_view name, std::string_view value, std::string_view context) {
  // SetValue of an existing name and DefineVariable of a new one both end in one store.
  m.AssignProtected(name, value, context == kInjectOverrideContext);
}

void SetVariable(TVariableManager& m, std::string_view name, std::string_view value) { m.SetVariable(name, value); }

bool VariableExists(TVariableManager& m, std::string_view name) { return m.Exists(name); }

namespace {

// StripDollars without a copy: the name inside the text's own bytes.
std::string_view DollarName(std::string_view text) {
  if (text.size() < 2 || text.front() != '$' || text.back() != '$') return {};
  const std::string_view inner = text.substr(1, text.size() - 2);
  if (inner.find('$') != std::string_view::npos) return {};
  return inner;
}

}  // namespace

std::string StripDollars(std::string_view text) { return std::string(DollarName(text)); }

bool ReferencedVariableExists(TVariableManager& m, std::string_view text, bool mustBeReference) {
  const std::string_view name = DollarName(text);
  if (mustBeReference) return name.empty() ? true : m.Exists(name);
  return m.Exists(name.empty() ? text : name);
}

std::string ExpandVariables(TVariableManager& m, std::string_view text) { return m.Expand(text); }

std::string ExpandVariablesQuoted(TVariableManager& m, std::string_view text) { return m.ExpandQuoted(text); }

namespace {

std::string ExpandedOr(TVariableManager& m, std::string_view text, const char* undefined) {
  const std::string_view stripped = DollarName(text);
  const std::string_view name = stripped.empty() ? text : stripped;
  std::string value;
  if (!m.TryGetValue(name, value)) return undefined;
  if (value.find('$') == std::string::npos) return value;
  return m.Expand(value);
}

}  // namespace

std::string GetExpandedVariable(TVariableManager& m, std::string_view text) { return ExpandedOr(m, text, ""); }

std::string GetExpandedVariableOrMarker(TVariableManager& m, std::string_view text) {
  return ExpandedOr(m, text, kUndefinedMarker);
}

std::string BoolToText(bool value) { return value ? "TRUE" : "FALSE"; }

bool TextToBool(std::string_view text) { return support::SameTextIgnoreCase(text, "TRUE") || text == "-1"; }

void ClearVariables(TVariableManager& m) { m.Clear(); }

std::string VariablesToText(TVariableManager& m) {
  std::vector<std::string> list;
  m.ToStrings(list);
  return JoinCommaText(list);
}

void VariablesFromText(TVariableManager& m, std::string_view text) {
  const std::vector<std::string> entries = SplitCommaText(text);
  Guard g(m, true);
  m.Clear();
  for (size_t i = 0; i + 1 < entries.size(); i += 2) m.SetVariable(entries[i], entries[i + 1]);
}

std::string EncodeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "$NEWLINE$";
    } else {
      out += c;
    }
  }
  return out;
}

std::string EncodeNewlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "$NEWLINE$";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string DecodeNewlines(std::string_view text) {
  static constexpr std::string_view kMarker = "$NEWLINE$";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '$' && support::SameTextIgnoreCase(text.substr(i, kMarker.size()), kMarker)) {
      out += "\r\n";
      i += kMarker.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string CollapseBackslashes(std::string_view text) {
  const bool unc = text.size() >= 2 && text[0] == '\\' && text[1] == '\\';
  std::string out;
  out.reserve(text.size() + 1);
  if (unc) out += '\\';
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return out;
}

std::string NormalizePath(TVariableManager& m, std::string_view path) {
  // The original switches the file functions to the ANSI code page first; here every text is
  // already in the one code page (UTF-8), so there is nothing to switch.
  return CollapseBackslashes(m.Expand(path));
}

}  // namespace wyx::script
