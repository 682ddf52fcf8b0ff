// The size of the executable image at the start of a file (ELF or PE), and the data appended
// behind it.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/script/image_file.h"
#include "engine/script/setup_script.h"
#include "platform/win/files.h"

namespace wyx::script {
namespace {

using namespace image;

// Each failed check of the image structure ends here as DamagedScriptError, so callers of
// GetStubSize see one error type whether the file is no ELF or PE image, is cut short, or holds
// impossible offsets.
[[noreturn]] void NotAnImage(const std::string& why) {
  throw DamagedScriptError("not an executable image: " + why);
}

// Reads an unsigned integer of n bytes; with bigEndian the bytes are taken from the far end first.
// Example: bytes 01 02 give 0x0201 little-endian and 0x0102 big-endian.
std::uint64_t Get(const std::uint8_t* p, int n, bool bigEndian) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[bigEndian ? n - 1 - i : i]) << (8 * i);
  return v;
}

// Rejects an offset plus size past 2^64 - 1 rather than letting it wrap to a small end.
std::uint64_t AddEnd(std::uint64_t off, std::uint64_t size) {
  if (off > UINT64_MAX - size) NotAnImage("an offset overflows");
  return off + size;
}

// Calls `entry` with each of the `count` entries of `size` bytes of a header table at `offset`,
// read in blocks of up to 64 KB (a table of a few entries is one read, a forged count costs no
// more memory than a block).
template <typename F>
void ForEachEntry(const ByteSource& src, std::uint64_t offset, std::uint64_t count, std::uint64_t size,
                  const char* cutShort, F entry) {
  // Entries per read, at least one so an entry over 64 KB is still read whole; 64-byte entries
  // give 1024 per read. `size` must not be 0, which both callers rule out by checking it against
  // the minimum entry size first.
  const std::uint64_t perBlock = std::max<std::uint64_t>(1, (64 * 1024) / size);
  std::vector<std::uint8_t> block;
  for (std::uint64_t i = 0; i < count; i += perBlock) {
    // The last read takes only the entries left, e.g. 1500 entries of 64 bytes are read as 1024
    // and then 476.
    const std::uint64_t n = std::min(perBlock, count - i);
    block.resize(n * size);
    if (!src.Read(offset + i * size, block.data(), block.size())) NotAnImage(cutShort);
    for (std::uint64_t j = 0; j < n; ++j) entry(block.data() + j * size);
  }
}

std::uint64_t ElfStubSize(const ByteSource& src, const std::uint8_t* id) {
  // The ELF identification byte 4 is 1 for 32-bit and 2 for 64-bit images, and byte 5 is 1 for
  // little-endian and 2 for big-endian; both are checked before any header field is read.
  const bool is64 = id[4] == 2;
  if (id[4] != 1 && id[4] != 2) NotAnImage("unknown ELF class");
  if (id[5] != 1 && id[5] != 2) NotAnImage("unknown ELF byte order");
  const bool be = id[5] == 2;
  std::uint8_t h[64];
  const std::size_t hsize = is64 ? 64 : 52;
  if (!src.Read(0, h, hsize)) NotAnImage("ELF header cut short");
  auto rd = [&](const std::uint8_t* p, int n) { return Get(p, n, be); };
  std::uint64_t phoff = is64 ? rd(h + 0x20, 8) : rd(h + 0x1C, 4);
  std::uint64_t shoff = is64 ? rd(h + 0x28, 8) : rd(h + 0x20, 4);
  std::uint64_t ehsize = rd(h + (is64 ? 0x34 : 0x28), 2);
  std::uint64_t phentsize = rd(h + (is64 ? 0x36 : 0x2A), 2);
  std::uint64_t phnum = rd(h + (is64 ? 0x38 : 0x2C), 2);
  std::uint64_t shentsize = rd(h + (is64 ? 0x3A : 0x2E), 2);
  std::uint64_t shnum = rd(h + (is64 ? 0x3C : 0x30), 2);
  const std::uint64_t shmin = is64 ? 64 : 40, phmin = is64 ? 56 : 32;
  // The image never ends before its own header, even when e_ehsize is forged small.
  std::uint64_t end = std::max<std::uint64_t>(ehsize, hsize);

  if (shoff != 0 && (shnum == 0 || phnum == 0xFFFF) && shentsize >= shmin) {
    // Extended numbering keeps the real counts in section 0.
    std::uint8_t s0[64];
    // If section 0 cannot be read, the counts stay as the header gives them.
    if (src.Read(shoff, s0, shmin)) {
      if (shnum == 0) shnum = is64 ? rd(s0 + 0x20, 8) : rd(s0 + 0x14, 4);
      if (phnum == 0xFFFF) phnum = rd(s0 + (is64 ? 0x2C : 0x1C), 4);
    }
  }
  if (shnum != 0) {
    if (shentsize < shmin) NotAnImage("section header size too small");
    // Besides rejecting forged counts early, this bound keeps shnum * shentsize at most the file
    // size plus one entry, so the product cannot overflow.
    if (shnum > src.Size() / shentsize + 1) NotAnImage("section header table beyond the file");
    end = std::max(end, AddEnd(shoff, shnum * shentsize));
    ForEachEntry(src, shoff, shnum, shentsize, "section header table cut short", [&](const std::uint8_t* e) {
      std::uint64_t type = rd(e + 4, 4);
      // Null and NOBITS sections occupy no bytes of the file, so their offset and size must not
      // move the end.
      if (type == 8 /* SHT_NOBITS */ || type == 0 /* SHT_NULL */) return;
      std::uint64_t off = is64 ? rd(e + 0x18, 8) : rd(e + 0x10, 4);
      std::uint64_t size = is64 ? rd(e + 0x20, 8) : rd(e + 0x14, 4);
      end = std::max(end, AddEnd(off, size));
    });
  }
  if (phnum != 0) {
    if (phentsize < phmin) NotAnImage("program header size too small");
    // The same bound as for sections keeps phnum * phentsize from overflowing.
    if (phnum > src.Size() / phentsize + 1) NotAnImage("program header table beyond the file");
    end = std::max(end, AddEnd(phoff, phnum * phentsize));
    ForEachEntry(src, phoff, phnum, phentsize, "program header table cut short", [&](const std::uint8_t* e) {
      std::uint64_t off = is64 ? rd(e + 8, 8) : rd(e + 4, 4);
      std::uint64_t size = is64 ? rd(e + 0x20, 8) : rd(e + 0x10, 4);
      end = std::max(end, AddEnd(off, size));
    });
  }
  return end;
}

std::uint64_t PeStubSize(const ByteSource& src) {
  std::uint8_t b[40];
  if (!src.Read(0x3C, b, 4)) NotAnImage("DOS header cut short");
  // The DOS header field at 0x3C is the offset of the PE signature.
  const std::uint64_t pe = Get(b, 4, false);
  if (!src.Read(pe, b, 24)) NotAnImage("PE header cut short");
  if (std::memcmp(b, "PE\0\0", 4) != 0) NotAnImage("no PE signature");
  const std::uint64_t coff = pe + 4;
  // NumberOfSections lies 2 bytes into the COFF header that follows the signature,
  // SizeOfOptionalHeader 16 bytes into it.
  const std::uint64_t sections = Get(b + 4 + 2, 2, false);
  const std::uint64_t optional = Get(b + 4 + 16, 2, false);
  // The section table follows the 20-byte COFF header and the optional header.
  const std::uint64_t table = coff + 20 + optional;
  std::uint64_t end = table + sections * 40;
  for (std::uint64_t i = 0; i < sections; ++i) {
    if (!src.Read(table + i * 40, b, 40)) NotAnImage("section table cut short");
    // PointerToRawData at entry offset 20 plus SizeOfRawData at 16; two 32-bit values cannot
    // overflow the 64-bit sum, and at most 65535 entries are read.
    end = std::max(end, Get(b + 20, 4, false) + Get(b + 16, 4, false));
  }
  return end;
}

std::uint64_t StubSize(const ByteSource& src) {
  std::uint8_t id[6];
  if (!src.Read(0, id, 2)) NotAnImage("file too short");
  if (id[0] == 'M' && id[1] == 'Z') return PeStubSize(src);
  // MZ is tested after two bytes, so a two-byte file can still be judged; ELF needs the six
  // identification bytes.
  if (src.Read(0, id, 6) && id[0] == 0x7F && id[1] == 'E' && id[2] == 'L' && id[3] == 'F') return ElfStubSize(src, id);
  NotAnImage("neither ELF nor PE");
}

}  // namespace

std::uint64_t GetStubSize(std::span<const std::uint8_t> file) { return StubSize(SpanSource(file)); }

std::uint64_t GetStubSize(const std::string& imagePath) {
  Fd f;
  std::uint64_t size = 0;
  OpenForReading(imagePath, f, size);
  return StubSize(FdSource(f.fd, size));
}

bool ExtractAppendedData(const std::string& source, const std::string& target, std::uint64_t size) {
  Fd in;
  std::uint64_t fileSize = 0;
  OpenForReading(source, in, fileSize);
  // A nonzero size skips parsing, so the source then need not be an executable image at all.
  const std::uint64_t stub = size != 0 ? size : StubSize(FdSource(in.fd, fileSize));
  // Returning before ReplacingFile is made leaves target untouched.
  if (stub >= fileSize) return false;
  win::ReplacingFile out(target);
  if (out.error()) ThrowErrno(target, out.error());
  std::vector<char> buf(1 << 16);
  std::uint64_t off = stub;
  while (off < fileSize) {
    // pread at an explicit offset needs no seeking; a read interrupted by a signal is retried, and
    // a read of 0 bytes before fileSize throws rather than looping forever.
    ssize_t r = pread(in.fd, buf.data(), std::min<std::uint64_t>(buf.size(), fileSize - off), static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) ThrowErrno(source);
    if (!out.Write(std::string_view(buf.data(), static_cast<std::size_t>(r)))) ThrowErrno(target, out.error());
    off += static_cast<std::uint64_t>(r);
  }
  // Only Commit puts the copy in target's place, with mode 0600.
  if (!out.Commit(0600)) ThrowErrno(target, out.error());
  return true;
}

bool ReadAppendedData(const std::string& imagePath, std::string& out) {
  Fd in;
  std::uint64_t fileSize = 0;
  OpenForReading(imagePath, in, fileSize);
  FdSource src(in.fd, fileSize);
  const std::uint64_t stub = StubSize(src);
  // Cleared before the check, so a false answer always leaves out empty.
  out.clear();
  if (stub >= fileSize) return false;
  out.resize(fileSize - stub);
  // The whole appended data is read in one call, so memory use equals its size.
  if (!src.Read(stub, out.data(), out.size())) ThrowErrno(imagePath);
  return true;
}

}  // namespace wyx::script
