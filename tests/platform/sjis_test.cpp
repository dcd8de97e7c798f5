#include <gtest/gtest.h>

#include "platform/sjis.h"

// "主人公" in Shift-JIS.
static const char kHero[] = "\x8E\xE5\x90\x6C\x8C\xF6";
// "表" ends with 0x5C ('\') and "ソ" with 0x5C too; "ー" is 0x81 0x5B ('[').
static const char kHyo[] = "\x95\x5C";

TEST(Sjis, LeadBytes) {
  EXPECT_FALSE(SjisIsLeadByte(0x80));
  EXPECT_TRUE(SjisIsLeadByte(0x81));
  EXPECT_TRUE(SjisIsLeadByte(0x9F));
  EXPECT_FALSE(SjisIsLeadByte(0xA0));
  EXPECT_FALSE(SjisIsLeadByte(0xDF));
  EXPECT_TRUE(SjisIsLeadByte(0xE0));
  EXPECT_TRUE(SjisIsLeadByte(0xFC));
  EXPECT_FALSE(SjisIsLeadByte(0xFD));
}

TEST(Sjis, FindStepsOverTrailBytes) {
  std::string text = std::string("a") + kHyo + "\\b";
  EXPECT_EQ(SjisFind(text, '\\'), 3u);  // not the trail byte at 2
  EXPECT_EQ(SjisCharLength(text, 1), 2u);
  EXPECT_EQ(SjisCharLength("\x95", 0), 1u);  // a lead byte at the very end stands alone
  EXPECT_EQ(SjisFind(text, 'z'), std::string_view::npos);
}

TEST(Sjis, ConvertsBothWays) {
  EXPECT_EQ(SjisToUtf8(kHero), "主人公");
  EXPECT_EQ(Utf8ToSjis("主人公"), kHero);
  EXPECT_EQ(SjisToUtf8(std::string("x") + kHyo), "x表");
  // Broken input is replaced, never dropped silently or over-read.
  EXPECT_EQ(SjisToUtf8("a\x85\x40z"), "a?z");
  EXPECT_EQ(SjisToUtf8("ab\x95"), "ab?");
  EXPECT_EQ(Utf8ToSjis("a\xff" "b"), "a?b");
}

TEST(Sjis, EqualNoCaseFoldsAsciiOnly) {
  EXPECT_TRUE(SjisEqualNoCase("Start.ZVS", "start.zvs"));
  EXPECT_FALSE(SjisEqualNoCase("start.zvs", "start.zvt"));
  // 0x83 0x41 ("ア") and 0x83 0x61 ("ヂ") differ only in a trail byte that looks like a letter.
  EXPECT_FALSE(SjisEqualNoCase("\x83\x41", "\x83\x61"));
  EXPECT_TRUE(SjisEqualNoCase(std::string(kHero) + "A", std::string(kHero) + "a"));
}

TEST(Sjis, Utf8IsRecognised) {
  const struct {
    const char* what;
    std::string text;
    bool utf8;
  } cases[] = {
      // The byte-order mark alone decides.
      {"mark only", "\xEF\xBB\xBF", true},
      {"mark then Shift-JIS", "\xEF\xBB\xBF\x82\xA0", true},
      // Valid UTF-8 with a three- or four-byte character.
      {"hiragana", "a\xE3\x81\x82", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      // Not UTF-8: plain ASCII, only two-byte characters, broken sequences.
      {"empty", "", false},
      {"ascii", "StrOut(\"x\")", false},
      {"two bytes only", "\xC3\xA9", false},
      {"cut at the end", "\xE3\x81\x82\xE3\x81", false},
      {"bad continuation", "\xE3\x81\x82\xE3\x41\x82", false},
      {"Shift-JIS hiragana", "\x82\xA0\x82\xA2", false},
      {"Shift-JIS kanji", "\x93\xFA\x96\x7B\x8C\xEA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextLooksLikeUtf8(c.text), c.utf8);
  }
}
