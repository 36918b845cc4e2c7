#include "core/platform/Platform.Base64.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace Tablora {
namespace {

std::vector<uint8_t> Bytes(std::string_view S) { return std::vector<uint8_t>(S.begin(), S.end()); }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  struct Case {
    const char* Plain;
    const char* Encoded;
  };
  for (const Case& C : {Case{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}}) {
    SCOPED_TRACE(C.Plain);
    EXPECT_EQ(Base64Encode(std::string_view(C.Plain)), C.Encoded);
    std::vector<uint8_t> Out;
    EXPECT_TRUE(TryBase64Decode(C.Encoded, Out));
    EXPECT_EQ(Out, Bytes(C.Plain));
  }
}

TEST(Base64, BreaksLinesAt76Characters) {
  EXPECT_EQ(Base64Encode(std::string(57, 'x')).size(), 76u);  // exactly one line, no break
  const std::string Two = Base64Encode(std::string(58, 'x'));
  ASSERT_EQ(Two.size(), 76u + 2 + 4);
  EXPECT_EQ(Two.substr(76, 2), "\r\n");
  EXPECT_EQ(Two.find("\r\n", 78), std::string::npos);

  std::vector<uint8_t> All(1000);
  for (size_t I = 0; I < All.size(); ++I) All[I] = static_cast<uint8_t>(I * 7);
  const std::string Text = Base64Encode(All);
  for (size_t At = 0; At < Text.size(); At += 78)
    EXPECT_EQ(std::min(Text.find("\r\n", At), Text.size()) - At, std::min<size_t>(76, Text.size() - At));
  std::vector<uint8_t> Back;
  EXPECT_TRUE(TryBase64Decode(Text, Back));
  EXPECT_EQ(Back, All);
}

TEST(Base64, JsonEscapedFormIsTheLineFormEscaped) {
  for (size_t Size : {0, 1, 2, 3, 56, 57, 58, 3647, 3648, 3649, 10000}) {
    SCOPED_TRACE(Size);
    std::vector<uint8_t> Bytes(Size);
    for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<uint8_t>(I % 7 == 0 ? 0xFF : I * 37);
    std::string Expected;
    for (char C : Base64Encode(Bytes)) Expected += C == '/' ? "\\/" : C == '\r' ? "\\r" : C == '\n' ? "\\n" : std::string(1, C);
    std::string Out = "x";
    Base64AppendJsonEscaped(Out, Bytes.data(), Bytes.size());
    EXPECT_EQ(Out, "x" + Expected);
  }
}

TEST(Base64, RefusesWhatNoEncoderWrites) {
  std::vector<uint8_t> Out;
  EXPECT_TRUE(TryBase64Decode("Zm9v\r\nYmFy\n", Out));
  EXPECT_EQ(Out, Bytes("foobar"));
  EXPECT_TRUE(TryBase64Decode("Zm8", Out));  // padding may be left off
  EXPECT_EQ(Out, Bytes("fo"));
  for (const char* Bad : {"Zm9v!", "Zg=a", "Zg===", "Z", "Zm9vY", "Zm9v=", "Zg=\r\n=x", "Zm=8"}) {
    SCOPED_TRACE(Bad);
    Out = {1};
    EXPECT_FALSE(TryBase64Decode(Bad, Out));
    EXPECT_TRUE(Out.empty());
  }
}

}  // namespace
}  // namespace Tablora
