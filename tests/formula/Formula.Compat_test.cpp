#include "core/formula/Formula.Compat.h"

#include <gtest/gtest.h>

namespace Tablora {
namespace {

struct TCase {
  const char* Input;
  const char* Expected;
};

TEST(FormulaCompat, UnwrapXlUdfDummyFunction) {
  for (const TCase& C : {
           TCase{"=IFERROR(__xludf.DUMMYFUNCTION(\"QUERY(A1:B9,\"\"select A where B > 2\"\")\"),\"saved\")",
                 "=QUERY(A1:B9,\"select A where B > 2\")"},
           {"  =_XLUDF.dummyfunction( \"importxml(\"\"http://x\"\",\"\"//a\"\")\")  ",
            "=importxml(\"http://x\",\"//a\")"},
           {"__xludf.DUMMYFUNCTION(\"  SPARKLINE(A1:A5)  \")", "=SPARKLINE(A1:A5)"},
           {"=__xludf.DUMMYFUNCTION(\"SUM(A1:A3)\")", "=__xludf.DUMMYFUNCTION(\"SUM(A1:A3)\")"},
           {"=SUM(A1:A3)", "=SUM(A1:A3)"},
           {"=__xludf.DUMMYFUNCTION(A1)", "=__xludf.DUMMYFUNCTION(A1)"},
           {"=__xludf.DUMMYFUNCTION(", "=__xludf.DUMMYFUNCTION("},
           {"=__xludf.DUMMYFUNCTION(\"QUERY(A1", "=__xludf.DUMMYFUNCTION(\"QUERY(A1"},
           {"=__xludf.DUMMYFUNCTION(\"  \")", "=__xludf.DUMMYFUNCTION(\"  \")"},
           {"", ""},
       }) {
    SCOPED_TRACE(C.Input);
    EXPECT_EQ(UnwrapXlUdfDummyFunction(C.Input), C.Expected);
  }
}

TEST(FormulaCompat, OdsSeparatorsToExcel) {
  for (const TCase& C : {
           TCase{"SUM(A1;B1)", "SUM(A1,B1)"},
           {"{1;2}", "{1;2}"},
           {"IF(A1;{1;2};\"a;b\")", "IF(A1,{1;2},\"a;b\")"},
           {"CONCAT(\"say \"\"x;y\"\"\";B1)", "CONCAT(\"say \"\"x;y\"\"\",B1)"},
           {"}};A1;{;}", "}},A1,{;}"},
           {"\"open;", "\"open;"},
           {"", ""},
       }) {
    SCOPED_TRACE(C.Input);
    EXPECT_EQ(OdsSeparatorsToExcel(C.Input), C.Expected);
  }
}

}  // namespace
}  // namespace Tablora
