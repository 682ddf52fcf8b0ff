// The IIS store: both generations keep what the routines wrote, XML stays well-formed whatever a
// name holds, a damaged store is refused and left alone, and only the local host is reachable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/iis/iis_server.h"
#include "platform/iis/iis_store.h"
#include "platform/iis/xml.h"
#include "platform/win/root.h"
#include "tests/support/temp_dir.h"

namespace wyx::iis {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Builds a throwaway machine: machine.ini in a temp dir with the given IISVersion and ComputerName
// web01, and a win::Root over it. dir is declared before root, so the directory exists when the
// constructor body writes into it and is destroyed only after root.
struct Machine {
  explicit Machine(const std::string& version) {
    WriteFile(dir / "machine.ini", "[Windows]\nIISVersion=" + version + "\n[User]\nComputerName=web01\n");
    root = std::make_unique<win::Root>(dir.path());
  }
  TempDir dir;
  std::unique_ptr<win::Root> root;
};

TEST(IisGeneration, FollowsTheProfileVersion) {
  struct Case {
    const char* version;
    Generation generation;
    const char* anonymous;
  } cases[] = {
      {"5.1", Generation::Metabase, "IUSR_WEB01"},
      {"6.0", Generation::Metabase, "IUSR_WEB01"},
      {"7.0", Generation::AppHost, "IUSR"},
      {"10.0", Generation::AppHost, "IUSR"},
      {"", Generation::None, ""},
  };
  // Each case gets a fresh machine. The expected users tie the Metabase anonymous name to the
  // profile's ComputerName in upper case, while an empty version yields Generation::None and no
  // user at all.
  for (const auto& c : cases) {
    Machine m(c.version);
    EXPECT_EQ(GenerationOf(m.root->profile()), c.generation) << c.version;
    EXPECT_EQ(WebService(*m.root, "localhost").AnonymousUser(), c.anonymous) << c.version;
  }
}

class BothGenerations : public ::testing::TestWithParam<const char*> {};

// One round of every routine, then the store read back from its file as a fresh service sees it.
TEST_P(BothGenerations, RoutinesKeepTheirChangesInTheStore) {
  Machine m(GetParam());
  WebService w(*m.root, "localhost");
  EXPECT_EQ(w.SiteList(), "Default Web Site");
  SiteRequest site;
  site.description = "Shop <\"&'> Site";
  site.ip = "10.0.0.1";
  site.port = "8080";
  site.sslPort = "443";
  site.hostHeader = "shop";
  site.unlimited = true;
  ASSERT_TRUE(w.CreateSite(site)) << w.LastError();
  FolderRequest folder;
  // The new site is expected to get id 2, one past the Default Web Site's 1, as SiteIndex confirms
  // below.
  folder.site = 2;
  folder.folder = "app\\sub";
  folder.path = "C:\\inetpub\\a&b <c>";
  folder.pool = "ShopPool";
  folder.applicationMode = 2;
  folder.executePermissions = 2;
  folder.mimeMap = ".x=text/x,.y";
  ASSERT_TRUE(w.CreateFolder(folder)) << w.LastError();
  // The SiteState checks below show that command 2 pauses site 2 and leaves site 1 started.
  ASSERT_TRUE(w.Control(2, 2));

  // A second service with an upper-case host name sees only what the first wrote to the store
  // file.
  WebService again(*m.root, "LOCALHOST");
  // Site descriptions come back in id order, joined by the literal $NEWLINE$, with the markup
  // characters intact.
  EXPECT_EQ(again.SiteList(), "Default Web Site$NEWLINE$Shop <\"&'> Site");
  EXPECT_EQ(again.SiteIndex("Shop <\"&'> Site"), 2);
  EXPECT_EQ(again.SiteState(2), kPaused);
  EXPECT_EQ(again.SiteState(1), kStarted);
  std::string v;
  struct Read {
    bool siteLevel;
    const char* folder;
    const char* property;
    const char* value;
  } reads[] = {
      {true, "", "ServerBindings", "10.0.0.1:8080:shop"},
      {true, "", "SecureBindings", "10.0.0.1:443:shop"},
      {true, "", "MaxConnections", "-1"},
      {false, "app/sub", "Path", "C:\\inetpub\\a&b <c>"},
      {false, "app/sub", "AppPoolId", "ShopPool"},
      {false, "app/sub", "AccessExecute", "TRUE"},
      {false, "app/sub", "AppIsolated", "2"},
      {false, "app/sub", "MimeMap", ".x=text/x,.y="},
  };
  // Traced from the requests above: bindings read back as ip:port:host, unlimited becomes
  // MaxConnections -1, app\sub is addressed as app/sub, and the bare .y mime entry gains a
  // trailing =.
  for (const auto& r : reads) {
    EXPECT_TRUE(again.GetProperty(2, r.siteLevel, r.folder, r.property, v)) << r.property;
    EXPECT_EQ(v, r.value) << r.property;
  }
  // A failed read also overwrites v, leaving the !ERROR! marker instead of the previous value.
  EXPECT_FALSE(again.GetProperty(2, false, "missing", "Path", v));
  EXPECT_EQ(v, "!ERROR!");
  // With sites 1 and 2 stored, the next free id is 3.
  EXPECT_EQ(again.NewSiteId(), 3);
  // Each delete succeeds once; repeating it fails because the object is already gone.
  EXPECT_TRUE(again.DeleteFolder(2, "app/sub"));
  EXPECT_FALSE(again.DeleteFolder(2, "app/sub"));
  EXPECT_TRUE(again.DeleteSite(2));
  EXPECT_FALSE(again.DeleteSite(2));
  EXPECT_EQ(WebService(*m.root, "localhost").SiteList(), "Default Web Site");
}

// Every call below fails, and the last check shows that none of the failures created the store
// file.
TEST_P(BothGenerations, MissingObjectsAndBadNamesFailWithoutWriting) {
  Machine m(GetParam());
  WebService w(*m.root, "localhost");
  FolderRequest folder;
  folder.site = 9;
  folder.folder = "f";
  EXPECT_FALSE(w.CreateFolder(folder));
  folder.site = 1;
  folder.folder = "../up";
  EXPECT_FALSE(w.CreateFolder(folder));
  // A property name holding = and a newline is refused outright.
  EXPECT_FALSE(w.SetProperty(1, true, "", "Bad=Name\n", "x"));
  EXPECT_FALSE(w.SetProperty(9, true, "", "ServerComment", "x"));
  EXPECT_FALSE(w.Control(9, 0));
  EXPECT_EQ(w.SiteState(9), -1);
  EXPECT_FALSE(std::filesystem::exists(StoreFile(*m.root, GenerationOf(m.root->profile()))));
}

TEST_P(BothGenerations, ADamagedStoreIsRefusedAndLeftAlone) {
  Machine m(GetParam());
  auto file = StoreFile(*m.root, GenerationOf(m.root->profile()));
  std::filesystem::create_directories(file.parent_path());
  // An unclosed Metabase section header followed by unclosed XML elements, so the text is invalid
  // under either generation.
  const std::string damaged = "[/LM/W3SVC/1\n<configuration><sites>";
  WriteFile(file, damaged);
  WebService w(*m.root, "localhost");
  SiteRequest site;
  site.description = "New";
  EXPECT_FALSE(w.CreateSite(site));
  EXPECT_NE(w.LastError().find("damaged"), std::string::npos) << w.LastError();
  EXPECT_EQ(w.SiteList(), "");
  // The refused store must be byte-for-byte what was written, not repaired or rewritten.
  EXPECT_EQ(ReadFile(file), damaged);
}

TEST_P(BothGenerations, OnlyTheLocalMachineIsReachable) {
  Machine m(GetParam());
  // The loopback name and address, ".", and the profile's computer name in either case all reach
  // the local store.
  for (const char* host : {"localhost", "127.0.0.1", ".", "WEB01", "web01"})
    EXPECT_EQ(WebService(*m.root, host).SiteIndex("Default Web Site"), 1) << host;
  // Any other host, or an empty one, gets the not-found answers: index 0, id -1 and no user.
  for (const char* host : {"other", "10.1.1.1", ""}) {
    WebService w(*m.root, host);
    EXPECT_EQ(w.SiteIndex("Default Web Site"), 0) << host;
    EXPECT_EQ(w.NewSiteId(), -1) << host;
    EXPECT_EQ(w.AnonymousUser(), "") << host;
  }
}

// 6.0 is a Metabase version in the first test; 7.5 lies above the 7.0 shown there to select
// AppHost.
INSTANTIATE_TEST_SUITE_P(Iis, BothGenerations, ::testing::Values("6.0", "7.5"));

TEST(IisAppHost, NamesCannotChangeTheShapeOfTheXml) {
  Config c = DefaultConfig();
  Site& s = c.AddSite(2);
  // The description tries to close its own attribute and open a second site with id 3.
  s.properties["ServerComment"] = "x\"/><site name=\"evil\" id=\"3\"><!--";
  s.folders.push_back(Folder{"a'b&c", {{"Path", "C:\\p\"q\r\n<r>"}}});
  std::string text;
  ASSERT_TRUE(WriteAppHost(c, text));
  XmlElement root;
  std::string error;
  ASSERT_TRUE(ReadXml(text, root, error)) << error;
  // Only the default site and site 2 sit under sites, so the injected element never appeared.
  EXPECT_EQ(root.Child("system.applicationHost")->Child("sites")->children.size(), 2u);
  Config back;
  ASSERT_TRUE(ReadAppHost(text, back, error)) << error;
  ASSERT_NE(back.FindSite(2), nullptr);
  EXPECT_EQ(back.FindSite(2)->Description(), s.properties["ServerComment"]);
  EXPECT_EQ(back.FindSite(2)->FindFolder("a'b&c")->properties["Path"], "C:\\p\"q\r\n<r>");
  EXPECT_EQ(back.FindSite(3), nullptr);
  // A control character cannot be written as XML text, so the whole write is refused.
  s.properties["ServerComment"] = std::string("bell\x07");
  EXPECT_FALSE(WriteAppHost(c, text));
}

TEST(IisMetabase, EscapedLinesReadBackWhole) {
  Config c = DefaultConfig();
  // Newline, backslash, carriage return and a text shaped like a section header must all be
  // escaped in the Metabase format.
  c.FindSite(1)->properties["ServerComment"] = "two\nlines \\ and\r[/LM/W3SVC/5]";
  c.FindSite(1)->folders.push_back(Folder{"x]y", {{"Path", "C:\\a\\b"}}});
  Config back;
  std::string error;
  ASSERT_TRUE(ReadMetabase(WriteMetabase(c), back, error)) << error;
  // Still one site, so the embedded [/LM/W3SVC/5] did not start a new section on reading.
  EXPECT_EQ(back.sites.size(), 1u);
  EXPECT_EQ(back.FindSite(1)->Description(), c.FindSite(1)->Description());
  EXPECT_EQ(back.FindSite(1)->FindFolder("x]y")->properties["Path"], "C:\\a\\b");
}

TEST(IisXml, RefusesTextThatIsNotWellFormed) {
  // Each entry breaks one rule: empty input, an unclosed element, a mismatched end tag, a
  // duplicate attribute, an unknown entity, a control-character reference, a raw < in a value, two
  // roots, or an unquoted value.
  const char* bad[] = {
      "",
      "<a>",
      "<a></b>",
      "<a b=\"1\" b=\"2\"/>",
      "<a b=\"&bogus;\"/>",
      "<a b=\"&#1;\"/>",
      "<a b=\"<\"/>",
      "<a/><b/>",
      "<a b=1/>",
  };
  for (const char* text : bad) {
    XmlElement root;
    std::string error;
    EXPECT_FALSE(ReadXml(text, root, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  XmlElement root;
  std::string error;
  // A declaration, a comment, single quotes, a hex reference and &lt; are accepted; the text node
  // is not counted among the children.
  ASSERT_TRUE(ReadXml("<?xml version=\"1.0\"?>\n<!-- c --><a k='&#x41;&lt;'>text<b/></a>\n", root, error)) << error;
  EXPECT_EQ(root.Attribute("k"), "A<");
  EXPECT_EQ(root.children.size(), 1u);
}

}  // namespace
}  // namespace wyx::iis
