// Trace log writer: per-line open, append, close; the first line of the process truncates.
#include "engine/support/trace_log.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace wyx::support {

namespace {

// g_mutex guards g_fileName and g_firstWrite, and every public function below takes it, so a name
// change or a restart cannot land in the middle of a line being written.
std::mutex g_mutex;
std::string g_fileName;
// This stays true until a line's open succeeds or ClearTraceLogFirstWrite runs; while it is true,
// the next open adds O_TRUNC.
bool g_firstWrite = true;

// Writes the low 16 bits little-endian: 0x20AC gives the bytes AC 20.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

std::string ToUtf16le(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned cp = 0xFFFD;
    size_t len = 1;
    // n is the number of continuation bytes the lead byte announces. A stray continuation byte or
    // an invalid lead gets 9, which fails n <= 3 and becomes U+FFFD for that one byte.
    size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    if (n == 0) {
      cp = c;
    } else if (n <= 3 && i + n < s.size()) {
      // 0x3F >> n keeps the lead byte's payload bits: n=1 gives 0x1F, n=2 gives 0x0F and n=3 gives
      // 0x07.
      unsigned v = c & (0x3F >> n);
      bool ok = true;
      for (size_t k = 1; k <= n; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        v = (v << 6) | (d & 0x3F);
      }
      static const unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
      // kMin rejects overlong forms (C0 80 decodes to 0, below 0x80). A rejected sequence consumes
      // only its lead byte, so the bytes after it are examined again.
      if (ok && v >= kMin[n] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        len = n + 1;
      }
    }
    // U+1F600 minus 0x10000 is 0xF600, which gives the pair D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      Put16(out, 0xD800 + (cp >> 10));
      Put16(out, 0xDC00 + (cp & 0x3FF));
    } else {
      Put16(out, cp);
    }
    i += len;
  }
  return out;
}

bool WriteWideLine(int fd, std::string_view text) {
  std::string bytes = ToUtf16le(text);
  Put16(bytes, '\r');
  Put16(bytes, '\n');
  size_t done = 0;
  // Retries after a short write or EINTR. A write of 0 bytes counts as failure, so the loop cannot
  // spin forever.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void SetLogFileName(std::string hostPath) {
  std::lock_guard lock(g_mutex);
  g_fileName = std::move(hostPath);
}

void WriteTraceLog(std::string_view text) {
  std::lock_guard lock(g_mutex);
  if (g_fileName.empty()) return;
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (g_firstWrite) flags |= O_TRUNC;
  int fd = ::open(g_fileName.c_str(), flags, 0644);
  // A failed open leaves g_firstWrite set, so the next successful open still truncates.
  if (fd < 0) return;
  // Only a file that was really truncated counts as the process's first write.
  g_firstWrite = false;
  WriteWideLine(fd, text);
  ::close(fd);
}

void TraceIgnoredFailure(std::string_view what, std::string_view why) {
  std::string line = "<Ignored> ";
  line.append(what).append(": ").append(why);
  WriteTraceLog(line);
}

bool TraceLogFirstWritePending() {
  std::lock_guard lock(g_mutex);
  return g_firstWrite;
}

void ClearTraceLogFirstWrite() {
  std::lock_guard lock(g_mutex);
  g_firstWrite = false;
}

void RestartTraceLog() {
  std::lock_guard lock(g_mutex);
  g_fileName.clear();
  g_firstWrite = true;
}

}  // namespace wyx::support
