// Machine profile values are bounded by what Windows keeps for them: a longer value is refused
// with an error that names the limit and does not repeat the value.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/profile.h"
#include "platform/win/result.h"

using namespace wyx::win;

namespace {

std::string Refusal(const std::string& text) {
  Profile p = DefaultProfile();
  try {
    ApplyProfileText(p, text, "machine.ini");
  } catch (const Error& e) {
    return e.what();
  }
  return {};
}

TEST(ProfileLimits, TextValuesUpToTheWindowsLimit) {
  struct Case {
    const char* section;
    const char* key;
    size_t limit;
  } cases[] = {
      {"User", "UserName", 256},     {"User", "ComputerName", 15}, {"User", "Domain", 255},
      {"User", "Owner", 256},        {"User", "Organization", 256}, {"Windows", "ServicePack", 127},
      {"Windows", "IEVersion", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string head = std::string("[") + c.section + "]\n" + c.key + "=";
    EXPECT_EQ(Refusal(head + std::string(c.limit, 'A') + "\n"), "");
    EXPECT_EQ(Refusal(head + std::string(c.limit + 1, 'A') + "\n"),
              "machine.ini:2: bad value for " + std::string(c.key) + ": longer than " + std::to_string(c.limit) +
                  " characters");
  }
  // Characters, not bytes: 256 two-byte letters make a user name Windows accepts.
  std::string name;
  for (int i = 0; i < 256; ++i) name += "\xC3\xA9";
  Profile p = DefaultProfile();
  ApplyProfileText(p, "[User]\nUserName=" + name + "\n", "machine.ini");
  EXPECT_EQ(p.user_name, name);
  EXPECT_EQ(p.owner, name);  // the owner still follows the user name
}

TEST(ProfileLimits, AHugeValueOrNameIsRefusedWithAShortMessage) {
  const std::string huge(4 << 20, 'x');
  for (const std::string& text : {"[User]\nUserName=" + huge + "\n", "[User]\nOwner=" + huge + "\n",
                                  "[User]\n" + huge + "=1\n", "[" + huge + "]\n", "[Drives]\nD=fixed,/" + huge + "\n",
                                  "[Windows]\nMajorVersion=" + huge + "\n"}) {
    const std::string message = Refusal(text);
    EXPECT_FALSE(message.empty());
    EXPECT_LT(message.size(), 200u) << message.substr(0, 200);
  }
}

}  // namespace
