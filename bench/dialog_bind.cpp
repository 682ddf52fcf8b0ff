// Loading a wizard dialog of 200 controls from its text designer file and binding every
// control to its variable: what showing a large dialog costs before the first paint.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win/root.h"
#include "wizard/pool_template.h"

namespace {

// 200 controls of the common kinds, each bound to a variable of its own.
std::string DesignerText() {
  // The ten kinds cycle with i % 10, so each kind gets 20 of the 200 controls, and every control
  // whose index ends in 9 (C9, C19 … C199) is a TTrackBar.
  static const char* const kinds[] = {"TLabel", "TEdit", "TRzCheckBox", "TComboBox", "TListBox",
                                      "TButton", "TRzRadioButton", "TStaticText", "TMemo", "TTrackBar"};
  std::string s = "object Big: TPoolTemplate\n  Caption = '$PRODUCTNAME$ Setup'\n  ClientHeight = 600\n  ClientWidth = 800\n";
  for (int i = 0; i < 200; ++i) {
    std::string kind = kinds[i % 10], name = "C" + std::to_string(i);
    // Controls sit on a grid of 10 columns by 20 rows: Left = 8 + (i % 10) * 78 and Top = 8 + (i /
    // 10) * 28, so C23 lands at Left 242, Top 64; Hint names the control's own variable VAR<i>.
    s += "  object " + name + ": " + kind + "\n    Left = " + std::to_string(8 + (i % 10) * 78) + "\n    Top = " +
         std::to_string(8 + (i / 10) * 28) + "\n    Width = 75\n    Height = 21\n    Hint = 'VAR" + std::to_string(i) + "'\n";
    // Captions carry both $VAR<i>$ and $PRODUCTNAME$, so binding has two variables to expand per
    // captioned control.
    if (kind == "TLabel" || kind == "TStaticText" || kind == "TButton" || kind == "TRzCheckBox" || kind == "TRzRadioButton")
      s += "    Caption = 'Item $VAR" + std::to_string(i) + "$ of $PRODUCTNAME$'\n";
    // The list holds an empty entry between 'Two' and 'Three'.
    if (kind == "TComboBox" || kind == "TListBox") s += "    Items.Strings = (\n      'One'\n      'Two'\n      ''\n      'Three')\n";
    if (kind == "TButton") s += "    Tag = 1\n";
    s += "  end\n";
  }
  return s + "end\n";
}

void BM_LoadAndBind200Controls(benchmark::State& state) {
  // The process id in the folder name keeps runs started at the same time from sharing a folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wyx-bench-dialog-" + std::to_string(getpid()));
  {
    wyx::win::Root root(dir);
    wyx::script::TVariableManager vars(false, true);
    vars.SetVariable("PRODUCTNAME", "Keyrook");
    vars.SetVariable("TARGETDIR", "C:\\Program Files\\Keyrook\\");
    for (int i = 0; i < 200; ++i) vars.SetVariable("VAR" + std::to_string(i), i % 3 == 0 ? "TRUE" : "Two");
    // Overwrites every tenth variable from VAR9 on, the TTrackBar ones, with i % 10, which is "9"
    // for each of them.
    for (int i = 9; i < 200; i += 10) vars.SetVariable("VAR" + std::to_string(i), std::to_string(i % 10));
    const std::string text = DesignerText();
    for (auto _ : state) {
      // A fresh session and dialog each pass, so every iteration pays for a whole parse and bind;
      // the text itself is built once above the loop.
      wyx::wizard::DialogSession session(vars, root.files(), wyx::ui::HeadlessServices());
      auto dialog = wyx::wizard::TPoolTemplate::CreateFromText(session, text, "Big.dfm");
      dialog->BindControls();
      benchmark::DoNotOptimize(dialog.get());
    }
  }
  // Runs after the inner scope has destroyed the Root, so nothing still uses the folder when it is
  // removed.
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadAndBind200Controls)->Unit(benchmark::kMillisecond);

}  // namespace
