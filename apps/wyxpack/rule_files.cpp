// Empty rule files for the designer files of a support folder that have none.
#include "apps/wyxpack/rule_files.h"

#include <algorithm>
#include <set>

#include "platform/win/text.h"

namespace wyx::pack {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::string>> MissingRuleFiles(const fs::path& folder) {
  std::set<std::string> present;  // every file's name below the folder, upper case
  std::vector<std::string> designers;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string rel = it->path().lexically_relative(folder).generic_string();
    present.insert(win::ToUpperAscii(rel));
    if (win::ToUpperAscii(it->path().extension().string()) == ".DFM") designers.push_back(rel);
  }
  std::sort(designers.begin(), designers.end());
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& d : designers)
    if (!present.count(win::ToUpperAscii(d + ".wyxf"))) out.emplace_back(d + ".wyxf", std::string());
  return out;
}

}  // namespace wyx::pack
