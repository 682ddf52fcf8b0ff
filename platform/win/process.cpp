// Program starts with posix_spawn (never a shell) and the Windows command-line rules.
#include "platform/win/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/win/text.h"

// The host environment, passed to posix_spawn when StartOptions carries no environment of its own.
extern char** environ;

namespace wyx::win {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The path must be a regular file this process may execute; a folder with search permission would
// pass access(X_OK) alone, so the S_ISREG check is what rejects it.
bool IsExecutable(const std::filesystem::path& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

// Trace: x "a b" c\\\"d gives x, a b and c\"d. In the last argument, three backslashes before the
// quote keep one backslash and make the quote literal.
std::vector<std::string> SplitCommandLine(std::string_view s) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < s.size() && Blank(s[i])) ++i;
  if (i == s.size()) return args;
  // The program name: no escapes.
  std::string prog;
  // A quoted name runs to the next quote, or to the end when none follows. Text after the closing
  // quote up to a blank is appended, so "a b"c d gives the name a bc.
  if (s[i] == '"') {
    size_t end = s.find('"', i + 1);
    prog = std::string(s.substr(i + 1, end == std::string_view::npos ? s.npos : end - i - 1));
    i = end == std::string_view::npos ? s.size() : end + 1;
  }
  while (i < s.size() && !Blank(s[i])) prog += s[i++];
  args.push_back(prog);
  for (;;) {
    while (i < s.size() && Blank(s[i])) ++i;
    if (i >= s.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < s.size() && (quoted || !Blank(s[i]))) {
      if (s[i] == '\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        // Four backslashes and a quote append two backslashes; the quote is left unconsumed, so
        // the next pass toggles grouping with it. Three backslashes append one backslash and a
        // literal quote.
        if (i < s.size() && s[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (s[i] == '"') {
        // A doubled quote inside a quoted part gives one literal quote, and the part stays quoted.
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += s[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string QuoteArgument(std::string_view a) {
  // An argument without blanks or quotes is returned as it is. An empty one becomes "" so that it
  // is not lost as a separate argument.
  if (!a.empty() && a.find_first_of(" \t\"") == std::string_view::npos) return std::string(a);
  std::string q = "\"";
  size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      q.append(backslashes * 2 + 1, '\\');
    } else {
      q.append(backslashes, '\\');
    }
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, '\\');
  return q + "\"";
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) line += ' ';
    // The program name cannot hold a quote; it is quoted whole when it has blanks.
    if (i == 0)
      line += args[0].find_first_of(" \t") == std::string::npos && !args[0].empty() ? args[0] : "\"" + args[0] + "\"";
    else
      line += QuoteArgument(args[i]);
  }
  return line;
}

Result<Process> Process::Start(const FileSystem& files, std::string_view command_line, const StartOptions& o) {
  using R = Result<Process>;
  std::vector<std::string> args = SplitCommandLine(command_line);
  if (args.empty() || args[0].empty()) return R::Fail("empty command line");
  std::filesystem::path cwd;
  // The working folder is resolved first because a bare program name is looked up in it.
  if (!o.working_folder.empty()) {
    auto w = files.ToHostPath(o.working_folder);
    if (!w) return R::Fail(w.error());
    cwd = *w;
  }
  std::string program;
  const std::string& name = args[0];
  // A backslash, slash or colon marks a path, which is resolved through ToHostPath; any other name
  // is searched for.
  bool has_folder = name.find_first_of("\\/:") != std::string::npos;
  auto with_exe = [](const std::filesystem::path& p) {
    if (IsExecutable(p)) return p;
    std::filesystem::path e = p;
    e += ".exe";
    return IsExecutable(e) ? e : p;
  };
  if (has_folder) {
    auto host = files.ToHostPath(name);
    if (!host) return R::Fail(host.error());
    program = host->string();
    if (!IsExecutable(program)) {
      auto exe = files.ToHostPath(name + ".exe");  // ".exe" resolved without letter case too
      if (!exe || !IsExecutable(*exe)) return R::Fail("program not found: " + name);
      program = exe->string();
    }
  } else {
    // A bare name is tried in the working folder, then in each PATH entry. Empty entries (j == i)
    // are skipped. The condition i <= size lets the last entry be read, and an unset PATH falls
    // back to /usr/bin:/bin.
    std::filesystem::path base = cwd.empty() ? std::filesystem::current_path() : cwd;
    std::filesystem::path local = with_exe(base / name);
    if (IsExecutable(local)) {
      program = local.string();
    } else {
      const char* path = std::getenv("PATH");
      std::string_view dirs = path ? path : "/usr/bin:/bin";
      size_t i = 0;
      while (program.empty() && i <= dirs.size()) {
        size_t j = dirs.find(':', i);
        if (j == std::string_view::npos) j = dirs.size();
        std::filesystem::path cand = with_exe(std::filesystem::path(std::string(dirs.substr(i, j - i))) / name);
        if (j > i && IsExecutable(cand)) program = cand.string();
        i = j + 1;
      }
      if (program.empty()) return R::Fail("program not found: " + name);
    }
  }
  std::vector<char*> argv;
  // argv points into args, which must live until posix_spawn returns. Argument 0 is the name as
  // written, not the resolved host path.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  std::vector<char*> envp;
  if (o.environment) {
    env_text = o.environment->Block();
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  // addchdir_np exists only from glibc 2.29. Older libraries refuse a working folder rather than
  // start the program in the wrong one.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
#else
  if (!cwd.empty()) return R::Fail("working folders are not supported by this C library");
#endif
  if (o.detached) {
    // Descriptor 0 is opened read-only and 1 and 2 write-only on /dev/null. The closefrom action
    // is added only where glibc 2.34 provides it.
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#endif
  }
  pid_t pid = -1;
  // The program is already a resolved path, so posix_spawn does no search. A nonzero rc is an
  // errno value.
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), o.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return R::Fail("cannot start " + name + ": " + std::strerror(rc));
  return Process(pid);
}

// A moved-from object holds pid -1, so Wait and ReapInBackground do nothing on it.
Process::Process(Process&& other) noexcept : pid_(other.pid_), exit_code_(other.exit_code_) { other.pid_ = -1; }

Process& Process::operator=(Process&& other) noexcept {
  pid_ = other.pid_;
  exit_code_ = other.exit_code_;
  other.pid_ = -1;
  return *this;
}

std::optional<int> Process::Wait(std::optional<uint32_t> timeout_ms) {
  // A stored code is returned without waiting again. Without a timeout waitpid blocks; with one it
  // polls with WNOHANG, so a timeout of 0 checks exactly once.
  if (exit_code_ || pid_ <= 0) return exit_code_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms.value_or(0));
  // A bounded wait sleeps on the child's own descriptor, which wakes it the moment the child ends.
  const int pidfd = timeout_ms && *timeout_ms > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)) : -1;
  std::optional<int> code;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, timeout_ms ? WNOHANG : 0);
    if (r == pid_) {
      // Signal n gives 128 + n, so SIGKILL (9) gives 137. A status that is neither an exit nor a
      // signal gives -1.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
      code = exit_code_;
      break;
    }
    // Any other error, such as ECHILD, gives nullopt.
    if (r < 0 && errno != EINTR) break;  // not our child any more
    if (r < 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!timeout_ms || left.count() <= 0) break;
    if (pidfd >= 0) {
      pollfd ended{pidfd, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(left.count()) + 1);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a kernel without pidfds
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return code;
}

// Moves this object into a detached thread that blocks in Wait, leaving the caller with pid -1. An
// already reaped program starts no thread.
void Process::ReapInBackground() && {
  if (exit_code_ || pid_ <= 0) return;
  std::thread([p = std::move(*this)]() mutable { p.Wait(); }).detach();
}

bool IsProcessRunning(std::string_view file_name) {
  std::string want(file_name);
  // Both the asked name and its form without ".exe" are compared, so tool.exe also matches a host
  // program named tool.
  std::string bare = want.size() > 4 && EqualsNoCase(want.substr(want.size() - 4), ".exe") ? want.substr(0, want.size() - 4) : want;
  DIR* d = opendir("/proc");
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    // Only numeric /proc entries are processes.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char buf[4096];
    const std::string proc = std::string("/proc/") + e->d_name;
    // readlink writes no terminating NUL, so exactly n bytes are taken. A deleted executable's
    // link ends in " (deleted)", which is stripped.
    ssize_t n = readlink((proc + "/exe").c_str(), buf, sizeof buf - 1);
    std::string exe;
    if (n > 0) {
      exe.assign(buf, size_t(n));
      if (exe.size() > 10 && exe.substr(exe.size() - 10) == " (deleted)") exe.resize(exe.size() - 10);
    } else {
      // Another user's process hides its executable: the name it was started with stands in.
      std::ifstream cmdline(proc + "/cmdline", std::ios::binary);
      // This takes the first NUL-ended word of cmdline, the program's argument 0.
      std::getline(cmdline, exe, '\0');
      if (exe.empty()) continue;
    }
    std::string base = exe.substr(exe.find_last_of('/') + 1);
    if (EqualsNoCase(base, want) || EqualsNoCase(base, bare)) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

namespace {
// Holds the allowed set from the first BindToFirstProcessor call. Later calls do not overwrite it,
// so it keeps the set from before any binding.
std::optional<cpu_set_t> g_beforeBinding;  // set once, at the start-up, before any thread starts
}  // namespace

bool BindToFirstProcessor() {
  // The first allowed CPU need not be CPU 0 inside a cpuset, so ask before binding.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  if (!g_beforeBinding) g_beforeBinding = allowed;
  // The lowest-numbered allowed CPU is chosen, and the loop returns after trying only that one.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  return false;
}

std::optional<cpu_set_t> ProcessorsBeforeBinding() { return g_beforeBinding; }

}  // namespace wyx::win
