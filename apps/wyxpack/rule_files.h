// The rule files of a setup's dialogs: the engine reads one beside every designer file, so
// wyxpack writes an empty one where the support folder has none.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace wyx::pack {

// (name below `folder` with "/" between its folders, empty content) of the rule file
// "<designer file>.wyxf" of every designer file ("*.dfm", any case) under `folder` that has no
// rule file beside it (in any case), in sorted order.
std::vector<std::pair<std::string, std::string>> MissingRuleFiles(const std::filesystem::path& folder);

}  // namespace wyx::pack
