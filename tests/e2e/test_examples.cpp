// The documents' examples as a new author meets them: every complete script in the documents is
// a file under examples/ that packs and installs, and the script format reference names every
// command the engine runs (and no command it does not).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "engine/exec/run/command_registry.h"
#include "platform/win/text.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

const fs::path kSource = fs::path(WYX_SOURCE_DIR);
const fs::path kScriptFormat = kSource / "examples/sample/SCRIPT-FORMAT.md";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    wyx::win::DropTrailingCr(line);
    lines.push_back(line);
  }
  return lines;
}

// The fenced blocks of a Markdown document, each as its text (lines joined by "\n", ended by one).
std::vector<std::string> FencedBlocks(const fs::path& document) {
  std::vector<std::string> blocks;
  std::string block;
  bool inside = false;
  for (const std::string& line : Lines(ReadBytes(document))) {
    if (line.rfind("```", 0) == 0) {
      if (inside) blocks.push_back(block);
      inside = !inside;
      block.clear();
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

// The first-setup example packed from a copy of its folder, with its package as the build made it.
fs::path BuildFirstSetup(SetupFolder& f) {
  const fs::path example = kSource / "examples/first-setup";
  for (const char* entry : {"support", "program", "product", "quillet.wxs"})
    fs::copy(example / entry, f.SourceDir() / entry, fs::copy_options::recursive);
  fs::copy_file(fs::path(WYX_BUILD_DIR) / "examples/first-setup/quillet.msi", f.SourceDir() / "quillet.msi");
  return f.Build(ReadBytes(example / "setup.wys"));
}

RunOptions Answers(const fs::path& file) {
  RunOptions o;
  for (const std::string& line : Lines(ReadBytes(file))) o.answers.push_back(line);
  return o;
}

TEST(DocumentExamples, TheFirstSetupInstallsOnlyTheProductsFilesAndRemovesThem) {
  SetupFolder f;
  const fs::path setup = BuildFirstSetup(f);
  RunResult r = f.Run(setup, {}, Answers(kSource / "examples/first-setup/answers.txt"));
  ASSERT_EQ(r.exitCode, 0) << r.stderrText << r.variables["LASTERROR"];
  EXPECT_EQ(r.variables["INSTALLRESULT"], "COMPLETE") << r.variables["LASTERROR"];
  EXPECT_EQ(r.variables["FINISHTEXT"], "Quillet has been installed.");
  std::string pages;
  for (const auto& l : r.journal)
    if (l.kind == "FORM") pages += l.fields[0] + " ";
  EXPECT_EQ(pages, "Welcome Progress Finish ");
  const fs::path installed = f.RootDir() / "drive_c/Program Files/Brenlow/Quillet";
  const fs::path example = kSource / "examples/first-setup";
  EXPECT_EQ(ReadBytes(installed / "quillet.sh"), ReadBytes(example / "program/quillet.sh"));
  EXPECT_EQ(ReadBytes(installed / "README.txt"), ReadBytes(example / "product/README.txt"));
  EXPECT_EQ(ReadBytes(installed / "help/keys.txt"), ReadBytes(example / "product/help/keys.txt"));
  // Only the product's files: none of the setup's own sources, nothing of its support folder.
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(installed))
    names.insert(fs::relative(e.path(), installed).generic_string());
  EXPECT_EQ(names, (std::set<std::string>{"README.txt", "help", "help/keys.txt", "quillet.sh"}));

  // Removed by its cached engine as the Uninstall entry starts it, silently.
  fs::path cached;
  for (const auto& e : fs::recursive_directory_iterator(f.RootDir() / "drive_c"))
    if (e.path().filename() == "{EB5D6F8B-5ED3-4A07-B1AF-28E11B5700FF}") cached = e.path() / "setup";
  ASSERT_TRUE(fs::exists(cached));
  RunResult removed = f.Run(cached, {"/s", "REMOVE=TRUE", "MODIFY=FALSE"});
  EXPECT_EQ(removed.exitCode, 0) << removed.stderrText;
  EXPECT_FALSE(fs::exists(installed));
}

// A complete script (one with its product code) shown in a document is one of the example files,
// word for word, so the tests above and the sample's run what a reader copies.
TEST(DocumentExamples, EveryCompleteScriptInTheDocumentsIsAnExampleFile) {
  std::set<std::string> examples;
  for (const auto& e : fs::recursive_directory_iterator(kSource / "examples"))
    if (e.path().extension() == ".wys") examples.insert(ReadBytes(e.path()));
  int complete = 0;
  for (const fs::path& document : {kScriptFormat, kSource / "README.md", kSource / "platform/ui/ANSWER-SCRIPT.md"}) {
    for (const std::string& block : FencedBlocks(document)) {
      if (block.find("\nproduct-code ") == std::string::npos && block.rfind("product-code ", 0) != 0) continue;
      ++complete;
      EXPECT_TRUE(examples.count(block)) << document << ": this script is no file under examples/:\n" << block;
    }
  }
  EXPECT_GT(complete, 0) << "the format reference shows a complete script";
}

// The command names of the reference's command section: the backquoted names in the first cell
// of each table row there.
std::set<std::string> DocumentedCommands(std::string* section) {
  std::set<std::string> names;
  bool inside = false;
  for (const std::string& line : Lines(ReadBytes(kScriptFormat))) {
    if (line.rfind("## ", 0) == 0) inside = line == "## The commands";
    if (!inside) continue;
    *section += line + "\n";
    if (line.rfind("| `", 0) != 0) continue;
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
      const std::size_t close = cell.find('`', open + 1);
      if (close == std::string::npos) break;
      names.insert(cell.substr(open + 1, close - open - 1));
      open = close + 1;
    }
  }
  return names;
}

TEST(ScriptFormatReference, NamesEveryCommandOfTheEngineAndNoOther) {
  // wyxdev prints the executor's own table.
  SetupFolder f;
  RunResult printed = f.Run(WyxdevPath(), {"commands"});
  ASSERT_EQ(printed.status, 0) << printed.stderrText;
  std::vector<std::string> table;
  for (std::string_view name : exec::BuiltinCommandNames()) table.emplace_back(name);
  EXPECT_EQ(Lines(printed.stderrText), table);

  std::string section;
  const std::set<std::string> documented = DocumentedCommands(&section);
  ASSERT_FALSE(section.empty()) << "no section \"## The commands\" in " << kScriptFormat;
  for (const std::string& name : table)
    EXPECT_TRUE(documented.count(name)) << "\"" << name << "\" is not described in the command tables";
  // "Label" has no handler: the executor lists the Label lines before the run.
  for (const std::string& name : documented)
    EXPECT_TRUE(exec::BuiltinCommandIndex(name) >= 0 || name == "Label") << "\"" << name << "\" is no command of the engine";
}

}  // namespace
}  // namespace wyx::e2e
