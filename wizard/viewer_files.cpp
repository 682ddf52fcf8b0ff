// Looking up and reading the viewer files of the support folder.
#include "wizard/viewer_files.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/ui/dfm.h"
#include "platform/win/text.h"
#include "platform/win/utf8.h"
#include "wizard/pool_template.h"

namespace wyx::wizard {

// For Readme and language "de" this gives readme.de.txt then readme.txt. The rich kinds list both
// rich names before both plain ones, so RichReadme gives readme.de.rtf, readme.rtf, readme.de.txt,
// readme.txt.
std::vector<std::string> ViewerFileNames(ViewerKind kind, std::string_view language) {
  std::string l(language);
  auto pair = [&](const char* base, const char* ext) {
    return std::vector<std::string>{std::string(base) + "." + l + ext, std::string(base) + ext};
  };
  switch (kind) {
    case ViewerKind::Readme: return pair("readme", ".txt");
    case ViewerKind::License: return pair("license", ".txt");
    case ViewerKind::RichReadme: {
      auto a = pair("readme", ".rtf"), b = pair("readme", ".txt");
      a.insert(a.end(), b.begin(), b.end());
      return a;
    }
    case ViewerKind::RichLicense: {
      auto a = pair("license", ".rtf"), b = pair("license", ".txt");
      a.insert(a.end(), b.begin(), b.end());
      return a;
    }
    case ViewerKind::Index: return pair("index", ".htm");
    case ViewerKind::Movie: return pair("movie", ".swf");
  }
  return {};
}

// Tries the names in order and stops at the first that exists and has a host path; an existing
// file with no host path is passed over. For Movie only the location is returned and no text is
// read.
ViewerContent LoadViewerFile(const win::FileSystem& files, std::string_view support_folder, std::string_view language,
                             ViewerKind kind, const ViewerHelpTexts& help) {
  ViewerContent v;
  std::string folder = win::AddBackslash(support_folder);
  for (const std::string& name : ViewerFileNames(kind, language)) {
    std::string path = folder + name;
    if (!files.FileExists(path)) continue;
    auto host = files.ToHostPath(path);
    if (!host) continue;
    v.found = true;
    v.path = path;
    v.host_path = host->string();
    if (kind == ViewerKind::Movie) return v;
    std::ifstream in(*host, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    // The test is on the tried name, so only the two rich-text names of the rich kinds go through
    // RtfToText; every other file is decoded as designer text.
    bool rtf = name.size() > 4 && name.compare(name.size() - 4, 4, ".rtf") == 0;
    v.text = rtf ? RtfToText(data.str()) : ui::DesignerTextToUtf8(data.str());
    return v;
  }
  // Reached only when no name was usable: found stays false, the paths stay empty, and the text is
  // pieced together from the help texts with the language set between the pieces (twice for the
  // rich kinds).
  std::string l(language);
  switch (kind) {
    case ViewerKind::Readme: v.text = help.readme_first + l + help.readme_last; break;
    case ViewerKind::License: v.text = help.license_first + l + help.license_last; break;
    case ViewerKind::RichReadme: v.text = help.readme_first + l + help.readme_rtf + l + help.readme_last; break;
    case ViewerKind::RichLicense: v.text = help.license_first + l + help.license_rtf + l + help.license_last; break;
    case ViewerKind::Index: v.text = help.index; break;
    case ViewerKind::Movie: v.text = help.movie; break;
  }
  return v;
}

// Grammar: text of characters, "\" control words (letters, optional signed number, one
// optional space), "\" control symbols, "{" "}" groups; a group opening with "\*" or a known
// destination (fonttbl, colortbl, stylesheet, info, pict) is skipped whole.
std::string RtfToText(std::string_view rtf) {
  std::string out, bytes;
  // One flag per open group. The bottom entry is the document level and is never popped, so an
  // unmatched "}" is ignored. A new group inherits its parent's flag, so everything nested in a
  // skipped destination is skipped too.
  std::vector<bool> skip{false};
  auto flush = [&] {
    if (!bytes.empty()) out += ui::DesignerTextToUtf8(bytes);
    bytes.clear();
  };
  int skip_chars = 0;  // the fallback characters after \uN
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    char ch = rtf[i];
    bool skipping = skip.back();
    if (ch == '{') {
      skip.push_back(skipping);
    } else if (ch == '}') {
      if (skip.size() > 1) skip.pop_back();
    } else if (ch == '\\' && i + 1 < rtf.size()) {
      char n = rtf[++i];
      if (std::isalpha(static_cast<unsigned char>(n))) {
        std::size_t s = i;
        while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
        std::string word(rtf.substr(s, i - s));
        std::size_t ns = i;
        if (i < rtf.size() && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) ++i;
        while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) ++i;
        std::string num(rtf.substr(ns, i - ns));
        // A delimiting space is consumed; any other character is stepped back over so the loop's
        // ++i reads it next.
        if (i >= rtf.size() || rtf[i] != ' ') --i;
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict")
          skip.back() = true;
        // skipping holds the flag from before this word, so checking both drops the destination
        // word itself as well.
        if (skipping || skip.back()) continue;
        if (word == "par" || word == "line") {
          flush();
          out += "\r\n";
        } else if (word == "tab") {
          bytes += '\t';
        } else if (word == "u" && !num.empty()) {
          flush();
          long code = std::stol(num);
          // A negative N wraps into 16 bits, e.g. -3913 + 65536 = 61623. skip_chars then drops one
          // following fallback character, plain or \'hh.
          win::AppendUtf8(out, static_cast<std::uint32_t>(code < 0 ? code + 65536 : code) & 0xFFFF);
          skip_chars = 1;
        }
      } else if (n == '*') {
        skip.back() = true;
      } else if (n == '\'' && i + 2 < rtf.size()) {
        if (!skipping) {
          if (skip_chars > 0) --skip_chars;
          else if (int hi = win::HexDigitValue(rtf[i + 1]), lo = win::HexDigitValue(rtf[i + 2]); hi >= 0 && lo >= 0)
            bytes += static_cast<char>(hi * 16 + lo);  // anything that is no hex pair is dropped
        }
        // The hex pair is consumed even when it is skipped or dropped.
        i += 2;
      } else if (!skipping) {
        bytes += n;  // \\ \{ \}
      }
    } else if (!skipping && ch != '\r' && ch != '\n') {
      if (skip_chars > 0) --skip_chars;
      else bytes += ch;
    }
  }
  flush();
  // The document's last paragraph mark ends no line of its own.
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
  return out;
}

}  // namespace wyx::wizard
