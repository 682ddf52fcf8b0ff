// The maker's addresses: the update page carries the version as one query value.
#include <gtest/gtest.h>

#include "statement/core/web_links.h"

namespace vtm::core {
namespace {

// Each case pairs a stored version with the query value expected after base. Spaces, '&', '=', '#'
// and '/' are percent-encoded, so a version cannot add a parameter or a fragment. A non-ASCII
// letter becomes its UTF-8 bytes, so 'ü' is sent as %C3%BC. An empty version leaves the address
// ending at "user_version=".
TEST(WebLinks, UpdatePageCarriesTheVersionQueryEncoded) {
  const std::string base = std::string(kMakerWebAddress) + "/sc/update/update.php?user_version=";
  struct Case {
    const char* version;
    const char* sent;
  } cases[] = {
      {"10.1.30.190", "10.1.30.190"},
      {kNoVersionInformation, "No%20version%20information%20found"},
      {"1.0&admin=1#x", "1.0%26admin%3D1%23x"},
      {"2.0 beta/ü", "2.0%20beta%2F%C3%BC"},
      {"", ""},
  };
  // Streaming c.version names the failing case, since every case shares one assertion.
  for (const Case& c : cases) EXPECT_EQ(UpdatePageUrl(c.version), base + c.sent) << c.version;
}

TEST(WebLinks, HomePageAndVersionText) {
  EXPECT_EQ(HomePageUrl(), std::string(kMakerWebAddress) + "/index.html");
  EXPECT_EQ(FileVersionText("10.1.30.190"), "10.1.30.190");
  EXPECT_EQ(FileVersionText(""), "No version information found");
  EXPECT_FALSE(AppFileVersion().empty());
}

}  // namespace
}  // namespace vtm::core
