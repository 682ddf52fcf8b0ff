// wyxpack: builds a setup from a readable script source: the script overlay written behind a copy
// of the engine's image, the bare overlay, or a light-mode setup (the overlay alone as the setup
// file, with the rest of the setup beside it, for an engine that joins its own image to it).
//
// Grammar of the source (UTF-8, one statement a line):
//   source     := { blank | comment | directive } [ "script" EOL { blank | comment | include | line } ]
//   comment    := blanks "#" text EOL
//   directive  := keyword { blanks value } EOL
//   include    := "include" blanks value EOL                      (script lines of another file)
//   line       := [ "[" option { "," option } "]" ] name { blanks quoted } EOL { continuation }
//   continuation := blanks quoted { blanks quoted } EOL           (more parameters of the line above)
//   option     := "disabled" | "media" value | "id" value | "header" value | "source" value number
//   value      := quoted | bare
//   quoted     := '"' { any character but '"' | '""' } '"'
//   bare       := one or more characters other than blanks and '"'
//   name       := the command name: the text up to the first '"', blanks trimmed
//
// For a setup the rest of it goes beside OUT: the "support-folder" packed as
// <base>.res (7z), the "package" copied as <base>.msi or <base>.msp, and --wyx-lib as wyx.lib.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/wyxpack/package_layout.h"
#include "apps/wyxpack/rule_files.h"
#include "apps/wyxpack/tracked_rows.h"
#include "apps/wyxpack/translations.h"
#include "apps/wyxpack/web_media.h"
#include "engine/exec/engine_modules.h"
#include "engine/script/setup_script.h"
#include "platform/win/files.h"
#include "platform/win/guid.h"
#include "platform/win/text.h"

#ifndef WYXPACK_DEFAULT_ENGINE
#define WYXPACK_DEFAULT_ENGINE ""
#endif

namespace ws = wyx::script;
namespace fs = std::filesystem;

namespace {

// The most a script source (each included file too) and the engine's image may hold: a FIFO or
// a device given as one is refused, and a file past these is an error, not a read without end.
constexpr std::size_t kSourceLimit = std::size_t{64} << 20;
constexpr std::size_t kImageLimit = std::size_t{1} << 30;

// The engine's modules are shipped beside the setup when they lie beside the engine.
using wyx::exec::kEngineModules;

const char* kHelp = R"(usage: wyxpack SOURCE -o OUT [--engine ENGINE]   setup: ENGINE's image + the script overlay
       wyxpack SOURCE -o OUT --overlay-only       the bare script overlay
       wyxpack SOURCE -o OUT --light [--engine ENGINE]   a light-mode setup
       wyxpack --help

ENGINE is by default this build's engine without debug information:
  )" WYXPACK_DEFAULT_ENGINE R"(

For a setup, the rest of it is placed beside OUT (<base> is OUT's name without its
extension): the folder of "support-folder" packed as <base>.res (7z), the file of "package"
copied as <base>.msi with the revision code as its package code and its files laid out loose
under data\ beside OUT with the product marker data\<ProductCode> (or copied as <base>.msp
when its name ends in ".msp"), and with --wyx-lib FILE the
archive library copied as wyx.lib; the engine's modules beside ENGINE, each loaded only when a
run needs it, are copied under their names: wyxqt.so (windows), wyxmsi.so (the installer) with
its executor wyxmsiexec, wyxnet.so (web downloads) and the plug-in host wyxplug. Each is replaced atomically. OUT's folder is created when
missing. No output may be one of the inputs or lie inside the support folder.

A light-mode setup (--light) is the same setup without an engine of its own: OUT holds the
script overlay alone, for "Run Light Mode Setup" of a running engine, which puts its own image
in front of it and wyx.lib beside it for the run. The resource archive, the package and the
engine's modules beside ENGINE go beside OUT as for a setup; --wyx-lib is refused.

SOURCE FORMAT (UTF-8 text, one statement a line; see examples/sample/SCRIPT-FORMAT.md)

  # comment                       a line whose first non-blank character is "#"
  A value is "quoted" (a double quote inside is written twice, a backslash is a backslash)
  or a bare word without blanks or quotes.

Header directives, before the line "script":
  product-code "{GUID}"           ProductCode (required)
  revision-code "{GUID}"          RevisionCode (required)
  title "TEXT"                    ProductTitle
  company "TEXT"                  CompanyName
  support-contact "TEXT"          SupportContact
  support-url "TEXT"              SupportUrl
  update-url "TEXT"               UpdateUrl
  comments "TEXT"                 ProductComments
  version "TEXT"                  ProductVersion
  run-mode N                      RunMode (default 1; 2 web/cache media, 3 patch setup)
  code-page N                     CodePage (default 1252); the overlay's texts are written in it
  show-language-dialog TRUE|FALSE ShowLanguageDialog (default FALSE)
  default-language "NAME"         DefaultLanguage
  compiler-variable NAME "VALUE"  a pair of CompilerVariables, used as "#NAME#" (repeatable)
  plugin-command "COMMAND"        PluginCommands (repeatable)
  media-password "BLOCK" "PASSWORD"   MediaPasswords; stored scrambled (repeatable)
  component-size "COMPONENT" BYTES    ComponentSizes (repeatable)
  offline-file "BLOCK" "PATH IN BLOCK" "TARGET FOLDER"   OfflineFiles (repeatable)
  support-folder "DIR"            packed as the resource archive <base>.res (relative to SOURCE),
                                  with an empty X.dfm.wyxf beside each X.dfm that has no rule file
  web-block "NAME" "DIR"          a web media block: DIR packed as NAME.7zip beside OUT, its
                                  files below NAME\ (encrypted with the block's media-password,
                                  else the one of "offline"); makes RunMode 2 (repeatable)
  web-mirror "NAME" "URL"         a download address of the block (repeatable, tried in order;
                                  an address ending in "/" is the folder that holds NAME.7zip)
  package "FILE"                  copied as the package <base>.msi or patch <base>.msp (likewise)

Script, after the line "script":
  [OPTIONS] Command Name "parameter 1" "parameter 2" ...
      "parameter 3" ...           a line that starts with blanks and a quote continues the line
  include "FILE"                  the script lines of FILE (relative to the including file)
  Options, separated by commas:
    disabled                      the line is disabled (flag "C")
    media "FOLDER"                LineMedia, for example "OFFLINE\" or a web block's "NAME\"
    id "{GUID}"                   the line's GUID instead of the generated one
    header "XXXXXXXX"             header id of a tracked line instead of the generated one
    source "PATH" N               SourceReferences instead of this file and line (N from 0)
  Indent freely: a line that starts with blanks and a command name is a new line.

Translations (written into the resource archive beside the support folder's files):
  language "NAME"                 a setup language, e.g. "German" (repeatable)
  dialog-text "LANGUAGE" "DIALOG" "COMPONENT" "TEXT"   a dialog control's text ("Welcome.dfm";
                                  COMPONENT = the dialog's name translates its caption)
  message "LANGUAGE" LINE "TEXT"  an engine message by its line of the language block (1-115)
  Below a script line, indented:
    translate "LANGUAGE" "TEXT" ...   the line's translatable parameters, in order
    original "TEXT" ...               the texts those translate, when the line changed since

What wyxpack generates:
  line GUIDs      UUID (SHA-1 name based) from the product code, the command, its parameters and
                  the count of identical lines before it: the same source gives the same GUIDs.
  CommandHeaders  for every installer-tracked line (Write Registry, Create File Type, Advertised
                  File Type, Create Folder, Create Shortcut, Advertised Shortcut, Copy/Move Local
                  Files, Delete Files, Edit INI File, Set Environment, Install Assembly, Control
                  Service, Create ODBC DSN, Install ODBC Driver, Install Service, Install Files):
                  8 hexadecimal digits from the line's GUID, unique in the script.
  package rows    for every tracked line (Install Files only with source files): a component
                  Tracked<header> (Control Service: one per control; Advertised File Type: the
                  program's own) conditioned on
                  A<header>="TRUE" that reads the line's values as [P<header>_n]; see
                  SCRIPT-FORMAT.md for each command's parameters and rows.
  Web Media Block lines  before a line whose media is a web block, unless the line before it
                  takes its files from the same block: the block's name, its mirror list and
                  the packed size in bytes of its archive.
  SourceReferences  the source file ("\" separators, an absolute path as Z:\...), "*", and the
                  zero-based line number.
  A parameter that is exactly "$" is written as "$DOLLAR$" (the engine reads it back as "$");
  a parameter written "$DOLLAR$" or "$WILD_DOLLAR$" also comes back as "$".
)";

struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct LocatedError : SourceError {  // already carries its file and line
  using SourceError::SourceError;
};

struct Token {
  std::string text;
  bool quoted = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `word` at `pos`, followed by a blank or the end of the line.
bool IsWordAt(const std::string& text, std::size_t pos, std::string_view word) {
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

bool IsHeaderId(const std::string& s) {
  return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) { return wyx::win::HexDigitValue(c) >= 0; });
}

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
  std::vector<Token> out;
  for (;;) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size() || (stop && (text[pos] == stop || text[pos] == ','))) return out;
    Token t;
    if (text[pos] == '"') {
      t.quoted = true;
      ++pos;
      for (;;) {
        if (pos >= text.size()) throw SourceError("a quoted value is not closed");
        if (text[pos] == '"') {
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
      if (pos < text.size() && !IsBlank(text[pos]) && !(stop && (text[pos] == stop || text[pos] == ',')))
        throw SourceError("a blank must follow a quoted value");
    } else {
      while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '"' &&
             !(stop && (text[pos] == stop || text[pos] == ',')))
        t.text += text[pos++];
    }
    out.push_back(std::move(t));
  }
}

// A native path in the engine's Windows form.
std::string WindowsPath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '/', '\\');
  return (!path.empty() && path[0] == '/') ? "Z:" + p : p;
}

struct PendingLine {
  std::string name;
  std::vector<std::string> params;
  bool disabled = false;
  std::string media, id, header, source;
  wyxpack::LineTranslations translations;
};

class Packer {
 public:
  ws::SetupScript script;
  std::string supportFolder;  // as written; relative to the top source's folder
  std::string package;
  std::vector<std::string> sourceFiles;  // the source and every file it includes
  std::vector<wyx::pack::WebBlock> webBlocks;
  wyxpack::Translations translations;

  void Read(const std::string& path) {
    ReadFile(path, path, 0, true);
    Finish();
  }

 private:
  std::vector<PendingLine> lines_;
  std::set<std::string> including_;
  bool haveProduct_ = false, haveRevision_ = false, haveRunMode_ = false;

  void ReadFile(const std::string& path, const std::string& shown, int depth, bool top) {
    if (depth > 16) throw SourceError(shown + ": includes nested too deeply");
    std::error_code ec;
    std::string key = fs::weakly_canonical(path, ec).string();
    if (!including_.insert(key).second) throw SourceError(shown + ": includes itself");
    sourceFiles.push_back(path);
    std::string whole;
    if (const int err = wyx::win::ReadRegularFile(path, kSourceLimit, whole))
      throw SourceError(shown + ": cannot be read (" + wyx::win::ReadFailureText(err, kSourceLimit) + ")");
    const std::vector<std::string> sourceLines = wyx::win::SplitLines(whole);
    bool inScript = !top;
    PendingLine* open = nullptr;
    for (long number = 0; number < static_cast<long>(sourceLines.size()); ++number) {
      const std::string& text = sourceLines[static_cast<std::size_t>(number)];
      const std::string where = shown + ":" + std::to_string(number + 1) + ": ";
      try {
        std::size_t pos = 0;
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        if (pos == text.size() || text[pos] == '#') continue;
        if (!inScript) {
          std::vector<Token> tokens = Tokens(text, pos);
          if (tokens.size() == 1 && !tokens[0].quoted && tokens[0].text == "script") {
            inScript = true;
            continue;
          }
          Directive(tokens);
          continue;
        }
        if (text[pos] == '"' && pos > 0) {
          if (!open) throw SourceError("a continuation line without a script line before it");
          for (auto& t : Tokens(text, pos)) {
            if (!t.quoted) throw SourceError("parameters must be quoted");
            open->params.push_back(std::move(t.text));
          }
          continue;
        }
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
        open = nullptr;
        if (text.compare(pos, 8, "include ") == 0 || text.compare(pos, 8, "include\t") == 0) {
          pos += 8;
          std::vector<Token> tokens = Tokens(text, pos);
          if (tokens.size() != 1) throw SourceError("include takes one file");
          fs::path target = fs::path(path).parent_path() / tokens[0].text;
          fs::path targetShown = fs::path(shown).parent_path() / tokens[0].text;
          ReadFile(target.string(), targetShown.string(), depth + 1, false);
          continue;
        }
        PendingLine line;
        if (text[pos] == '[') Options(text, ++pos, line);
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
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
        if (line.source.empty()) line.source = WindowsPath(shown) + "*" + std::to_string(number);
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

  void Options(const std::string& text, std::size_t& pos, PendingLine& line) {
    for (;;) {
      std::vector<Token> option = Tokens(text, pos, ']');
      if (pos >= text.size()) throw SourceError("options are not closed with \"]\"");
      if (option.empty()) throw SourceError("an empty option");
      const std::string& word = option[0].text;
      auto one = [&](std::string& into) {
        if (option.size() != 2) throw SourceError("option " + word + " takes one value");
        into = option[1].text;
      };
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
      if (!v || *v < INT32_MIN || *v > INT32_MAX) throw SourceError(k + " must be a whole number");
      into = static_cast<int>(*v);
    };
    ws::SetupScript& s = script;
    if (t[0].quoted) throw SourceError("a directive begins with its keyword");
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
      s.MediaPasswords.push_back(ws::ScrambleMediaPassword(t[2].text));
    } else if (k == "component-size") {
      want(2);
      auto v = Integer(t[2].text);
      if (!v || *v < 0) throw SourceError("component-size needs a size in bytes");
      s.ComponentSizes.push_back(t[1].text);
      s.ComponentSizes.push_back(std::to_string(*v));
    } else if (k == "offline-file") {
      want(3);
      for (int i = 1; i <= 3; ++i) s.OfflineFiles.push_back(t[i].text);
    } else if (k == "support-folder") {
      if (!supportFolder.empty()) throw SourceError("support-folder is given twice");
      single(supportFolder);
      if (supportFolder.empty()) throw SourceError("support-folder needs a folder");
    } else if (k == "package") {
      if (!package.empty()) throw SourceError("package is given twice");
      single(package);
      if (package.empty()) throw SourceError("package needs a file");
    } else if (k == "web-block" || k == "web-mirror") {
      std::vector<std::string> words;
      for (const Token& token : t) words.push_back(token.text);
      try {
        wyx::pack::ReadWebDirective(words, webBlocks);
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
    if (haveRunMode_ && script.RunMode != 2) throw SourceError("a setup with web-block lines needs run-mode 2");
    script.RunMode = 2;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const wyx::pack::WebBlock* block = wyx::pack::BlockOfMedia(lines_[i].media, webBlocks);
      if (!block) continue;
      if (i > 0 && lines_[i - 1].media == lines_[i].media) continue;
      PendingLine current;
      current.name = "Web Media Block";
      current.params = {block->name, wyx::pack::MirrorListParameter(*block)};
      current.source = lines_[i].source;
      lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i), std::move(current));
      ++i;
    }
  }

  static std::string NameGuid(const uuid_t ns, const std::string& name) {
    uuid_t u;
    uuid_generate_sha1(u, ns, name.data(), name.size());
    char text[37];
    uuid_unparse_upper(u, text);
    return std::string("{") + text + "}";
  }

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
        std::string content = ToUpperAscii(s.ProductCode) + "\n" + l.name;
        for (const auto& p : l.params) content += "\n\x1F" + p;
        for (int n = seen[content]++;; ++n) {
          l.id = NameGuid(kLineSpace, content + "\n#" + std::to_string(n));
          if (ids.insert(l.id).second) break;
        }
      }
      s.CommandNames.push_back(l.name);
      s.CommandIds.push_back(l.id);
      s.LineFlags.push_back(l.disabled ? "C" : "");
      s.LineMedia.push_back(l.media);
      s.SourceReferences.push_back(l.source);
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
    s.BuildIndexes();
  }
};

[[noreturn]] void ThrowFileError(const std::string& path, int err) {
  throw std::runtime_error(path + ": " + std::strerror(err));
}

// Writes `data` to `path` through a temporary file beside it, so no half-written output remains.
void WriteOutput(const std::string& path, const std::string& data, mode_t mode) {
  if (int err = wyx::win::ReplaceHostFile(path, data, mode)) ThrowFileError(path, err);
}

std::string ReadWhole(const std::string& path) {
  std::string whole;
  if (const int err = wyx::win::ReadRegularFile(path, kImageLimit, whole))
    throw std::runtime_error(path + ": cannot be read (" + wyx::win::ReadFailureText(err, kImageLimit) + ")");
  return whole;
}

void CopyInto(const std::string& from, const std::string& to, mode_t mode) {
  if (int err = wyx::win::CopyHostFile(from, to, mode)) {
    // A missing source, a folder, a FIFO or a device is the source's fault; the rest the output's.
    struct stat st{};
    const bool badSource = ::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
    ThrowFileError(badSource ? from : to, err);
  }
}

// The setup's package: a copy whose package code is the script's revision code, made beside
// the target and renamed over it once whole, and its files loose under `data` in the package's
// source tree with the product marker. A web or cache setup (RunMode 2) installs from the product
// cache: its sources lie in the "mergemod" tree, which the engine copies into the cache folder
// itself before the installer runs, so the marker lands where that run looks for it.
void WriteSetupPackage(const fs::path& package, const std::string& target, const fs::path& data,
                       const ws::SetupScript& script, const wyxpack::TrackedRows& trackedRows) {
  if (!wyx::pack::IsPackageDatabase(package)) {
    if (!trackedRows.Empty())
      throw std::runtime_error(package.string() + ": is not a package database, so the rows of the tracked lines cannot go into it");
    // Setups that test the engine's handling of a damaged package are built from such files.
    std::fprintf(stderr, "wyxpack: warning: %s is not a package database: copied unchanged, without sources\n",
                 package.string().c_str());
    CopyInto(package.string(), target, 0644);
    return;
  }
  const std::string temporary = target + ".tmp";
  CopyInto(package.string(), temporary, 0644);
  try {
    wyx::pack::PrepareShippedPackage(temporary, script.RevisionCode);
    trackedRows.Write(temporary);
    wyx::pack::LayOutSources(package, script.RunMode == 2 ? data / "mergemod" : data, script.ProductCode);
  } catch (...) {
    std::error_code ec;
    fs::remove(temporary, ec);
    throw;
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) ThrowFileError(target, ec.value());
}

// The real path of a file or folder, or of where it would be created.
fs::path RealPath(const fs::path& p) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(fs::absolute(p), ec);
  return ec ? fs::absolute(p).lexically_normal() : real;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

// Refuses outputs that would overwrite what the setup is built from, and outputs inside the
// support folder, which the next build would pack into its resource archive.
void CheckOutputs(const std::vector<fs::path>& outputs, const std::vector<fs::path>& inputs, const fs::path& supportFolder) {
  const fs::path support = supportFolder.empty() ? fs::path() : RealPath(supportFolder);
  for (const auto& output : outputs) {
    const fs::path real = RealPath(output);
    for (const auto& input : inputs) {
      std::error_code ec;
      if (real == RealPath(input) || fs::equivalent(output, input, ec))
        throw std::runtime_error(output.string() + ": the output would overwrite the input " + input.string());
    }
    if (!support.empty() && IsInside(real, support))
      throw std::runtime_error(output.string() + ": the output lies inside the support folder " + supportFolder.string());
  }
}


}  // namespace

int main(int argc, char** argv) {
  // File names are UTF-8; libarchive converts them to an archive's character set from the
  // locale's, which in the "C" locale holds ASCII only.
  if (!::setlocale(LC_CTYPE, "C.utf8")) ::setlocale(LC_CTYPE, "C.UTF-8");
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string source, out, engine, wyxLib;
  bool overlayOnly = false, light = false;
  auto usage = [](const std::string& why) {
    std::fprintf(stderr, "wyxpack: %s\nusage: wyxpack SOURCE -o OUT ([--engine ENGINE] [--wyx-lib FILE] | --overlay-only | --light [--engine ENGINE]); wyxpack --help\n", why.c_str());
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "-o" || a == "--engine" || a == "--wyx-lib") {
      if (i + 1 >= args.size()) return usage(a + " needs a value");
      (a == "-o" ? out : a == "--engine" ? engine : wyxLib) = args[++i];
    } else if (a == "--overlay-only") {
      overlayOnly = true;
    } else if (a == "--light") {
      light = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage("unknown option " + a);
    } else if (source.empty()) {
      source = a;
    } else {
      return usage("more than one SOURCE");
    }
  }
  if (source.empty()) return usage("no SOURCE");
  if (out.empty()) return usage("no output (-o OUT)");
  if (overlayOnly && !engine.empty()) return usage("give either --engine ENGINE or --overlay-only");
  if (!overlayOnly && engine.empty()) engine = WYXPACK_DEFAULT_ENGINE;
  if (!overlayOnly && engine.empty()) return usage("no engine (--engine ENGINE)");
  if (overlayOnly && !wyxLib.empty()) return usage("--wyx-lib goes with --engine");
  if (light && overlayOnly) return usage("give either --light or --overlay-only");
  if (light && !wyxLib.empty()) return usage("--wyx-lib has no place in a light-mode setup: the engine that runs it brings its own");
  try {
    Packer packer;
    packer.Read(source);
    std::string overlay;
    try {
      overlay = ws::FormatScriptOverlay(packer.script);
    } catch (const std::invalid_argument& e) {
      throw SourceError(source + ": " + e.what());
    }
    const fs::path sourceFolder = fs::path(source).parent_path();
    const fs::path outPath(out);
    const fs::path base = outPath.parent_path() / outPath.stem();
    // The modules beside the engine (source, output), unless the setup goes beside the engine itself.
    std::vector<std::pair<fs::path, fs::path>> modules;
    if (!overlayOnly) {
      for (const char* name : kEngineModules) {
        const fs::path from = fs::path(engine).parent_path() / name, to = outPath.parent_path() / name;
        std::error_code sameEc;
        if (fs::is_regular_file(from) && !fs::equivalent(from, to, sameEc)) modules.emplace_back(from, to);
      }
    }
    std::vector<fs::path> inputs(packer.sourceFiles.begin(), packer.sourceFiles.end());
    std::vector<fs::path> outputs = {outPath};
    fs::path supportFolder;
    if (!overlayOnly) {
      inputs.emplace_back(engine);
      if (!wyxLib.empty()) inputs.emplace_back(wyxLib), outputs.push_back(outPath.parent_path() / "wyx.lib");
      for (const auto& [from, to] : modules) inputs.push_back(from), outputs.push_back(to);
      if (!packer.package.empty()) {
        const fs::path pkg = sourceFolder / packer.package;
        inputs.push_back(pkg);
        const bool patch = ToLowerAscii(pkg.extension().string()) == ".msp";
        outputs.push_back(base.string() + (patch ? ".msp" : ".msi"));
        if (!patch) outputs.push_back(outPath.parent_path() / "data");
      }
      if (!packer.supportFolder.empty()) {
        supportFolder = sourceFolder / packer.supportFolder;
        outputs.push_back(base.string() + ".res");
      }
      for (const auto& block : packer.webBlocks) outputs.push_back(outPath.parent_path() / wyx::pack::WebBlockArchiveName(block));
    }
    CheckOutputs(outputs, inputs, supportFolder);
    // The tracked lines' rows go into the copy of a package (not a patch); every line is checked
    // before anything is written.
    const bool packageTakesRows = !overlayOnly && !packer.package.empty() &&
                                  ToLowerAscii(fs::path(packer.package).extension().string()) != ".msp";
    const wyxpack::TrackedRows trackedRows =
        packageTakesRows ? wyxpack::TrackedRows::Plan(packer.script, sourceFolder) : wyxpack::TrackedRows{};
    for (const auto& block : packer.webBlocks) CheckOutputs(outputs, {}, sourceFolder / block.folder);
    // The translations go into the resource archive, beside the support folder's own files.
    std::vector<std::pair<std::string, std::string>> generated;
    if (!overlayOnly && !packer.translations.Empty()) {
      if (packer.supportFolder.empty()) throw SourceError(source + ": translations need a support-folder to go into");
      try {
        generated = packer.translations.SupportFiles(packer.script.ProductTitle);
      } catch (const wyxpack::TranslationError& e) {
        throw SourceError(source + ": " + e.what());
      }
    }
    if (!outPath.parent_path().empty()) fs::create_directories(outPath.parent_path());
    if (overlayOnly) {
      WriteOutput(out, overlay, 0644);
      return 0;
    }
    // Only the engine's image is copied, so an engine that already carries a script can be reused;
    // a light-mode setup carries none.
    std::string image;
    if (!light) {
      image = ReadWhole(engine);
      const std::uint64_t stub = ws::GetStubSize(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
      if (stub < image.size()) image.resize(stub);
    }
    // The rest of the setup first, so a failure leaves no new engine copy.
    if (!packer.supportFolder.empty()) {
      for (auto& rules : wyx::pack::MissingRuleFiles(sourceFolder / packer.supportFolder))
        generated.push_back(std::move(rules));
      wyx::pack::Pack7z(sourceFolder / packer.supportFolder, base.string() + ".res", "", "", generated);
    }
    for (const auto& block : packer.webBlocks) {
      // The password the engine will decode for the block: its own, else the one of "offline".
      std::string password = ws::DecodeMediaPassword(ws::GetMediaPassword(packer.script, block.name));
      if (password.empty()) password = ws::DecodeMediaPassword(ws::GetMediaPassword(packer.script, "offline"));
      wyx::pack::Pack7z(sourceFolder / block.folder, outPath.parent_path() / wyx::pack::WebBlockArchiveName(block), block.name,
                        password);
    }
    if (!packer.webBlocks.empty()) {
      wyx::pack::RecordPackedSizes(packer.script, packer.webBlocks, outPath.parent_path());
      overlay = ws::FormatScriptOverlay(packer.script);
    }
    if (!packer.package.empty()) {
      const fs::path pkg = sourceFolder / packer.package;
      const bool patch = ToLowerAscii(pkg.extension().string()) == ".msp";
      if (patch) CopyInto(pkg.string(), base.string() + ".msp", 0644);
      else WriteSetupPackage(pkg, base.string() + ".msi", outPath.parent_path() / "data", packer.script, trackedRows);
    }
    if (!wyxLib.empty()) CopyInto(wyxLib, (outPath.parent_path() / "wyx.lib").string(), 0755);
    for (const auto& [from, to] : modules) CopyInto(from.string(), to.string(), 0755);
    WriteOutput(out, image + overlay, light ? 0644 : 0755);
    return 0;
  } catch (const ws::DamagedScriptError& e) {
    std::fprintf(stderr, "wyxpack: %s: %s\n", engine.c_str(), e.what());
  } catch (const std::exception& e) {  // main: any failure is its message and status 1
    std::fprintf(stderr, "wyxpack: %s\n", e.what());
  }
  return 1;
}
