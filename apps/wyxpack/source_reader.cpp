// The reader of wyxpack's script source (the grammar is in source_reader.h).
#include "apps/wyxpack/source_reader.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/guid.h"
#include "platform/win/text.h"

namespace wyxpack {

namespace ws = wyx::script;
namespace fs = std::filesystem;

namespace {

// The most a script source (each included file too) may hold: a FIFO or a device given as one
// is refused, and a file past this is an error, not a read without end.
constexpr std::size_t kSourceLimit = std::size_t{64} << 20;

// A fault that already starts with its "FILE:LINE: " prefix. It derives from SourceError, so
// callers that catch SourceError still catch it. ReadFile rethrows it unchanged, so an error deep
// in an include keeps the innermost file's location and gets no second prefix from each file that
// includes it.
struct LocatedError : SourceError {  // already carries its file and line
  using SourceError::SourceError;
};

// One value from Tokens. `quoted` tells the bare word script from "script", and lets the parameter
// and translation checks refuse bare values.
struct Token {
  std::string text;
  bool quoted = false;
};

// Only space and tab count as blanks; any other character, other whitespace included, is part of a
// value.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `word` at `pos`, followed by a blank or the end of the line.
bool IsWordAt(const std::string& text, std::size_t pos, std::string_view word) {
  // The word must end at a blank or at the end of the line: "original" matches in `original "x"`
  // but not in `originally`.
  return text.compare(pos, word.size(), word) == 0 && (pos + word.size() == text.size() || IsBlank(text[pos + word.size()]));
}

using wyx::win::ToLowerAscii;
using wyx::win::ToUpperAscii;
using wyx::win::EqualsNoCase;

std::vector<std::string> Texts(const std::vector<Token>& tokens) {
  std::vector<std::string> out;
  for (const auto& t : tokens) out.push_back(t.text);
  return out;
}

// Exactly eight characters, each one HexDigitValue accepts; Options uppercases the id once it
// passes.
bool IsHeaderId(const std::string& s) {
  return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) { return wyx::win::HexDigitValue(c) >= 0; });
}

// At most 18 characters, so even eighteen nines fit in long long without overflow. A leading '-'
// is allowed, a '+' is not, and a lone "-" is refused. Leading zeros pass: "007" gives 7.
std::optional<long long> Integer(const std::string& s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return s[0] == '-' ? -v : v;
}

// Splits `text` from `pos` into values; stops at `stop` outside quotes (then pos points at it).
std::vector<Token> Tokens(const std::string& text, std::size_t& pos, char stop = '\0') {
  // A comma ends a value only when a stop character is given, which is how Options splits its
  // comma-separated list; without one, commas are ordinary text.
  std::vector<Token> out;
  for (;;) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size() || (stop && (text[pos] == stop || text[pos] == ','))) return out;
    Token t;
    if (text[pos] == '"') {
      t.quoted = true;
      ++pos;
      for (;;) {
        // The line ended inside a quote; values never span lines.
        if (pos >= text.size()) throw SourceError("a quoted value is not closed");
        if (text[pos] == '"') {
          // A doubled quote inside quotes gives one quote character: `"a""b"` yields a"b. An empty
          // `""` yields an empty value that still counts as quoted.
          if (pos + 1 < text.size() && text[pos + 1] == '"') {
            t.text += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        t.text += text[pos++];
      }
      // The closing quote must be followed by a blank, the end of the line, or the stop or comma,
      // so `"a"b` is refused.
      if (pos < text.size() && !IsBlank(text[pos]) && !(stop && (text[pos] == stop || text[pos] == ',')))
        throw SourceError("a blank must follow a quoted value");
    } else {
      // A bare value ends at a blank, at a quote, or at the stop or comma, so `ab"c"` gives two
      // values, ab and c.
      while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '"' &&
             !(stop && (text[pos] == stop || text[pos] == ',')))
        t.text += text[pos++];
    }
    out.push_back(std::move(t));
  }
}

// A native path in the engine's Windows form.
std::string WindowsPath(const std::string& path) {
  // Slashes become backslashes, and an absolute path gets the drive prefix: "/src/a.s" becomes
  // "Z:\src\a.s", while "inc/a.s" becomes "inc\a.s".
  std::string p = path;
  std::replace(p.begin(), p.end(), '/', '\\');
  return (!path.empty() && path[0] == '/') ? "Z:" + p : p;
}

// A script line held until Finish can give it its id and header. `translations` gathers the
// original and translate lines that follow it.
struct PendingLine {
  std::string name;
  std::vector<std::string> params;
  bool disabled = false;
  std::string media, id, header, source;
  std::string where;  // "FILE:LINE" in the source
  wyxpack::LineTranslations translations;
};

class Reader : public Source {
 public:
  void Read(const std::string& path) {
    // Finish checks the required directives and hands out ids and headers, so it runs only after
    // every included file has been read.
    ReadFile(path, path, 0, true);
    Finish();
  }

 private:
  std::vector<PendingLine> lines_;
  // Canonical paths of the files on the current include chain. ReadFile erases a path when that
  // file is done, so a file may be included twice one after the other, but never inside itself.
  std::set<std::string> including_;
  bool haveProduct_ = false, haveRevision_ = false, haveRunMode_ = false;
  std::string directiveWhere_;  // "FILE:LINE" of the directive being read

  // `path` is the path used to open the file; `shown` is the same file as the source names it, and
  // only `shown` appears in messages and source references. The top file has depth 0, so up to 16
  // nested includes are read.
  void ReadFile(const std::string& path, const std::string& shown, int depth, bool top) {
    if (depth > 16) throw SourceError(shown + ": includes nested too deeply");
    std::error_code ec;
    std::string key = fs::weakly_canonical(path, ec).string();
    if (!including_.insert(key).second) throw SourceError(shown + ": includes itself");
    // Every file that is read is listed, once for each time it is included.
    sourceFiles.push_back(path);
    std::string whole;
    if (const int err = wyx::win::ReadRegularFile(path, kSourceLimit, whole))
      throw SourceError(shown + ": cannot be read (" + wyx::win::ReadFailureText(err, kSourceLimit) + ")");
    const std::vector<std::string> sourceLines = wyx::win::SplitLines(whole);
    // Only the top file has a directive part. An included file holds script lines from its first
    // line on.
    bool inScript = !top;
    // Points into lines_ at the last script line, for the continuations and translations below it.
    // It is cleared before anything else can push to lines_, so it never outlives the element it
    // points to.
    PendingLine* open = nullptr;
    // `number` counts from 0. Messages and `where` show number + 1, while the default source
    // reference uses number: the third line of a.s gives "a.s:3" and "a.s*2".
    for (long number = 0; number < static_cast<long>(sourceLines.size()); ++number) {
      const std::string& text = sourceLines[static_cast<std::size_t>(number)];
      const std::string where = shown + ":" + std::to_string(number + 1) + ": ";
      try {
        std::size_t pos = 0;
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        // A '#' starts a comment only as the first non-blank character; later on a line it is
        // plain text.
        if (pos == text.size() || text[pos] == '#') continue;
        if (!inScript) {
          std::vector<Token> tokens = Tokens(text, pos);
          // Only a bare script alone on its line starts the script part; a quoted "script" goes to
          // Directive, which refuses it.
          if (tokens.size() == 1 && !tokens[0].quoted && tokens[0].text == "script") {
            inScript = true;
            continue;
          }
          directiveWhere_ = shown + ":" + std::to_string(number + 1);
          Directive(tokens);
          continue;
        }
        // A continuation is an indented line that starts with a quote. A quote in the first column
        // is not one: it falls through as a script line with an empty name and is refused.
        if (text[pos] == '"' && pos > 0) {
          if (!open) throw SourceError("a continuation line without a script line before it");
          for (auto& t : Tokens(text, pos)) {
            if (!t.quoted) throw SourceError("parameters must be quoted");
            open->params.push_back(std::move(t.text));
          }
          continue;
        }
        // Translations attach to the open script line, even when continuation lines come between
        // them.
        if (const bool original = IsWordAt(text, pos, "original"); original || IsWordAt(text, pos, "translate")) {
          if (!open) throw SourceError(std::string(original ? "original" : "translate") + " belongs below a script line");
          pos += original ? 8 : 9;
          std::vector<std::string> words;
          for (auto& t : Tokens(text, pos)) {
            if (!t.quoted) throw SourceError("translations must be quoted");
            words.push_back(std::move(t.text));
          }
          wyxpack::Translations::AddLineText(open->translations, original, std::move(words));
          continue;
        }
        // Any other statement closes the open line, so a continuation after an include or a new
        // line has nothing to extend.
        open = nullptr;
        if (text.compare(pos, 8, "include ") == 0 || text.compare(pos, 8, "include\t") == 0) {
          pos += 8;
          std::vector<Token> tokens = Tokens(text, pos);
          if (tokens.size() != 1) throw SourceError("include takes one file");
          // Both paths are taken relative to the including file's folder; an absolute name
          // replaces the folder, as path's operator/ does.
          fs::path target = fs::path(path).parent_path() / tokens[0].text;
          fs::path targetShown = fs::path(shown).parent_path() / tokens[0].text;
          ReadFile(target.string(), targetShown.string(), depth + 1, false);
          continue;
        }
        PendingLine line;
        // Options in brackets come before the name; Options moves pos past the closing "]".
        if (text[pos] == '[') Options(text, ++pos, line);
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        // The name is everything up to the first quote, with trailing blanks trimmed, so it may
        // hold inner spaces: `Install Files "a"` gives the name Install Files.
        const std::size_t quote = text.find('"', pos);
        std::string name = text.substr(pos, quote == std::string::npos ? std::string::npos : quote - pos);
        while (!name.empty() && IsBlank(name.back())) name.pop_back();
        if (name.empty()) throw SourceError("a script line needs a command name");
        if (name == "$") throw SourceError("a command name cannot be \"$\"");
        line.name = name;
        if (quote != std::string::npos) {
          pos = quote;
          for (auto& t : Tokens(text, pos)) {
            if (!t.quoted) throw SourceError("parameters must be quoted");
            line.params.push_back(std::move(t.text));
          }
        }
        // The default reference is kept only if no source option set one.
        if (line.source.empty()) line.source = WindowsPath(shown) + "*" + std::to_string(number);
        line.where = shown + ":" + std::to_string(number + 1);
        lines_.push_back(std::move(line));
        open = &lines_.back();
      } catch (const LocatedError&) {
        throw;
      } catch (const SourceError& e) {
        throw LocatedError(where + e.what());
      } catch (const wyxpack::TranslationError& e) {
        throw LocatedError(where + e.what());
      }
    }
    including_.erase(key);
  }

  // Each option is read up to "]" or ","; pos is then left on that character.
  void Options(const std::string& text, std::size_t& pos, PendingLine& line) {
    for (;;) {
      std::vector<Token> option = Tokens(text, pos, ']');
      // Reaching the end of the line means no "]" was found.
      if (pos >= text.size()) throw SourceError("options are not closed with \"]\"");
      // Catches `[]` as well as `[a,,b]`.
      if (option.empty()) throw SourceError("an empty option");
      const std::string& word = option[0].text;
      auto one = [&](std::string& into) {
        if (option.size() != 2) throw SourceError("option " + word + " takes one value");
        into = option[1].text;
      };
      // disabled takes no value; "disabled x" falls through to the unknown-option error.
      if (word == "disabled" && option.size() == 1) {
        line.disabled = true;
      } else if (word == "media") {
        one(line.media);
        if (line.media.empty()) throw SourceError("media needs a folder");
      } else if (word == "id") {
        one(line.id);
        if (!wyx::win::IsBracedGuid(line.id)) throw SourceError("id must be a GUID {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
      } else if (word == "header") {
        one(line.header);
        if (!IsHeaderId(line.header)) throw SourceError("header must be 8 hexadecimal digits");
        line.header = ToUpperAscii(line.header);
      } else if (word == "source") {
        // Two values are needed, the second a whole number of at least 0. The text is kept as
        // written, so `source x.s 007` gives "x.s*007".
        if (option.size() != 3 || !Integer(option[2].text) || *Integer(option[2].text) < 0)
          throw SourceError("source takes a path and a line number");
        line.source = option[1].text + "*" + option[2].text;
      } else {
        throw SourceError("unknown option " + word);
      }
      if (text[pos] == ']') {
        ++pos;
        return;
      }
      ++pos;  // ","
    }
  }

  // Tokens returns at least one value for a line that is neither blank nor a comment, so t[0]
  // exists. Most directives may repeat, and the last value wins. support-folder and package are
  // refused a second time; list directives append.
  void Directive(const std::vector<Token>& t) {
    const std::string& k = t[0].text;
    auto want = [&](std::size_t n) {
      if (t.size() != n + 1) throw SourceError(k + " takes " + std::to_string(n) + (n == 1 ? " value" : " values"));
    };
    auto single = [&](std::string& into) {
      want(1);
      into = t[1].text;
    };
    auto guid = [&](std::string& into) {
      single(into);
      if (!wyx::win::IsBracedGuid(into)) throw SourceError(k + " must be a GUID {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    };
    auto number = [&](int& into) {
      want(1);
      auto v = Integer(t[1].text);
      // The value is checked against the 32-bit range before the narrowing cast.
      if (!v || *v < INT32_MIN || *v > INT32_MAX) throw SourceError(k + " must be a whole number");
      into = static_cast<int>(*v);
    };
    ws::SetupScript& s = script;
    if (t[0].quoted) throw SourceError("a directive begins with its keyword");
    // The comma operator sets the flag only after guid returns, so a refused value leaves the
    // directive counted as missing.
    if (k == "product-code") guid(s.ProductCode), haveProduct_ = true;
    else if (k == "revision-code") guid(s.RevisionCode), haveRevision_ = true;
    else if (k == "title") single(s.ProductTitle);
    else if (k == "company") single(s.CompanyName);
    else if (k == "support-contact") single(s.SupportContact);
    else if (k == "support-url") single(s.SupportUrl);
    else if (k == "update-url") single(s.UpdateUrl);
    else if (k == "comments") single(s.ProductComments);
    else if (k == "version") single(s.ProductVersion);
    else if (k == "default-language") single(s.DefaultLanguage);
    else if (k == "run-mode") number(s.RunMode), haveRunMode_ = true;
    else if (k == "code-page") number(s.CodePage);
    else if (k == "show-language-dialog") {
      want(1);
      const std::string v = ToUpperAscii(t[1].text);
      if (v != "TRUE" && v != "FALSE") throw SourceError("show-language-dialog is TRUE or FALSE");
      s.ShowLanguageDialog = v == "TRUE";
    } else if (k == "compiler-variable") {
      want(2);
      if (t[1].text.empty() || t[1].text.find('#') != std::string::npos)
        throw SourceError("a compiler variable needs a name without \"#\"");
      s.CompilerVariables.push_back(t[1].text);
      s.CompilerVariables.push_back(t[2].text);
    } else if (k == "plugin-command") {
      want(1);
      if (t[1].text.empty()) throw SourceError("plugin-command needs a command name");
      s.PluginCommands.push_back(t[1].text);
    } else if (k == "media-password") {
      want(2);
      s.MediaPasswords.push_back(t[1].text);
      // Name and password are stored in pairs, with the password scrambled.
      s.MediaPasswords.push_back(ws::ScrambleMediaPassword(t[2].text));
    } else if (k == "component-size") {
      want(2);
      auto v = Integer(t[2].text);
      if (!v || *v < 0) throw SourceError("component-size needs a size in bytes");
      s.ComponentSizes.push_back(t[1].text);
      // The size is stored in normalized form: "007" is stored as "7".
      s.ComponentSizes.push_back(std::to_string(*v));
    } else if (k == "offline-file") {
      want(3);
      for (int i = 1; i <= 3; ++i) s.OfflineFiles.push_back(t[i].text);
    } else if (k == "support-folder") {
      if (!supportFolder.empty()) throw SourceError("support-folder is given twice");
      single(supportFolder);
      if (supportFolder.empty()) throw SourceError("support-folder needs a folder");
      supportWhere = directiveWhere_;
    } else if (k == "package") {
      if (!package.empty()) throw SourceError("package is given twice");
      single(package);
      if (package.empty()) throw SourceError("package needs a file");
      packageWhere = directiveWhere_;
    } else if (k == "web-block" || k == "web-mirror") {
      std::vector<std::string> words;
      for (const Token& token : t) words.push_back(token.text);
      try {
        // When ReadWebDirective reports true for a web-block, the newest block gets this
        // directive's location.
        if (wyx::pack::ReadWebDirective(words, webBlocks) && k == "web-block") webBlocks.back().where = directiveWhere_;
      } catch (const std::invalid_argument& e) {
        throw SourceError(e.what());
      }
    } else if (k == "include") {
      throw SourceError("include belongs after the line \"script\"");
    } else if (translations.Directive(Texts(t))) {
      // a language, a dialog text or an engine message of the translations
    } else {
      throw SourceError("unknown directive " + k);
    }
  }

  // A web setup: RunMode 2, and before the lines of a web block the line that makes it current.
  void AddWebMediaLines() {
    // Every line's media is one the engine can find: the local data or a web block.
    for (PendingLine& l : lines_) {
      // Each line's media folder is resolved against the web blocks; a failure names the line by
      // its source reference.
      if (l.media.empty()) continue;
      try {
        l.media = wyx::pack::LineMediaFolder(l.media, webBlocks);
      } catch (const std::invalid_argument& e) {
        throw SourceError(l.source + ": " + e.what());
      }
    }
    if (webBlocks.empty()) return;
    try {
      wyx::pack::CheckWebBlocks(webBlocks);
    } catch (const std::invalid_argument& e) {
      throw SourceError(e.what());
    }
    // An explicit run-mode other than 2 conflicts with web blocks. Without one, RunMode is set to
    // 2.
    if (haveRunMode_ && script.RunMode != 2) throw SourceError("a setup with web-block lines needs run-mode 2");
    script.RunMode = 2;
    // A "Web Media Block" line is inserted before each run of consecutive lines that share one web
    // block's media. With media A, A, B, local, A, lines go in before the first A, before B and
    // before the last A. ++i steps over the inserted line, so lines_[i - 1] is always the previous
    // original line.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const wyx::pack::WebBlock* block = wyx::pack::BlockOfMedia(lines_[i].media, webBlocks);
      if (!block) continue;
      if (i > 0 && lines_[i - 1].media == lines_[i].media) continue;
      PendingLine current;
      current.name = "Web Media Block";
      current.params = {block->name, wyx::pack::MirrorListParameter(*block)};
      current.source = lines_[i].source;
      current.where = lines_[i].where;
      lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i), std::move(current));
      ++i;
    }
  }

  // Gives a name-based (SHA-1) UUID as 38 uppercase characters in braces; the same namespace and
  // name always give the same result.
  static std::string NameGuid(const uuid_t ns, const std::string& name) {
    uuid_t u;
    uuid_generate_sha1(u, ns, name.data(), name.size());
    char text[37];
    uuid_unparse_upper(u, text);
    return std::string("{") + text + "}";
  }

  // Web lines are inserted first, so they get ids and headers too. Explicit ids and headers are
  // collected before any are generated, so a generated one never takes an explicit one's value.
  void Finish() {
    if (!haveProduct_) throw SourceError("product-code is required");
    if (!haveRevision_) throw SourceError("revision-code is required");
    // Fixed namespaces, so that a source always gives the same GUIDs and header ids.
    static const uuid_t kLineSpace = {0x7d, 0x3c, 0x55, 0x0e, 0x2b, 0x41, 0x4f, 0x6a,
                                      0x9c, 0x12, 0x61, 0xd8, 0x0a, 0x4e, 0x93, 0x27};
    static const uuid_t kHeaderSpace = {0x31, 0xa8, 0x0f, 0x9d, 0x5e, 0x76, 0x42, 0x1b,
                                        0x8d, 0x03, 0xc4, 0x7e, 0x26, 0xb5, 0x50, 0xe9};
    ws::SetupScript& s = script;
    AddWebMediaLines();
    std::set<std::string> ids, headers;
    for (const auto& l : lines_) {
      // Ids are compared in uppercase. Generated ids are already uppercase, so the set matches
      // them case-insensitively too.
      if (!l.id.empty() && !ids.insert(ToUpperAscii(l.id)).second) throw SourceError("line id " + l.id + " is used twice");
      if (!l.header.empty()) {
        if (!ws::IsInstallerTrackedCommand(l.name)) throw SourceError("header given for \"" + l.name + "\", which is not installer-tracked");
        if (!headers.insert(l.header).second) throw SourceError("header " + l.header + " is used twice");
      }
    }
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      PendingLine& l = lines_[i];
      if (l.id.empty()) {
        // The content is the uppercased product code, the name, and each parameter behind
        // "\n\x1F". `seen` numbers identical contents, so two parameterless "Pause" lines hash
        // "...#0" and "...#1". If the result clashes with an id already taken, n keeps growing.
        std::string content = ToUpperAscii(s.ProductCode) + "\n" + l.name;
        for (const auto& p : l.params) content += "\n\x1F" + p;
        for (int n = seen[content]++;; ++n) {
          l.id = NameGuid(kLineSpace, content + "\n#" + std::to_string(n));
          if (ids.insert(l.id).second) break;
        }
      }
      s.CommandNames.push_back(l.name);
      s.CommandIds.push_back(l.id);
      // A disabled line is flagged "C"; an enabled one gets an empty flag.
      s.LineFlags.push_back(l.disabled ? "C" : "");
      s.LineMedia.push_back(l.media);
      s.SourceReferences.push_back(l.source);
      lineWhere.push_back(l.where);
      // A line's parameters are stored behind its id, and only when it has any.
      if (!l.params.empty()) {
        s.Parameters.Items.push_back(l.id);
        for (const auto& p : l.params) s.Parameters.Items.push_back(p);
      }
      try {
        translations.AddScriptLine(l.name, l.id, l.params, l.translations);
      } catch (const wyxpack::TranslationError& e) {
        throw SourceError(l.source + ": " + e.what());
      }
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      PendingLine& l = lines_[i];
      // A generated header is the first four bytes of the line id's UUID in the header namespace,
      // printed as %08X. On a clash it counts up, wrapping from FFFFFFFF to 00000000.
      // CommandHeaders pairs each header with the line's 0-based index after the web lines are
      // inserted.
      if (!ws::IsInstallerTrackedCommand(l.name)) continue;
      if (l.header.empty()) {
        uuid_t u;
        uuid_generate_sha1(u, kHeaderSpace, l.id.data(), l.id.size());
        std::uint32_t h = static_cast<std::uint32_t>(u[0]) << 24 | u[1] << 16 | u[2] << 8 | u[3];
        char text[9];
        do std::snprintf(text, sizeof text, "%08X", h++);
        while (!headers.insert(text).second);
        l.header = text;
      }
      s.CommandHeaders.push_back(l.header);
      s.CommandHeaders.push_back(std::to_string(i));
    }
    // Runs only after every per-line list has been filled.
    s.BuildIndexes();
  }
};


}  // namespace

Source ReadSource(const std::string& path) {
  Reader reader;
  reader.Read(path);
  // Only the Source part of the reader is moved out; the reader's own bookkeeping goes with it.
  return std::move(static_cast<Source&>(reader));
}

}  // namespace wyxpack
