// Zip's central directory read straight from the file: the end record, its zip64 form, and one
// fixed-size record per entry with the entry's name and unpacked size.
#include "platform/archive/archive_index.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyx::archive {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kEntrySize = 46;
constexpr size_t kMaxComment = 0xFFFF;
constexpr std::uint64_t kMaxDirectory = 1ull << 30;  // more than any index this library reads

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const unsigned char* p) { return U16(p) | static_cast<std::uint32_t>(U16(p + 2)) << 16; }
std::uint64_t U64(const unsigned char* p) { return U32(p) | static_cast<std::uint64_t>(U32(p + 4)) << 32; }

bool ReadAt(int fd, std::uint64_t offset, size_t size, std::vector<unsigned char>& out) {
  out.resize(size);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(offset + got));
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The unpacked size of one entry, from its zip64 field when the record says 0xFFFFFFFF.
bool EntrySize(const unsigned char* record, const unsigned char* extra, size_t extraSize, std::uint64_t& size) {
  size = U32(record + 24);
  if (size != 0xFFFFFFFFu) return true;
  while (extraSize >= 4) {
    const std::uint16_t id = U16(extra);
    const std::uint16_t len = U16(extra + 2);
    if (len > extraSize - 4) return false;
    if (id == 0x0001) {
      if (len < 8) return false;
      size = U64(extra + 4);
      return true;
    }
    extra += 4 + len;
    extraSize -= 4 + len;
  }
  return false;
}

}  // namespace

bool ReadZipIndex(const std::string& path, IndexTotals& out) {
  out = IndexTotals{};
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st{};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
  if (fileSize < kEndSize) return false;

  // The end record is the last one whose comment reaches exactly to the end of the file.
  const size_t tailSize = static_cast<size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kMaxComment + kZip64LocatorSize));
  const std::uint64_t tailStart = fileSize - tailSize;
  std::vector<unsigned char> tail;
  if (!ReadAt(file.fd, tailStart, tailSize, tail)) return false;
  size_t end = SIZE_MAX;
  for (size_t at = tailSize - kEndSize + 1; at-- > 0;) {
    if (U32(&tail[at]) == kEndSignature && at + kEndSize + U16(&tail[at + 20]) == tailSize) {
      end = at;
      break;
    }
  }
  if (end == SIZE_MAX) return false;
  const unsigned char* e = &tail[end];
  if (U16(e + 4) != 0 || U16(e + 6) != 0) return false;  // archives split over disks
  std::uint64_t count = U16(e + 10);
  std::uint64_t dirSize = U32(e + 12);
  // The directory sits right before the end record (or its zip64 form), whatever data was put
  // in front of the archive; the offset the record states is not needed.
  std::uint64_t dirEnd = tailStart + end;
  if (count == 0xFFFF || dirSize == 0xFFFFFFFFu || U32(e + 16) == 0xFFFFFFFFu) {
    if (end < kZip64LocatorSize || U32(&tail[end - kZip64LocatorSize]) != kZip64LocatorSignature) return false;
    if (dirEnd < kZip64LocatorSize + kZip64EndSize) return false;
    const std::uint64_t zip64End = dirEnd - kZip64LocatorSize - kZip64EndSize;
    std::vector<unsigned char> rec;
    if (!ReadAt(file.fd, zip64End, kZip64EndSize, rec) || U32(rec.data()) != kZip64EndSignature) return false;
    if (U32(rec.data() + 16) != 0 || U32(rec.data() + 20) != 0) return false;
    count = U64(rec.data() + 32);
    dirSize = U64(rec.data() + 40);
    dirEnd = zip64End;
  }
  if (dirSize > dirEnd || dirSize > kMaxDirectory || count > dirSize / kEntrySize) return false;

  std::vector<unsigned char> dir;
  if (!ReadAt(file.fd, dirEnd - dirSize, static_cast<size_t>(dirSize), dir)) return false;
  size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (dir.size() - at < kEntrySize) return false;
    const unsigned char* r = &dir[at];
    if (U32(r) != kEntrySignature) return false;
    const size_t nameSize = U16(r + 28), extraSize = U16(r + 30), commentSize = U16(r + 32);
    const size_t recordSize = kEntrySize + nameSize + extraSize + commentSize;
    if (dir.size() - at < recordSize || nameSize == 0) return false;
    const unsigned char* name = r + kEntrySize;
    // Unix archivers keep the file type in the upper half of the external attributes.
    const unsigned type = (U16(r + 4) >> 8) == 3 ? (U32(r + 38) >> 16) & 0170000 : 0;
    const bool folder = name[nameSize - 1] == '/' || type == 0040000;
    const bool link = type == 0120000;
    if (!folder && !link) {
      std::uint64_t size = 0;
      if (!EntrySize(r, name + nameSize, extraSize, size)) return false;
      ++out.files;
      out.bytes = out.bytes > UINT64_MAX - size ? UINT64_MAX : out.bytes + size;
    }
    at += recordSize;
  }
  return at == dir.size();
}

}  // namespace wyx::archive
