// Web setups: what wyxpack writes for web media blocks (the archives beside the setup, the
// overlay's fields, the "Web Media Block" lines) and whole runs of such setups; the start-up
// forms of an interactive run.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <span>

#include "engine/script/setup_script.h"
#include "tests/e2e/harness.h"

namespace wyx::e2e {
namespace {

namespace ws = wyx::script;

// The script overlay behind a built setup's engine image.
ws::SetupScript Overlay(const fs::path& setup) {
  const std::string image = ReadBytes(setup);
  const std::uint64_t stub = ws::GetStubSize(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
  return ws::ParseScriptOverlayText(std::string_view(image).substr(stub));
}

// The entry names of an archive libarchive can read, sorted; nothing when it cannot list them.
std::optional<std::vector<std::string>> Names(const fs::path& archive) {
  struct archive* a = archive_read_new();
  archive_read_support_format_all(a);
  archive_read_support_filter_all(a);
  std::optional<std::vector<std::string>> names;
  if (archive_read_open_filename(a, archive.c_str(), 1 << 16) == ARCHIVE_OK) {
    names.emplace();
    struct archive_entry* e;
    int rc;
    while ((rc = archive_read_next_header(a, &e)) == ARCHIVE_OK) names->push_back(archive_entry_pathname(e));
    if (rc != ARCHIVE_EOF) names.reset();
    else std::sort(names->begin(), names->end());
  }
  archive_read_free(a);
  return names;
}

// The script's lines as "Command|parameter 1|parameter 2|media".
std::vector<std::string> Lines(const ws::SetupScript& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.LineCount(); ++i) {
    std::string l = s.CommandNames[i];
    for (int k = 1; k <= 2; ++k) {
      const std::string p = s.Parameter(i, k);
      if (!p.empty()) l += "|" + p;
    }
    if (!s.LineMedia[i].empty()) l += "|[" + s.LineMedia[i] + "]";
    out.push_back(l);
  }
  return out;
}

TEST(WebSetupPack, BlocksGoBesideTheSetupAndTheirLinesIntoTheScript) {
  SetupFolder f;
  f.WriteFile("payload/readme.txt", "read me");
  f.WriteFile("payload/bin/tool.dat", "tool");
  f.WriteFile("more/extra.txt", "extra");
  const fs::path setup = f.Build(SetupFolder::Header() +
                                 "web-block \"web1\" \"payload\"\n"
                                 "web-mirror \"web1\" \"http://a.example/k/\"\n"
                                 "web-mirror \"web1\" \"http://b.example/k/web1.7zip\"\n"
                                 "web-block \"Extra\" \"more\"\n"
                                 "web-mirror \"extra\" \"http://a.example/x.7zip\"\n"
                                 "offline-file \"web1\" \"bin\\tool.dat\" \"tools\\\"\n"
                                 "script\n"
                                 "Set Variable \"A\" \"1\"\n"
                                 "[media \"web1\\\"] Install Files \"one\"\n"
                                 "[media \"WEB1\"] Install Files \"two\"\n"
                                 "[media \"extra\\\"] Install Files \"three\"\n"
                                 "Set Variable \"B\" \"2\"\n"
                                 "[media \"web1\\\"] Install Files \"four\"\n"
                                 "[media \"OFFLINE\\\"] Install Files \"five\"\n");
  const ws::SetupScript s = Overlay(setup);
  EXPECT_EQ(s.RunMode, 2);
  const std::string web1 = "Web Media Block|web1|http://a.example/k/web1.7zip$NEWLINE$http://b.example/k/web1.7zip";
  EXPECT_EQ(Lines(s), (std::vector<std::string>{
                          "Set Variable|A|1", web1, "Install Files|one|[web1\\]", "Install Files|two|[web1\\]",
                          "Web Media Block|Extra|http://a.example/x.7zip", "Install Files|three|[Extra\\]",
                          "Set Variable|B|2", web1, "Install Files|four|[web1\\]",
                          "Install Files|five|[OFFLINE\\]"}));
  EXPECT_EQ(s.OfflineFiles, (std::vector<std::string>{"web1", "bin\\tool.dat", "tools\\"}));
  // Unencrypted blocks: every file below the block's name.
  EXPECT_EQ(Names(f.OutDir() / "web1.7zip"),
            (std::vector<std::string>{"web1/", "web1/bin/", "web1/bin/tool.dat", "web1/readme.txt"}));
  EXPECT_EQ(Names(f.OutDir() / "Extra.7zip"), (std::vector<std::string>{"Extra/", "Extra/extra.txt"}));
}

TEST(WebSetupPack, ABlockWithAPasswordIsEncryptedNamesIncluded) {
  SetupFolder f;
  f.WriteFile("payload/secret-name.txt", "data");
  f.WriteFile("other/o.txt", "o");
  const fs::path setup = f.Build(SetupFolder::Header() +
                                 "web-block \"web1\" \"payload\"\nweb-mirror \"web1\" \"http://a.example/\"\n"
                                 "web-block \"web2\" \"other\"\nweb-mirror \"web2\" \"http://a.example/\"\n"
                                 "media-password \"web1\" \"block secret\"\n"
                                 "media-password \"offline\" \"fallback pw\"\n"
                                 "script\n[media \"web1\\\"] Install Files \"x\"\n");
  const ws::SetupScript s = Overlay(setup);
  EXPECT_EQ(ws::DecodeMediaPassword(ws::GetMediaPassword(s, "web1")), "block secret");
  // The setup file holds the password only scrambled.
  EXPECT_EQ(ReadBytes(setup).find("block secret"), std::string::npos);
  for (const char* block : {"web1.7zip", "web2.7zip"}) {
    const std::string bytes = ReadBytes(f.OutDir() / block);
    EXPECT_EQ(bytes.find("secret-name"), std::string::npos) << block;
    EXPECT_FALSE(Names(f.OutDir() / block)) << block;  // nothing readable without the password
  }
  // The 7z program opens each with the password the engine will decode for it.
  struct Case {
    const char* block;
    const char* password;
    int status;
  };
  for (const Case c : {Case{"web1.7zip", "block secret", 0}, Case{"web1.7zip", "wrong", 2},
                       Case{"web2.7zip", "fallback pw", 0}}) {
    RunResult r = f.Run("/usr/bin/7z", {"t", std::string("-p") + c.password, (f.OutDir() / c.block).string()});
    EXPECT_EQ(r.status, c.status) << c.block << " " << c.password << "\n" << r.stderrText;
  }
}

TEST(WebSetupPack, WrongWebDirectivesAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    std::string header;
    const char* message;
  } cases[] = {
      {"no mirror", "web-block \"web1\" \"payload\"\n", "needs at least one web-mirror"},
      {"mirror first", "web-mirror \"web1\" \"http://a/\"\nweb-block \"web1\" \"payload\"\n", "names no web-block"},
      {"a name with a folder", "web-block \"a\\b\" \"payload\"\n", "a file name"},
      {"twice", "web-block \"w\" \"payload\"\nweb-block \"W\" \"payload\"\n", "given twice"},
      {"a blank in the address", "web-block \"w\" \"payload\"\nweb-mirror \"w\" \"http://a b/\"\n", "without blanks"},
      {"another run mode", "run-mode 1\nweb-block \"w\" \"payload\"\nweb-mirror \"w\" \"http://a/\"\n", "run-mode 2"},
      {"a missing folder", "web-block \"w\" \"nowhere\"\nweb-mirror \"w\" \"http://a/\"\n", "is not a folder"},
      {"a link in the block", "web-block \"w\" \"linked\"\nweb-mirror \"w\" \"http://a/\"\n", "links cannot go"},
  };
  SetupFolder f;
  f.WriteFile("payload/a.txt", "a");
  f.WriteFile("linked/a.txt", "a");
  fs::create_symlink("/etc/passwd", f.SourceDir() / "linked" / "link");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      f.Build(SetupFolder::Header() + c.header + "script\n");
      ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(f.OutDir() / "setup"));
  }
}

// A bitmap file's headers for a picture of the given size (the engine reads no pixels).
std::string Bitmap(int width, int height) {
  std::string b = "BM";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  for (std::uint32_t v : {54u, 0u, 54u, 40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    put32(v);
  b += std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0');
  return b;
}

std::vector<std::string> FormLines(const RunResult& r) {
  std::vector<std::string> out;
  for (const JournalLine& l : r.startupForms) out.push_back(l.kind + " " + l.fields.at(0));
  return out;
}

TEST(StartupFormsRun, AnInteractiveRunShowsThemWhileItLoadsAndASilentOrUpdateRunDoesNot) {
  SetupFolder f;
  f.WriteFile("files/a.txt", "a");
  f.WriteFile("pkg.msi", "MSI");
  const fs::path setup = f.Build(SetupFolder::Header() +
                                 "support-folder \"files\"\npackage \"pkg.msi\"\nscript\n"
                                 "MessageBox \"Info\" \"after the start-up\" \"0\" \"0\" \"R\"\n");
  RunResult r = f.Run(setup, {});
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(FormLines(r), (std::vector<std::string>{"FORM SetupInit", "CLOSE SetupInit"}));
  ASSERT_FALSE(r.startupForms.empty());
  EXPECT_EQ(r.startupForms[0].fields.at(1), "Quorvane Wizard");

  // With the picture beside the engine the splash comes first and goes last.
  std::ofstream(f.OutDir() / "setup.bmp", std::ios::binary) << Bitmap(320, 200);
  r = f.Run(setup, {});
  EXPECT_EQ(FormLines(r), (std::vector<std::string>{"FORM SetupSplash", "FORM SetupInit", "CLOSE SetupInit",
                                                    "CLOSE SetupSplash"}));
  // The forms are gone before the script shows anything.
  ASSERT_FALSE(r.journal.empty());
  EXPECT_EQ(r.journal.front().kind, "MESSAGEBOX");

  for (const std::vector<std::string>& quiet : {std::vector<std::string>{"/s"}, {"-QN"}, {"/update"}}) {
    r = f.Run(setup, quiet);
    EXPECT_EQ(r.exitCode, 0) << quiet[0];
    EXPECT_TRUE(r.startupForms.empty()) << quiet[0];
  }
}

}  // namespace
}  // namespace wyx::e2e
