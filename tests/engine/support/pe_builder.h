// Builds small PE images with a version resource, for the version-reader tests and fuzz seeds:
// one ".rsrc" section holding the resource tree RT_VERSION / 1 / language and a VS_VERSIONINFO
// block with a StringFileInfo child and a VarFileInfo\Translation list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wyx::test {

struct PeSpec {
  uint32_t versionMS = 0x00010002;
  uint32_t versionLS = 0x00030004;
  std::vector<uint32_t> translations = {0x04B00409};
  bool pe32plus = false;
  bool withVersion = true;  // false: the resource tree holds another type only
};

// BuildPe fills these offsets when a pointer is given, so tests can locate the bytes of the
// version block and change them.
struct PeLayout {
  size_t resourceSection = 0x200;  // file offset of the ".rsrc" raw data
  size_t blob = 0;                 // file offset of the VS_VERSIONINFO block
  size_t fixedInfo = 0;            // file offset of VS_FIXEDFILEINFO
};

// Writes little-endian, first growing the vector with zero bytes when at+2 is past its end, so
// callers can write anywhere without sizing first.
inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

inline std::vector<uint8_t> VersionBlock(const PeSpec& spec, size_t& fixedAt) {
  std::vector<uint8_t> v;
  // Writes a UTF-16 key and its terminating NUL after the 6-byte length/value-length/type header,
  // then returns the next offset aligned to 4. Example: "VS_VERSION_INFO" gives 6+30+2=38, which
  // rounds up to 40.
  auto key = [&](size_t at, const std::u16string& k) {
    size_t p = at + 6;
    for (char16_t c : k) Put16(v, p, c), p += 2;
    Put16(v, p, 0);
    p += 2;
    return (p + 3) & ~size_t(3);
  };
  size_t value = key(0, u"VS_VERSION_INFO");
  fixedAt = value;
  Put32(v, value, 0xFEEF04BD);
  Put32(v, value + 4, 0x00010000);
  Put32(v, value + 8, spec.versionMS);
  Put32(v, value + 12, spec.versionLS);
  Put32(v, value + 16, spec.versionMS);
  Put32(v, value + 20, spec.versionLS);
  Put32(v, value + 24, 0x3F);
  Put32(v, value + 32, 0x40004);
  Put32(v, value + 36, 1);
  // The fixed-info value is 52 bytes long, so the children start right after it.
  size_t at = value + 52;
  // StringFileInfo without tables: the reader must step over it.
  size_t sfiEnd = key(at, u"StringFileInfo");
  Put16(v, at, uint32_t(sfiEnd - at));
  Put16(v, at + 2, 0);
  Put16(v, at + 4, 1);
  at = sfiEnd;
  size_t vfi = at;
  size_t var = key(vfi, u"VarFileInfo");
  size_t varValue = key(var, u"Translation");
  // Each translation takes 4 bytes. The lengths of VarFileInfo, Translation and the root block are
  // written only afterwards, because they depend on where the data ends.
  for (size_t i = 0; i < spec.translations.size(); ++i) Put32(v, varValue + 4 * i, spec.translations[i]);
  size_t end = varValue + 4 * spec.translations.size();
  v.resize(end);
  Put16(v, var, uint32_t(end - var));
  Put16(v, var + 2, uint32_t(4 * spec.translations.size()));
  Put16(v, var + 4, 0);
  Put16(v, vfi, uint32_t(end - vfi));
  Put16(v, vfi + 2, 0);
  Put16(v, vfi + 4, 1);
  Put16(v, 0, uint32_t(end));
  // The root block: its total length, a value length of 52 (the fixed info) and type 0.
  Put16(v, 2, 52);
  Put16(v, 4, 0);
  return v;
}

inline std::vector<uint8_t> BuildPe(const PeSpec& spec, PeLayout* layout = nullptr) {
  std::vector<uint8_t> b(0x200, 0);
  b[0] = 'M';
  b[1] = 'Z';
  // The offset at 0x3C points to the PE signature at 0x40, and the COFF header follows it at 0x44.
  Put32(b, 0x3C, 0x40);
  b[0x40] = 'P', b[0x41] = 'E';
  const size_t coff = 0x44;
  const uint16_t optionalSize = spec.pe32plus ? 240 : 224;
  Put16(b, coff, spec.pe32plus ? 0x8664 : 0x14C);
  Put16(b, coff + 2, 1);
  Put16(b, coff + 16, optionalSize);
  Put16(b, coff + 18, 0x2102);
  const size_t opt = coff + 20;
  Put16(b, opt, spec.pe32plus ? 0x20B : 0x10B);
  // pe32plus changes the size of the optional header, so the offsets of the directory count and of
  // the data directories move with it.
  const size_t countAt = spec.pe32plus ? 108 : 92, dirs = spec.pe32plus ? 112 : 96;
  Put32(b, opt + countAt, 16);

  // The resource section, laid out at RVA 0x1000.
  std::vector<uint8_t> r;
  // Each directory table is 0x18 bytes and holds one id entry at +16. A target with the high bit
  // set points to a subdirectory, and a target without it points to the data entry at 0x48.
  auto dir = [&](size_t at, uint32_t id, uint32_t target) {
    Put16(r, at + 14, 1);
    Put32(r, at + 16, id);
    Put32(r, at + 20, target);
  };
  dir(0x00, spec.withVersion ? 16 : 6, 0x80000000u | 0x18);
  dir(0x18, 1, 0x80000000u | 0x30);
  dir(0x30, 1033, 0x48);
  size_t fixedAt = 0;
  std::vector<uint8_t> blob = VersionBlock(spec, fixedAt);
  // The blob sits 0x58 into the section, and the section starts at RVA 0x1000.
  Put32(r, 0x48, 0x1000 + 0x58);
  Put32(r, 0x4C, uint32_t(blob.size()));
  r.resize(0x58);
  r.insert(r.end(), blob.begin(), blob.end());
  // Raw size is rounded up to 0x200. Example: 0x58 + 0x100 blob bytes = 0x158, which becomes
  // 0x200.
  const uint32_t rawSize = uint32_t((r.size() + 0x1FF) & ~size_t(0x1FF));
  r.resize(rawSize);

  // The entry 16 bytes into the data directories receives the resource tree's RVA and size.
  Put32(b, opt + dirs + 16, 0x1000);
  Put32(b, opt + dirs + 20, uint32_t(0x58 + blob.size()));
  const size_t section = opt + optionalSize;
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  for (int i = 0; i < 8; ++i) b[section + i] = uint8_t(name[i]);
  Put32(b, section + 8, uint32_t(0x58 + blob.size()));
  Put32(b, section + 12, 0x1000);
  Put32(b, section + 16, rawSize);
  Put32(b, section + 20, 0x200);
  b.resize(0x200);
  b.insert(b.end(), r.begin(), r.end());
  if (layout) {
    layout->resourceSection = 0x200;
    layout->blob = 0x200 + 0x58;
    layout->fixedInfo = layout->blob + fixedAt;
  }
  return b;
}

}  // namespace wyx::test
