// Builds setup scripts line by line for the executor tests.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/script/setup_script.h"

namespace wyx::exec::testing {

class ScriptBuilder {
 public:
  // Adds a line; flags "C" disables it. Returns its index.
  std::size_t Line(const std::string& name, std::vector<std::string> params = {},
                   const std::string& flags = "") {
    std::size_t i = script_.CommandNames.size();
    char id[64];
    std::snprintf(id, sizeof id, "{5A1B0000-0000-4000-8000-%012zu}", i);
    script_.CommandNames.push_back(name);
    script_.CommandIds.push_back(id);
    script_.LineFlags.push_back(flags);
    script_.Parameters.Items.push_back(id);
    for (auto& p : params) script_.Parameters.Items.push_back(p);
    return i;
  }
  ScriptBuilder& Disabled(const std::string& name, std::vector<std::string> params = {}) {
    Line(name, std::move(params), "C");
    return *this;
  }
  script::SetupScript& Script() { return script_; }
  script::SetupScript Build() {
    script::SetupScript s = script_;
    s.BuildIndexes();
    return s;
  }

 private:
  script::SetupScript script_;
};

}  // namespace wyx::exec::testing
