// Web media blocks of wyxpack: their directives, their mirror lists and their 7z archives.
#include "apps/wyxpack/web_media.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/win/files.h"
#include "platform/win/text.h"

// Declared here because posix_spawnp in Run7z passes the host's environment on to the 7z program.
extern char** environ;

namespace wyx::pack {

namespace fs = std::filesystem;

namespace {

// Linear search by name, with ASCII letters compared case-insensitively; it returns the first
// match or null. The return type follows the container's constness, so it serves both the const
// lookups and ReadWebDirective, which uses it to refuse a second block whose name differs only in
// case.
template <class Blocks>
auto FindBlock(Blocks& blocks, std::string_view name) -> decltype(&blocks.front()) {
  for (auto& b : blocks)
    if (win::ToUpperAscii(b.name) == win::ToUpperAscii(name)) return &b;
  return nullptr;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 0xC3 >> 5 is 0x6, so 2 bytes; 0xE2 >> 4 is 0xE, so
    // 3; 0xF0 >> 3 is 0x1E, so 4. Continuation bytes 0x80–0xBF and leads 0xF8 and above give 0 and
    // are refused.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    // Keeps only the lead byte's payload bits: 0x7F >> 2 = 0x1F (5 bits) for n = 2, 0x0F for n =
    // 3, 0x07 for n = 4.
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Indexed by n: the smallest code point that needs n bytes. For example, C0 80 decodes to 0,
    // which is below 0x80, so it is an overlong form and is refused.
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// The files and folders under `folder`, relative and sorted; links and special files refused,
// and names the setup could not find again at run time: not UTF-8, or holding a "\" (the run
// reads that as a folder separator).
std::vector<fs::path> ListTree(const fs::path& folder) {
  if (!fs::is_directory(folder)) throw std::runtime_error(folder.string() + ": is not a folder");
  std::vector<fs::path> entries;
  // Folders are listed as well as files, so an empty folder still gets its own archive entry.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink()) throw std::runtime_error(it->path().string() + ": links cannot go into an archive");
    if (!it->is_directory() && !it->is_regular_file())
      throw std::runtime_error(it->path().string() + ": only files and folders go into an archive");
    const std::string name = it->path().filename().string();
    if (!IsUtf8(name))
      throw std::runtime_error(it->path().string() + ": the name is not UTF-8 text; rename the file");
    if (name.find('\\') != std::string::npos)
      throw std::runtime_error(it->path().string() + ": a name cannot hold \"\\\"; rename the file");
    entries.push_back(fs::relative(it->path(), folder));
  }
  // fs::path compares element by element, so a folder sorts before its contents ("a" < "a/b"), and
  // headers are written parent first.
  std::sort(entries.begin(), entries.end());
  return entries;
}

using Generated = std::vector<std::pair<std::string, std::string>>;

// Writes through win::ReplacingFile, and only the Commit at the end publishes the archive. Every
// throw before that returns without committing.
void WritePlain(const fs::path& folder, const std::vector<fs::path>& entries, const fs::path& target,
                const std::string& prefix, const Generated& generated) {
  win::ReplacingFile out(target);
  if (out.error()) throw std::runtime_error(target.string() + ": " + std::strerror(out.error()));
  struct archive* a = archive_write_new();
  // Frees the archive before throwing. It is called from the lambdas below too, so any failure
  // after the open ends here with libarchive's own message when it has one.
  auto fail = [&](const std::string& what) {
    std::string why = what + ": " + (archive_error_string(a) ? archive_error_string(a) : "archive error");
    archive_write_free(a);
    throw std::runtime_error(why);
  };
  // LZMA2 keeps incompressible chunks (pictures, packed files) stored, so they unpack at copy speed.
  if (archive_write_set_format_7zip(a) != ARCHIVE_OK ||
      archive_write_set_format_option(a, "7zip", "compression", "lzma2") != ARCHIVE_OK ||
      archive_write_open_fd(a, out.fd()) != ARCHIVE_OK)
    fail(target.string());
  auto add = [&](const fs::path& full, const std::string& name) {
    struct stat st{};
    if (::lstat(full.c_str(), &st) != 0) fail(full.string());
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_mtime(e, st.st_mtime, 0);
    const bool dir = S_ISDIR(st.st_mode);
    archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
    // Only the execute bits survive: a file of mode 0700 becomes 0755, and one of 0600 becomes
    // 0644.
    archive_entry_set_perm(e, dir ? 0755 : (st.st_mode & 0111 ? 0755 : 0644));
    archive_entry_set_size(e, dir ? 0 : st.st_size);
    if (archive_write_header(a, e) != ARCHIVE_OK) {
      archive_entry_free(e);
      fail(full.string());
    }
    archive_entry_free(e);
    if (dir) return;
    // Opened without waiting and read no further than the size written in the header: a FIFO or
    // a device among the block's files is refused, never waited on or read without end.
    const int fd = ::open(full.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened{};
    // Re-checks the descriptor that was actually opened: it must be a regular file of the size
    // lstat reported, so a file swapped or resized in between is refused. O_NONBLOCK is then
    // cleared so the reads below block normally.
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size != st.st_size ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      if (fd >= 0) ::close(fd);
      archive_write_free(a);
      throw std::runtime_error(full.string() + ": not a regular file");
    }
    char buf[1 << 16];
    // Reads exactly the size written into the header. A read that returns 0 early, because the
    // file shrank, fails rather than leaving a short entry.
    for (off_t left = st.st_size; left > 0;) {
      const ssize_t n = ::read(fd, buf, static_cast<std::size_t>(std::min<off_t>(left, sizeof buf)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || archive_write_data(a, buf, static_cast<std::size_t>(n)) < 0) {
        ::close(fd);
        fail(full.string());
      }
      left -= n;
    }
    ::close(fd);
  };
  // A generated file: no file behind it, so a fixed time and plain permissions.
  auto addText = [&](const std::string& name, const std::string& content) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_mtime(e, 0, 0);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
    const bool ok = archive_write_header(a, e) == ARCHIVE_OK;
    archive_entry_free(e);
    if (!ok || archive_write_data(a, content.data(), content.size()) < 0) fail(name);
  };
  auto entryName = [&](const fs::path& rel) {
    return prefix.empty() ? rel.generic_string() : prefix + "/" + rel.generic_string();
  };
  // With a prefix, the source folder itself becomes the prefix's folder entry, taking its lstat
  // time, ahead of everything below it.
  if (!prefix.empty()) add(folder, prefix);
  // One sorted order over the folder's files and the generated ones.
  std::vector<std::pair<fs::path, const std::string*>> all;
  for (const auto& rel : entries) all.emplace_back(rel, nullptr);
  // A generated name that equals any folder entry, ignoring case, is refused before anything of
  // the folder is written.
  for (const auto& [name, content] : generated) {
    for (const auto& rel : entries)
      if (win::EqualsNoCase(rel.generic_string(), name))
        throw std::runtime_error((folder / rel).string() + ": the folder holds a file that wyxpack writes itself");
    all.emplace_back(name, &content);
  }
  // Sorts by path only. A generated "readme.txt" therefore lands among the folder's entries by
  // name, not after them.
  std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [rel, content] : all) {
    if (content) addText(entryName(rel), *content);
    else add(folder / rel, entryName(rel));
  }
  // Close flushes the 7z headers; only after it succeeds is the file committed with mode 0644.
  if (archive_write_close(a) != ARCHIVE_OK) fail(target.string());
  archive_write_free(a);
  if (!out.Commit(0644)) throw std::runtime_error(target.string() + ": " + std::strerror(out.error()));
}

// A private folder for the encrypted packing, removed with everything in it.
class Staging {
 public:
  // mkdtemp replaces the X's in place, which is why the mutable string buffer is passed, and
  // creates the folder with mode 0700.
  Staging() {
    std::string t = (fs::temp_directory_path() / "wyxpack.XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error(std::string("a temporary folder: ") + std::strerror(errno));
    path_ = t;
  }
  // Errors are ignored so that the destructor never throws, including during unwinding after a
  // failed packing.
  ~Staging() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs the 7z program with `args`, the password on its input and its output into `log`; its
// exit status, or -1 when it could not be started.
int Run7z(const std::vector<std::string>& args, const std::string& password, const fs::path& log) {
  int in[2];
  // A socket pair rather than a pipe, so that send can use MSG_NOSIGNAL: a 7z that exits without
  // reading raises no SIGPIPE in wyxpack.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return -1;
  // O_EXCL and O_NOFOLLOW: the log must be a new file in the staging folder, never an existing
  // file or a link.
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    ::close(in[0]);
    ::close(in[1]);
    return -1;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child gets the socket end as its input and the log as both output and error. The originals
  // are close-on-exec, so only these copies reach 7z.
  posix_spawn_file_actions_adddup2(&fa, in[1], 0);
  posix_spawn_file_actions_adddup2(&fa, out, 1);
  posix_spawn_file_actions_adddup2(&fa, out, 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[1]);
  ::close(out);
  if (rc != 0) {
    ::close(in[0]);
    return -1;
  }
  // One line, then the write side is shut, so 7z sees the end of its input after the password.
  const std::string line = password + "\n";
  ::send(in[0], line.data(), line.size(), MSG_NOSIGNAL);
  ::shutdown(in[0], SHUT_WR);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(in[0]);
  // A child ended by a signal reports 255, a failure distinct from -1, which means 7z never
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// "-p" with no value makes 7z read the password from its input, and "-mhe=on" encrypts the headers
// too, so the names are hidden. The tree is copied into staging first so that the stored names
// carry the prefix.
void WriteEncrypted(const fs::path& folder, const std::vector<fs::path>& entries, const fs::path& target,
                    const std::string& prefix, const std::string& password) {
  // The password is sent as a single line, so a line break inside it would cut it short.
  if (password.find_first_of("\r\n") != std::string::npos)
    throw std::runtime_error(target.string() + ": a media password cannot hold a line break");
  Staging staging;
  // The archive's names come from the copy: the block's files below their prefix.
  const fs::path root = staging.path() / "root";
  const fs::path top = prefix.empty() ? root : root / prefix;
  fs::create_directories(top);
  for (const auto& rel : entries) {
    const fs::path from = folder / rel;
    // Folders are recreated rather than copied, which keeps empty ones in the archive.
    if (fs::is_directory(from)) fs::create_directories(top / rel);
    else fs::copy_file(from, top / rel);
  }
  const fs::path archive = staging.path() / "block.7z";
  std::vector<std::string> args = {"7z", "a", "-t7z", "-mhe=on", "-p", "-bd", "-y", "--", archive.string()};
  std::vector<fs::path> children;
  // Only root's top-level children are passed, so the stored names are relative to root; with a
  // prefix that is the single prefix folder. Sorting fixes the argument order.
  for (const auto& e : fs::directory_iterator(root)) children.push_back(e.path());
  std::sort(children.begin(), children.end());
  for (const auto& c : children) args.push_back(c.string());
  const fs::path log = staging.path() / "7z.log";
  const int status = Run7z(args, password, log);
  // On failure, the log holds 7z's own output, which is quoted in the error.
  if (status != 0) {
    std::ifstream in(log);
    std::string said((std::istreambuf_iterator<char>(in)), {});
    throw std::runtime_error(target.string() + ": " +
                             (status < 0 ? std::string("the 7z program could not be started") : "7z failed: " + said));
  }
  // Copied out before Staging's destructor removes the folder with the archive in it.
  if (int err = win::CopyHostFile(archive, target, 0644)) throw std::runtime_error(target.string() + ": " + std::strerror(err));
}

}  // namespace

// For a block named "web1", this gives "web1.7zip".
std::string WebBlockArchiveName(const WebBlock& block) { return block.name + ".7zip"; }

bool ReadWebDirective(const std::vector<std::string>& words, std::vector<WebBlock>& blocks) {
  if (words.empty()) return false;
  const std::string& k = words[0];
  if (k != "web-block" && k != "web-mirror") return false;
  if (words.size() != 3) throw std::invalid_argument(k + " takes 2 values");
  const std::string& name = words[1];
  if (k == "web-block") {
    // The name is a file name of its own: the archive's, and the block folder's in the cache.
    const bool control = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // Control characters, the characters reserved in Windows file names, "." and ".." are all
    // refused.
    if (name.empty() || control || name.find_first_of("\\/:*?\"<>|") != std::string::npos || name == "." ||
        name == "..")
      throw std::invalid_argument("web-block needs a block name that is a file name");
    // The engine takes OFFLINE from the setup's local data and never downloads it.
    if (win::ToUpperAscii(name) == "OFFLINE")
      throw std::invalid_argument("web-block cannot be named OFFLINE, the name of the setup's local data");
    if (FindBlock(blocks, name)) throw std::invalid_argument("web-block " + name + " is given twice");
    if (words[2].empty()) throw std::invalid_argument("web-block needs a folder");
    // where is left empty here.
    blocks.push_back({name, words[2], {}, {}});
    return true;
  }
  // A web-mirror can only name a block given before it.
  WebBlock* b = FindBlock(blocks, name);
  if (!b) throw std::invalid_argument("web-mirror names no web-block " + name + " given before it");
  const std::string& url = words[2];
  // "$" is refused because MirrorListParameter joins the addresses with "$NEWLINE$".
  if (url.empty() || url.find_first_of(" \t\r\n$") != std::string::npos)
    throw std::invalid_argument("web-mirror needs an address without blanks or \"$\"");
  b->mirrors.push_back(url);
  return true;
}

void CheckWebBlocks(const std::vector<WebBlock>& blocks) {
  for (const WebBlock& b : blocks)
    if (b.mirrors.empty()) throw std::invalid_argument("web-block " + b.name + " needs at least one web-mirror");
}

std::string MirrorListParameter(const WebBlock& block) {
  std::string out;
  for (const std::string& m : block.mirrors) {
    if (!out.empty()) out += "$NEWLINE$";
    out += m.back() == '/' ? m + WebBlockArchiveName(block) : m;
  }
  return out;
}

void RecordPackedSizes(script::SetupScript& script, const std::vector<WebBlock>& blocks, const fs::path& folder) {
  auto& items = script.Parameters.Items;
  for (std::size_t line = 0; line < script.LineCount(); ++line) {
    // Only lines with exactly two parameters, the second being the block name, are handled. A line
    // that already has its size has three and is skipped.
    if (script.CommandNames[line] != "Web Media Block" || script.ParameterCount(line) != 2) continue;
    const WebBlock* block = FindBlock(blocks, script.Parameter(line, 1));
    if (!block) continue;
    const std::string size = std::to_string(fs::file_size(folder / WebBlockArchiveName(*block)));
    const auto* params = script.Parameters.Find(script.CommandIds[line]);
    if (!params) continue;
    // Inserted into the flat item list at guid + count + 1. The indexes are rebuilt at once
    // because the insert shifts every later item that the next line's lookup reads.
    items.insert(items.begin() + params->guid + params->count + 1, size);
    script.BuildIndexes();
  }
}

const WebBlock* BlockOfMedia(std::string_view media, const std::vector<WebBlock>& blocks) {
  // One trailing "\" is dropped, so "web1\" and "WEB1" both find web1; "" and "\" give null.
  if (!media.empty() && media.back() == '\\') media.remove_suffix(1);
  if (media.empty()) return nullptr;
  return FindBlock(blocks, media);
}

std::string LineMediaFolder(std::string_view media, const std::vector<WebBlock>& blocks) {
  std::string_view bare = media;
  if (!bare.empty() && bare.back() == '\\') bare.remove_suffix(1);
  // OFFLINE is checked first and always comes back as "OFFLINE\" in capitals. A block comes back
  // in its declared spelling: media "WEB1" for a block declared "Web1" gives "Web1\".
  if (win::ToUpperAscii(bare) == "OFFLINE") return "OFFLINE\\";
  if (const WebBlock* b = BlockOfMedia(media, blocks)) return b->name + "\\";
  throw std::invalid_argument("media \"" + std::string(media) +
                              "\" names neither a web-block nor OFFLINE\\, the setup's local data");
}

void Pack7z(const fs::path& folder, const fs::path& target, const std::string& prefix, const std::string& password,
            const Generated& generated) {
  // The tree is listed, and links and bad names refused, before any output or temporary folder is
  // made.
  const std::vector<fs::path> entries = ListTree(folder);
  if (password.empty()) WritePlain(folder, entries, target, prefix, generated);
  else if (!generated.empty()) throw std::logic_error("generated files go into unencrypted archives only");
  else WriteEncrypted(folder, entries, target, prefix, password);
}

}  // namespace wyx::pack
