#include "core/platform/Platform.Collation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/platform/Platform.Text.h"

namespace Tablora {
namespace {

// Sorted as CollateText orders, ties in byte order.
void ExpectCollationOrder(const std::vector<std::string>& Sorted, bool IgnoreCase) {
  for (size_t I = 1; I < Sorted.size(); ++I) {
    const std::string& A = Sorted[I - 1];
    const std::string& B = Sorted[I];
    const int C = CollateText(A, B, IgnoreCase);
    EXPECT_TRUE(C < 0 || (C == 0 && A <= B)) << "'" << A << "' before '" << B << "'";
  }
}

TEST(PlatformCollation, SortsAsCollateText) {
  const std::vector<std::string> Mixed = {"zebra",
                                          "éclair",
                                          "Eclair",
                                          "apple",
                                          "Zebra",
                                          "10",
                                          "9",
                                          "straße",
                                          "STRASSE",
                                          "\xC3",
                                          "日本",
                                          "a b",
                                          "\x01"
                                          "a",
                                          "ä",
                                          "Ä",
                                          "",
                                          "a-b",
                                          "ab",
                                          "a_b",
                                          "A",
                                          "~",
                                          "!",
                                          "a\tb"};
  struct TCase {
    const char* Name;
    std::vector<std::string> Texts;
    bool IgnoreCase;
    std::vector<std::string> Expected;  // when given
  } Cases[] = {
      {"not byte order", {"zebra", "éclair", "apple"}, true, {"apple", "éclair", "zebra"}},
      {"case ties in byte order", {"b", "B", "a", "A"}, true, {"A", "a", "B", "b"}},
      {"case counts", {"b", "B", "a", "A"}, false, {"a", "A", "b", "B"}},
      {"mixed", Mixed, true, {}},
      {"mixed with case", Mixed, false, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Sorted = C.Texts;
    SortByCollation(Sorted, C.IgnoreCase);
    if (!C.Expected.empty()) {
      EXPECT_EQ(Sorted, C.Expected);
    }
    ExpectCollationOrder(Sorted, C.IgnoreCase);
  }
}

TEST(PlatformCollation, PrintableAsciiTextsSortAsCollateText) {
  // Letters, digits, blanks and punctuation; all-ASCII lists take a shorter road.
  std::mt19937 Rng(3);
  std::uniform_int_distribution<int> Letter(0x20, 0x7E), Length(0, 8);
  std::vector<std::string> Texts(20000);
  for (std::string& T : Texts)
    for (int N = Length(Rng); N > 0; --N) T.push_back(static_cast<char>(Letter(Rng)));
  SortByCollation(Texts, true);
  ExpectCollationOrder(Texts, true);
}

}  // namespace
}  // namespace Tablora
