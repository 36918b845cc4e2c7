// GETPIVOTDATA, FIELDVALUE and the CUBE functions through formulas: which
// pivot table and which connection they ask.
#include <gtest/gtest.h>

#include <memory>

#include "core/pivot/Pivot.Olap.h"
#include "core/pivot/Pivot.h"
#include "tests/support/FormulaCases.h"

namespace Tablora {
namespace {

using namespace TestSupport;

// Formulas on the first sheet; source data on "Data" (Region, Product,
// Sales); the pivot table of Sales by Region at B3 of "Report"; the OLAP
// connection "Sales".
class PivotFunctionsTest : public TFormulaCasesTest {
 protected:
  void SetUp() override {
    TWorksheet* Data = Book.AddSheet("Data");
    const char* Rows[][3] = {{"Region", "Product", "Sales"}, {"East", "A", "10"}, {"West", "B", "5"}, {"East", "B", "7"}};
    for (int32_t R = 0; R < 4; ++R)
      for (int32_t C = 0; C < 3; ++C) {
        TCell Cell;
        const std::string Text = Rows[R][C];
        Cell.Value = R > 0 && C == 2 ? TCellValue::FromNumber(std::stod(Text)) : TCellValue::FromText(Text);
        Data->SetCell(TCellAddress{C + 1, R + 1}, Cell);
      }
    TPivotCache* Cache = Book.PivotCaches().AddNew();
    Cache->SetSourceSheet("Data");
    Cache->SetSourceRange(TCellRange::FromA1("A1:C4"));
    Report = Book.AddSheet("Report");
    auto Table = std::make_unique<TPivotTable>("P", Cache->Id(), TCellAddress::FromA1("B3"));
    Table->AddField(TPivotFieldRef::Create(0, TPivotFieldRole::pfrRow, TPivotAgg::paSum));
    Table->AddField(TPivotFieldRef::Create(2, TPivotFieldRole::pfrValue, TPivotAgg::paSum));
    TPivotTable* Pivot = Table.get();
    Report->PivotTables().Add(std::move(Table));
    TPivotEngine::Refresh(&Book, Report, Pivot);

    auto Connection = std::make_unique<TOlapConnection>("Sales");
    Connection->SetMockMembers("[Region]", {"East", "West"});
    Connection->SetMockMeasure("[Measures].[Sales]|[Region].[East]", 17);
    Book.Connections().Add(std::move(Connection));
    Book.Connections().Add(std::make_unique<TOlapConnection>("Empty"));
  }

  TWorksheet* Report = nullptr;
};

TEST_F(PivotFunctionsTest, GetPivotData) {
  Set("A1", "B3");
  RunCases({
      {"=GETPIVOTDATA(\"Sales\",Report!B3)", "n:22"},
      {"=GETPIVOTDATA(\"Sum of Sales\",Report!C5,\"Region\",\"East\")", "n:17"},
      {"=GETPIVOTDATA(\"Sales\",Report!B3:C4,\"region\",\"west\")", "n:5"},
      {"=GETPIVOTDATA(\"Sales\",Report!B3,\"Region\")", "n:22"},  // no partner: ignored
      {"=GETPIVOTDATA(\"Sales\",Report!B3,\"Region\",\"North\")", "n:0"},
      // A text names a cell; this sheet has no table there, "Report" has.
      {"=GETPIVOTDATA(\"Sales\",\"B3\",\"Region\",\"East\")", "n:17"},
      {"=GETPIVOTDATA(\"Sales\",A1)", "e:#REF!"},  // a reference is a place, not its text
      {"=GETPIVOTDATA(\"Sales\",\"Report!B3\")", "e:#REF!"},
      {"=GETPIVOTDATA(\"Sales\",\"Total1\")", "e:#REF!"},
      {"=GETPIVOTDATA(\"Sales\",Data!A1)", "e:#REF!"},
      {"=GETPIVOTDATA(\"Sales\")", "e:#VALUE!"},
      {"=GETPIVOTDATA(NA(),Report!B3)", "e:#N/A"},
      {"=GETPIVOTDATA(\"Sales\",1/0)", "e:#DIV/0!"},
      {"=GETPIVOTDATA(\"Sales\",Report!B3,\"Region\",1/0)", "e:#DIV/0!"},
  });
}

TEST_F(PivotFunctionsTest, FieldValueAndCubes) {
  RunCases({
      {"=FIELDVALUE(NA(),\"Population\")", "e:#N/A"},
      {"=FIELDVALUE(5,\"Population\")", "n:5"},
      {"=FIELDVALUE()", "e:#VALUE!"},
      {"=CUBEVALUE(\"Sales\",\"[Measures].[Sales]\",\"[Region].[East]\")", "n:17"},
      {"=CUBEVALUE(\"nobody\",\" [measures].[sales] \",\"[Region].[East]\")", "n:17"},  // the first connection
      {"=CUBEVALUE(\"empty\",\"[Measures].[Sales]\",\"[Region].[East]\")", "e:#N/A"},
      {"=CUBEVALUE(\"Sales\")", "e:#N/A"},
      {"=CUBEVALUE(\"Sales\",1/0)", "e:#DIV/0!"},
      {"=CUBESETCOUNT(\"x\")", "n:1"},
      {"=CUBESETCOUNT(\"Sales\",\" [region] \")", "n:2"},
      {"=CUBESETCOUNT(\"Sales\",\"[Product]\")", "n:0"},
      {"=CUBEMEMBER(\"Sales\",\" [Region].[East] \")", "t:[Region].[East]"},
      {"=CUBEMEMBER(\"Sales\",\"[Region].[East]\",\"East caption\")", "t:East caption"},
      {"=CUBESET(\"Sales\",\"[Region].Children\",\"Regions\")", "t:Regions"},
      {"=CUBEKPIMEMBER(\"Sales\")", "t:Sales"},
      {"=CUBEMEMBER()", "e:#N/A"},
  });
  Book.Connections().Clear();
  RunCases({
      {"=CUBEVALUE(\"Sales\",\"[Measures].[Sales]\",\"[Region].[East]\")", "e:#N/A"},
      {"=CUBESETCOUNT(\"x\")", "e:#N/A"},
      {"=CUBERANKEDMEMBER(\"Sales\",\"x\",1)", "e:#N/A"},
  });
}

}  // namespace
}  // namespace Tablora
