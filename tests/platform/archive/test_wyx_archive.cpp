// wyx.lib through its exports, loaded as the engine loads it: listing, extraction, refusals
// of entries that leave the target, damaged and encrypted archives, progress and cancel.
#include "platform/archive/wyx_archive.h"
#include "platform/archive/default_language.h"
#include "tests/support/temp_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <elf.h>
#include <locale.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using wyx::test::ReadFile;
using wyx::test::WriteFile;

namespace {

// Lib holds the dlopen handle and the four exports. Their types come from the header declarations,
// so a changed signature fails to compile here.
struct Lib {
  void* handle = nullptr;
  decltype(&OpenListArchive) open = nullptr;
  decltype(&ExtractArchive) extract = nullptr;
  decltype(&CloseListArchive) close = nullptr;
  decltype(&GetLastArchiveError) lastError = nullptr;
};

const std::string kLibPath = std::string(WYX_BUILD_DIR) + "/platform/archive/wyx.lib";

Lib& Library() {
  // The static lambda loads the library once per process. If dlopen fails, handle stays null and
  // each fixture's SetUp fails with dlerror. RTLD_LOCAL keeps the library's symbols out of the
  // global namespace.
  static Lib lib = [] {
    Lib l;
    l.handle = dlopen(kLibPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!l.handle) return l;
    l.open = reinterpret_cast<decltype(&OpenListArchive)>(dlsym(l.handle, "OpenListArchive"));
    l.extract = reinterpret_cast<decltype(&ExtractArchive)>(dlsym(l.handle, "ExtractArchive"));
    l.close = reinterpret_cast<decltype(&CloseListArchive)>(dlsym(l.handle, "CloseListArchive"));
    l.lastError = reinterpret_cast<decltype(&GetLastArchiveError)>(dlsym(l.handle, "GetLastArchiveError"));
    return l;
  }();
  return lib;
}

// Item describes one archive entry for Craft and PackWithTool. For a hard link, data names the
// entry it links to.
struct Item {
  std::string path;
  std::string data;      // file content
  char type = 'f';       // 'f' file, 'd' folder, 'l' symbolic link (data = target), 'h' hard link
};

// An archive written by libarchive, so that entries can hold any name: a 7z (compressed with
// `method` when given) or a pax tar (through the filter `filter` when given).
void Craft(const fs::path& out, const std::vector<Item>& items, bool sevenZip, const std::string& filter = "",
           const std::string& method = "") {
  // When sevenZip is false the archive is written as a restricted pax tar.
  struct archive* a = archive_write_new();
  if (sevenZip) archive_write_set_format_7zip(a);
  else archive_write_set_format_pax_restricted(a);
  // The compression option applies to the 7z format only, so method is used only together with
  // sevenZip.
  if (!method.empty()) {
    ASSERT_EQ(archive_write_set_format_option(a, "7zip", "compression", method.c_str()), ARCHIVE_OK) << method;
  }
  if (!filter.empty()) {
    ASSERT_EQ(archive_write_add_filter_by_name(a, filter.c_str()), ARCHIVE_OK) << filter;
  }
  ASSERT_EQ(archive_write_open_filename(a, out.c_str()), ARCHIVE_OK);
  for (const auto& it : items) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, it.path.c_str());
    // A fixed mtime keeps the crafted archives the same from run to run.
    archive_entry_set_mtime(e, 1700000000, 0);
    if (it.type == 'd') {
      archive_entry_set_filetype(e, AE_IFDIR);
      archive_entry_set_perm(e, 0755);
    } else if (it.type == 'l') {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_perm(e, 0777);
      archive_entry_set_symlink(e, it.data.c_str());
    } else if (it.type == 'h') {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_hardlink(e, it.data.c_str());
    } else {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      // Only regular files declare a size. Link entries carry no data.
      archive_entry_set_size(e, static_cast<la_int64_t>(it.data.size()));
    }
    archive_write_header(a, e);
    // Only 'f' items get data written after their header.
    if (it.type == 'f') archive_write_data(a, it.data.data(), it.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// Every test starts with a temporary root holding src (a.txt of 6 bytes, docs/b.txt of 100000,
// docs/deep/c.bin of 4, and an empty folder). out_ is out/target, so tests can also check out/ for
// anything placed beside the target.
class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Library().handle, nullptr) << dlerror();
    root_ = tmp_.path();
    src_ = root_ / "src";
    out_ = root_ / "out" / "target";
    WriteFile(src_ / "a.txt", "alpha\n");
    WriteFile(src_ / "docs" / "b.txt", std::string(100000, 'b'));
    WriteFile(src_ / "docs" / "deep" / "c.bin", std::string("\0\1\2\3", 4));
    fs::create_directories(src_ / "empty");
  }

  // "7z a" of the source folder's contents, with extra switches (password, header encryption).
  fs::path SevenZip(const std::string& name, const std::string& switches = "") {
    // The 7z program must be on PATH. The paths are quoted with single quotes for the shell.
    const fs::path archive = root_ / name;
    const std::string cmd = "cd '" + src_.string() + "' && 7z a -bd -y " + switches + " '" +
                            archive.string() + "' a.txt docs empty >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return archive;
  }

  // bsdtar's zip of the source folder's contents, with extra switches.
  fs::path Zip(const std::string& name, const std::string& switches = "") {
    const fs::path archive = root_ / name;
    const std::string cmd = "cd '" + src_.string() + "' && bsdtar -cf '" + archive.string() + "' --format zip " +
                            switches + " a.txt docs empty >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return archive;
  }

  // Opens the archive, copies the entry names, closes the handle and sorts the names. If opening
  // fails the list is empty. The error code is read right after open, before any other call can
  // change it.
  std::vector<std::string> List(const fs::path& archive, const char* password = nullptr, int32_t* error = nullptr) {
    const TSZW_ARCHIVEENTRY* first = nullptr;
    uint32_t count = 0;
    WyxListHandle h = Library().open(archive.c_str(), 0, nullptr, 0, 0, 0, password, &first, &count, nullptr);
    if (error) *error = Library().lastError(0);
    std::vector<std::string> names;
    if (!h) return names;
    for (uint32_t i = 0; i < count; ++i) names.emplace_back(first[i].path);
    Library().close(h);
    std::sort(names.begin(), names.end());
    return names;
  }

  int32_t Extract(const fs::path& archive, const fs::path& dest, const char* password = nullptr,
                  WyxProgressCallback progress = nullptr, void* context = nullptr,
                  WyxOverwriteQueryCallback query = nullptr, const TSZW_TARGETFILES* targets = nullptr,
                  WyxPasswordCallback passwordCallback = nullptr, uint32_t junk = 0) {
    // Passes 1 as the second argument for every extraction, and a null pointer in the place
    // between progress and query.
    return Library().extract(archive.c_str(), 1, dest.c_str(), targets, junk, password, passwordCallback,
                             progress, nullptr, query, context);
  }

  // Every path under a folder, relative, sorted (links not followed).
  static std::vector<std::string> Tree(const fs::path& dir) {
    // Tree returns an empty list for a missing folder. The iterator does not descend into linked
    // folders.
    std::vector<std::string> r;
    if (!fs::exists(dir)) return r;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
      r.push_back(it->path().lexically_relative(dir).string());
    std::sort(r.begin(), r.end());
    return r;
  }

  wyx::test::TempDir tmp_{"wyx-archive"};
  fs::path root_, src_, out_;
};

}  // namespace

TEST_F(Archive, LibraryCarriesTheLanguageBlockBehindItsImage) {
  // wyx.lib must be the stripped image followed by the default language block, each line joined
  // with CR LF. The 115 newlines are the block's line count, and the block must start with its
  // first line.
  const std::string lib = ReadFile(kLibPath);
  // The image is the stripped library: strip would drop the block of a built wyx.lib.
  const std::string image = ReadFile(std::string(WYX_BUILD_DIR) + "/platform/archive/wyx.lib.stripped");
  // The stripped image must be smaller than the unstripped shared object it comes from.
  EXPECT_LT(image.size(), fs::file_size(std::string(WYX_BUILD_DIR) + "/platform/archive/libwyx_archive_image.so"));
  ASSERT_GT(lib.size(), image.size());
  EXPECT_EQ(lib.compare(0, image.size(), image), 0);
  const std::string tail = lib.substr(image.size());
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 115);
  EXPECT_EQ(tail.rfind("Please install the common controls update from Microsoft", 0), 0u);
  std::string block;
  for (std::string_view line : wyx::archive::kDefaultLanguageBlock) block.append(line).append("\r\n");
  EXPECT_EQ(tail, block);
  // The image ends where its section header table ends: that is how the engine finds the block.
  Elf64_Ehdr eh;
  std::memcpy(&eh, lib.data(), sizeof eh);
  // The image ends exactly at e_shoff + e_shnum * e_shentsize, the end of the ELF section header
  // table. That is the offset the engine reads the block from.
  EXPECT_EQ(eh.e_shoff + static_cast<uint64_t>(eh.e_shnum) * eh.e_shentsize, image.size());
  // Pins the layout of the exported entry: 48 bytes, with mtime at 32 and attributes at 40.
  EXPECT_EQ(sizeof(TSZW_ARCHIVEENTRY), 48u);
  EXPECT_EQ(offsetof(TSZW_ARCHIVEENTRY, mtime), 32u);
  EXPECT_EQ(offsetof(TSZW_ARCHIVEENTRY, attributes), 40u);
  // A C++ internal symbol must not be exported from the library.
  EXPECT_EQ(dlsym(Library().handle, "_ZN3wyx7archive12SplitEntryPathESt17basic_string_viewIcSt11char_traitsIcEERSt6vectorINSt7__cxx1112basic_stringIcS3_SaIcEEESaISA_EE"), nullptr);
}

TEST_F(Archive, ListsA7zArchive) {
  const fs::path archive = SevenZip("set.7z");
  const TSZW_ARCHIVEENTRY* first = nullptr;
  uint32_t count = 0;
  WyxListHandle h = Library().open(archive.c_str(), 0, nullptr, 0, 0, 0, "", &first, &count, nullptr);
  ASSERT_NE(h, nullptr) << Library().lastError(0);
  EXPECT_EQ(Library().lastError(0), 0);
  std::map<std::string, TSZW_ARCHIVEENTRY> byName;
  for (uint32_t i = 0; i < count; ++i) byName[first[i].path] = first[i];
  // The six entries are a.txt, docs, docs/b.txt, docs/deep, docs/deep/c.bin and empty.
  ASSERT_EQ(byName.size(), 6u);
  EXPECT_EQ(byName["docs/b.txt"].size, 100000u);
  EXPECT_EQ(byName["a.txt"].attributes & WYX_ATTR_DIRECTORY, 0u);
  EXPECT_NE(byName["empty"].attributes & WYX_ATTR_DIRECTORY, 0u);
  EXPECT_NE(byName["docs/deep"].attributes & WYX_ATTR_DIRECTORY, 0u);
  EXPECT_GT(byName["a.txt"].mtime, 116444736000000000ull);  // after 1970
  Library().close(h);
  // Close must tolerate a handle that is already closed and one it never gave out.
  Library().close(h);  // a second close is ignored
  Library().close(reinterpret_cast<WyxListHandle>(0x1234));
}

TEST_F(Archive, BadArchivesAreReportedByCode) {
  WriteFile(root_ / "empty.7z", "");
  WriteFile(root_ / "text.7z", "this is not an archive at all\n");
  // An mtree file names host files as contents; it is not an archive format we read.
  WriteFile(root_ / "host.mtree", "#mtree\n./passwd type=file contents=/etc/passwd\n");
  const fs::path good = SevenZip("good.7z");
  std::string bytes = ReadFile(good);
  // Only the first half of a valid archive is kept.
  WriteFile(root_ / "cut.7z", bytes.substr(0, bytes.size() / 2));
  struct Case {
    const char* name;
    int32_t code;
  } cases[] = {{"missing.7z", WYX_ARCHIVE_NOT_FOUND}, {"empty.7z", WYX_ARCHIVE_CANNOT_OPEN},
               {"text.7z", WYX_ARCHIVE_CANNOT_OPEN},   {"cut.7z", WYX_ARCHIVE_CANNOT_OPEN},
               {"host.mtree", WYX_ARCHIVE_CANNOT_OPEN}};
  for (const auto& c : cases) {
    int32_t error = -1;
    EXPECT_TRUE(List(root_ / c.name, nullptr, &error).empty()) << c.name;
    EXPECT_EQ(error, c.code) << c.name;
    // Extraction of each bad archive fails with the same code that the listing gave, and leaves no
    // folder behind.
    EXPECT_EQ(Extract(root_ / c.name, out_), 0) << c.name;
    EXPECT_EQ(Library().lastError(0), c.code) << c.name;
    EXPECT_TRUE(Tree(out_).empty()) << c.name;
  }
  // A null archive name gives no handle and the bad-argument code.
  EXPECT_EQ(Library().open(nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(Library().lastError(0), WYX_ARCHIVE_BAD_ARGUMENT);
}

TEST_F(Archive, DamagedDataFailsWithoutHalfWrittenFiles) {
  // Stored (no compression) so the flipped bytes land in file data and the CRC catches them.
  for (const bool sevenZip : {true, false}) {
    SCOPED_TRACE(sevenZip ? "7z" : "zip");
    fs::remove_all(out_);
    const fs::path archive = sevenZip ? SevenZip("stored.7z", "-mx=0") : Zip("stored.zip", "--options zip:compression=store");
    std::string bytes = ReadFile(archive);
    // XOR with 0x5A over bytes 1000 to 1199. In a stored archive these bytes fall inside b.txt's
    // 100000 bytes of data.
    for (size_t i = 1000; i < 1000 + 200; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteFile(archive, bytes);
    EXPECT_EQ(Extract(archive, out_), 0);
    const int32_t code = Library().lastError(0);
    // Either code is accepted, because the flipped bytes may reach a header as well as data.
    EXPECT_TRUE(code == WYX_ARCHIVE_DAMAGED || code == WYX_ARCHIVE_CANNOT_OPEN) << code;
    // Whatever is left is whole: the damaged file is gone, not kept half written.
    EXPECT_FALSE(fs::exists(out_ / "docs" / "b.txt"));
    for (const auto& p : Tree(out_)) {
      // No name holding ".wyx-", the library's temporary names, may be left in the target.
      EXPECT_EQ(p.find(".wyx-"), std::string::npos) << p;
      if (fs::is_regular_file(out_ / p)) {
        EXPECT_EQ(ReadFile(out_ / p), ReadFile(src_ / p)) << p;
      }
    }
  }
}

TEST_F(Archive, ZipArchivesTakeTheirTotalFromTheirIndex) {
  // The link carries no bytes of its own, so it must not count in the total.
  fs::create_symlink("b.txt", src_ / "docs" / "link");
  const fs::path archive = Zip("set.zip");
  struct Seen {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
  } seen;
  const auto progress = [](const char*, uint64_t done, uint64_t total, void* context) -> int32_t {
    static_cast<Seen*>(context)->calls.emplace_back(done, total);
    return 1;
  };
  ASSERT_EQ(Extract(archive, out_, nullptr, progress, &seen), 1) << Library().lastError(0);
  // Folders and links carry no bytes of their own.
  const uint64_t total = 6 + 100000 + 4;
  ASSERT_GE(seen.calls.size(), 2u);
  EXPECT_EQ(seen.calls.front(), std::make_pair(uint64_t{0}, total));
  EXPECT_EQ(seen.calls.back(), std::make_pair(total, total));
  EXPECT_EQ(Tree(out_), (std::vector<std::string>{"a.txt", "docs", "docs/b.txt", "docs/deep", "docs/deep/c.bin",
                                                  "docs/link", "empty"}));
  EXPECT_EQ(ReadFile(out_ / "docs" / "b.txt"), std::string(100000, 'b'));
  EXPECT_EQ(fs::read_symlink(out_ / "docs" / "link"), "b.txt");

  // The names that exist already follow the query answer, as in any other format.
  WriteFile(out_ / "a.txt", "old");
  // SKIP_ALL keeps every existing name, so a.txt keeps "old".
  EXPECT_EQ(Extract(archive, out_, nullptr, nullptr, nullptr, [](const char*, uint64_t, uint64_t, const char*, uint64_t,
                                                                  uint64_t, void*) -> int32_t { return WYX_QUERY_SKIP_ALL; }),
            1);
  EXPECT_EQ(ReadFile(out_ / "a.txt"), "old");

  // An index that reads well in front of an entry that does not: nothing is written, and the
  // code is the one a listing would have given.
  std::string bytes = ReadFile(archive);
  // The first local file header signature is overwritten, while the central directory at the end
  // still reads well.
  ASSERT_EQ(bytes.compare(0, 4, "PK\3\4"), 0);
  bytes.replace(0, 4, "XXXX");
  WriteFile(root_ / "front.zip", bytes);
  const fs::path dest = root_ / "front";
  EXPECT_EQ(Extract(root_ / "front.zip", dest), 0);
  EXPECT_EQ(Library().lastError(0), WYX_ARCHIVE_CANNOT_OPEN);
  EXPECT_TRUE(Tree(dest).empty());
}

TEST_F(Archive, ExtractsEverythingOrTheNamedFiles) {
  const fs::path archive = SevenZip("set.7z");
  ASSERT_EQ(Extract(archive, out_), 1) << Library().lastError(0);
  EXPECT_EQ(Library().lastError(0), 0);
  EXPECT_EQ(ReadFile(out_ / "a.txt"), "alpha\n");
  EXPECT_EQ(ReadFile(out_ / "docs" / "b.txt"), std::string(100000, 'b'));
  EXPECT_EQ(ReadFile(out_ / "docs" / "deep" / "c.bin"), std::string("\0\1\2\3", 4));
  EXPECT_TRUE(fs::is_directory(out_ / "empty"));

  const fs::path only = root_ / "only";
  // A named entry is extracted together with its parent folders.
  const char* names[] = {"docs/deep/c.bin"};
  TSZW_TARGETFILES targets{names, 1};
  ASSERT_EQ(Extract(archive, only, nullptr, nullptr, nullptr, nullptr, &targets), 1);
  EXPECT_EQ(Tree(only), (std::vector<std::string>{"docs", "docs/deep", "docs/deep/c.bin"}));

  const fs::path flat = root_ / "flat";
  // A last argument of 1 drops the folder part of each name: every file lands directly in the
  // destination and no folder is made.
  ASSERT_EQ(Extract(archive, flat, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1), 1);
  EXPECT_EQ(Tree(flat), (std::vector<std::string>{"a.txt", "b.txt", "c.bin"}));

  struct Bad {
    const char* name;
    int32_t code;
  } bad[] = {{"../a.txt", WYX_ARCHIVE_ILLEGAL_PATH}, {"/a.txt", WYX_ARCHIVE_ILLEGAL_PATH},
             {"", WYX_ARCHIVE_ILLEGAL_PATH},         {"nope.txt", WYX_ARCHIVE_NOT_IN_ARCHIVE}};
  for (const auto& b : bad) {
    const char* one[] = {b.name};
    TSZW_TARGETFILES t{one, 1};
    const fs::path dest = root_ / "bad";
    EXPECT_EQ(Extract(archive, dest, nullptr, nullptr, nullptr, nullptr, &t), 0) << b.name;
    EXPECT_EQ(Library().lastError(0), b.code) << b.name;
    EXPECT_TRUE(Tree(dest).empty()) << b.name;
  }
}

TEST_F(Archive, RefusesEntriesThatLeaveTheTarget) {
  struct Case {
    const char* what;
    std::vector<Item> items;
  } cases[] = {
      {"dot-dot", {{"ok.txt", "ok"}, {"../escaped.txt", "evil"}}},
      {"nested dot-dot", {{"ok.txt", "ok"}, {"sub/../../escaped.txt", "evil"}}},
      {"absolute", {{"ok.txt", "ok"}, {"/tmp/wyx-absolute-escape.txt", "evil"}}},
      {"backslash dot-dot", {{"ok.txt", "ok"}, {"..\\escaped.txt", "evil"}}},
      {"link out", {{"ok.txt", "ok"}, {"link", "../..", 'l'}}},
      {"absolute link", {{"ok.txt", "ok"}, {"link", "/etc", 'l'}}},
      {"write through link", {{"ok.txt", "ok"}, {"link", "..", 'l'}, {"link/escaped.txt", "evil"}}},
      {"hard link out", {{"ok.txt", "ok"}, {"hard", "../outside.txt", 'h'}}},
  };
  for (bool sevenZip : {false, true}) {
    for (const auto& c : cases) {
      bool hasLink = false;
      for (const auto& it : c.items) hasLink |= it.type != 'f';
      // The existing comment gives the reason: 7z cases run only when every item is a regular
      // file.
      if (sevenZip && hasLink) continue;  // libarchive's 7z writer keeps no links; tar covers them
      SCOPED_TRACE(std::string(c.what) + (sevenZip ? " (7z)" : " (tar)"));
      // out/ is made again with outside.txt beside the target. No case may create, replace or
      // change anything there.
      fs::remove_all(root_ / "out");
      WriteFile(root_ / "out" / "outside.txt", "outside");
      const fs::path archive = root_ / (sevenZip ? "crafted.7z" : "crafted.tar");
      Craft(archive, c.items, sevenZip);
      EXPECT_EQ(Extract(archive, out_), 0);
      EXPECT_EQ(Library().lastError(0), WYX_ARCHIVE_UNSAFE_ENTRY);
      EXPECT_EQ(ReadFile(out_ / "ok.txt"), "ok");  // the safe entries are extracted
      // Only outside.txt and the target's own subtree may exist under out/.
      for (const auto& p : Tree(root_ / "out"))
        EXPECT_TRUE(p == "outside.txt" || p.rfind("target", 0) == 0) << p;
      // Refused links must not be left behind as symbolic links.
      for (const auto& p : Tree(out_)) EXPECT_FALSE(fs::is_symlink(out_ / p)) << p;
      EXPECT_FALSE(fs::exists(root_ / "escaped.txt"));
      EXPECT_FALSE(fs::exists("/tmp/wyx-absolute-escape.txt"));
      EXPECT_EQ(ReadFile(root_ / "out" / "outside.txt"), "outside");
    }
  }
}

TEST_F(Archive, KeepsLinksThatStayInside) {
  Craft(root_ / "links.tar",
        {{"d/real.txt", "real"}, {"d/rel", "real.txt", 'l'}, {"up", "d/real.txt", 'l'}, {"hard", "d/real.txt", 'h'}},
        false);
  // Links whose targets stay inside the target are extracted.
  ASSERT_EQ(Extract(root_ / "links.tar", out_), 1) << Library().lastError(0);
  EXPECT_EQ(fs::read_symlink(out_ / "d" / "rel"), "real.txt");
  // "up" points into d, so reading through it gives the file's content.
  EXPECT_EQ(ReadFile(out_ / "up"), "real");
  EXPECT_EQ(ReadFile(out_ / "hard"), "real");
  // A hard link entry comes out as a file with the same content, not as a symbolic link.
  EXPECT_FALSE(fs::is_symlink(out_ / "hard"));
}

namespace {
// The query answer and call count live in globals because Answer ignores its context pointer.
int32_t g_answer = WYX_QUERY_SKIP;
int g_queries = 0;
int32_t Answer(const char*, uint64_t, uint64_t, const char*, uint64_t, uint64_t, void*) {
  ++g_queries;
  return g_answer;
}
}  // namespace

// Only a.txt exists beforehand, so each answer is asked for exactly once. Cancel makes the whole
// extraction return 0.
TEST_F(Archive, ExistingFilesFollowTheQueryAnswer) {
  const fs::path archive = SevenZip("set.7z");
  struct Case {
    int32_t answer;
    int32_t result;
    const char* content;
  } cases[] = {{WYX_QUERY_SKIP, 1, "old"},      {WYX_QUERY_SKIP_ALL, 1, "old"},
               {WYX_QUERY_OVERWRITE, 1, "alpha\n"}, {WYX_QUERY_OVERWRITE_ALL, 1, "alpha\n"},
               {WYX_QUERY_CANCEL, 0, "old"}};
  for (const auto& c : cases) {
    fs::remove_all(out_);
    WriteFile(out_ / "a.txt", "old");
    g_answer = c.answer;
    g_queries = 0;
    EXPECT_EQ(Extract(archive, out_, nullptr, nullptr, nullptr, Answer), c.result) << c.answer;
    EXPECT_EQ(g_queries, 1) << c.answer;
    EXPECT_EQ(ReadFile(out_ / "a.txt"), c.content) << c.answer;
  }
  // A link planted where a file goes is replaced, never written through.
  fs::remove_all(out_);
  fs::create_directories(out_);
  WriteFile(root_ / "victim.txt", "victim");
  // a.txt is replaced by a link to a file outside the target.
  fs::create_symlink(root_ / "victim.txt", out_ / "a.txt");
  fs::create_directories(out_);
  // docs becomes a link to the test root, which lies outside the target.
  fs::create_symlink(root_, out_ / "docs");
  EXPECT_EQ(Extract(archive, out_), 0);  // docs/ is a link to outside: its files are refused
  EXPECT_EQ(Library().lastError(0), WYX_ARCHIVE_UNSAFE_ENTRY);
  EXPECT_EQ(ReadFile(root_ / "victim.txt"), "victim");
  EXPECT_FALSE(fs::is_symlink(out_ / "a.txt"));
  EXPECT_EQ(ReadFile(out_ / "a.txt"), "alpha\n");
  EXPECT_FALSE(fs::exists(root_ / "b.txt"));
}

namespace {
// Seen records each progress report. Progress returns 0, which cancels, on the call whose number
// reaches stopAt.
struct Seen {
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  std::vector<std::string> names;
  size_t stopAt = SIZE_MAX;
};
int32_t Progress(const char* name, uint64_t done, uint64_t total, void* context) {
  auto* s = static_cast<Seen*>(context);
  s->calls.emplace_back(done, total);
  s->names.emplace_back(name);
  return s->calls.size() >= s->stopAt ? 0 : 1;
}
}  // namespace

TEST_F(Archive, ProgressRunsFromZeroToTotalAndCanCancel) {
  const fs::path archive = SevenZip("set.7z");
  Seen seen;
  ASSERT_EQ(Extract(archive, out_, nullptr, Progress, &seen), 1);
  ASSERT_GE(seen.calls.size(), 2u);
  const uint64_t total = 6 + 100000 + 4;
  EXPECT_EQ(seen.calls.front(), std::make_pair(uint64_t{0}, total));
  EXPECT_EQ(seen.calls.back(), std::make_pair(total, total));
  // The done count never goes back.
  for (size_t i = 1; i < seen.calls.size(); ++i) EXPECT_LE(seen.calls[i - 1].first, seen.calls[i].first);

  Seen cancel;
  cancel.stopAt = 2;
  const fs::path dest = root_ / "cancelled";
  EXPECT_EQ(Extract(archive, dest, nullptr, Progress, &cancel), 0);
  EXPECT_EQ(Library().lastError(0), WYX_ARCHIVE_CANCELLED);
  // No report comes after the one that cancelled.
  EXPECT_EQ(cancel.calls.size(), 2u);
  // Cancelling stops before every entry is written.
  EXPECT_LT(Tree(dest).size(), Tree(out_).size());
}

// One large file's progress moves while it is written, not only once it is done; and the
// closing report names that file, never the folder entry that comes after it.
TEST_F(Archive, OneLargeFilesProgressMovesAsItIsWrittenAndTheLastReportNamesTheFile) {
  std::string noise(4u << 20, '\0');
  std::uint32_t seed = 12345;
  // A 32-bit linear congruential sequence fills 4 MiB, taking the top byte of each step.
  for (char& ch : noise) ch = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  const fs::path archive = root_ / "block.7z";
  // The folder entry comes after its file, so the last report must still name the file and not the
  // folder.
  Craft(archive, {{"WEB1/noise.bin", noise}, {"WEB1", "", 'd'}}, true, "", "copy");
  Seen seen;
  ASSERT_EQ(Extract(archive, out_, nullptr, Progress, &seen), 1) << Library().lastError(0);
  const uint64_t total = noise.size();
  std::size_t inside = 0;
  // Counts the reports strictly between 0 and the total.
  for (const auto& [done, all] : seen.calls) inside += done > 0 && done < total;
  EXPECT_GE(inside, 10u) << "reports while the file is written";
  EXPECT_EQ(seen.calls.back(), std::make_pair(total, total));
  EXPECT_EQ(seen.names.back(), "WEB1/noise.bin");
}

// An encrypted 7z goes through the 7z program, whose share of the data written ("  40%", rubbed
// out by backspaces) moves the progress inside a large file. A stand-in in front of the real 7z
// on PATH tells two shares after the real extraction, so the figures do not hang on its speed.
TEST_F(Archive, TheSevenZipProgramsShareOfTheDataMovesTheProgress) {
  const char* path = std::getenv("PATH");
  std::string real;
  // Looks for the 7z program in three fixed folders. The last one found is used.
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (fs::exists(fs::path(dir) / "7z")) real = (fs::path(dir) / "7z").string();
  if (real.empty()) GTEST_SKIP() << "no 7z program";
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  {
    std::ofstream script(bin / "7z");
    // The script only intercepts the "x" command. It runs the real program silently, then prints
    // 0%, a file line, 40%, 80% and 100%, each rubbed out with backspaces, then "Everything is
    // Ok", and keeps the real exit code. Every other command runs the real program directly.
    script << "#!/bin/sh\nif [ \"$1\" = x ]; then\n  '" << real << "' \"$@\" >/dev/null 2>&1; rc=$?\n"
           << "  printf '  0%%\\b\\b\\b\\b    \\b\\b\\b\\b- big.bin\\n 40%%\\b\\b\\b\\b 80%%\\b\\b\\b\\b100%%\\b\\b\\b\\b'\n"
           << "  printf 'Everything is Ok\\n'\n  exit $rc\nfi\nexec '" << real << "' \"$@\"\n";
  }
  fs::permissions(bin / "7z", fs::perms::owner_all);
  std::string noise(1u << 20, '\0');
  std::uint32_t seed = 777;
  for (char& ch : noise) ch = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  WriteFile(root_ / "big" / "big.bin", noise);
  const fs::path archive = root_ / "big.7z";
  // A password with encrypted headers sends the extraction through the 7z program.
  ASSERT_EQ(std::system(("cd '" + (root_ / "big").string() + "' && '" + real + "' a -bd -y -ps3cret -mhe=on '" +
                         archive.string() + "' big.bin >/dev/null 2>&1")
                            .c_str()),
            0);
  const std::string saved = path ? path : "";
  ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  Seen seen;
  const int32_t ok = Extract(archive, out_, "s3cret", Progress, &seen);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(ok, 1) << Library().lastError(0);
  EXPECT_EQ(ReadFile(out_ / "big.bin"), noise);
  const uint64_t total = noise.size();
  std::vector<uint64_t> inside;
  for (const auto& [done, all] : seen.calls)
    if (done > 0 && done < total) inside.push_back(done);
  // For 1 MiB, 1048576 * 40 / 100 = 419430 and * 80 / 100 = 838860. The 0% and 100% figures are
  // not strictly between 0 and total.
  EXPECT_EQ(inside, (std::vector<uint64_t>{total * 40 / 100, total * 80 / 100}));
  EXPECT_EQ(seen.calls.back(), std::make_pair(total, total));
  EXPECT_EQ(seen.names.back(), "big.bin");
}

namespace {
// The first call writes the password into the buffer and returns 1. Every later call returns 0.
int g_passwordCalls = 0;
int32_t GiveOnce(char* buffer, uint32_t size, void*) {
  if (g_passwordCalls++ > 0) return 0;
  std::snprintf(buffer, size, "%s", "s3cret");
  return 1;
}
}  // namespace

TEST_F(Archive, EncryptedSevenZipThroughThe7zProgram) {
  for (const char* switches : {"-ps3cret -mhe=on", "-ps3cret"}) {
    SCOPED_TRACE(switches);
    const fs::path archive = SevenZip("enc.7z", switches);
    int32_t error = 0;
    // Only with encrypted headers does listing without the password fail.
    if (std::string(switches).find("mhe") != std::string::npos) {
      EXPECT_TRUE(List(archive, nullptr, &error).empty());
      EXPECT_EQ(error, WYX_ARCHIVE_CANNOT_OPEN);
    }
    EXPECT_EQ(List(archive, "s3cret", &error).size(), 6u);
    fs::remove_all(out_);
    // A wrong password fails the whole extraction and writes none of the files.
    EXPECT_EQ(Extract(archive, out_, "wrong"), 0);
    EXPECT_EQ(Library().lastError(0), WYX_ARCHIVE_CANNOT_OPEN);
    EXPECT_FALSE(fs::exists(out_ / "a.txt"));
    g_passwordCalls = 0;
    Seen seen;
    // With no password argument, the callback is asked for one exactly once.
    ASSERT_EQ(Extract(archive, out_, nullptr, Progress, &seen, nullptr, nullptr, GiveOnce), 1)
        << Library().lastError(0);
    EXPECT_EQ(g_passwordCalls, 1);
    EXPECT_EQ(ReadFile(out_ / "docs" / "b.txt"), std::string(100000, 'b'));
    EXPECT_EQ(Tree(out_), (std::vector<std::string>{"a.txt", "docs", "docs/b.txt", "docs/deep",
                                                    "docs/deep/c.bin", "empty"}));
    EXPECT_EQ(seen.calls.back().first, seen.calls.back().second);
    fs::remove(archive);
  }
}

namespace {

// Whether the process is gone (or only a zombie nobody has reaped yet).
bool ProcessGone(pid_t pid) {
  // ESRCH from kill(pid, 0) means no such process. Otherwise the state letter in /proc/<pid>/stat
  // is read: it comes two characters after the last ')', so a ')' in the command name does no
  // harm. An unreadable stat also counts as gone.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

// Waits (at most about ten seconds) for `done`; true when it came.
template <class F>
bool Eventually(F done) {
  // Up to 1000 polls 10 ms apart, then one last check.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    ::usleep(10000);
  }
  return done();
}

// Stages lists the names directly in the folder that start with ".wyx-stage-".
std::vector<std::string> Stages(const fs::path& dir) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".wyx-stage-", 0) == 0) r.push_back(e.path().filename().string());
  return r;
}

}  // namespace

// A setup killed while 7z extracts takes 7z with it, and the stage it left in the target goes
// with the next extraction there.
TEST_F(Archive, AKilledExtractionTakesItsToolAlongAndItsStageGoesNextTime) {
  const fs::path archive = SevenZip("enc.7z", "-ps3cret -mhe=on");
  // A 7z that lists with the real one but, asked to extract, stays (as a long extraction does).
  FILE* which = ::popen("command -v 7z", "r");
  ASSERT_NE(which, nullptr);
  char real[4096] = {};
  const bool found = std::fgets(real, sizeof real, which) != nullptr;
  ::pclose(which);
  ASSERT_TRUE(found);
  std::string realTool = real;
  while (!realTool.empty() && realTool.back() == '\n') realTool.pop_back();
  const fs::path bin = root_ / "bin", pidFile = root_ / "tool.pid";
  // On "x" the script writes its pid to a .part file and renames it, so the pid file only appears
  // complete. It then execs sleep, which keeps the same pid. Every other command runs the real
  // program.
  WriteFile(bin / "7z", "#!/bin/sh\ncase \"$1\" in x) echo $$ > '" + pidFile.string() +
                            ".part' && mv '" + pidFile.string() + ".part' '" + pidFile.string() +
                            "'; exec sleep 60;; esac\nexec '" + realTool + "' \"$@\"\n");
  fs::permissions(bin / "7z", fs::perms::owner_all);
  fs::create_directories(out_);

  // The child sets PATH, extracts, and leaves through _exit, which runs no exit handlers and none
  // of the test framework's teardown in the child.
  const pid_t setup = ::fork();
  ASSERT_GE(setup, 0);
  if (setup == 0) {
    ::setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
    Extract(archive, out_, "s3cret");
    ::_exit(0);
  }
  ASSERT_TRUE(Eventually([&] { return fs::exists(pidFile); }));
  const pid_t tool = static_cast<pid_t>(std::stol(ReadFile(pidFile)));
  // While the tool runs, exactly one stage folder sits in the target.
  EXPECT_EQ(Stages(out_).size(), 1u);
  ::kill(setup, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(setup, &status, 0), setup);
  EXPECT_TRUE(Eventually([&] { return ProcessGone(tool); })) << "7z outlived its setup";
  // Kills the tool here if it outlived the setup, so no process is left behind.
  if (!ProcessGone(tool)) ::kill(tool, SIGKILL);
  EXPECT_EQ(Stages(out_).size(), 1u);  // nobody tidied up after the killed run

  // The next extraction into the same target must remove the old stage and finish with the full
  // tree.
  ASSERT_EQ(Extract(archive, out_, "s3cret"), 1) << Library().lastError(0);
  EXPECT_TRUE(Stages(out_).empty());
  EXPECT_EQ(Tree(out_), (std::vector<std::string>{"a.txt", "docs", "docs/b.txt", "docs/deep", "docs/deep/c.bin",
                                                  "empty"}));
}

namespace {

// Every name under `dir` that a program could open, links followed: true when one of them leads
// outside `dir`.
bool SomethingLeadsOutside(const fs::path& dir) {
  // Compares canonical paths component by component. If the target's path is not a prefix of an
  // entry's resolved path, that entry leads outside. Entries that resolve nowhere are skipped.
  const fs::path inside = fs::canonical(dir);
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    std::error_code ec;
    const fs::path real = fs::canonical(it->path(), ec);
    if (ec) continue;  // leads nowhere
    const auto [end, rest] = std::mismatch(inside.begin(), inside.end(), real.begin(), real.end());
    if (end != inside.end()) return true;
  }
  return false;
}

// Builds `items` (folders and links only) in a staging folder and packs them, in the given order,
// with the format's own tool, so the archive holds links as that tool writes them.
fs::path PackWithTool(const fs::path& root, const std::string& format, const std::vector<Item>& items) {
  // The stage is made again from scratch each time. Items are created in order, so a link may name
  // something that is created later.
  const fs::path stage = root / ("stage-" + format);
  fs::remove_all(stage);
  std::string names;
  for (const auto& it : items) {
    if (it.type == 'd') fs::create_directories(stage / it.path);
    else fs::create_symlink(it.data, stage / it.path);
    names += " '" + it.path + "'";
  }
  const fs::path archive = root / ("chain." + format);
  fs::remove(archive);
  std::string cmd = "cd '" + stage.string() + "' && ";
  // bsdtar's -n stops recursion and 7z's -snl stores links as links, so the archive holds exactly
  // the named entries in the given order.
  if (format == "zip") cmd += "bsdtar -cnf '" + archive.string() + "' --format zip" + names;
  else if (format == "7z") cmd += "7z a -bd -snl '" + archive.string() + "'" + names + " >/dev/null";
  else cmd += "7z a -bd -snl -ps3cret '" + archive.string() + "'" + names + " >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return archive;
}

}  // namespace

TEST_F(Archive, LinkChainsCannotClimbOutOfTheTarget) {
  // Each link's text stays inside on its own; the kernel, though, resolves "a1" before the ".."
  // that follows it, so "a2" would be the target's parent and "a3" the file beside the target.
  const std::vector<Item> chain = {{"d", "", 'd'},
                                   {"d/a1", "..", 'l'},
                                   {"d/a2", "a1/..", 'l'},
                                   {"d/a3", "a2/outside.txt", 'l'},
                                   {"d/a4", "a2/target/d/a2/outside.txt", 'l'}};
  // A link through a name that is not there yet, which a later link then fills in.
  const std::vector<Item> later = {{"d", "", 'd'}, {"d/b1", "e/../../outside.txt", 'l'}, {"d/e", "..", 'l'}};
  // tar archives come from Craft; the other formats come from their own tools.
  for (const std::string format : {"tar", "zip", "7z", "encrypted 7z"}) {
    for (const auto* items : {&chain, &later}) {
      SCOPED_TRACE(format + (items == &chain ? ": chain" : ": filled in later"));
      fs::remove_all(root_ / "out");
      // outside.txt sits both beside the target and in the test root. Reading "outside" through
      // any extracted name would show that a link escaped.
      WriteFile(root_ / "out" / "outside.txt", "outside");
      WriteFile(root_ / "outside.txt", "outside");
      fs::path archive = root_ / "chain.tar";
      if (format == "tar") Craft(archive, *items, false);
      else archive = PackWithTool(root_, format == "encrypted 7z" ? "enc7z" : format, *items);
      // Only the encrypted 7z needs a password.
      const int32_t result = Extract(archive, out_, format == "encrypted 7z" ? "s3cret" : nullptr);
      if (format == "encrypted 7z") {
        EXPECT_EQ(result, 0);  // the 7z program itself will not make links with ".." in them
      } else if (items == &chain) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Library().lastError(0), WYX_ARCHIVE_UNSAFE_ENTRY);
        // a1 alone points at d's parent, which is still inside the target. The refusal starts with
        // the later links.
        EXPECT_TRUE(fs::is_symlink(out_ / "d" / "a1"));  // the harmless first link stays
      } else {
        EXPECT_EQ(result, 1) << Library().lastError(0);
        // The name was missing when the link was made: it keeps leading where it did then.
        WriteFile(out_ / "outside.txt", "inside");
        EXPECT_EQ(ReadFile(out_ / "d" / "b1"), "inside");
      }
      // After every case, no name in the target may resolve outside it.
      EXPECT_FALSE(SomethingLeadsOutside(out_));
      for (const auto& p : Tree(out_)) {
        if (!fs::is_directory(out_ / p)) {
          EXPECT_NE(ReadFile(out_ / p), "outside") << p;
        }
      }
    }
  }
}

TEST_F(Archive, LinkLoopsAndLinksToThemselvesAreRefused) {
  // The archive holds a link to itself, two links that name each other, and one ordinary link.
  Craft(root_ / "loops.tar",
        {{"ok.txt", "ok"}, {"self", "self", 'l'}, {"p", "q", 'l'}, {"q", "p/x", 'l'}, {"fine", "ok.txt", 'l'}}, false);
  EXPECT_EQ(Extract(root_ / "loops.tar", out_), 0);
  EXPECT_EQ(Library().lastError(0), WYX_ARCHIVE_UNSAFE_ENTRY);
  EXPECT_FALSE(fs::is_symlink(out_ / "self"));
  EXPECT_FALSE(fs::is_symlink(out_ / "q"));
  // The ordinary link to ok.txt is still made.
  EXPECT_EQ(ReadFile(out_ / "fine"), "ok");
}

TEST_F(Archive, AnArchiveLargerThanTheFreeSpaceWritesNothing) {
  // A sparse file declares more bytes than the disk has free while the archive stays small.
  struct statvfs vfs{};
  ASSERT_EQ(statvfs(root_.c_str(), &vfs), 0);
  // Free space is counted as the blocks an unprivileged user may use, f_bavail times f_frsize.
  const uint64_t free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  const fs::path big = root_ / "big.bin";
  // The comma expression creates an empty file, then truncate extends it sparsely to 1 GiB past
  // the free space.
  ASSERT_EQ(truncate((WriteFile(big, ""), big).c_str(), static_cast<off_t>(free + (1ull << 30))), 0);
  const fs::path archive = root_ / "big.tar";
  const std::string cmd = "cd '" + root_.string() + "' && bsdtar -cf big.tar --format pax big.bin";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  fs::remove(big);
  // The archive must stay under 1 MiB while declaring more bytes than the disk has free.
  ASSERT_LT(fs::file_size(archive), 1u << 20);
  EXPECT_EQ(List(archive).size(), 1u);
  EXPECT_EQ(Extract(archive, out_), 0);
  EXPECT_EQ(Library().lastError(0), WYX_ARCHIVE_DISK_FULL);
  // The space check comes before anything is written, so even the destination folder must not
  // exist.
  EXPECT_FALSE(fs::exists(out_));  // not even the destination folder was made
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

// Each decoder the readers call, some of them loaded only when a stream needs them.
TEST_F(Archive, EveryCompressionOfTheReadersIsDecoded) {
  std::string content;
  // 20000 short lines give each filter and method enough data to actually compress.
  for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i % 97) + "\n";
  struct Case {
    const char* filter;
    const char* sevenZipMethod;
  } cases[] = {{"gzip", ""},  {"bzip2", ""}, {"xz", ""},    {"lzma", ""},      {"zstd", ""},
               {"lz4", ""},   {"compress", ""}, {"", "lzma1"}, {"", "lzma2"},    {"", "bzip2"},
               {"", "deflate"}, {"", "ppmd"},  {"", "copy"}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string what = std::string(c.filter) + c.sevenZipMethod;
    // Cases with a 7z method use the 7z format; the others use a tar through the named filter.
    const fs::path archive = root_ / ("c" + std::to_string(n) + (*c.sevenZipMethod ? ".7z" : ".tar"));
    const fs::path dest = root_ / ("d" + std::to_string(n++));
    Craft(archive, {{"data.txt", content}}, *c.sevenZipMethod != '\0', c.filter, c.sevenZipMethod);
    EXPECT_EQ(List(archive), (std::vector<std::string>{"data.txt"})) << what;
    ASSERT_EQ(Extract(archive, dest), 1) << what << ": " << Library().lastError(0);
    EXPECT_EQ(ReadFile(dest / "data.txt"), content) << what;
  }
}

// The engine runs in the "C" locale; names outside ASCII still come out as their UTF-8 bytes, and
// the callbacks see the caller's locale.
TEST_F(Archive, NamesOutsideAsciiComeOutInUtf8) {
  // Craft needs a UTF-8 locale to write these names, and the test fails if the system has none.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
  ASSERT_NE(utf8, locale_t(0)) << "the system has no C.utf8 locale";
  const std::vector<std::string> names = {"\xC3\x84rger.txt", "\xE6\x97\xA5\xE6\x9C\xAC/\xE5\xA0\xB1.txt"};
  std::vector<Item> items;
  for (const auto& n : names) items.push_back({n, "x"});
  for (const bool sevenZip : {true, false}) {
    const fs::path archive = root_ / (sevenZip ? "names.7z" : "names.tar");
    {
      // libarchive's writer converts names from the thread's locale as well.
      const locale_t before = uselocale(utf8);
      Craft(archive, items, sevenZip);
      uselocale(before);
    }
    // The thread is back on the global locale, so listing and extraction must give the UTF-8 bytes
    // without a UTF-8 locale.
    ASSERT_EQ(uselocale(locale_t(0)), LC_GLOBAL_LOCALE);
    EXPECT_EQ(List(archive), (std::vector<std::string>{"\xC3\x84rger.txt", "\xE6\x97\xA5\xE6\x9C\xAC/\xE5\xA0\xB1.txt"}))
        << archive;
    const fs::path dest = root_ / (sevenZip ? "n7" : "ntar");
    struct Seen {
      const char* archive = nullptr;
      int calls = 0;
      bool callerLocale = true;
      std::vector<std::string> listedInside;  // a listing made from inside a callback
    } seen;
    seen.archive = archive.c_str();
    // The lambda captures nothing, so it converts to the callback's function pointer. Its first
    // call lists the same archive from inside the callback, so listing must work while an
    // extraction is running.
    auto progress = [](const char*, uint64_t, uint64_t, void* ctx) -> int32_t {
      auto* s = static_cast<Seen*>(ctx);
      // Every callback must run in the caller's locale, not one the library set.
      s->callerLocale = s->callerLocale && uselocale(locale_t(0)) == LC_GLOBAL_LOCALE;
      if (s->calls++ == 0) {
        const TSZW_ARCHIVEENTRY* first = nullptr;
        uint32_t count = 0;
        if (WyxListHandle h = Library().open(s->archive, 0, nullptr, 0, 0, 0, "", &first, &count, nullptr)) {
          for (uint32_t i = 0; i < count; ++i) s->listedInside.emplace_back(first[i].path);
          Library().close(h);
        }
      }
      return 1;
    };
    ASSERT_EQ(Extract(archive, dest, nullptr, progress, &seen), 1) << archive << ": " << Library().lastError(0);
    for (const auto& n : names) EXPECT_EQ(ReadFile(dest / n), "x") << n;
    EXPECT_GT(seen.calls, 0);
    EXPECT_TRUE(seen.callerLocale);
    std::sort(seen.listedInside.begin(), seen.listedInside.end());
    // The listing made inside the callback must match the one made outside.
    EXPECT_EQ(seen.listedInside, List(archive));
    // After extraction the thread must be back on the global locale.
    EXPECT_EQ(uselocale(locale_t(0)), LC_GLOBAL_LOCALE);
  }
  freelocale(utf8);
}
