// Packing and unpacking of GUIDs in the installer's registry key form.
#include "platform/win/guid.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>

#include "platform/win/result.h"
#include "platform/win/text.h"

namespace wyx::win {

namespace {

// Lengths of the five groups of a GUID.
constexpr int kGroups[5] = {8, 4, 4, 4, 12};

// The 32 hex digits of a braced GUID, upper case; empty when it is none.
std::string GuidDigits(std::string_view guid) {
  if (guid.size() != 38 || guid.front() != '{' || guid.back() != '}') return {};
  std::string digits;
  size_t pos = 1;
  for (int g = 0; g < 5; ++g) {
    if (g > 0) {
      if (guid[pos] != '-') return {};
      ++pos;
    }
    for (int i = 0; i < kGroups[g]; ++i, ++pos) {
      if (HexDigitValue(guid[pos]) < 0) return {};
      digits += AsciiUpper(guid[pos]);
    }
  }
  return digits;
}

void FillRandom(unsigned char* bytes, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = getrandom(bytes + done, n - done, 0);
    if (got <= 0) {
      // getrandom is missing or interrupted for good: fall back to the kernel's device.
      int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        while (done < n) {
          ssize_t r = read(fd, bytes + done, n - done);
          if (r <= 0) break;
          done += size_t(r);
        }
        close(fd);
      }
      if (done < n) throw Error("no random source for a new GUID");
      return;
    }
    done += size_t(got);
  }
}

// Packing is its own inverse on the 32 digits.
std::string Shuffle(const std::string& d) {
  std::string out;
  out.append(d.rbegin() + 24, d.rend());          // group 1 reversed (digits 0..7)
  out.append(d.rbegin() + 20, d.rbegin() + 24);   // group 2 reversed (8..11)
  out.append(d.rbegin() + 16, d.rbegin() + 20);   // group 3 reversed (12..15)
  for (size_t i = 16; i < 32; i += 2) {           // groups 4 and 5: digits of each byte swapped
    out += d[i + 1];
    out += d[i];
  }
  return out;
}

}  // namespace

std::string PackGuid(std::string_view guid) {
  std::string d = GuidDigits(guid);
  return d.empty() ? std::string() : Shuffle(d);
}

std::string UnpackGuid(std::string_view packed) {
  if (packed.size() != 32) return {};
  std::string d;
  for (char c : packed) {
    if (HexDigitValue(c) < 0) return {};
    d += AsciiUpper(c);
  }
  std::string s = Shuffle(d);
  std::string out = "{";
  size_t pos = 0;
  for (int g = 0; g < 5; ++g) {
    if (g > 0) out += '-';
    out.append(s, pos, kGroups[g]);
    pos += kGroups[g];
  }
  return out + "}";
}

bool IsBracedGuid(std::string_view text) { return !GuidDigits(text).empty(); }

std::string NewGuidString() {
  unsigned char b[16];
  FillRandom(b, sizeof b);
  b[6] = (b[6] & 0x0F) | 0x40;  // version 4
  b[8] = (b[8] & 0x3F) | 0x80;  // the RFC 4122 variant
  char out[39];
  std::snprintf(out, sizeof out, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                b[13], b[14], b[15]);
  return out;
}

}  // namespace wyx::win
