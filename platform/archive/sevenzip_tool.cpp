// Runs the 7z program for encrypted 7z archives and reads its technical listing.
//
// Listing grammar ("7z l -slt -ba"): blocks of "Key = Value" lines separated by empty lines;
// the keys used are Path, Size, Packed Size, Modified ("YYYY-MM-DD hh:mm:ss[.fraction]") and
// Attributes (a "D" before the first blank marks a folder, a Unix mode starting with "l" a link).
#include "platform/archive/sevenzip_tool.h"
#include "platform/win/text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wyx::archive {

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;  // its stdout and stderr
  int in = -1;   // its stdin (a socket, so that writing to a finished child raises no SIGPIPE)
};

// The program's file: `name` itself when it holds a "/", else the first executable of that name
// in PATH. Empty when there is none.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate(dirs, start, end - start);
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool Spawn(const std::vector<std::string>& args, Child& child) {
  int inPair[2], outPipe[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inPair) != 0) return false;
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    ::close(inPair[0]);
    ::close(inPair[1]);
    return false;
  }
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A C locale with UTF-8 so that 7z prints the names as they are stored.
  std::vector<std::string> envStore;
  for (char** e = environ; e && *e; ++e) {
    std::string v(*e);
    if (v.rfind("LC_ALL=", 0) == 0 || v.rfind("LANG=", 0) == 0) continue;
    envStore.push_back(v);
  }
  envStore.emplace_back("LC_ALL=C.UTF-8");
  std::vector<char*> envp;
  for (auto& v : envStore) envp.push_back(v.data());
  envp.push_back(nullptr);
  // Everything the child needs is made before the fork: after it only async-signal-safe calls.
  const std::string program = FindProgram(args[0]);
  int rc = program.empty() ? ENOENT : 0;
  pid_t pid = -1;
  if (rc == 0) {
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
      // The tool ends with the setup that started it (a kill included) and is no part of the
      // setup's process group.
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);  // the parent died before the line above
      if (::dup2(inPair[1], 0) < 0 || ::dup2(outPipe[1], 1) < 0 || ::dup2(outPipe[1], 2) < 0) ::_exit(127);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    if (pid < 0) rc = errno;
  }
  ::close(inPair[1]);
  ::close(outPipe[1]);
  if (rc != 0) {
    ::close(inPair[0]);
    ::close(outPipe[0]);
    return false;
  }
  child.pid = pid;
  child.in = inPair[0];
  child.out = outPipe[0];
  return true;
}

int Finish(Child& child) {
  if (child.in >= 0) ::close(child.in);
  if (child.out >= 0) ::close(child.out);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

void SendPassword(Child& child, const std::string& password) {
  // 7z asks for it only when it needs it; a finished child just closes the socket.
  std::string line = password + "\n";
  ::send(child.in, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(child.in, SHUT_WR);
}

std::uint64_t ParseNumber(const std::string& s) {
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

std::uint64_t ParseModified(const std::string& s) {
  struct tm tm{};
  if (s.size() < 19 || !strptime(s.substr(0, 19).c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return 0;
  // 7z prints local time.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return 0;
  return (static_cast<std::uint64_t>(t) + 11644473600ull) * 10000000ull;
}

bool WrongPasswordText(const std::string& out) {
  return out.find("Wrong password") != std::string::npos ||
         out.find("Can not open encrypted archive") != std::string::npos ||
         out.find("Cannot open encrypted archive") != std::string::npos;
}

}  // namespace

bool IsSevenZipFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char sig[6] = {};
  ssize_t n = ::read(fd, sig, sizeof sig);
  ::close(fd);
  static const unsigned char k7z[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
  return n == 6 && std::equal(sig, sig + 6, k7z);
}

ToolResult SevenZipList(const std::string& archive, const std::string& password,
                        std::vector<ToolEntry>& entries) {
  entries.clear();
  Child child;
  if (!Spawn({"7z", "l", "-slt", "-ba", "-sccUTF-8", "--", archive}, child)) return ToolResult::Missing;
  SendPassword(child, password);
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(child.out, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  const int rc = Finish(child);
  if (rc == 127) return ToolResult::Missing;
  if (WrongPasswordText(out)) return ToolResult::WrongPassword;
  if (rc != 0) return ToolResult::Damaged;
  ToolEntry e;
  bool have = false;
  auto flush = [&] {
    if (have && !e.path.empty()) entries.push_back(e);
    e = ToolEntry{};
    have = false;
  };
  win::LineReader reader(out);
  for (std::string_view view; reader.Next(view);) {
    const std::string line(view);
    if (line.empty()) {
      flush();
      continue;
    }
    size_t eq = line.find(" = ");
    if (eq == std::string::npos) {
      if (line.size() > 2 && line.substr(line.size() - 2) == " =") eq = line.size() - 2;
      else continue;
    }
    const std::string key = line.substr(0, eq);
    const std::string value = eq + 3 <= line.size() ? line.substr(eq + 3) : std::string();
    if (key == "Path") {
      flush();
      e.path = value;
      have = true;
    } else if (key == "Size") {
      e.size = ParseNumber(value);
    } else if (key == "Packed Size") {
      e.packedSize = ParseNumber(value);
    } else if (key == "Modified") {
      e.mtime = ParseModified(value);
    } else if (key == "Attributes") {
      const std::string flags = value.substr(0, value.find(' '));
      e.directory = flags.find('D') != std::string::npos;
      const size_t blank = value.find(' ');
      e.link = blank != std::string::npos && blank + 1 < value.size() && value[blank + 1] == 'l';
    }
  }
  flush();
  return ToolResult::Ok;
}

ToolResult SevenZipExtract(const std::string& archive, const std::string& password,
                           const std::string& folder,
                           const std::function<bool(const std::string&)>& onFile,
                           const std::function<bool(int)>& onPercent) {
  Child child;
  // -snl keeps links as links (we check them ourselves); -bb1 names each file as it comes;
  // -bsp1 writes the share of the data done so far ("  28%", rubbed out by backspaces).
  if (!Spawn({"7z", "x", "-y", "-bsp1", "-bb1", "-snl", "-sccUTF-8", "-o" + folder, "--", archive}, child))
    return ToolResult::Missing;
  SendPassword(child, password);
  std::string pending, all;
  char buf[16384];
  bool cancelled = false;
  ssize_t n;
  // One piece of the output: a line, or a progress figure between backspaces.
  auto piece = [&](std::string_view text) {
    if (cancelled) return;
    bool go = true;
    if (text.substr(0, 2) == "- ") {
      go = onFile(std::string(text.substr(2)));
    } else {
      const std::string_view figure = win::Trim(text);
      std::size_t digits = 0;
      while (digits < figure.size() && digits < 3 && figure[digits] >= '0' && figure[digits] <= '9') ++digits;
      if (digits > 0 && digits < figure.size() && figure[digits] == '%' && onPercent)
        go = onPercent(std::stoi(std::string(figure.substr(0, digits))));
    }
    if (!go) {
      cancelled = true;
      ::kill(child.pid, SIGTERM);  // our own child, by its id
    }
  };
  while ((n = ::read(child.out, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n <= 0) continue;
    pending.append(buf, static_cast<size_t>(n));
    if (all.size() < (1u << 16)) all.append(buf, static_cast<size_t>(n));
    // Only the pieces whose end (LF or backspace) has arrived; the rest waits for the next read.
    const size_t complete = pending.find_last_of("\n\b") + 1;
    std::string_view done = std::string_view(pending).substr(0, complete);
    for (size_t start = 0; start < done.size();) {
      const size_t end = done.find_first_of("\n\b", start);
      std::string_view text = done.substr(start, end - start);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      if (!text.empty()) piece(text);
      start = end + 1;
    }
    pending.erase(0, complete);
  }
  const int rc = Finish(child);
  if (cancelled) return ToolResult::Cancelled;
  if (rc == 127) return ToolResult::Missing;
  if (WrongPasswordText(all)) return ToolResult::WrongPassword;
  return rc == 0 ? ToolResult::Ok : ToolResult::Damaged;
}

}  // namespace wyx::archive
