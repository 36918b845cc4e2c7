#include "core/io/ods/IO.Ods.Common.h"

#include <gtest/gtest.h>

namespace Tablora {
namespace {

TEST(OdsCommon, SheetNames) {
  struct Case { const char* Name; const char* Bare; const char* Quoted; };
  for (const Case& C : {Case{"Sheet1", "Sheet1", "Sheet1"},
                        {"Sheet_1", "Sheet_1", "Sheet_1"},
                        {"_x", "_x", "_x"},
                        {"Q1", "Q1", "Q1"},
                        {"$'It''s'", "It's", "'It''s'"},
                        {"It's", "It's", "'It''s'"},
                        {"  $ 'My Sheet'  ", "My Sheet", "'My Sheet'"},
                        {"My Sheet", "My Sheet", "'My Sheet'"},
                        {"1st", "1st", "'1st'"},
                        {"A\xC3\xB1o", "A\xC3\xB1o", "'A\xC3\xB1o'"},  // only ASCII letters stay bare
                        {"a-b", "a-b", "'a-b'"},
                        {"''", "", ""},
                        {"'", "'", "''''"},
                        {"$", "", ""},
                        {"", "", ""},
                        {"'a''''b'", "a''b", "'a''''b'"}}) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(OdsUnquoteSheetName(C.Name), C.Bare);
    EXPECT_EQ(OdsExcelQuoteSheetName(C.Name), C.Quoted);
  }
}

TEST(OdsCommon, RangeAddresses) {
  struct Case { const char* Address; bool Ok; const char* Sheet; TCellRange Range; };
  const TCellRange A1 = TCellRange::Create(1, 1, 1, 1);
  for (const Case& C : {
           Case{"$Sheet1.$B$2:.$D$9", true, "Sheet1", TCellRange::Create(2, 2, 4, 9)},
           {"Sheet1.A1:Sheet1.B5", true, "Sheet1", TCellRange::Create(1, 1, 2, 5)},
           {"[Sheet1.A1:.B5]", true, "Sheet1", TCellRange::Create(1, 1, 2, 5)},
           {"[.C5]", true, "", TCellRange::Create(3, 5, 3, 5)},
           {"'My Sheet'.A1:'My Sheet'.B2", true, "My Sheet", TCellRange::Create(1, 1, 2, 2)},
           {"'My Sheet'.$B$2:.$B$9", true, "My Sheet", TCellRange::Create(2, 2, 2, 9)},
           {"'My.Sheet'.A1", true, "My.Sheet", A1},
           {".A1:Other.B2", true, "Other", TCellRange::Create(1, 1, 2, 2)},
           {"A1:B5", true, "", TCellRange::Create(1, 1, 2, 5)},
           {" C3 ", true, "", TCellRange::Create(3, 3, 3, 3)},
           {"Data!B9:A1", true, "Data", TCellRange::Create(1, 1, 2, 9)},
           {"'Q1 Sales'!$A$2:$A$5", true, "Q1 Sales", TCellRange::Create(1, 2, 1, 5)},
           {"Sheet1!C7", true, "Sheet1", TCellRange::Create(3, 7, 3, 7)},
           {"'It!s'!A1:A2", true, "It!s", TCellRange::Create(1, 1, 1, 2)},
           {"XFD1048576", true, "", TCellRange::Create(16384, 1048576, 16384, 1048576)},
           {"Sheet1.A:A", false, "Sheet1", A1},
           {"1:3", false, "", A1},
           {"Sheet1.XFE1", false, "Sheet1", A1},
           {"Sheet1.A0", false, "Sheet1", A1},
           {"'v1.2'!A1", false, "'v1", A1},  // a dotted sheet name in the A1 form does not read
           {"Sheet1.A1 x", false, "Sheet1", A1},
           {"Name", false, "", A1},
           {"Sheet1.A1:Sheet1.A3 Sheet1.C1:Sheet1.C3", false, "", A1},  // a list of ranges
           {"Sheet1!A1:A3:C3", false, "", A1},
           {"[]", false, "", A1},
           {"", false, "", A1},
           {"   ", false, "", A1},
       }) {
    SCOPED_TRACE(C.Address);
    std::string Sheet = "stale";
    TCellRange Range = TCellRange::Create(9, 9, 9, 9);
    EXPECT_EQ(OdsParseSheetRangeAddress(C.Address, Sheet, Range), C.Ok);
    EXPECT_EQ(Sheet, C.Sheet);
    EXPECT_EQ(Range, C.Range);
  }
}

}  // namespace
}  // namespace Tablora
