// The INI code: reads as the profile-string calls read, edits that leave every other byte alone,
// the Windows-folder rule for bare names, and the file helpers.
#include "platform/win/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace wyx::win {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A file with a little of everything a real one holds.
constexpr const char* kFile =
    "; settings\r\n"
    "[App]\r\n"
    "Name=Quorvane\r\n"
    "  Path = C:\\Program Files\\Q  \r\n"
    "\r\n"
    "[Other]\r\n"
    "x=1\r\n";

// Each case parses its own text and looks up one section and key. The cases hold Get to these
// rules: names match without letter case, the first match wins, blanks are trimmed, one pair of
// matching quotes is stripped, and there are no inline comments.
TEST(IniRead, FollowsTheProfileStringRules) {
  struct Case {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    // std::nullopt means Get must find no key at all. An empty string means the key was found with
    // an empty value, as the "empty value" case shows.
    std::optional<std::string> value;
  } cases[] = {
      {"section without case", "[App]\nk=v\n", "aPP", "k", "v"},
      {"key without case", "[App]\nKey=v\n", "App", "KEY", "v"},
      {"first section wins", "[A]\nk=1\n[a]\nk=2\nonly=3\n", "A", "k", "1"},
      {"a later duplicate section is not read", "[A]\nk=1\n[a]\nonly=3\n", "A", "only", std::nullopt},
      {"first key wins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
      {"section name trimmed", "  [ \tApp  ]  \nk=v\n", "App", "k", "v"},
      {"text after the bracket ignored", "[App] ; note\nk=v\n", "App", "k", "v"},
      {"key and value trimmed", "[A]\n \t key \t =  some value \t\n", "A", "key", "some value"},
      {"caller's names trimmed", "[A]\nk=v\n", " A ", " k ", "v"},
      {"double quotes removed", "[A]\nk=\"quoted\"\n", "A", "k", "quoted"},
      {"single quotes removed", "[A]\nk='quoted'\n", "A", "k", "quoted"},
      {"quotes inside the blanks", "[A]\nk=  \" padded \"  \n", "A", "k", " padded "},
      {"only one pair removed", "[A]\nk=\"\"x\"\"\n", "A", "k", "\"x\""},
      {"unmatched quotes kept", "[A]\nk=\"x'\n", "A", "k", "\"x'"},
      {"a lone quote kept", "[A]\nk=\"\n", "A", "k", "\""},
      {"empty value", "[A]\nk=\n", "A", "k", ""},
      {"value keeps its own equals", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"comment is not a key", "[A]\n;k=1\nk=2\n", "A", "k", "2"},
      {"indented comment", "[A]\n  ; k=1\n", "A", "k", std::nullopt},
      {"no inline comments", "[A]\nk=v ; not a comment\n", "A", "k", "v ; not a comment"},
      {"CRLF", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"mixed line ends", "[A]\nj=1\r\nk=v\n", "A", "k", "v"},
      {"last line unterminated", "[A]\nk=v", "A", "k", "v"},
      {"key before any section", "k=v\n[A]\n", "A", "k", std::nullopt},
      {"key of another section", "[A]\nk=1\n[B]\n", "B", "k", std::nullopt},
      {"missing section", "[A]\nk=1\n", "B", "k", std::nullopt},
      {"empty text", "", "A", "k", std::nullopt},
      {"unclosed header neither opens nor closes", "[A]\n[unclosed\nk=v\n", "A", "k", "v"},
      {"unclosed header is no section", "[unclosed\nk=v\n", "unclosed", "k", std::nullopt},
      {"line without equals is no key", "[A]\nkey without equals\n", "A", "key without equals", std::nullopt},
      {"empty key is no key", "[A]\n=v\n", "A", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case parses a fresh document, so no case can lean on the text of another.
    EXPECT_EQ(IniDocument::Parse(c.text).Get(c.section, c.key), c.value);
  }
}

// The value limit comes from the INI header. At exactly the limit nothing is cut; with "XYZ"
// added, the same limit-long text comes back.
TEST(IniRead, CutsAValueAtTheBufferOfTheProfileCall) {
  const std::string exact(kIniValueLimit, 'v');
  EXPECT_EQ(IniDocument::Parse("[A]\nk=" + exact + "\n").Get("A", "k"), exact);
  EXPECT_EQ(IniDocument::Parse("[A]\nk=" + exact + "XYZ\n").Get("A", "k"), exact);
  // The quotes go before the cut, so a quoted value of the limit is whole.
  EXPECT_EQ(IniDocument::Parse("[A]\nk=\"" + exact + "\"\n").Get("A", "k"), exact);
  // A two-byte letter across the limit goes whole.
  const std::string head(kIniValueLimit - 1, 'v');
  // head is one byte short of the limit, and the two-byte letter would end one byte past it (limit
  // - 1 + 2). So the letter is dropped whole rather than split, and only head is left.
  EXPECT_EQ(IniDocument::Parse("[A]\nk=" + head + "\xC3\xA9\n").Get("A", "k"), head);
}

TEST(IniRead, ListsSectionsAndKeysOnceInFileOrder) {
  // The text holds a comment, a line without equals, z and Z as case duplicates, a later [b] that
  // repeats [B], an unclosed header, and a header with blanks inside its brackets.
  IniDocument doc = IniDocument::Parse(
      "[B]\nz=1\n;c=0\na=2\nZ=3\nno equals\n[A]\nq=1\n[b]\nlater=1\n[unclosed\n[ C ]\n");
  // B is listed once even though [b] follows. [unclosed is skipped, and C comes back trimmed. The
  // order is that of first appearance.
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"B", "A", "C"}));
  // Asking for "b" reaches the first [B] only, so later is not listed. Z is dropped as a duplicate
  // of z, and the comment and the line without equals are skipped.
  EXPECT_EQ(doc.Keys("b"), (std::vector<std::string>{"z", "a"}));
  // A section with no key lines and a missing section both give an empty list, not an error.
  EXPECT_EQ(doc.Keys("C"), std::vector<std::string>{});
  EXPECT_EQ(doc.Keys("missing"), std::vector<std::string>{});
}

TEST(IniRead, ClassifiesEachLine) {
  using K = IniLine::Kind;
  struct Case {
    const char* text;
    K kind;
    const char* name;
  } cases[] = {
      {"", K::Blank, ""},          {" \t ", K::Blank, ""},         {"; x=1", K::Comment, ""},
      {"[S]", K::Section, "S"},    {"[]", K::Section, ""},         {"[unclosed", K::Other, ""},
      {"k=v", K::Entry, "k"},      {"key without equals", K::Other, ""}, {"=v", K::Other, ""},
      {"# k=v", K::Entry, "# k"},  // "#" is no comment to the profile calls
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The name is the section name for Section lines and the key for Entry lines; for every other
    // kind it stays empty.
    IniLine l = ClassifyIniLine(c.text);
    EXPECT_EQ(l.kind, c.kind);
    EXPECT_EQ(l.name, c.name);
  }
}

TEST(IniWrite, AnUnchangedDocumentKeepsEveryByte) {
  // Parse followed by Serialize must give the input back byte for byte. The inputs include empty
  // text, lone line ends, an unterminated last line, mixed CRLF and LF, and lines that are neither
  // sections nor entries.
  for (const char* text : {kFile, "", "\n", "\r\n\r\n", "[A]\nk=v", "no section\r\n[x\n\tjunk\r\n", "[A]\r\nk=v\n"})
    EXPECT_EQ(IniDocument::Parse(text).Serialize(), text);
}

// Each case compares the whole serialized text. A stray change to an untouched line, to its
// spacing or to its line end therefore fails the case.
TEST(IniWrite, EditsChangeOnlyTheirLines) {
  struct Case {
    const char* name;
    // edit also checks the bool the call returns: true when something changed, false for a missing
    // key or section.
    std::function<void(IniDocument&)> edit;
    const char* after;
  } cases[] = {
      {"replace keeps the file's key spelling and the rest",
       [](IniDocument& d) { EXPECT_TRUE(d.Set("app", "PATH", "D:\\Q")); },
       "; settings\r\n[App]\r\nName=Quorvane\r\nPath=D:\\Q\r\n\r\n[Other]\r\nx=1\r\n"},
      {"missing key after the section's last line, before the blank",
       [](IniDocument& d) { EXPECT_TRUE(d.Set("App", "New", "1")); },
       "; settings\r\n[App]\r\nName=Quorvane\r\n  Path = C:\\Program Files\\Q  \r\nNew=1\r\n\r\n[Other]\r\nx=1\r\n"},
      {"missing key in the last section",
       [](IniDocument& d) { EXPECT_TRUE(d.Set("Other", "y", "2")); },
       "; settings\r\n[App]\r\nName=Quorvane\r\n  Path = C:\\Program Files\\Q  \r\n\r\n[Other]\r\nx=1\r\ny=2\r\n"},
      {"missing section at the end",
       [](IniDocument& d) { EXPECT_TRUE(d.Set(" Rename ", "NUL", "C:\\x")); },
       "; settings\r\n[App]\r\nName=Quorvane\r\n  Path = C:\\Program Files\\Q  \r\n\r\n[Other]\r\nx=1\r\n"
       "[Rename]\r\nNUL=C:\\x\r\n"},
      {"delete a key",
       [](IniDocument& d) { EXPECT_TRUE(d.Delete("APP", "path")); },
       "; settings\r\n[App]\r\nName=Quorvane\r\n\r\n[Other]\r\nx=1\r\n"},
      {"delete a missing key",
       [](IniDocument& d) { EXPECT_FALSE(d.Delete("App", "none")); EXPECT_FALSE(d.Delete("none", "x")); }, kFile},
      {"delete a section up to the next one",
       [](IniDocument& d) { EXPECT_TRUE(d.DeleteSection("app")); }, "; settings\r\n[Other]\r\nx=1\r\n"},
      {"delete the last section",
       [](IniDocument& d) { EXPECT_TRUE(d.DeleteSection("Other")); EXPECT_FALSE(d.DeleteSection("Other")); },
       "; settings\r\n[App]\r\nName=Quorvane\r\n  Path = C:\\Program Files\\Q  \r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // kFile is parsed again for each case, so earlier edits never carry over.
    IniDocument doc = IniDocument::Parse(kFile);
    c.edit(doc);
    EXPECT_EQ(doc.Serialize(), c.after);
  }
}

// [A] holds k twice, and [a] follows it. Set and Delete touch only the first k of the first
// matching section.
TEST(IniWrite, WritesOnlyTheFirstOfDuplicates) {
  IniDocument doc = IniDocument::Parse("[A]\nk=1\nk=2\n[a]\nk=3\n");
  doc.Set("A", "k", "new");
  EXPECT_EQ(doc.Serialize(), "[A]\nk=new\nk=2\n[a]\nk=3\n");
  // "a" matches the first [A], not the later [a]. Its first k goes, so k=2 becomes the first match
  // and Get returns "2", while [a]'s k=3 stays.
  doc.Delete("a", "K");
  EXPECT_EQ(doc.Serialize(), "[A]\nk=2\n[a]\nk=3\n");
  EXPECT_EQ(doc.Get("A", "k"), "2");
}

// New lines take their line end from the file: LF for an LF file, CRLF for a CRLF file, and CRLF
// for a file with no line end at all, such as "" or "[S]".
TEST(IniWrite, NewLinesEndAsTheFileDoes) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "[S]\r\nk=v\r\n"},
      {"[A]\nx=1\n", "[A]\nx=1\n[S]\nk=v\n"},
      {"[A]\r\nx=1", "[A]\r\nx=1\r\n[S]\r\nk=v\r\n"},  // the unterminated last line is ended
      {"[S]", "[S]\r\nk=v\r\n"},
      {"[S]\n\n\n", "[S]\nk=v\n\n\n"},
      {"[S]\n[unclosed\nkey without equals\n\n[T]\n", "[S]\n[unclosed\nkey without equals\nk=v\n\n[T]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    IniDocument doc = IniDocument::Parse(c.before);
    // The new key goes after the last non-blank line of the section and before trailing blank
    // lines. That last line may be an unclosed header or a line without equals, as the last case
    // shows.
    doc.Set("S", "k", "v");
    EXPECT_EQ(doc.Serialize(), c.after);
  }
}

// Each case holds an empty name, or a section with "]" or a line break, or a key with "=", a
// leading ";" or "[", or a line break, or a value with a line break. Written out, any of these
// would read back as other lines or another key.
TEST(IniWrite, RefusesNamesAndValuesTheFileCannotHold) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"", "k", "v"},       {"S", "", "v"},        {"S", "k", "v\r\nevil=1"}, {"S]x", "k", "v"},
      {"S\n[T", "k", "v"},  {"S", "k=x", "v"},     {"S", ";k", "v"},          {"S", "[k", "v"},
      {"S", "a\nb", "v"},   {"S", "k", "line\nbreak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + "/" + c.value);
    IniDocument doc = IniDocument::Parse(kFile);
    EXPECT_FALSE(doc.Set(c.section, c.key, c.value));
    // The whole text is compared, so a refused Set must leave no half-added section or key behind.
    EXPECT_EQ(doc.Serialize(), kFile);
  }
}

// A default document is empty. Comments count toward being non-empty, while lines of only blanks
// and line ends do not.
TEST(IniWrite, AWrittenValueReadsBack) {
  IniDocument doc;
  EXPECT_TRUE(doc.Empty());
  EXPECT_TRUE(doc.Set("S", "k", "C:\\a b\\c"));
  EXPECT_FALSE(doc.Empty());
  // The value is read back through a fresh Parse, with section and key in another letter case.
  // This checks Serialize's output, not only the document in memory.
  EXPECT_EQ(IniDocument::Parse(doc.Serialize()).Get("s", "K"), "C:\\a b\\c");
  // After DeleteSection removes the only section, nothing is left that makes the document
  // non-empty.
  EXPECT_TRUE(doc.DeleteSection("S"));
  EXPECT_TRUE(doc.Empty());
  EXPECT_TRUE(IniDocument::Parse("\r\n  \n").Empty());
  EXPECT_FALSE(IniDocument::Parse("; only a comment\n").Empty());
}

// A name with no drive, backslash or slash is joined to the Windows folder with exactly one
// backslash, whether or not that folder already ends in one. Every other name comes back
// unchanged, and an empty name stays empty.
TEST(IniPath, ABareNameIsInTheWindowsFolder) {
  struct Case {
    const char* file;
    const char* windows;
    const char* path;
  } cases[] = {
      {"wininit.ini", "C:\\Windows", "C:\\Windows\\wininit.ini"},
      {"win.ini", "C:\\Windows\\", "C:\\Windows\\win.ini"},
      {"D:\\cfg\\a.ini", "C:\\Windows", "D:\\cfg\\a.ini"},
      {"sub\\a.ini", "C:\\Windows", "sub\\a.ini"},
      {".\\a.ini", "C:\\Windows", ".\\a.ini"},
      {"C:a.ini", "C:\\Windows", "C:a.ini"},
      {"\\\\server\\share\\a.ini", "C:\\Windows", "\\\\server\\share\\a.ini"},
      {"dir/a.ini", "C:\\Windows", "dir/a.ini"},
      {"", "C:\\Windows", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(IniFilePath(c.file, c.windows), c.path) << c.file;
}

TEST(IniFile, AMissingFileReadsAsEmpty) {
  TempDir tmp;
  auto doc = ReadIniFile(tmp / "none.ini");
  // The result converts to bool for success and carries error() otherwise, so a failure shows why.
  ASSERT_TRUE(doc) << doc.error();
  // A file that does not exist reads as a document of zero lines rather than an error.
  EXPECT_EQ(doc->LineCount(), 0u);
  EXPECT_EQ(doc->Get("A", "k"), std::nullopt);
}

TEST(IniFile, WhatIsNoRegularFileIsAnError) {
  TempDir tmp;
  fs::create_directories(tmp / "folder.ini");
  ASSERT_EQ(mkfifo((tmp / "fifo.ini").c_str(), 0600), 0);
  // Both a folder and a FIFO must fail with the file's name in the error. If the reader opened the
  // FIFO and waited for a writer, this loop would block.
  for (const char* name : {"folder.ini", "fifo.ini"}) {
    auto doc = ReadIniFile(tmp / name);
    EXPECT_FALSE(doc) << name;
    EXPECT_NE(doc.error().find(name), std::string::npos) << doc.error();
  }
}

TEST(IniFile, AWriteReplacesTheFileKeepingItsMode) {
  TempDir tmp;
  const fs::path file = tmp / "a.ini";
  WriteFile(file, kFile);
  // A mode other than the usual default lets the check after the write tell a kept mode from a new
  // one.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  auto doc = ReadIniFile(file);
  ASSERT_TRUE(doc);
  // Only the edited copy is written; the document read from disk stays as it was.
  IniDocument edited = *doc;
  edited.Set("Other", "x", "2");
  ASSERT_EQ(WriteIniFile(file, edited), 0);
  EXPECT_EQ(ReadFile(file), "; settings\r\n[App]\r\nName=Quorvane\r\n  Path = C:\\Program Files\\Q  \r\n\r\n[Other]\r\nx=2\r\n");
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The directory listing holds only a.ini, so the replacement left no temporary file next to it.
  EXPECT_EQ(test::EntryNames(tmp.path()), std::vector<std::string>{"a.ini"});  // no temporary left
}

TEST(IniFile, AFailedWriteLeavesNothing) {
  TempDir tmp;
  IniDocument doc;
  doc.Set("S", "k", "v");
  // The target's folder does not exist. WriteIniFile returns nonzero and leaves tmp with no entry
  // at all.
  EXPECT_NE(WriteIniFile(tmp / "missing folder" / "a.ini", doc), 0);
  EXPECT_EQ(test::EntryNames(tmp.path()), std::vector<std::string>{});
}

// AddIniTag appends the tag, after a comma when the list is not empty, unless some item already
// equals it without letter case or surrounding blanks. RemoveIniTag drops every such item and
// joins the rest with bare commas, keeping empty items.
TEST(IniTags, CommaListsOfTheInstallerTagActions) {
  struct Case {
    const char* list;
    const char* tag;
    const char* added;
    const char* removed;
  } cases[] = {
      {"", "b", "b", ""},
      {"a", "b", "a,b", "a"},
      {"a,b,c", "B", "a,b,c", "a,c"},
      {"a, b ,c", "b", "a, b ,c", "a,c"},
      {"b,a,b", "b", "b,a,b", "a"},
      {"a,,c", "x", "a,,c,x", "a,,c"},
      {"ab,a", "a", "ab,a", "ab"},
  };
  // In "ab,a" with tag "a", only the whole item "a" matches. Adding changes nothing, and removing
  // leaves "ab".
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.tag);
    EXPECT_EQ(AddIniTag(c.list, c.tag), c.added);
    EXPECT_EQ(RemoveIniTag(c.list, c.tag), c.removed);
  }
}

}  // namespace
}  // namespace wyx::win
