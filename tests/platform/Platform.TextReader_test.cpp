#include "core/platform/Platform.TextReader.h"

#include <cstring>

#include <gtest/gtest.h>

namespace Tablora {
namespace {

// Hands out one byte a read, so that every character straddles reads.
class TTrickleStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  size_t Read(void* ABuffer, size_t ACount) override { return TMemoryStream::Read(ABuffer, ACount ? 1 : 0); }
};

const std::string Fffd = "\xEF\xBF\xBD";

TEST(TextReader, DecodesEveryEncodingAndReplacesBadBytes) {
  struct Case {
    std::string Bytes, Text;
  };
  for (const Case& C : {
           Case{"", ""},
           {"plain, text\r\n", "plain, text\r\n"},
           {"\xEF\xBB\xBF" "A1", "A1"},
           {"\xEF\xBB\xBF", ""},
           {"\xEF\xBB", Fffd},  // a cut mark is no mark
           {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
           {std::string("\xFF\xFE" "A\0\xE9\0", 6), "A\xC3\xA9"},
           {std::string("\xFE\xFF\0A\0\xE9", 6), "A\xC3\xA9"},
           {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},  // surrogate pair
           {std::string("\xFF\xFE\x3D\xD8" "A\0", 6), Fffd + "A"},            // lone high surrogate
           {std::string("\xFF\xFE\x00\xDE" "A\0", 6), Fffd + "A"},            // lone low surrogate
           {std::string("\xFF\xFE\x3D\xD8", 4), Fffd},                        // high surrogate at the end
           {std::string("\xFF\xFE" "A\0B", 5), "A" + Fffd},                   // odd last byte
           {std::string("a\0b", 3), std::string("a\0b", 3)},
           {"x\xC3", "x" + Fffd},
           {"\xE2\x82" "A", Fffd + "A"},              // cut sequence: one replacement
           {"\xC0\xAF", Fffd + Fffd},                 // overlong
           {"\xED\xA0\x80", Fffd + Fffd + Fffd},      // encoded surrogate
           {"\xF4\x90\x80\x80", Fffd + Fffd + Fffd + Fffd},  // beyond U+10FFFF
           {"\x80\xBF" "z\xFE", Fffd + Fffd + "z" + Fffd},
       }) {
    SCOPED_TRACE(testing::PrintToString(C.Bytes));
    EXPECT_EQ(DecodeText(C.Bytes), C.Text);
    TTrickleStream Trickle(C.Bytes);
    TStreamTextReader Reader(Trickle);
    EXPECT_EQ(Reader.ReadToEnd(), C.Text);
  }
}

TEST(TextReader, ChunksEndOnCharacterBoundaries) {
  std::string Text;
  for (int I = 0; I < 500; ++I) Text += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  std::u16string Units = u"\uFEFF";
  for (int I = 0; I < 500; ++I) Units += u"a\u00E9\u20AC\U0001F600";
  std::string Le, Be;
  for (char16_t U : Units) {
    Le += static_cast<char>(U & 0xFF);
    Le += static_cast<char>(U >> 8);
    Be += static_cast<char>(U >> 8);
    Be += static_cast<char>(U & 0xFF);
  }
  for (const std::string* Bytes : {&Text, &Le, &Be}) {
    TMemoryStream Stream(*Bytes);
    TStreamTextReader Reader(Stream, 17);
    std::string All, Chunk;
    while (Reader.ReadChunk(Chunk)) {
      ASSERT_FALSE(Chunk.empty());
      EXPECT_EQ(DecodeText(Chunk), Chunk);  // valid on its own
      All += Chunk;
    }
    EXPECT_EQ(All, Text);
  }
}

}  // namespace
}  // namespace Tablora
