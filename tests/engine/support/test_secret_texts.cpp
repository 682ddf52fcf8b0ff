// The command line as logs show it: every NAME=value preset whose name holds PASSWORD is masked
// whole however it was quoted, and nothing else of the text changes.
#include <gtest/gtest.h>

#include "engine/support/secret_texts.h"

namespace wyx::support {
namespace {

TEST(SecretTexts, PasswordPresetsOfTheCommandLineAreMasked) {
  struct Case {
    const char* tail;
    const char* masked;
  } cases[] = {
      {"/s PASSWORD=Sekr3tCmd1 ADMINPASSWORD=Pw2AdminQ /l=T",
       "/s PASSWORD=********** ADMINPASSWORD=********** /l=T"},
      // Quoted whole, quoted value, a name with a blank, an escaped quote inside the value.
      {"\"DbPassword=a b\" X=1", "DbPassword=********** X=1"},
      {"MyPassWord2=\"x y\" /s", "MyPassWord2=********** /s"},
      {"\"my password=p w\"", "\"my password=**********\""},
      {"PASSWORD=\"a \\\" b\" Z=2", "PASSWORD=********** Z=2"},
      {"PASSWORD=", "PASSWORD=**********"},
      // Only a preset's name decides: a value, a switch or a bare word holding it stays.
      {"HINT=password -PASSWORD=kept /PASSWORD=kept password", "HINT=password -PASSWORD=kept /PASSWORD=kept password"},
      // Without a secret, or around it, the text stays byte for byte (blanks, tabs, quoting).
      {"/s   X=\"1\"\tY=2 ", "/s   X=\"1\"\tY=2 "},
      {"  A=\"q\"   PASSWORD=s   B=2  ", "  A=\"q\"   PASSWORD=**********   B=2  "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedCommandLine(c.tail), c.masked) << c.tail;
}

TEST(SecretTexts, ShownValuesMaskSecretNamesAndTheCommandLine) {
  EXPECT_EQ(ShownVariableValue("DBPASSWORD", "s3cret"), kSecretMask);
  EXPECT_EQ(ShownVariableValue("cmdline", "/s PASSWORD=x"), "/s PASSWORD=**********");
  EXPECT_EQ(ShownVariableValue("CMDLINE2", "PASSWORD=x"), "PASSWORD=x");
  EXPECT_EQ(ShownVariableValue("USER", "sa"), "sa");
}

}  // namespace
}  // namespace wyx::support
