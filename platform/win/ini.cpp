// The one INI reader and writer: the profile-string rules over a document that keeps its bytes.
#include "platform/win/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/win/files.h"
#include "platform/win/text.h"

namespace wyx::win {
namespace {

// Strips one pair of quotes only when both ends hold the same quote character: 'abc' gives abc,
// "abc' stays as it is, and a lone quote is kept.
std::string_view Unquoted(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// At most kIniValueLimit bytes, backing off to the start of a cut UTF-8 sequence.
std::string_view Cut(std::string_view v) {
  if (v.size() <= kIniValueLimit) return v;
  std::size_t n = kIniValueLimit;
  while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
  return v.substr(0, n);
}

// The items of a comma list, untrimmed; an empty list has none.
std::vector<std::string_view> Items(std::string_view list) {
  std::vector<std::string_view> items;
  // Without this check an empty list would yield one empty item.
  if (list.empty()) return items;
  for (std::size_t start = 0;;) {
    std::size_t comma = list.find(',', start);
    items.push_back(list.substr(start, comma == std::string_view::npos ? list.npos : comma - start));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

// Both sides are trimmed before the comparison with EqualsNoCase, so " B " matches "b".
bool IsTag(std::string_view item, std::string_view tag) { return EqualsNoCase(Trim(item), Trim(tag)); }

}  // namespace

// Only ';' opens a comment. An entry splits at the first '=', so "a=b=c" has key a and value b=c.
// Its value is trimmed, unquoted and then cut, in that order.
IniLine ClassifyIniLine(std::string_view text) {
  IniLine line;
  std::string_view t = Trim(text);
  if (t.empty()) return line;
  if (t.front() == ';') {
    line.kind = IniLine::Kind::Comment;
    return line;
  }
  line.kind = IniLine::Kind::Other;
  if (t.front() == '[') {
    std::size_t close = t.find(']');
    // A '[' line with no ']' stays Other, even when it holds an '='. Text after the ']' is
    // ignored.
    if (close == std::string_view::npos) return line;
    line.kind = IniLine::Kind::Section;
    line.name = Trim(t.substr(1, close - 1));
    return line;
  }
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return line;
  std::string_view key = Trim(t.substr(0, eq));
  if (key.empty()) return line;
  line.kind = IniLine::Kind::Entry;
  line.name = key;
  line.value = Cut(Unquoted(Trim(t.substr(eq + 1))));
  return line;
}

// Only a bare name, with no '\\', '/' or ':', goes under the Windows folder with a single
// separator: "win.ini" with "C:\\Windows" gives "C:\\Windows\\win.ini". An empty name or any path
// is returned unchanged.
std::string IniFilePath(std::string_view file, std::string_view windows_folder) {
  if (file.empty() || file.find_first_of("\\/:") != std::string_view::npos) return std::string(file);
  std::string path(windows_folder);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path.append(file);
}

// Each line keeps its own ending, so Serialize gives back the exact bytes. A final line without a
// newline has an empty ending, and text that ends in "\n" adds no empty line.
IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      doc.lines_.push_back({std::string(text.substr(pos)), ""});
      break;
    }
    // A '\r' counts as part of the ending only directly before '\n'. Any other '\r' stays in the
    // text.
    std::size_t end = nl > pos && text[nl - 1] == '\r' ? nl - 1 : nl;
    doc.lines_.push_back({std::string(text.substr(pos, end - pos)), std::string(text.substr(end, nl + 1 - end))});
    pos = nl + 1;
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const Line& l : lines_) out.append(l.text).append(l.ending);
  return out;
}

// The first header that matches case-insensitively wins. Its span ends before the next header of
// any name, so a later section with the same name is never searched.
std::optional<IniDocument::Span> IniDocument::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    IniLine l = ClassifyIniLine(lines_[i].text);
    if (l.kind != IniLine::Kind::Section || !EqualsNoCase(l.name, Trim(section))) continue;
    std::size_t end = i + 1;
    while (end < lines_.size() && ClassifyIniLine(lines_[end].text).kind != IniLine::Kind::Section) ++end;
    return Span{i, end};
  }
  return std::nullopt;
}

// Only the first matching entry of the first matching section is found.
std::optional<std::size_t> IniDocument::FindKey(std::string_view section, std::string_view key) const {
  auto span = FindSection(section);
  if (!span) return std::nullopt;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    IniLine l = ClassifyIniLine(lines_[i].text);
    if (l.kind == IniLine::Kind::Entry && EqualsNoCase(l.name, Trim(key))) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  auto at = FindKey(section, key);
  if (!at) return std::nullopt;
  return std::string(ClassifyIniLine(lines_[*at].text).value);
}

// When section names differ only in case, the spelling seen first is kept.
std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  std::set<std::string_view, NoCaseLess> seen;
  for (const Line& line : lines_) {
    IniLine l = ClassifyIniLine(line.text);
    if (l.kind == IniLine::Kind::Section && seen.insert(l.name).second) names.emplace_back(l.name);
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  auto span = FindSection(section);
  if (!span) return keys;
  std::set<std::string_view, NoCaseLess> seen;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    IniLine l = ClassifyIniLine(lines_[i].text);
    if (l.kind == IniLine::Kind::Entry && seen.insert(l.name).second) keys.emplace_back(l.name);
  }
  return keys;
}

bool IniDocument::Empty() const {
  for (const Line& l : lines_)
    if (!Trim(l.text).empty()) return false;
  return true;
}

// New lines copy the ending of the first line. An empty document, or one whose first line has no
// ending, gets "\r\n".
std::string IniDocument::NewLineEnding() const {
  return lines_.empty() || lines_.front().ending.empty() ? "\r\n" : lines_.front().ending;
}

void IniDocument::InsertLine(std::size_t at, std::string text) {
  std::string ending = NewLineEnding();
  // A line added after an unterminated last line ends that line first.
  if (at > 0 && lines_[at - 1].ending.empty()) lines_[at - 1].ending = ending;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), ending});
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  // These names are refused because they would not read back the same. A ']' would end the header
  // early, an '=' would split the key, a leading ';' or '[' would make a comment or header, and a
  // newline would start another line.
  const bool holdable = !section.empty() && section.find_first_of("]\r\n") == std::string_view::npos &&
                        !key.empty() && key.find_first_of("=\r\n") == std::string_view::npos &&
                        key.front() != ';' && key.front() != '[' &&
                        value.find_first_of("\r\n") == std::string_view::npos;
  if (!holdable) return false;
  auto span = FindSection(section);
  if (!span) {
    InsertLine(lines_.size(), "[" + std::string(section) + "]");
    // A section added here is appended at the end and spans only its header.
    span = Span{lines_.size() - 1, lines_.size()};
  }
  if (auto at = FindKey(section, key)) {
    // Rewriting an entry keeps the key's existing spelling but drops its spacing and any quotes
    // around the old value.
    std::string text(ClassifyIniLine(lines_[*at].text).name);
    lines_[*at].text = text.append("=").append(value);
    return true;
  }
  // A new key goes after the section's last non-blank line, so blank lines before the next header
  // stay after it.
  std::size_t after = span->header;
  for (std::size_t i = span->header + 1; i < span->end; ++i)
    if (!Trim(lines_[i].text).empty()) after = i;
  InsertLine(after + 1, std::string(key) + "=" + std::string(value));
  return true;
}

// Only the first matching entry is erased. A duplicate below it then becomes the one Get returns.
bool IniDocument::Delete(std::string_view section, std::string_view key) {
  auto at = FindKey(section, key);
  if (!at) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
  return true;
}

// Only the first section of that name is removed, with every line up to the next header.
bool IniDocument::DeleteSection(std::string_view section) {
  auto span = FindSection(section);
  if (!span) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header),
               lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
  return true;
}

Result<IniDocument> ReadIniFile(const std::filesystem::path& host_file) {
  auto fail = [&](int err) {
    return Result<IniDocument>::Fail(host_file.string() + ": cannot be read (" + std::strerror(err) + ")");
  };
  // Opened without waiting, so that a FIFO cannot hold the read before the check below.
  int fd = ::open(host_file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A missing file reads as an empty document, not as a failure.
  if (fd < 0) return errno == ENOENT ? Result<IniDocument>(IniDocument{}) : fail(errno);
  struct stat st{};
  const bool statted = ::fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    // A failed fstat reports its own errno; a folder gives EISDIR and any other non-regular entry
    // gives EINVAL.
    int err = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return fail(err);
  }
  std::string text;
  char buf[1 << 14];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is retried instead of failing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return IniDocument::Parse(text);
}

int WriteIniFile(const std::filesystem::path& host_file, const IniDocument& document) {
  struct stat st{};
  // stat follows links, so an existing target's permission bits are kept; a new file gets
  // NewFileMode. The replacement uses the default Synced durability.
  mode_t mode = ::stat(host_file.c_str(), &st) == 0 ? st.st_mode & 07777 : NewFileMode();
  return ReplaceHostFile(host_file, document.Serialize(), mode);
}

// The list comes back unchanged when it already holds the tag. Otherwise the tag is appended as
// given: "a, B" with "b" stays "a, B", and "" with "c" gives "c".
std::string AddIniTag(std::string_view list, std::string_view tag) {
  for (std::string_view item : Items(list))
    if (IsTag(item, tag)) return std::string(list);
  return list.empty() ? std::string(tag) : std::string(list) + "," + std::string(tag);
}

// Every matching item is dropped and the others are kept untrimmed, empty ones included: "a,b,,a"
// without "a" gives "b,".
std::string RemoveIniTag(std::string_view list, std::string_view tag) {
  std::string out;
  bool first = true;
  for (std::string_view item : Items(list)) {
    if (IsTag(item, tag)) continue;
    if (!first) out += ',';
    out.append(item);
    first = false;
  }
  return out;
}

}  // namespace wyx::win
