#include "core/model/RangeIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace Tablora {
namespace {

// Against a plain scan, over ranges of every shape: small, tall, wide,
// whole columns and rows, several per item, in any order.
TEST(RangeIndex, FindsWhatAPlainScanFinds) {
  std::mt19937 Random(7);
  auto Pick = [&](int32_t Low, int32_t High) { return std::uniform_int_distribution<int32_t>(Low, High)(Random); };
  for (int Round = 0; Round < 20; ++Round) {
    SCOPED_TRACE(Round);
    std::vector<std::pair<TCellRange, int32_t>> Ranges;
    const int32_t Count = Pick(0, 120);
    for (int32_t I = 0; I < Count; ++I) {
      const int32_t Col = Pick(1, 40), Row = Pick(1, 200);
      TCellRange R{Col, Row, Col + Pick(0, 5), Row + Pick(0, 30)};
      if (I % 17 == 0) R = TCellRange{Col, 1, Col, MaxRows};
      if (I % 23 == 0) R = TCellRange{1, Row, MaxColumns, Row};
      if (I % 2) std::swap(R.StartRow, R.EndRow);  // not normalised
      Ranges.emplace_back(R, Pick(0, Count / 2 + 1));
    }
    TRangeIndex Index;
    for (const auto& [R, Item] : Ranges) Index.Add(R, Item);
    Index.Build();
    for (int32_t Probe = 0; Probe < 400; ++Probe) {
      const int32_t Col = Pick(1, 50), Row = Pick(1, 260);
      std::vector<int32_t> Expected;
      for (const auto& [R, Item] : Ranges)
        if (R.Contains(Col, Row) && std::find(Expected.begin(), Expected.end(), Item) == Expected.end())
          Expected.push_back(Item);
      std::sort(Expected.begin(), Expected.end());
      const auto Found = Index.Find(Col, Row);
      ASSERT_EQ(std::vector<int32_t>(Found.begin(), Found.end()), Expected) << TCellAddress{Col, Row}.ToA1();
      EXPECT_EQ(Index.FindFirst(Col, Row), Expected.empty() ? -1 : Expected.front());
      EXPECT_EQ(Index.Contains(Col, Row), !Expected.empty());
    }
  }
}

// Deeply nested ranges: too many items to spell out per column segment.
TEST(RangeIndex, NestedRanges) {
  TRangeIndex Index;
  constexpr int32_t Count = 1200;
  for (int32_t I = 0; I < Count; ++I) Index.Add(TCellRange{I + 1, 1, 2 * Count - I, 10 + I % 3}, Count - 1 - I);
  Index.Build();
  for (int32_t Col : {1, 2, 600, Count, Count + 1, 2 * Count, 2 * Count + 1}) {
    for (int32_t Row : {1, 10, 11, 12, 13}) {
      SCOPED_TRACE((TCellAddress{Col, Row}.ToA1()));
      std::vector<int32_t> Expected;
      for (int32_t I = Count - 1; I >= 0; --I)
        if (Col >= I + 1 && Col <= 2 * Count - I && Row <= 10 + I % 3) Expected.push_back(Count - 1 - I);
      const auto Found = Index.Find(Col, Row);
      EXPECT_EQ(std::vector<int32_t>(Found.begin(), Found.end()), Expected);
    }
  }
}

}  // namespace
}  // namespace Tablora
