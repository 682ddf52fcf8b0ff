// wyxdev script FILE: the 25 items of a setup's script overlay as one JSON object. FILE is a setup
// (an image with the overlay behind it) or a bare overlay as "wyxpack --overlay-only" writes it.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/wyxdev/command.h"
#include "engine/script/setup_script.h"

namespace ws = wyx::script;

namespace {

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Builds a JSON array of quoted strings separated by ", "; an empty list gives [].
std::string Json(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + Json(list[i]);
  return out + "]";
}

// A prefix test on the first bytes: the "MZ" or the ELF magic marks an image whose overlay lies
// behind it.
bool LooksLikeImage(const std::string& head) {
  return head.rfind("MZ", 0) == 0 || head.rfind("\x7F" "ELF", 0) == 0;
}

int Script(const std::vector<std::string>& args) {
  if (args.size() != 1) throw wyxdev::UsageError("usage: wyxdev script FILE");
  const std::string& file = args[0];
  std::string overlay = wyxdev::ReadInput(file);
  // substr takes at most four bytes, so a shorter file is tested as it is and treated as a bare
  // overlay.
  if (LooksLikeImage(overlay.substr(0, 4))) {
    // The overlay is replaced by the data appended to the image; an image with none ends with exit
    // status 3.
    if (!ws::ReadAppendedData(file, overlay)) {
      std::fprintf(stderr, "no overlay\n");
      return 3;
    }
  }
  ws::SetupScript s;
  try {
    s = ws::ParseScriptOverlayText(overlay);
  } catch (const ws::DamagedScriptError& e) {
    std::fprintf(stderr, "wyxdev script: %s\n", e.what());
    return 1;
  }
  // Each second member is already JSON text: RunMode and CodePage are bare numbers,
  // ShowLanguageDialog is a bare true or false, and all other items go through the Json overloads.
  const std::vector<std::pair<const char*, std::string>> items = {
      {"CommandNames", Json(s.CommandNames)},
      {"CommandIds", Json(s.CommandIds)},
      {"ParameterTable", Json(s.Parameters.Items)},
      {"LineFlags", Json(s.LineFlags)},
      {"ProductCode", Json(s.ProductCode)},
      {"ProductTitle", Json(s.ProductTitle)},
      {"PluginCommands", Json(s.PluginCommands)},
      {"CompanyName", Json(s.CompanyName)},
      {"SupportContact", Json(s.SupportContact)},
      {"SupportUrl", Json(s.SupportUrl)},
      {"UpdateUrl", Json(s.UpdateUrl)},
      {"ProductComments", Json(s.ProductComments)},
      {"ProductVersion", Json(s.ProductVersion)},
      {"MediaPasswords", Json(s.MediaPasswords)},
      {"LineMedia", Json(s.LineMedia)},
      {"RunMode", std::to_string(s.RunMode)},
      {"ComponentSizes", Json(s.ComponentSizes)},
      {"RevisionCode", Json(s.RevisionCode)},
      {"OfflineFiles", Json(s.OfflineFiles)},
      {"ShowLanguageDialog", s.ShowLanguageDialog ? "true" : "false"},
      {"DefaultLanguage", Json(s.DefaultLanguage)},
      {"CommandHeaders", Json(s.CommandHeaders)},
      {"CompilerVariables", Json(s.CompilerVariables)},
      {"CodePage", std::to_string(s.CodePage)},
      {"SourceReferences", Json(s.SourceReferences)},
  };
  std::string out = "{\n";
  // Keys keep the order of items, and a comma follows every entry but the last, so the object
  // stays valid JSON.
  for (std::size_t i = 0; i < items.size(); ++i)
    out += std::string("  ") + Json(items[i].first) + ": " + items[i].second + (i + 1 < items.size() ? ",\n" : "\n");
  out += "}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

const wyxdev::Register r("script", "script FILE                 the 25 items of FILE's script overlay as JSON", Script);

}  // namespace
