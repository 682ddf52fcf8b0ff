// Reading an executable image: a byte source over memory or an open file, and the file helpers
// the image and overlay readers share. Internal to the script library.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <system_error>

namespace wyx::script::image {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads exactly n bytes at off; false when they are not all there.
  virtual bool Read(std::uint64_t off, void* buf, std::size_t n) const = 0;
};

class SpanSource : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> s) : s_(s) {}
  std::uint64_t Size() const override { return s_.size(); }
  bool Read(std::uint64_t off, void* buf, std::size_t n) const override {
    if (off > s_.size() || n > s_.size() - off) return false;
    std::memcpy(buf, s_.data() + off, n);
    return true;
  }

 private:
  std::span<const std::uint8_t> s_;
};

class FdSource : public ByteSource {
 public:
  FdSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t off, void* buf, std::size_t n) const override {
    if (off > size_ || n > size_ - off) return false;
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
      ssize_t r = pread(fd_, p, n, static_cast<off_t>(off));
      if (r <= 0) {
        if (r < 0 && errno == EINTR) continue;
        return false;
      }
      p += r;
      off += static_cast<std::uint64_t>(r);
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

[[noreturn]] inline void ThrowErrno(const std::string& what, int err = errno) {
  throw std::system_error(err, std::generic_category(), what);
}

inline void OpenForReading(const std::string& path, Fd& f, std::uint64_t& size) {
  f.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) ThrowErrno(path);
  struct stat st {};
  if (fstat(f.fd, &st) != 0) ThrowErrno(path);
  size = static_cast<std::uint64_t>(st.st_size);
}

}  // namespace wyx::script::image
