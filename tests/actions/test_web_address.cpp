// The authority parse that keeps user parts out of shown addresses.
#include "actions/web_address.h"

#include <gtest/gtest.h>

namespace wyx::actions {
namespace {

TEST(WebAddress, UserPartTakenOutWhateverTheShape) {
  struct Case {
    const char *in, *out, *userInfo;
    bool had;
  } cases[] = {
      {"http://user:secret@127.0.0.1:1?f=web1.7zip", "http://127.0.0.1:1?f=web1.7zip", "user:secret", true},
      {"http://user:sec@ret@host/x", "http://host/x", "user:sec@ret", true},
      {"user:sec@ret@host", "host", "user:sec@ret", true},
      {"user:pw@host/x@y", "host/x@y", "user:pw", true},
      {"//u:p@h/x", "//h/x", "u:p", true},
      {"HTTPS://u:p@h", "HTTPS://h", "u:p", true},
      {"svn+ssh://u@h:22/r", "svn+ssh://h:22/r", "u", true},
      {"http://u:p@[::1]:80/", "http://[::1]:80/", "u:p", true},
      {"http://[fe80::1%25eth0]/a@b", "http://[fe80::1%25eth0]/a@b", "", false},
      {"http://@h/", "http://h/", "", true},
      {"http://u%40x:p%3A@h/", "http://h/", "u%40x:p%3A", true},
      {"http://host?x=a@b", "http://host?x=a@b", "", false},
      {"http://host#a@b", "http://host#a@b", "", false},
      {"http://host/path@x:y", "http://host/path@x:y", "", false},
      {"file:///C:/a@b", "file:///C:/a@b", "", false},
      {"1http://u:p@h/", "1http://h/", "u:p", true},
      {"host/x?u=a:b@c", "host/x?u=a:b@c", "", false},
      {"", "", "", false},
      {"@", "", "", true},
  };
  for (const auto& c : cases) {
    const AddressParts parts = SplitAddressUserInfo(c.in);
    EXPECT_EQ(parts.withoutUserInfo, c.out) << c.in;
    EXPECT_EQ(parts.userInfo, c.userInfo) << c.in;
    EXPECT_EQ(parts.hadUserInfo, c.had) << c.in;
    EXPECT_EQ(AddressWithoutUserInfo(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace wyx::actions
