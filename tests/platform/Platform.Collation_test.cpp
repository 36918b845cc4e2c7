#include "core/platform/Platform.Collation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/Platform.Text.h"

namespace Tablora {
namespace {

int Sign(int V) { return V < 0 ? -1 : (V > 0 ? 1 : 0); }

TEST(PlatformCollation, KeysOrderAsCollateText) {
  const std::vector<std::string> Texts = {"",      "a",      "A",    "b",      "B",       "ab",  "aB",
                                          "éclair", "Eclair", "zebra", "Zebra", "10",     "9",   "straße",
                                          "STRASSE", "\xC3",   "日本", "a b",   "\x01" "a", "ä",   "Ä"};
  for (bool IgnoreCase : {true, false})
    for (const std::string& A : Texts)
      for (const std::string& B : Texts) {
        const int ByKey = Sign(CollationKey(A, IgnoreCase).compare(CollationKey(B, IgnoreCase)));
        EXPECT_EQ(ByKey, CollateText(A, B, IgnoreCase)) << A << " / " << B << " ignoring case " << IgnoreCase;
      }
  EXPECT_EQ(CollationKey("Apple"), CollationKey("aPPLE"));
  EXPECT_LT(CollationKey("éclair"), CollationKey("zebra")) << "not byte order";
}

}  // namespace
}  // namespace Tablora
