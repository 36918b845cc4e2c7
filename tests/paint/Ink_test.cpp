#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/paint/Ink.h"

using namespace Tablora;

namespace {

std::string Ink(const std::string& Traces, const std::string& Definitions = "") {
  return "<inkml:ink xmlns:inkml=\"http://www.w3.org/2003/InkML\">" + Definitions + Traces + "</inkml:ink>";
}

std::string Trace(const std::string& Text) { return "<inkml:trace>" + Text + "</inkml:trace>"; }

}  // namespace

TEST(Ink, DecodesTraceModes) {
  struct TCase {
    std::string Text;
    std::vector<TInkPoint> Points;
  };
  const TCase Cases[] = {
      {"10 20, '1 '2, 3 4", {{10, 20}, {11, 22}, {14, 26}}},
      {"0 0, \"1 \"1, 1 1", {{0, 0}, {1, 1}, {3, 3}}},
      {"-5 - 5, !7 1.5", {{-5, 5}, {7, 1}}},  // "1.5" is the numbers 1 and 5; the 5 waits for a partner
      {"1 2 3 4 5", {{1, 2}, {3, 4}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TInkData Data;
    EXPECT_TRUE(ParseInkMl(Ink(Trace(C.Text)), Data));
    ASSERT_EQ(Data.Strokes.size(), 1u);
    EXPECT_EQ(Data.Strokes[0].Points, C.Points);
  }
}

TEST(Ink, ChannelsAndDroppedTraces) {
  TInkData Data;
  const std::string Format =
      "<inkml:definitions><inkml:context><inkml:traceFormat><inkml:channel name=\"X\"/><inkml:channel name=\"Y\"/>"
      "<inkml:channel name=\"F\"/></inkml:traceFormat></inkml:context></inkml:definitions>";
  EXPECT_TRUE(ParseInkMl(Ink(Trace("1 2 99, 3 4 98") + Trace("5 6"), Format), Data));
  ASSERT_EQ(Data.Strokes.size(), 1u);  // the one-point trace is dropped
  EXPECT_EQ(Data.Strokes[0].Points, (std::vector<TInkPoint>{{1, 2}, {3, 4}}));
  EXPECT_FALSE(ParseInkMl(Ink(Trace("1 1") + "<inkml:traceGroup>" + Trace("1 1, 2 2") + "</inkml:traceGroup>"), Data));
  EXPECT_FALSE(ParseInkMl("", Data));
  EXPECT_THROW(ParseInkMl("<ink><trace>", Data), EXmlError);
}

TEST(Ink, BrushProperties) {
  struct TCase {
    std::string Properties;
    double WidthCm;
    uint32_t Color;
    bool Highlighter;
  };
  const TCase Cases[] = {
      {"<brushProperty name=\"width\" value=\"1,5\" units=\"mm\"/><brushProperty name=\"color\" value=\"#FF0000\"/>",
       0.15, 0x0000FF, false},
      {"<brushProperty name=\"Width\" value=\"0.2\" units=\"cm\"/><brushProperty name=\"color\" value=\"#FFFF\"/>"
       "<brushProperty name=\"rasterOp\" value=\"maskpen\"/>",
       0.2, 0, true},
      {"<brushProperty name=\"width\" value=\"wide\"/>", 0.053, 0, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Properties);
    TInkData Data;
    ParseInkMl(Ink(Trace("0 0, 1 1"), "<definitions><brush>" + C.Properties +
                                           "</brush><channelProperties><channelProperty channel=\"x\" "
                                           "name=\"resolution\" value=\"2540\"/></channelProperties></definitions>"),
               Data);
    EXPECT_DOUBLE_EQ(Data.Brush.WidthCm, C.WidthCm);
    EXPECT_EQ(Data.Brush.Color, C.Color);
    EXPECT_EQ(Data.Brush.Highlighter, C.Highlighter);
    EXPECT_DOUBLE_EQ(Data.Brush.HeightCm, 0.001);
    EXPECT_DOUBLE_EQ(Data.Brush.Resolution, 2540);
  }
}

TEST(Ink, PointsAreCapped) {
  std::string Text;
  for (int I = 0; I < 50; ++I) Text += "1 1,";
  TInkData Data;
  EXPECT_TRUE(ParseInkMl(Ink(Trace(Text) + Trace(Text)), Data, 60));
  ASSERT_EQ(Data.Strokes.size(), 2u);
  EXPECT_EQ(Data.Strokes[0].Points.size(), 50u);
  EXPECT_EQ(Data.Strokes[1].Points.size(), 10u);
}
