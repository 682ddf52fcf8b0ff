// Writer of the setup script overlay: the 25 items in overlay order, texts in the script's code
// page, each line ended by CR LF.
#include <stdexcept>
#include <string>

#include "engine/script/code_page.h"
#include "engine/script/setup_script.h"

namespace wyx::script {

std::string FormatScriptOverlay(const SetupScript& s) {
  // The script's CodePage is the target. For UTF-8, texts go out unconverted; any other code page
  // without a working converter throws before anything is written.
  const std::string to = IconvName(s.CodePage);
  Converter conv(to, "UTF-8");
  const bool utf8 = to == "UTF-8";
  if (!utf8 && !conv.ok()) throw std::invalid_argument("unknown code page " + std::to_string(s.CodePage));
  std::string out, converted;
  auto line = [&](std::string_view text, const char* item) {
    // A line break would split the text into two lines and shift every later item when the overlay
    // is read back line by line.
    if (text.find_first_of("\r\n") != std::string_view::npos)
      throw std::invalid_argument(std::string(item) + ": a text cannot hold a line break");
    if (utf8 || IsAscii(text)) {
      out += text;
    } else {
      // A text the converter fails on throws, naming the item and the text.
      if (!conv.Run(text, converted, false))
        throw std::invalid_argument(std::string(item) + ": \"" + std::string(text) + "\" cannot be written in code page " +
                                    std::to_string(s.CodePage));
      out += converted;
    }
    out += "\r\n";
  };
  auto list = [&](const std::vector<std::string>& items, const char* item, bool parameters = false) {
    for (const auto& text : items) {
      // A lone "$" would close the list when read back. The parameter table writes "$DOLLAR$"
      // instead, which its reader turns back into "$"; the other lists refuse it.
      if (text == "$") {
        if (!parameters) throw std::invalid_argument(std::string(item) + ": an item cannot be \"$\"");
        line("$DOLLAR$", item);
      } else {
        line(text, item);
      }
    }
    out += "$\r\n";
  };
  list(s.CommandNames, "CommandNames");
  list(s.CommandIds, "CommandIds");
  list(s.Parameters.Items, "ParameterTable", true);
  list(s.LineFlags, "LineFlags");
  line(s.ProductCode, "ProductCode");
  line(s.ProductTitle, "ProductTitle");
  list(s.PluginCommands, "PluginCommands");
  line(s.CompanyName, "CompanyName");
  line(s.SupportContact, "SupportContact");
  line(s.SupportUrl, "SupportUrl");
  line(s.UpdateUrl, "UpdateUrl");
  line(s.ProductComments, "ProductComments");
  line(s.ProductVersion, "ProductVersion");
  list(s.MediaPasswords, "MediaPasswords");
  list(s.LineMedia, "LineMedia");
  // Written in decimal, which the reader's Integer parses back.
  line(std::to_string(s.RunMode), "RunMode");
  list(s.ComponentSizes, "ComponentSizes");
  line(s.RevisionCode, "RevisionCode");
  list(s.OfflineFiles, "OfflineFiles");
  // The reader takes only the exact text TRUE as true.
  line(s.ShowLanguageDialog ? "TRUE" : "FALSE", "ShowLanguageDialog");
  line(s.DefaultLanguage, "DefaultLanguage");
  list(s.CommandHeaders, "CommandHeaders");
  list(s.CompilerVariables, "CompilerVariables");
  line(std::to_string(s.CodePage), "CodePage");
  list(s.SourceReferences, "SourceReferences");
  return out;
}

}  // namespace wyx::script
