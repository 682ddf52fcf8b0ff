// Fuzz target: rule parsing and application against a small dialog, and comma texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/dfm.h"
#include "wizard/dialog_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  static const char* kDialog =
      "object D: TForm\n object CheckBox1: TRzCheckBox\n end\n object Button1: TButton\n end\n"
      " object Edit1: TEdit\n Text = 'a.b'\n end\n object Memo1: TMemo\n end\nend\n";
  wyx::ui::Form form;
  wyx::ui::LoadDfm(form, wyx::ui::ParseDfmText(kDialog, "d"), "d");
  (void)wyx::wizard::ParseRule(text);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Using <= gives an empty text, or one ending in a newline, a final empty line, so lines is
  // never empty and empty pieces are round-tripped too.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::string comma = wyx::support::JoinCommaText(lines);
  // Joining and then splitting must give back exactly the same lines, empty and comma-bearing ones
  // included.
  if (wyx::support::SplitCommaText(comma) != lines) __builtin_trap();
  try {
    // A ConvertError from the rules is an accepted outcome; any other exception escapes to the
    // fuzzer.
    wyx::wizard::ApplyDialogRules(form, comma);
  } catch (const wyx::ui::ConvertError&) {
  }
  (void)wyx::support::SplitCommaText(text);
  return 0;
}
