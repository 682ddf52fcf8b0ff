// PE version-resource reader (see pe_version.h).
//
// What is read, all numbers little-endian, every offset checked against the file's size:
//   DOS header     "MZ" ... u32 e_lfanew at 0x3C
//   at e_lfanew    "PE\0\0", COFF header (u16 machine, u16 sections, 12 bytes, u16 optional size,
//                  u16 flags), optional header (u16 magic 0x10B: directories at 96, count at 92;
//                  0x20B: directories at 112, count at 108), directory 2 = resources (rva, size)
//   section table  sections x 40 bytes: name[8], u32 virtual size, u32 rva, u32 raw size,
//                  u32 raw offset, ...; an rva is read from the raw data of the section holding it
//   resource tree  directory = 16 bytes (u16 named count at 12, u16 id count at 14), then
//                  entries of u32 name/id, u32 offset (high bit: sub-directory); level 1 the id 16
//                  (RT_VERSION), level 2 the id 1 or else the first directory, level 3 the first
//                  data entry = u32 rva, u32 size
//   version block  u16 length, u16 value length, u16 type (1: value counted in UTF-16 units),
//                  UTF-16 key with NUL, pad to 4, value, pad to 4, child blocks up to length.
//                  The root's value is VS_FIXEDFILEINFO (u32 0xFEEF04BD, ...); the child
//                  "VarFileInfo" holds "Translation" whose value is u32 entries.
#include "engine/support/pe_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace wyx::support {
namespace {

class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly n bytes at offset; false when any of them lies outside the file.
  virtual bool ReadAt(uint64_t offset, void* out, size_t n) const = 0;

  bool U16(uint64_t offset, uint16_t& v) const {
    uint8_t b[2];
    if (!ReadAt(offset, b, 2)) return false;
    v = uint16_t(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(uint64_t offset, uint32_t& v) const {
    uint8_t b[4];
    if (!ReadAt(offset, b, 4)) return false;
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
  }
};

class MemorySource : public Source {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* out, size_t n) const override {
    if (offset > size_ || n > size_ - offset) return false;
    if (n) std::memcpy(out, data_ + offset, n);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

class FileSource : public Source {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* out, size_t n) const override {
    if (offset > size_ || n > size_ - offset) return false;
    size_t done = 0;
    while (done < n) {
      ssize_t got = pread(fd_, static_cast<uint8_t*>(out) + done, n - done, off_t(offset + done));
      if (got <= 0) return false;  // the file shrank or cannot be read
      done += size_t(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

struct Section {
  uint32_t rva, virtualSize, rawSize, rawOffset;
};

constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr uint32_t kRtVersion = 16;
constexpr size_t kMaxSections = 96;  // the loader's own limit

inline uint64_t Align4(uint64_t v) { return (v + 3) & ~uint64_t(3); }

class PeReader {
 public:
  explicit PeReader(const Source& src) : src_(src) {}

  std::optional<PeVersionInfo> Read() {
    uint8_t mz[2];
    uint32_t lfanew;
    if (!src_.ReadAt(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z' || !src_.U32(0x3C, lfanew)) return std::nullopt;
    uint8_t sig[4];
    if (!src_.ReadAt(lfanew, sig, 4) || std::memcmp(sig, "PE\0\0", 4) != 0) return std::nullopt;
    const uint64_t coff = uint64_t(lfanew) + 4;
    uint16_t sectionCount, optionalSize, magic;
    if (!src_.U16(coff + 2, sectionCount) || !src_.U16(coff + 16, optionalSize)) return std::nullopt;
    const uint64_t optional = coff + 20;
    if (!src_.U16(optional, magic)) return std::nullopt;
    uint64_t countAt, dirsAt;
    if (magic == 0x10B) {
      countAt = 92, dirsAt = 96;
    } else if (magic == 0x20B) {
      countAt = 108, dirsAt = 112;
    } else {
      return std::nullopt;
    }
    uint32_t dirCount, resRva, resSize;
    if (dirsAt + 3 * 8 > optionalSize || !src_.U32(optional + countAt, dirCount) || dirCount < 3 ||
        !src_.U32(optional + dirsAt + 16, resRva) || !src_.U32(optional + dirsAt + 20, resSize) ||
        resRva == 0 || resSize == 0)
      return std::nullopt;
    if (sectionCount > kMaxSections) return std::nullopt;
    const uint64_t table = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
      Section s;
      uint64_t at = table + uint64_t(i) * 40;
      if (!src_.U32(at + 8, s.virtualSize) || !src_.U32(at + 12, s.rva) || !src_.U32(at + 16, s.rawSize) ||
          !src_.U32(at + 20, s.rawOffset))
        return std::nullopt;
      sections_.push_back(s);
    }
    resRva_ = resRva;

    // Level 1: RT_VERSION; level 2: VS_VERSION_INFO (id 1) or the first one; level 3: a language.
    uint32_t level2, level3, dataEntry;
    if (!FindEntry(0, true, kRtVersion, true, level2)) return std::nullopt;
    if (!FindEntry(level2, true, 1, true, level3) && !FindEntry(level2, false, 0, true, level3))
      return std::nullopt;
    if (!FindEntry(level3, false, 0, false, dataEntry)) return std::nullopt;
    uint32_t dataRva, dataSize;
    if (!ResU32(dataEntry, dataRva) || !ResU32(uint64_t(dataEntry) + 4, dataSize)) return std::nullopt;
    uint64_t blobAt;
    if (dataSize < 6 || !Map(dataRva, dataSize, blobAt)) return std::nullopt;
    size_t blobSize = dataSize > 0xFFFF ? 0xFFFF : dataSize;  // a block length is 16 bits
    blob_.resize(blobSize);
    if (!src_.ReadAt(blobAt, blob_.data(), blob_.size())) return std::nullopt;
    return ParseVersionBlock();
  }

 private:
  // The file offset of `n` bytes at `rva`, inside the raw data of one section.
  bool Map(uint64_t rva, uint64_t n, uint64_t& offset) const {
    for (const Section& s : sections_) {
      if (rva < s.rva) continue;
      uint64_t within = rva - s.rva;
      if (within > s.rawSize || n > s.rawSize - within) continue;
      offset = uint64_t(s.rawOffset) + within;
      return offset + n <= src_.size();
    }
    return false;
  }
  bool ResU32(uint64_t resOffset, uint32_t& v) const {
    uint64_t at;
    return Map(uint64_t(resRva_) + resOffset, 4, at) && src_.U32(at, v);
  }
  bool ResU16(uint64_t resOffset, uint16_t& v) const {
    uint64_t at;
    return Map(uint64_t(resRva_) + resOffset, 2, at) && src_.U16(at, v);
  }
  // In the directory at resource offset `dir`: the entry with the id `id` (byId) or the first
  // entry, that is a sub-directory (wantDirectory) or a data entry; its target's offset.
  bool FindEntry(uint64_t dir, bool byId, uint32_t id, bool wantDirectory, uint32_t& target) const {
    uint16_t named, ids;
    if (!ResU16(dir + 12, named) || !ResU16(dir + 14, ids)) return false;
    uint32_t total = uint32_t(named) + ids;
    for (uint32_t i = 0; i < total; ++i) {
      uint32_t name, offset;
      uint64_t entry = dir + 16 + uint64_t(i) * 8;
      if (!ResU32(entry, name) || !ResU32(entry + 4, offset)) return false;
      if (byId && ((name & kSubdirectory) || name != id)) continue;
      if (bool(offset & kSubdirectory) != wantDirectory) continue;
      target = offset & ~kSubdirectory;
      return true;
    }
    return false;
  }

  uint16_t B16(size_t at) const { return uint16_t(blob_[at] | (blob_[at + 1] << 8)); }
  uint32_t B32(size_t at) const {
    return uint32_t(blob_[at]) | (uint32_t(blob_[at + 1]) << 8) | (uint32_t(blob_[at + 2]) << 16) |
           (uint32_t(blob_[at + 3]) << 24);
  }

  struct Block {
    size_t begin = 0, end = 0;  // the block within blob_
    std::u16string key;
    size_t valueAt = 0, valueSize = 0;
    size_t childrenAt = 0;
  };
  // The block at `at` inside [at, limit); false when its header or key does not fit.
  bool ReadBlock(size_t at, size_t limit, Block& b) const {
    if (at + 6 > limit) return false;
    size_t length = B16(at), valueLength = B16(at + 2), type = B16(at + 4);
    if (length < 6 || at + length > limit) return false;
    b.begin = at;
    b.end = at + length;
    b.key.clear();
    size_t p = at + 6;
    for (;; p += 2) {
      if (p + 2 > b.end) return false;
      char16_t c = char16_t(B16(p));
      if (c == 0) break;
      b.key += c;
    }
    b.valueAt = size_t(Align4(p + 2));
    b.valueSize = type == 1 ? valueLength * 2 : valueLength;
    if (b.valueAt > b.end || b.valueSize > b.end - b.valueAt) {
      // A block without room for its value holds no value and no children.
      b.valueAt = b.childrenAt = b.end;
      b.valueSize = 0;
      return true;
    }
    b.childrenAt = size_t(Align4(b.valueAt + b.valueSize));
    if (b.childrenAt > b.end) b.childrenAt = b.end;
    return true;
  }

  std::optional<PeVersionInfo> ParseVersionBlock() const {
    Block root;
    if (!ReadBlock(0, blob_.size(), root) || root.valueSize < 52) return std::nullopt;
    const size_t f = root.valueAt;
    if (B32(f) != 0xFEEF04BDu) return std::nullopt;
    PeVersionInfo info;
    info.fileVersionMS = B32(f + 8);
    info.fileVersionLS = B32(f + 12);
    info.productVersionMS = B32(f + 16);
    info.productVersionLS = B32(f + 20);
    info.fileFlags = B32(f + 28);
    info.fileOS = B32(f + 32);
    info.fileType = B32(f + 36);
    for (size_t at = root.childrenAt; at < root.end;) {
      Block child;
      if (!ReadBlock(at, root.end, child)) break;
      if (child.key == u"VarFileInfo") {
        for (size_t v = child.childrenAt; v < child.end;) {
          Block var;
          if (!ReadBlock(v, child.end, var)) break;
          if (var.key == u"Translation") {
            for (size_t k = 0; k + 4 <= var.valueSize; k += 4) info.translations.push_back(B32(var.valueAt + k));
            return info;
          }
          v = size_t(Align4(var.end));
        }
      }
      at = size_t(Align4(child.end));
    }
    return info;
  }

  const Source& src_;
  std::vector<Section> sections_;
  uint32_t resRva_ = 0;
  std::vector<uint8_t> blob_;
};

}  // namespace

std::optional<PeVersionInfo> ReadPeVersionInfo(const uint8_t* data, size_t size) {
  MemorySource src(data, data ? size : 0);
  return PeReader(src).Read();
}

std::optional<PeVersionInfo> ReadPeVersionInfoFile(const std::filesystem::path& hostPath) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; only regular files are read.
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<PeVersionInfo> info;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    FileSource src(fd, uint64_t(st.st_size));
    info = PeReader(src).Read();
  }
  close(fd);
  return info;
}

}  // namespace wyx::support
