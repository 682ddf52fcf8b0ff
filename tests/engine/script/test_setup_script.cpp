// Tests of the setup script overlay: loading, the per-line look-ups, compiler variables and the
// stub size of ELF and PE images.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/script/setup_script.h"
#include "tests/support/temp_dir.h"

namespace ws = wyx::script;
namespace fs = std::filesystem;

namespace {

const char* kId0 = "{11111111-0000-0000-0000-000000000000}";
const char* kId1 = "{22222222-0000-0000-0000-000000000000}";
const char* kId2 = "{33333333-0000-0000-0000-000000000000}";

// An overlay of three lines; line 1 has no parameters. Items joined with CR LF.
std::string SampleOverlay(const std::string& eol = "\r\n") {
  // The items in overlay order, each named by its field.
  std::vector<std::string> lines = {
      "Set Variable", "Comment", "Install Files", "$",         // CommandNames
      kId0, kId1, kId2, "$",                                   // CommandIds
      kId0, "TARGETDIR", "$dollar$", kId2, "*.*", "$WILD_DOLLAR$", "$OTHER$", "$",  // Parameters
      "", "C", "$",                                            // LineFlags (one short: padded)
      "{AAAAAAAA-0000-0000-0000-000000000000}", "Keyrook",    // ProductCode, ProductTitle
      "Zip Files", "$",                                        // PluginCommands
      // CompanyName, SupportContact, SupportUrl, UpdateUrl, ProductComments, ProductVersion
      "Brenlow", "support@example.com", "http://help", "http://update", "comments", "1.2.3",
      "OFFLINE\\", "3F2A", "$",                               // MediaPasswords
      "", "", "OFFLINE\\", "$",                               // LineMedia
      "2 anything after a blank is skipped",                   // RunMode
      "Main", "123456", "$",                                   // ComponentSizes
      "{BBBBBBBB-0000-0000-0000-000000000000}",               // RevisionCode
      "OFFLINE\\", "docs\\a.txt", "docs\\", "$",              // OfflineFiles
      "TRUE", "English",                                       // ShowLanguageDialog, DefaultLanguage
      "0A0B0C0D", "2", "$",                                    // CommandHeaders
      "SINGLEINSTANCE", "TRUE", "$",                           // CompilerVariables
      "1252",                                                  // CodePage
      "C:\\proj\\setup.qvs*0", "C:\\proj\\setup.qvs*1", "C:\\proj\\setup.qvs*7", "$"};  // SourceReferences
  std::string text;
  for (const auto& l : lines) text += l + eol;
  return text;
}

ws::SetupScript WithCompilerVariables(std::vector<std::string> pairs) {
  ws::SetupScript s;
  s.CompilerVariables = std::move(pairs);
  s.BuildIndexes();
  return s;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(ParseScriptOverlay, ReadsTheItemsInOrder) {
  for (const std::string eol : {"\r\n", "\n"}) {
    ws::SetupScript s = ws::ParseScriptOverlayText(SampleOverlay(eol));
    ASSERT_EQ(s.LineCount(), 3u);
    EXPECT_EQ(s.CommandNames[2], "Install Files");
    EXPECT_EQ(s.CommandIds[1], kId1);
    EXPECT_EQ(s.ProductTitle, "Keyrook");
    EXPECT_EQ(s.PluginCommands, std::vector<std::string>{"Zip Files"});
    EXPECT_EQ(s.ProductVersion, "1.2.3");
    EXPECT_EQ(s.MediaPasswords, (std::vector<std::string>{"OFFLINE\\", "3F2A"}));
    EXPECT_EQ(s.LineMedia[2], "OFFLINE\\");
    EXPECT_EQ(s.RunMode, 2);
    EXPECT_EQ(s.RevisionCode, "{BBBBBBBB-0000-0000-0000-000000000000}");
    EXPECT_EQ(s.OfflineFiles.size(), 3u);
    EXPECT_TRUE(s.ShowLanguageDialog);
    EXPECT_EQ(s.DefaultLanguage, "English");
    EXPECT_EQ(s.CodePage, 1252);
    EXPECT_EQ(s.SourceReferences[2], "C:\\proj\\setup.qvs*7");
    EXPECT_FALSE(s.IsDisabled(0));
    EXPECT_TRUE(s.IsDisabled(1));
    EXPECT_EQ(s.LineFlags.size(), 3u);  // padded
    EXPECT_EQ(s.LineFlags[2], "");
    EXPECT_TRUE(s.IsPluginCommand("zip files"));
    EXPECT_EQ(s.FindLine("{33333333-0000-0000-0000-000000000000}").value(), 2u);
  }
}

TEST(ParseScriptOverlay, EmptyScriptAndEmptyLists) {
  // 0 lines, every list empty: each list is the single line "$".
  std::string text = "$\r\n$\r\n$\r\n$\r\n\r\n\r\n$\r\n\r\n\r\n\r\n\r\n\r\n\r\n$\r\n$\r\n1\r\n$\r\n\r\n$\r\nFALSE\r\n\r\n$\r\n$\r\n1252\r\n$\r\n";
  ws::SetupScript s = ws::ParseScriptOverlayText(text);
  EXPECT_EQ(s.LineCount(), 0u);
  EXPECT_TRUE(s.Parameters.Items.empty());
  EXPECT_EQ(s.RunMode, 1);
  EXPECT_FALSE(s.ShowLanguageDialog);
  EXPECT_EQ(ws::GetParameter(s.Tables(), kId0, 1), "");
}

TEST(ParseScriptOverlay, DollarWordsComeBackAsDollar) {
  ws::SetupScript s = ws::ParseScriptOverlayText(SampleOverlay());
  EXPECT_EQ(s.Parameter(0, 2), "$");        // "$dollar$"
  EXPECT_EQ(s.Parameter(2, 2), "$");        // "$WILD_DOLLAR$"
  EXPECT_EQ(s.Parameter(2, 3), "$OTHER$");  // any other word between dollars stays
}

TEST(GetParameter, KeyedByLineAndNeverReadsIntoTheNextLine) {
  ws::SetupScript s = ws::ParseScriptOverlayText(SampleOverlay());
  auto tables = s.Tables();
  EXPECT_EQ(ws::GetParameter(tables, kId0, 0), kId0);
  EXPECT_EQ(ws::GetParameter(tables, kId0, 1), "TARGETDIR");
  EXPECT_EQ(ws::GetParameter(tables, kId0, 3), "");  // beyond line 0: not line 2's GUID
  EXPECT_EQ(ws::GetParameter(tables, kId0, 4), "");
  EXPECT_EQ(ws::GetParameter(tables, "{22222222-0000-0000-0000-000000000000}", 0), "");  // no parameters
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(s.Parameter(1, k), "");
  EXPECT_EQ(ws::GetParameter(tables, "{33333333-0000-0000-0000-000000000000}", 1), "*.*");  // case ignored
  EXPECT_EQ(ws::GetParameter(tables, "{nope}", 1), "");
  EXPECT_EQ(s.ParameterCount(0), 2u);
  EXPECT_EQ(s.ParameterCount(1), 0u);
  EXPECT_EQ(s.ParameterCount(2), 3u);
  EXPECT_EQ(s.Parameter(2, 99), "");
}

TEST(ParseScriptOverlay, DamagedOverlays) {
  const std::string good = SampleOverlay();
  // Every cut before the end of the last list is a damaged script (and never a hang).
  const std::size_t lastDollar = good.rfind("$\r\n");
  for (std::size_t cut = 0; cut <= lastDollar; ++cut)
    EXPECT_THROW(ws::ParseScriptOverlayText(good.substr(0, cut)), ws::DamagedScriptError) << cut;
  EXPECT_NO_THROW(ws::ParseScriptOverlayText(good.substr(0, lastDollar + 1)));  // last line without CR LF

  struct Case {
    std::string from, to, what;
  };
  const Case cases[] = {
      {"2 anything after a blank is skipped\r\n", "two\r\n", "RunMode is not a number"},
      {"2 anything after a blank is skipped\r\n", "\r\n", "RunMode is not a number"},
      {"2 anything after a blank is skipped\r\n", "2x\r\n", "RunMode is not a number"},
      {"2 anything after a blank is skipped\r\n", "99999999999\r\n", "RunMode is not a number"},
      {"\r\n1252\r\n", "\r\nabc\r\n", "CodePage is not a number"},
      {"English\r\n0A0B0C0D\r\n2\r\n$\r\nSINGLEINSTANCE\r\nTRUE\r\n$\r\n1252\r\n", "Fran\xE7" "ais\r\n$\r\n$\r\n4242\r\n",
       "unknown code page 4242"},
      {std::string(kId2) + "\r\n$\r\n" + kId0, "$\r\n" + std::string(kId0), "2 CommandIds for 3 CommandNames"},
  };
  for (const auto& c : cases) {
    std::string text = good;
    std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    try {
      ws::ParseScriptOverlayText(text);
      ADD_FAILURE() << "no error for " << c.what;
    } catch (const ws::DamagedScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
}

TEST(ParseScriptOverlay, AListEndsOnlyAtALineThatIsDollarAlone) {
  // Items that come close to the closing "$", with a first item of every length, so that each
  // falls at every place of the reader's blocks of bytes; the items behind the list must still
  // be read from their own lines. Non-ASCII items (code page 1252) are converted, wherever they
  // stand, and after a converted value too.
  const std::vector<std::pair<std::string, std::string>> items = {
      {"$$", "$$"}, {" $", " $"}, {"$ ", "$ "}, {"a$", "a$"}, {"$DOLLAR$", "$DOLLAR$"}, {"$x", "$x"},
      {"Caf\xE9", "Caf\xC3\xA9"}, {"", ""}, {"\xE9\xE9", "\xC3\xA9\xC3\xA9"}};
  for (const std::string eol : {"\r\n", "\n"}) {
    for (std::size_t pad = 0; pad < 80; ++pad) {
      std::string list = std::string(pad, 'x') + eol;
      std::vector<std::string> expected = {std::string(pad, 'x')};
      for (const auto& [raw, utf8] : items) {
        list += raw + eol;
        expected.push_back(utf8);
      }
      if (eol == "\r\n") {  // "$" and a CR before the CR LF: an item
        list += "$\r" + eol;
        expected.push_back("$\r");
      }
      std::string overlay = SampleOverlay(eol);
      overlay.replace(overlay.find("Keyrook"), 7, "Caf\xE9");
      overlay.replace(overlay.find("Zip Files" + eol), 9 + eol.size(), list);
      ws::SetupScript s = ws::ParseScriptOverlayText(overlay);
      EXPECT_EQ(s.PluginCommands, expected) << pad << " " << eol.size();
      EXPECT_EQ(s.ProductTitle, "Caf\xC3\xA9");
      EXPECT_EQ(s.CompanyName, "Brenlow") << pad;
      EXPECT_EQ(s.SourceReferences[2], "C:\\proj\\setup.qvs*7") << pad;
    }
  }
}

TEST(ParseScriptOverlay, IntegerForms) {
  const std::string good = SampleOverlay();
  const std::string from = "2 anything after a blank is skipped\r\n";
  const std::pair<std::string, int> cases[] = {{"3", 3}, {"  1\tx", 1}, {"-1", -1}, {"$10", 16}, {"0x1f", 31}, {"+7", 7}};
  for (const auto& [text, value] : cases) {
    std::string overlay = good;
    overlay.replace(overlay.find(from), from.size(), text + "\r\n");
    EXPECT_EQ(ws::ParseScriptOverlayText(overlay).RunMode, value) << text;
  }
}

TEST(ParseScriptOverlay, ShowLanguageDialogOnlyForExactTrue) {
  for (const auto& [text, expected] : std::vector<std::pair<std::string, bool>>{{"TRUE", true}, {"true", false}, {"-1", false}, {"", false}}) {
    std::string overlay = SampleOverlay();
    overlay.replace(overlay.find("TRUE\r\nEnglish"), 4, text);
    EXPECT_EQ(ws::ParseScriptOverlayText(overlay).ShowLanguageDialog, expected) << text;
  }
}

TEST(ParseScriptOverlay, TextsAreConvertedFromTheCodePage) {
  std::string overlay = SampleOverlay();
  overlay.replace(overlay.find("Keyrook"), 7, "Caf\xE9 \x80");
  EXPECT_EQ(ws::ParseScriptOverlayText(overlay).ProductTitle, "Caf\xC3\xA9 \xE2\x82\xAC");
  // In UTF-8 an invalid byte becomes U+FFFD instead of passing through.
  overlay.replace(overlay.find("\r\n1252\r\n"), 8, "\r\n65001\r\n");
  EXPECT_EQ(ws::ParseScriptOverlayText(overlay).ProductTitle, "Caf\xEF\xBF\xBD \xEF\xBF\xBD");
}

TEST(FormatScriptOverlay, RoundTripsAndRefusesWhatTheFormatCannotHold) {
  ws::SetupScript s = ws::ParseScriptOverlayText(SampleOverlay());
  s.ProductTitle = "Caf\xC3\xA9";
  std::string text = ws::FormatScriptOverlay(s);
  EXPECT_NE(text.find("Caf\xE9\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n$DOLLAR$\r\n"), std::string::npos);
  ws::SetupScript back = ws::ParseScriptOverlayText(text);
  EXPECT_EQ(back.ProductTitle, "Caf\xC3\xA9");
  EXPECT_EQ(back.Parameters.Items, s.Parameters.Items);
  EXPECT_EQ(back.LineFlags, s.LineFlags);
  EXPECT_EQ(back.SourceReferences, s.SourceReferences);
  EXPECT_EQ(ws::FormatScriptOverlay(back), text);

  ws::SetupScript bad = s;
  bad.PluginCommands = {"$"};
  EXPECT_THROW(ws::FormatScriptOverlay(bad), std::invalid_argument);
  bad = s;
  bad.ProductComments = "two\r\nlines";
  EXPECT_THROW(ws::FormatScriptOverlay(bad), std::invalid_argument);
  bad = s;
  bad.ProductTitle = "\xE4\xB8\xAD";  // not in code page 1252
  EXPECT_THROW(ws::FormatScriptOverlay(bad), std::invalid_argument);
}

TEST(GetCommandHeader, ByLineIndex) {
  ws::SetupScript s = ws::ParseScriptOverlayText(SampleOverlay());
  EXPECT_EQ(ws::GetCommandHeader(s, 2), "0A0B0C0D");
  EXPECT_EQ(ws::FindCommandHeader(s, 0), "");
  try {
    ws::GetCommandHeader(s, 0);
    ADD_FAILURE();
  } catch (const ws::MissingCommandHeaderError& e) {
    EXPECT_STREQ(e.what(), "Unable to obtain command headers. Please rebuild your project.");
  }
  // A header id made only of digits is never taken for a line index.
  s.CommandHeaders = {"00000002", "1", "12345678", "2"};
  s.BuildIndexes();
  EXPECT_EQ(ws::GetCommandHeader(s, 1), "00000002");
  EXPECT_EQ(ws::GetCommandHeader(s, 2), "12345678");
}

TEST(ExpandCompilerVariables, Table) {
  struct Case {
    std::vector<std::string> vars;
    std::string in, out;
  };
  const Case cases[] = {
      {{"SINGLEINSTANCE", "TRUE"}, "#singleinstance#", "TRUE"},
      {{"SINGLEINSTANCE", "TRUE"}, "#UNKNOWN# and #SingleInstance#", "#UNKNOWN# and TRUE"},
      {{"A", "x"}, "a # b", "a # b"},
      {{"A", "x"}, "no hash", "no hash"},
      {{"A", "#B#", "B", "done"}, "#A#", "done"},   // later pair: same pass
      {{"B", "done", "A", "#B#"}, "#A#", "done"},   // earlier pair: next pass
      {{"A", "#A#"}, "#A#", "#A#"},                 // unchanged: stops
      {{"A", "x#A#"}, "#A#", std::string(32, 'x') + "#A#"},  // grows every pass: 32 passes
  };
  for (const auto& c : cases) EXPECT_EQ(ws::ExpandCompilerVariables(WithCompilerVariables(c.vars), c.in), c.out) << c.in;
  // A value that doubles its references stops before passing 1 MiB.
  std::string r = ws::ExpandCompilerVariables(WithCompilerVariables({"A", "#A##A#"}), "#A#");
  EXPECT_LE(r.size(), 1u << 20);
  EXPECT_GT(r.size(), 1u << 18);
}

TEST(SplitSourceReference, PathAndNumber) {
  EXPECT_EQ(ws::SplitSourceReference("C:\\p\\setup.qvs*12").path, "C:\\p\\setup.qvs");
  EXPECT_EQ(ws::SplitSourceReference("C:\\p\\setup.qvs*12").line, 12);
  EXPECT_EQ(ws::SplitSourceReference("C:\\p\\setup.qvs").path, "");
  EXPECT_EQ(ws::SplitSourceReference("a*x").line, 0);
  EXPECT_EQ(ws::SplitSourceReference("a*").line, 0);
  // Split at the first "*".
  EXPECT_EQ(ws::SplitSourceReference("C:\\dir\\fi*le.qvs*7").path, "C:\\dir\\fi");
  EXPECT_EQ(ws::SplitSourceReference("C:\\dir\\fi*le.qvs*7").line, 0);
}

TEST(MediaPasswords, ScrambledAndFoundByBlock) {
  for (std::string pw : {"", "secret", "p\xC3\xA4ss \"w\" $"}) {
    std::string stored = ws::ScrambleMediaPassword(pw);
    EXPECT_EQ(stored.find(pw.empty() ? "\x01" : pw), std::string::npos);
    EXPECT_EQ(ws::DecodeMediaPassword(stored), pw);
  }
  ws::SetupScript s;
  s.MediaPasswords = {"WEB1\\", "AB", "offline", "CD"};
  EXPECT_EQ(ws::GetMediaPassword(s, "OFFLINE"), "CD");
  EXPECT_EQ(ws::GetMediaPassword(s, "AB"), "");  // only block names, at even positions
}

TEST(IsInstallerTrackedCommand, TheTrackedFamilies) {
  for (const char* name : {"Write Registry", "Create Shortcut", "Install Service", "Install Files", "Create ODBC DSN"})
    EXPECT_TRUE(ws::IsInstallerTrackedCommand(name)) << name;
  for (const char* name : {"Read Registry", "write registry", "Set Variable", "Delete Files Recursive"})
    EXPECT_FALSE(ws::IsInstallerTrackedCommand(name)) << name;
}

// ---------------------------------------------------------------- images

TEST(GetStubSize, TheTestProgramItself) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(ws::GetStubSize(self), fs::file_size(self));
  auto bytes = ReadAll(self);
  EXPECT_EQ(ws::GetStubSize(std::span<const std::uint8_t>(bytes)), bytes.size());

  // With data appended, the stub size stays and the data comes back.
  wyx::test::TempDir dir("wyx_script_test");
  const std::string packed = (dir / "packed").string(), out = (dir / "out").string();
  {
    std::ofstream f(packed, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f << "overlay\r\n";
  }
  EXPECT_EQ(ws::GetStubSize(packed), bytes.size());
  EXPECT_TRUE(ws::ExtractAppendedData(packed, out));
  auto extracted = ReadAll(out);
  EXPECT_EQ(std::string(extracted.begin(), extracted.end()), "overlay\r\n");
  std::string mem;
  EXPECT_TRUE(ws::ReadAppendedData(packed, mem));
  EXPECT_EQ(mem, "overlay\r\n");
  // Nothing behind the image: false and no file written.
  fs::remove(out);
  EXPECT_FALSE(ws::ExtractAppendedData(self, out));
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(ws::ReadAppendedData(self, mem));
}

namespace {

void Put(std::vector<std::uint8_t>& b, std::size_t off, std::uint64_t v, int n) {
  if (b.size() < off + n) b.resize(off + n);
  for (int i = 0; i < n; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A minimal 32-bit PE: DOS header, "PE\0\0", COFF header, optional header of `optional` bytes,
// and sections given as (PointerToRawData, SizeOfRawData).
std::vector<std::uint8_t> PeImage(std::vector<std::pair<std::uint32_t, std::uint32_t>> sections, std::uint16_t optional = 224) {
  std::vector<std::uint8_t> b(0x80, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put(b, 0x3C, 0x80, 4);
  Put(b, 0x80, 0x00004550, 4);
  Put(b, 0x84, 0x14C, 2);                // machine i386
  Put(b, 0x86, sections.size(), 2);       // NumberOfSections
  Put(b, 0x94, optional, 2);              // SizeOfOptionalHeader
  const std::size_t table = 0x84 + 20 + optional;
  std::uint32_t end = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    Put(b, table + i * 40 + 16, sections[i].second, 4);
    Put(b, table + i * 40 + 20, sections[i].first, 4);
    end = std::max(end, sections[i].first + sections[i].second);
  }
  b.resize(std::max<std::size_t>(b.size(), end), 0xCC);
  return b;
}

}  // namespace

TEST(GetStubSize, HandBuiltPe) {
  auto pe = PeImage({{0x400, 0x200}, {0x800, 0x1000}, {0x600, 0x100}});
  EXPECT_EQ(ws::GetStubSize(std::span<const std::uint8_t>(pe)), 0x1800u);
  pe.insert(pe.end(), {'$', '\r', '\n'});
  EXPECT_EQ(ws::GetStubSize(std::span<const std::uint8_t>(pe)), 0x1800u);
  // The section table is found through the optional-header size (240 for a 64-bit image).
  auto pe64 = PeImage({{0x400, 0x300}}, 240);
  EXPECT_EQ(ws::GetStubSize(std::span<const std::uint8_t>(pe64)), 0x700u);
}

TEST(GetStubSize, NotAnImage) {
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},
      {'$', '\r', '\n'},
      {'M', 'Z'},                    // no PE header offset
      {0x7F, 'E', 'L', 'F', 2, 1},   // ELF header cut short
  };
  for (const auto& b : bad) EXPECT_THROW(ws::GetStubSize(std::span<const std::uint8_t>(b)), ws::DamagedScriptError);
  auto pe = PeImage({{0x400, 0x200}});
  pe[0x80] = 'X';  // signature
  EXPECT_THROW(ws::GetStubSize(std::span<const std::uint8_t>(pe)), ws::DamagedScriptError);
  auto cut = PeImage({{0x400, 0x200}, {0x600, 0x200}});
  cut.resize(0x84 + 20 + 224 + 50);  // section table cut short
  EXPECT_THROW(ws::GetStubSize(std::span<const std::uint8_t>(cut)), ws::DamagedScriptError);
}

TEST(GetParameter, AParameterThatIsAnotherLinesGuid) {
  // Line 1's parameter names line 0, whose block came first: it stays a parameter.
  ws::SetupScript s;
  s.CommandNames = {"Comment", "GoTo Label", "Comment"};
  s.CommandIds = {kId0, kId1, kId2};
  s.Parameters.Items = {kId0, "x", kId1, kId0, "y", kId2, "z"};
  s.BuildIndexes();
  EXPECT_EQ(s.ParameterCount(1), 2u);
  EXPECT_EQ(s.Parameter(1, 2), "y");
  EXPECT_EQ(s.Parameter(1, 1), kId0);
  EXPECT_EQ(ws::GetParameter(s.Tables(), kId0, 1), "x");
  EXPECT_EQ(ws::GetParameter(s.Tables(), kId2, 1), "z");
}

TEST(SetupScript, FindsLinesByIdWithoutLetterCaseAtEveryLength) {
  // Ids of every length up to a few words, found in the other letter case; one changed byte
  // anywhere is another id.
  ws::SetupScript s;
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string id;
    for (std::size_t k = 0; k < n; ++k) id += static_cast<char>((k % 2 ? 'a' : 'Q') + k % 7);
    s.CommandNames.push_back("Comment");
    s.CommandIds.push_back(id);
  }
  s.BuildIndexes();
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string other = s.CommandIds[n];
    for (char& c : other) c = static_cast<char>(c ^ 0x20);
    EXPECT_EQ(s.FindLine(other), n) << n;
    for (std::size_t k = 0; k < n; ++k) {
      std::string changed = s.CommandIds[n];
      changed[k] = '-';
      EXPECT_EQ(s.FindLine(changed), std::nullopt) << n << " " << k;
    }
  }
}

TEST(SetupScript, CopiesKeepWorkingIndexes) {
  auto original = std::make_unique<ws::SetupScript>(ws::ParseScriptOverlayText(SampleOverlay()));
  ws::SetupScript copy = *original;
  ws::SetupScript assigned;
  assigned = *original;
  original.reset();
  for (const ws::SetupScript* s : {&copy, &assigned}) {
    EXPECT_EQ(s->Parameter(0, 1), "TARGETDIR");
    EXPECT_EQ(ws::GetParameter(s->Tables(), kId2, 1), "*.*");
    EXPECT_EQ(s->FindLine(kId1).value(), 1u);
    EXPECT_EQ(ws::GetCommandHeader(*s, 2), "0A0B0C0D");
  }
}

TEST(ExpandCompilerVariables, ManyPairsOverALongTextStop) {
  std::vector<std::string> vars;
  for (int i = 0; i < 2000; ++i) vars.insert(vars.end(), {"N" + std::to_string(i), "v"});
  vars.insert(vars.end(), {"A", "#A##A#"});
  const std::string text = "#A#";
  std::string r = ws::ExpandCompilerVariables(WithCompilerVariables(vars), text);
  EXPECT_LE(r.size(), 1u << 20);
  EXPECT_NE(r.find("#A#"), std::string::npos);
}

namespace {

void PutBe(std::vector<std::uint8_t>& b, std::size_t off, std::uint64_t v, int n) {
  if (b.size() < off + n) b.resize(off + n);
  for (int i = 0; i < n; ++i) b[off + n - 1 - i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(GetStubSize, HandBuiltElf) {
  // ELF64, little endian: a segment ending at 0x300, a section at 0x300..0x380, a NOBITS section
  // "ending" far out, and the section-header table at 0x380 (3 entries of 64 bytes).
  std::vector<std::uint8_t> e(0x380, 0);
  e[0] = 0x7F, e[1] = 'E', e[2] = 'L', e[3] = 'F', e[4] = 2, e[5] = 1;
  Put(e, 0x20, 0x40, 8);   // e_phoff
  Put(e, 0x28, 0x380, 8);  // e_shoff
  Put(e, 0x34, 64, 2);
  Put(e, 0x36, 56, 2);
  Put(e, 0x38, 1, 2);
  Put(e, 0x3A, 64, 2);
  Put(e, 0x3C, 3, 2);
  Put(e, 0x40 + 8, 0, 8);        // p_offset
  Put(e, 0x40 + 0x20, 0x300, 8);  // p_filesz
  e.resize(0x380 + 3 * 64, 0);
  const std::size_t s1 = 0x380 + 64, s2 = 0x380 + 128;
  Put(e, s1 + 4, 1, 4), Put(e, s1 + 0x18, 0x300, 8), Put(e, s1 + 0x20, 0x80, 8);
  Put(e, s2 + 4, 8, 4), Put(e, s2 + 0x18, 0x380, 8), Put(e, s2 + 0x20, 0x100000, 8);  // NOBITS
  const std::size_t end = e.size();
  e.insert(e.end(), {'$', '\r', '\n'});
  EXPECT_EQ(ws::GetStubSize(std::span<const std::uint8_t>(e)), end);

  // ELF32, big endian, without section headers: the segment end counts.
  std::vector<std::uint8_t> b(0x54, 0);
  b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 1, b[5] = 2;
  PutBe(b, 0x1C, 0x34, 4);
  PutBe(b, 0x28, 52, 2);
  PutBe(b, 0x2A, 32, 2);
  PutBe(b, 0x2C, 1, 2);
  PutBe(b, 0x34 + 4, 0, 4);
  PutBe(b, 0x34 + 0x10, 0x200, 4);
  b.resize(0x210, 0);
  EXPECT_EQ(ws::GetStubSize(std::span<const std::uint8_t>(b)), 0x200u);
}
