// Code page 1252 converts as on Windows: its five unassigned bytes become the C1 controls of the
// same number and back, so scripts and language files keep every byte. And the search for the
// bytes that need converting at all.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "engine/script/code_page.h"
#include "engine/script/message_table.h"
#include "engine/script/setup_script.h"

namespace ws = wyx::script;

namespace {

// The five unassigned bytes between assigned neighbours (0x80 euro, 0x82, 0x8C, 0x8E, 0x9C, 0x9E).
const std::string kBytes = "\x80\x81\x82\x8C\x8D\x8E\x8F\x90\x9C\x9D\x9E";
const std::string kUtf8 =
    "\xE2\x82\xAC" "\xC2\x81" "\xE2\x80\x9A" "\xC5\x92" "\xC2\x8D" "\xC5\xBD" "\xC2\x8F" "\xC2\x90" "\xC5\x93" "\xC2\x9D"
    "\xC5\xBE";

}  // namespace

TEST(CodePage1252, ScriptTextsRoundTripByteForByte) {
  ws::SetupScript s;
  s.CodePage = 1252;
  s.ProductTitle = "T" + kUtf8;
  s.CompanyName = "C:\\src\\" + kUtf8 + ".wys";
  const std::string overlay = ws::FormatScriptOverlay(s);
  EXPECT_NE(overlay.find("\r\nT" + kBytes + "\r\n"), std::string::npos);
  EXPECT_NE(overlay.find("\r\nC:\\src\\" + kBytes + ".wys\r\n"), std::string::npos);
  const ws::SetupScript back = ws::ParseScriptOverlayText(overlay);
  EXPECT_EQ(back.ProductTitle, "T" + kUtf8);
  EXPECT_EQ(back.CompanyName, s.CompanyName);
  EXPECT_EQ(ws::FormatScriptOverlay(back), overlay);
}

TEST(CodePage1252, EveryByteConvertsAsIconvHasIt) {
  // Every byte from 0x80 up, in a value and in a list item: UTF-8 as iconv converts the whole
  // text at once (the unassigned bytes as Windows converts them), and written back byte for byte.
  std::string bytes, expected;
  iconv_t cd = iconv_open("UTF-8", "CP1252");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x80; b <= 0xFF; ++b) {
    bytes += static_cast<char>(b);
    if (ws::IsCp1252Unassigned(static_cast<unsigned char>(b))) {
      expected += "\xC2" + std::string(1, static_cast<char>(b));
      continue;
    }
    char in = static_cast<char>(b), out[8];
    char* src = &in;
    char* dst = out;
    std::size_t srcLeft = 1, dstLeft = sizeof out;
    ASSERT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<std::size_t>(-1)) << b;
    expected.append(out, sizeof out - dstLeft);
  }
  iconv_close(cd);
  ws::SetupScript s;
  s.CodePage = 1252;
  s.ProductTitle = "a" + expected + "z";
  s.PluginCommands = {expected, "plain", expected + expected};
  const std::string overlay = ws::FormatScriptOverlay(s);
  EXPECT_NE(overlay.find("\r\na" + bytes + "z\r\n"), std::string::npos);
  EXPECT_NE(overlay.find("\r\n" + bytes + "\r\nplain\r\n" + bytes + bytes + "\r\n$\r\n"), std::string::npos);
  const ws::SetupScript back = ws::ParseScriptOverlayText(overlay);
  EXPECT_EQ(back.ProductTitle, s.ProductTitle);
  EXPECT_EQ(back.PluginCommands, s.PluginCommands);
  EXPECT_EQ(ws::FormatScriptOverlay(back), overlay);
}

TEST(FindNonAscii, FindsTheFirstHighByteWhereverItStands) {
  for (std::size_t n = 0; n <= 150; ++n) {
    std::string text(n, 'a');
    EXPECT_EQ(ws::FindNonAscii(text), std::string::npos) << n;
    EXPECT_TRUE(ws::IsAscii(text));
    for (std::size_t at = 0; at < n; ++at) {
      std::string one = text;
      one[at] = '\x80';
      if (at + 1 < n) one.back() = '\xFF';  // a later one is not the first
      EXPECT_EQ(ws::FindNonAscii(one), at) << n << " " << at;
      EXPECT_FALSE(ws::IsAscii(one));
    }
  }
}

TEST(CodePage1252, LanguageBlocksKeepTheUnassignedBytes) {
  // The first block and a French block are both read in code page 1252.
  std::string block;
  for (int i = 1; i <= 115; ++i) block += (i == 2 ? "x" + kBytes : "l" + std::to_string(i)) + "\r\n";
  for (const char* user : {"", "French"}) {
    ws::TMessageTable t;
    const std::string file = std::string(user).empty() ? block : block + "French\r\n" + block;
    ASSERT_EQ(ws::LoadLanguageText(file, user, t), ws::LanguageLoad::Loaded) << user;
    EXPECT_EQ(t.msgSetupResourceNotFound, "x" + kUtf8) << user;
  }
}
