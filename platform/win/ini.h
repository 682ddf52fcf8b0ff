// INI files as the Windows profile-string calls read and write them: one document type that
// keeps every byte of the file it came from, so an edit changes only the lines it must.
//
// Grammar (a line is read after dropping surrounding blanks; CRLF and LF both end a line):
//   line    = blank | comment | section | entry | other
//   comment = ";" any text
//   section = "[" name "]" any text        (the name trimmed)
//   entry   = key "=" value                (key and value trimmed; the key not empty)
//   other   = any line that is none of these, e.g. "[unclosed" or "key without equals": kept as
//             it is and read as nothing (it neither opens nor closes a section)
// Section names and keys compare without ASCII letter case; the first section of a name and the
// first key of a name inside it are the ones read and written. A value loses one pair of
// matching enclosing quotes (double or single) and is cut at kIniValueLimit bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/result.h"

namespace wyx::win {

// What a read gives at most: GetPrivateProfileString's buffer of 26,000 bytes less its NUL. A
// cut never splits a UTF-8 sequence.
constexpr std::size_t kIniValueLimit = 25999;

// One line of an INI file as the grammar reads it. `name` and `value` point into the line's text.
struct IniLine {
  enum class Kind { Blank, Comment, Section, Entry, Other };
  Kind kind = Kind::Blank;
  std::string_view name;   // the section name or the key
  std::string_view value;  // an entry's value as read: trimmed, unquoted, cut
};
IniLine ClassifyIniLine(std::string_view text);

// The file a profile call reads for `file`: a bare file name (no folder, no drive) is the file of
// that name in the Windows folder; any other path is taken as it is.
std::string IniFilePath(std::string_view file, std::string_view windows_folder);

class IniDocument {
 public:
  // Never fails: every line is kept, whatever it holds.
  static IniDocument Parse(std::string_view text);
  // The file's bytes: exactly the parsed text while nothing was changed.
  std::string Serialize() const;

  std::size_t LineCount() const { return lines_.size(); }
  // Line `i` (from 0) without its line end.
  std::string_view LineText(std::size_t i) const { return lines_[i].text; }

  // The value of the key; none when the section or the key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // The line Get reads the key from.
  std::optional<std::size_t> FindKey(std::string_view section, std::string_view key) const;
  // Section names in file order, each name once (as first written).
  std::vector<std::string> Sections() const;
  // The keys of the section in file order, each once; empty for a missing section.
  std::vector<std::string> Keys(std::string_view section) const;
  // Whether the file holds nothing but blank lines.
  bool Empty() const;

  // Writes the value: an existing key's line becomes "key=value" (the key as the file spells
  // it); a missing key is added after the last non-blank line of its section, a missing section
  // at the end of the file. New lines end as the file's first line does (CRLF in a new file).
  // Names and values the file could not hold as given change nothing and give false: an empty
  // section or key, a line break anywhere, "]" in the section, "=" in the key or a key starting
  // with ";" or "[" (the line would read back as something else).
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key's line; false when there was none.
  bool Delete(std::string_view section, std::string_view key);
  // Removes the section's header and every line up to the next section; false when missing.
  bool DeleteSection(std::string_view section);

 private:
  struct Line {
    std::string text;
    std::string ending;  // "\r\n", "\n", or "" for an unterminated last line
  };
  // [header line, end) of the first section of the name; none when missing.
  struct Span {
    std::size_t header, end;
  };
  std::optional<Span> FindSection(std::string_view section) const;
  std::string NewLineEnding() const;
  void InsertLine(std::size_t at, std::string text);

  std::vector<Line> lines_;
};

// Reads the host file; a missing file is an empty document. Fails for a file that cannot be
// read or is not a regular file (a folder, a FIFO: never waited for).
Result<IniDocument> ReadIniFile(const std::filesystem::path& host_file);
// Replaces the host file with the document through a flushed, atomic replacement, keeping the
// file's permission bits (a new file gets NewFileMode()). 0, or the errno of the failure (the
// file then unchanged).
int WriteIniFile(const std::filesystem::path& host_file, const IniDocument& document);

// Comma lists of tags in a value (the installer's IniFile tag actions). Tags compare trimmed and
// without letter case. The list with `tag` appended after a comma unless it holds it already:
std::string AddIniTag(std::string_view list, std::string_view tag);
// The list without any item that is `tag` (the other items keep their text and order):
std::string RemoveIniTag(std::string_view list, std::string_view tag);

}  // namespace wyx::win
