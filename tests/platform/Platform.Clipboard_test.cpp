#include "core/platform/Platform.Clipboard.h"

#include <gtest/gtest.h>

namespace Tablora {
namespace {

TEST(PlatformClipboard, NamedFormatsAndBlocks) {
  std::string Text;
  SetClipboardBackend(nullptr);
  EXPECT_EQ(ClipboardFormatId("HTML Format"), 0u);
  EXPECT_FALSE(ClipboardSetText("x"));

  TMemoryClipboard Clipboard;
  SetClipboardBackend(&Clipboard);
  const TClipboardFormat Html = ClipboardFormatId("HTML Format");
  EXPECT_NE(Html, 0u);
  EXPECT_NE(Html, ClipboardTextFormat);
  EXPECT_EQ(ClipboardFormatId("HTML Format"), Html);
  EXPECT_NE(ClipboardFormatId("PNG"), Html);

  EXPECT_TRUE(ClipboardSetText("\xC3\xA9t\xC3\xA9"));
  EXPECT_TRUE(ClipboardGetText(Text));
  EXPECT_EQ(Text, "\xC3\xA9t\xC3\xA9");
  EXPECT_FALSE(Clipboard.IsOpen());

  // Writing needs an open clipboard; opening twice fails.
  EXPECT_FALSE(Clipboard.SetData(Html, {1}));
  ASSERT_TRUE(Clipboard.Open());
  EXPECT_FALSE(Clipboard.Open());
  EXPECT_TRUE(Clipboard.SetData(Html, {1, 0, 2}));
  std::vector<uint8_t> Block;
  EXPECT_TRUE(Clipboard.GetData(Html, Block));
  EXPECT_EQ(Block, (std::vector<uint8_t>{1, 0, 2}));
  Clipboard.Close();
  SetClipboardBackend(nullptr);
}

}  // namespace
}  // namespace Tablora
