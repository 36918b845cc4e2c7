// Whole-column arrays through the routines that reorder, join, count by
// criteria and look up: they read the stored cells and take the cells past
// them as one value, so each case runs in bounded time and memory.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/FormulaCases.h"

namespace Tablora {
namespace {

using namespace TestSupport;

class TWholeColumnsTest : public TFormulaCasesTest {
 protected:
  // A1:A6 = 3 1 b 3 (empty) 2, B1:B6 = 10 20 30 40 (empty) 60.
  void SetUp() override {
    const char* A[] = {"3", "1", "b", "3", "", "2"};
    const char* B[] = {"10", "20", "30", "40", "", "60"};
    for (int32_t I = 0; I < 6; ++I) {
      Set("A" + std::to_string(I + 1), A[I]);
      Set("B" + std::to_string(I + 1), B[I]);
    }
  }
};

// Empty cells sort after every value, so the padding follows the sorted
// stored cells, and precedes them in a descending sort.
TEST_F(TWholeColumnsTest, SortAndUniqueKeepTheSize) {
  RunCases("H10", {
                      {"=ROWS(SORT(A:A))", "n:1048576"},
                      {"=INDEX(SORT(A:A),1)", "n:1"},
                      {"=INDEX(SORT(A:A),5)", "t:b"},
                      {"=INDEX(SORT(A:A),1048576)", "n:0"},
                      {"=TAKE(SORT(A:A),5)", "5x1: n:1 / n:2 / n:3 / n:3 / t:b"},
                      {"=INDEX(SORT(B:B,,-1),1048572)", "n:60"},
                      {"=TAKE(SORT(B:B,,-1),-2)", "2x1: n:20 / n:10"},
                      {"=SUM(TAKE(SORT(B:B,,-1),3))", "n:0"},
                      {"=ROWS(SORT(A:B,2))", "n:1048576"},
                      {"=INDEX(SORT(B:B*2),1048572)", "n:20"},
                      {"=INDEX(SORT(B:B*2),1048576)", "n:120"},
                      {"=TAKE(SORT(B:B*2,,-1),2)", "2x1: n:120 / n:80"},
                      {"=INDEX(SORT(A:A+1),1048576)", "e:#VALUE!"},
                      {"=ROWS(SORTBY(A:A,B:B))", "n:1048576"},
                      {"=TAKE(SORTBY(A:A,B:B),3)", "3x1: n:3 / n:1 / t:b"},
                      {"=INDEX(SORTBY(A:A,B:B),5)", "n:2"},
                      {"=SORTBY(A:A,B1:B6)", "e:#VALUE!"},
                      {"=SUM(UNIQUE(A:A))", "n:6"},
                      {"=ROWS(UNIQUE(A:A))", "n:5"},
                      {"=ROWS(UNIQUE(A:A,,TRUE))", "n:3"},
                      {"=ROWS(UNIQUE(B:B+0))", "n:6"},
                      {"=SUM(UNIQUE(B:B*2))", "n:320"},
                      {"=COLUMNS(UNIQUE(1:1&\"\",TRUE))", "n:3"},
                      // A spill of a whole column cannot be shown.
                      {"=SORT(A:A)", "e:#SPILL!"},
                      {"=SORT(A1:A6)", "6x1: n:1 / n:2 / n:3 / n:3 / t:b / n:0"},
                  });
}

// Joins count the padding's text without building it; criteria and lookups
// take it as one cell value.
TEST_F(TWholeColumnsTest, JoinsCriteriaAndLookupsReadThePaddingOnce) {
  RunCases("H10", {
                      {"=TEXTJOIN(\",\",TRUE,A:A&\"\")", "t:3,1,b,3,2"},
                      {"=TEXTJOIN(\"\",FALSE,A:A&\"\")", "t:31b32"},
                      {"=CONCAT(IF(A:A>2,\"x\",\"\"))", "t:xxx"},
                      {"=TEXTJOIN(\",\",FALSE,A:A&\"\")", "e:#VALUE!"},
                      {"=TEXTJOIN(\",\",FALSE,A:A)", "e:#VALUE!"},
                      {"=CONCAT(A:A&\"x\")", "e:#VALUE!"},
                      {"=TEXTJOIN(\",\",TRUE,IF(A:A=\"\",\"-\",\"\"))", "e:#VALUE!"},
                      {"=SUMPRODUCT(COUNTIF(A:A,A1:A6))", "n:7"},
                      {"=SUM(COUNTIFS(A:A,{3,\"b\"}))", "n:3"},
                      {"=COUNTIF(A:A+0,3)", "n:2"},
                      {"=COUNTIF(A:A+0,0)", "n:1048571"},
                      {"=COUNTIFS(A:A&\"\",\"\",B:B,\"\")", "n:1048571"},
                      {"=SUMIF(A:A&\"\",\"3\",B:B)", "n:50"},
                      {"=SUMIF(B:B+1,1,B:B+5)", "n:5242855"},
                      {"=SUMIFS(B:B+1,A:A&\"\",\"\")", "n:1048571"},
                      {"=SUMIF(B:B+1,1,B:B/0)", "e:#DIV/0!"},
                      {"=AVERAGEIF(B:B*0,0,B:B+1)", "n:1.00015258789062"},
                      {"=SUM(COUNTIF(A1:A6,A:A&\"\"))", "n:1048578"},
                      {"=MAXIFS(B:B+1,A:A&\"\",\"\")", "n:1"},
                      {"=MINIFS(B:B,A:A+0,3)", "n:10"},
                      {"=AVERAGEIFS(B:B-1,B:B*0,0)", "n:-0.999847412109375"},
                      {"=LOOKUP(2,1/(A:A<>\"\"),A:A)", "n:2"},
                      {"=LOOKUP(2,1/(A:A<>\"\"),B:B)", "n:60"},
                      {"=LOOKUP(2,1/(B:B<>\"\"))", "n:1"},
                      // Errors, empty cells and other kinds are passed over, wherever they lie.
                      {"=LOOKUP(2,1/(A1:A9<>\"\"),B1:B9)", "n:60"},
                      {"=LOOKUP(\"c\",A:A)", "t:b"},
                      {"=VLOOKUP(3,A:B*1,2,FALSE)", "n:10"},
                      {"=VLOOKUP(9,A:B*1,2,FALSE)", "e:#N/A"},
                      {"=VLOOKUP(0,A:B*1,2)", "n:0"},
                      {"=VLOOKUP(5,D:E+5,2,FALSE)", "n:5"},
                      {"=VLOOKUP(3,A:B*1,3,FALSE)", "e:#REF!"},
                      {"=HLOOKUP(3,1:2*1,2,FALSE)", "n:1"},
                  });
}

// Over many stored rows: a broadcast whose stored part alone passes a spill's
// bound still feeds an aggregate, and the sorting and lookup idioms stay
// within a bounded time.
TEST_F(TWholeColumnsTest, ManyStoredRows) {
  constexpr int32_t Rows = 600000;
  for (int32_t Row = 1; Row <= Rows; ++Row) {
    TCell Cell;
    Cell.Value = TCellValue::FromNumber(Row % 7);
    Sheet().SetCell(TCellAddress{3, Row}, Cell);
  }
  RunCases("H10", {
                      {"=SUM(C:C*{1,1})", "n:3599994"},
                      {"=SUM(C:C+{1,2})", "n:6745722"},
                      {"=LOOKUP(2,1/(C:C<>\"\"),C:C)", "n:2"},
                      {"=ROWS(SORT(C:C))", "n:1048576"},
                      {"=TAKE(SORT(C:C,,-1),2)", "2x1: n:0 / n:0"},
                      {"=INDEX(SORT(C:C,,-1),448577)", "n:6"},
                      {"=C:C*{1,1}", "e:#SPILL!"},
                      // IF, IFERROR and CHOOSE element by element over such a broadcast.
                      {"=SUM(IF(C:C*{1,1}>3,1,0))", "n:514284"},
                      {"=SUM(IFERROR(C:C*{1,1}/(C:C>3),0))", "n:2571420"},
                      {"=SUM(CHOOSE((C:C*{1,1}>3)+1,0,C:C*{1,1}))", "n:2571420"},
                  });
}

}  // namespace
}  // namespace Tablora
