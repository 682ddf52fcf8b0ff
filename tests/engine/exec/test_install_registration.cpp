// The guards of the product's registration: which cache folders a removal may take, and the
// version numbers of the uninstall entry.
#include <gtest/gtest.h>

#include "engine/exec/services/install_registration.h"

namespace wyx::exec {
namespace {

constexpr const char* kCode = "{E2E0C0DE-1111-4222-8333-444455556666}";
constexpr const char* kRoot = "C:\\Users\\tester\\AppData\\Local\\";

TEST(CacheFolderRefusal, OnlyABracedGuidFolderInsideTheRootWithATitle) {
  struct Case {
    const char* root;
    const char* revision;
    const char* product;
    const char* title;
    bool allowed;
  };
  const Case cases[] = {
      {kRoot, kCode, kCode, "Tollmark", true},
      {kRoot, "", kCode, "Tollmark", false},                  // the cache root itself
      {kRoot, "..", kCode, "Tollmark", false},                // out of the root
      {kRoot, "{E2E0C0DE-1111}", kCode, "Tollmark", false},   // not a whole GUID
      {kRoot, "E2E0C0DE-1111-4222-8333-444455556666", kCode, "Tollmark", false},  // no braces
      {kRoot, "{E2E0C0DE-1111-4222-8333-44445555666G}", kCode, "Tollmark", false},
      {kRoot, kCode, "{not a guid}", "Tollmark", false},
      {kRoot, kCode, kCode, "", false},
      {kRoot, kCode, kCode, "\\\\", false},                   // the Uninstall key itself
      {"", kCode, kCode, "Tollmark", false},                  // no drive
  };
  for (const auto& c : cases)
    EXPECT_EQ(CacheFolderRefusal(c.root, c.revision, c.product, c.title).empty(), c.allowed)
        << c.root << " " << c.revision << " " << c.product << " '" << c.title << "'";
}

TEST(VersionPart, NumbersOrZero) {
  struct Case {
    const char* version;
    int index;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"2.5.1", 0, 2},  {"2.5.1", 1, 5},  {"2.5.1", 2, 1}, {"2", 1, 0},       {"", 0, 0},
      {"2.x.1", 1, 0},  {"x.5", 0, 0},    {"2.5b", 1, 0},  {"-1.2", 0, 0},    {"99999999999.1", 0, 0},
      {"10.04", 1, 4},  {"2..1", 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionPart(c.version, c.index), c.expected) << c.version << " " << c.index;
}

}  // namespace
}  // namespace wyx::exec
