// The program's own path and arguments, special folders, long paths and code-page text.
#include <iconv.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "engine/support/file_routines.h"

namespace fs = std::filesystem;

namespace wyx::support {

// Index 0 is the host executable from /proc/self/exe in Windows form; only when that link cannot
// be read does it fall back to arguments[0]. Negative or past-the-end indexes give "".
std::string ParamStrEx(const Machine& m, const std::vector<std::string>& arguments, int index) {
  if (index == 0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return m.root.ToWindowsPath(self);
  }
  if (index < 0 || size_t(index) >= arguments.size()) return "";
  return arguments[size_t(index)];
}

// The path is overwritten even on failure, so a caller sees "" with false.
bool GetSpecialFolderPath(const Machine& m, int csidl, std::string& path) {
  path = m.root.GetSpecialFolder(csidl);
  return !path.empty();
}

// lstat accepts a dangling symbolic link as existing. The long path is just the Windows form of
// the host path; "" when there is no host path or nothing is there.
std::string GetLongPathWide(const Machine& m, std::string_view path, bool nameOnly) {
  auto host = HostPath(m, path);
  if (!host) return "";
  struct stat st;
  if (lstat(host->c_str(), &st) != 0) return "";
  std::string longPath = m.root.ToWindowsPath(*host);
  return nameOnly ? ExtractFileName(longPath) : longPath;
}

std::u16string AnsiToWideCP(std::string_view text, unsigned codePage) {
  // 0 and 65001 are read as UTF-8; any other page is passed to iconv as "CP" plus its number.
  std::string from = (codePage == 0 || codePage == 65001) ? "UTF-8" : "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-16LE", from.c_str());
  if (cd == iconv_t(-1)) return u"";
  std::string in(text);
  // Four output bytes per input byte is enough even when a four-byte UTF-8 sequence becomes a
  // surrogate pair.
  std::string out(in.size() * 4 + 4, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // Any conversion failure, invalid input included, gives an empty result rather than a partial
  // one.
  if (r == size_t(-1)) return u"";
  size_t bytes = out.size() - ol;
  std::u16string w(bytes / 2, u'\0');
  // Units are assembled little-endian, e.g. the bytes 0x41 0x00 give u'A'.
  for (size_t i = 0; i < w.size(); ++i)
    w[i] = char16_t(uint8_t(out[2 * i]) | (uint16_t(uint8_t(out[2 * i + 1])) << 8));
  return w;
}

}  // namespace wyx::support
