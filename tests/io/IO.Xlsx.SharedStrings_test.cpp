#include <gtest/gtest.h>

#include <string>

#include "core/io/xlsx/IO.Xlsx.Reader.h"
#include "core/io/xlsx/IO.Xml.Internal.h"

using namespace Tablora;

TEST(XlsxSharedStringTable, PlainTextsAreInternedRichOnesNot) {
  TSharedStringTable T;
  EXPECT_EQ(T.Add("a"), 0);
  EXPECT_EQ(T.Add("a"), 1);
  EXPECT_EQ(T.FindOrAdd("a"), 0);
  EXPECT_EQ(T.FindOrAdd("A"), 2);
  TRichStringRun Run;
  Run.Text = "x";
  EXPECT_EQ(T.AddRich({Run}, "x"), 3);
  EXPECT_EQ(T.FindOrAdd("x"), 4);
  EXPECT_EQ(T.FindOrAdd(""), 5);
  EXPECT_EQ(T.FindOrAdd(""), 5);
  EXPECT_THROW(T.GetItem(6), Exception);
  T.Clear();
  EXPECT_EQ(T.Count(), 0);
  EXPECT_EQ(T.Add("b"), 0);
}

TEST(XlsxSharedStringsPart, OneItemPerSi) {
  TSharedStringTable T;
  TXlsxReader::ReadSharedStringsPart(
      "<sst><si><t>plain_x0021_</t></si>\n"
      "<si><r><t>one</t></r></si>"
      "<si><r><rPr><b val=\"0\"/><color indexed=\"2\"/></rPr><t>one</t></r></si>"
      "<si><r><t xml:space=\"preserve\">Hello </t></r><r><rPr><i/></rPr><t>World</t></r><r><t></t></r></si>"
      "<si><rPh><t>phonetic</t></rPh></si></sst>",
      T);
  ASSERT_EQ(T.Count(), 5);
  EXPECT_EQ(T.GetItem(0).Text, "plain!");
  EXPECT_FALSE(T.GetItem(1).IsRich);
  EXPECT_EQ(T.GetItem(1).Text, "one");
  const TSharedStringItem& Rich = T.GetItem(2);
  ASSERT_TRUE(Rich.IsRich);
  EXPECT_TRUE(Rich.Runs[0].HasBold);
  EXPECT_FALSE(Rich.Runs[0].Font.Bold);
  EXPECT_TRUE(Rich.Runs[0].HasColor);
  EXPECT_EQ(Rich.Runs[0].Font.Color.ARGB, 0xFFFF0000u);
  EXPECT_FALSE(Rich.Runs[0].HasItalic);
  const TSharedStringItem& Two = T.GetItem(3);
  EXPECT_EQ(Two.Runs.size(), 2u);
  EXPECT_EQ(Two.Text, "Hello World");
  EXPECT_EQ(T.GetItem(4).Text, "");
}

TEST(XlsxSharedStringsPart, MoreStringsThanTheLimitAreRefused) {
  TSharedStringTable T;
  TXlsxReadLimits Limits;
  Limits.MaxSharedStrings = 2;
  EXPECT_NO_THROW(TXlsxReader::ReadSharedStringsPart("<sst><si/><si/></sst>", T, Limits));
  EXPECT_THROW(TXlsxReader::ReadSharedStringsPart("<sst><si/><si/><si/></sst>", T, Limits), EXmlError);
}
