#include "core/platform/Platform.Text.h"

#include <gtest/gtest.h>

namespace Tablora {
namespace {

const char* const Emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

TEST(PlatformText, Utf16Lengths) {
  EXPECT_EQ(Utf16Length(""), 0u);
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length(Emoji), 2u);
  EXPECT_EQ(Utf16Length(std::string("a") + Emoji + "\xC3\xA9"), 4u);  // a, pair, é
  EXPECT_EQ(Utf16Length("\xFF\xFE"), 2u);  // malformed bytes count one each
}

TEST(PlatformText, IndexConversionsNeverSplitACharacter) {
  std::string S = std::string("a") + Emoji + "b";  // bytes: a(0) emoji(1..4) b(5)
  EXPECT_EQ(Utf16IndexToByteOffset(S, 0), 0u);
  EXPECT_EQ(Utf16IndexToByteOffset(S, 1), 1u);
  EXPECT_EQ(Utf16IndexToByteOffset(S, 2), 1u);  // inside the pair: its start
  EXPECT_EQ(Utf16IndexToByteOffset(S, 3), 5u);
  EXPECT_EQ(Utf16IndexToByteOffset(S, 99), S.size());
  EXPECT_EQ(ByteOffsetToUtf16Index(S, 1), 1u);
  EXPECT_EQ(ByteOffsetToUtf16Index(S, 3), 1u);  // inside the sequence
  EXPECT_EQ(ByteOffsetToUtf16Index(S, 5), 3u);
  EXPECT_EQ(ByteOffsetToUtf16Index(S, 6), 4u);
  EXPECT_EQ(Utf16Substr(S, 1, 2), Emoji);
  EXPECT_EQ(Utf16Substr(S, 1, 1), "");  // half a pair is not taken
  EXPECT_EQ(Utf16Substr(S, 3), "b");
}

TEST(PlatformText, CodePointsAndUtf16RoundTrip) {
  std::string S = std::string("x\xC3\xA9") + Emoji;
  size_t Pos = 0;
  EXPECT_EQ(NextCodePoint(S, Pos), U'x');
  EXPECT_EQ(NextCodePoint(S, Pos), U'\u00E9');
  EXPECT_EQ(NextCodePoint(S, Pos), U'\U0001F600');
  EXPECT_EQ(Pos, S.size());
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(S)), S);
  std::string Truncated = "\xF0\x9F";
  Pos = 0;
  EXPECT_EQ(NextCodePoint(Truncated, Pos), U'\uFFFD');
  EXPECT_EQ(Pos, 1u);
}

TEST(PlatformText, CaseMappingAndComparison) {
  EXPECT_EQ(UpperCase("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(LowerCase("\xC3\x84" "BC"), "\xC3\xA4" "bc");
  EXPECT_TRUE(SameText("Sheet1", "SHEET1"));
  EXPECT_TRUE(SameText("\xC3\x84pfel", "\xC3\xA4PFEL"));
  EXPECT_FALSE(SameText("a", "b"));
  EXPECT_TRUE(SameText("Gr\xC3\xBC\xC3\x9F" "e", "GR\xC3\x9C\xC3\x9F" "E"));  // ASCII prefix, then folded
  EXPECT_FALSE(SameText("ab", "ab\xC3\xA4"));
  EXPECT_FALSE(SameText("ab\xC3\xA4", "AB"));
  EXPECT_FALSE(SameText("abc", "ABCD"));
  EXPECT_LT(CompareText("apple", "Banana"), 0);
  EXPECT_EQ(Trim("  \tab c\n"), "ab c");
}

}  // namespace
}  // namespace Tablora
