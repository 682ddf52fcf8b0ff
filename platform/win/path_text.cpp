// Host paths in a message replaced by their Windows paths.
#include "platform/win/path_text.h"

#include <algorithm>
#include <vector>

namespace wyx::win {

namespace {

bool EndsPath(char c) {
  return static_cast<unsigned char>(c) < 0x20 || std::string_view("\"':;,()<>|*?").find(c) != std::string_view::npos;
}

}  // namespace

std::string WindowsPathsInText(const FileSystem& files, std::string_view text) {
  std::vector<std::string> roots;
  for (char letter : files.Drives()) {
    if (letter == 'Z' || letter == 'z') continue;
    auto host = files.ToHostPath(std::string(1, letter) + ":\\");
    if (host && host->string().size() > 1) roots.push_back(host->string());
  }
  // The longest first: a drive folder inside another's belongs to its own drive.
  std::sort(roots.begin(), roots.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string* hit = nullptr;
    for (const std::string& r : roots)
      if (text.compare(i, r.size(), r) == 0 && (i + r.size() == text.size() || text[i + r.size()] == '/' ||
                                                EndsPath(text[i + r.size()]))) {
        hit = &r;
        break;
      }
    if (!hit) {
      out += text[i++];
      continue;
    }
    std::size_t end = i + hit->size();
    // A blank before "/" begins another path.
    while (end < text.size() && !EndsPath(text[end]) && !(text[end] == ' ' && end + 1 < text.size() && text[end + 1] == '/'))
      ++end;
    while (end > i + hit->size() && (text[end - 1] == ' ' || text[end - 1] == '.')) --end;
    out += files.ToWindowsPath(std::string(text.substr(i, end - i)));
    i = end;
  }
  return out;
}

}  // namespace wyx::win
