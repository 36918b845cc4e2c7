// A workbook with source data on sheet "Data" (Region, Product, Sales) and
// one pivot table "P" at D2 of sheet 0, for the pivot engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/Cell.h"
#include "core/model/Workbook.h"
#include "core/pivot/Pivot.h"

namespace Tablora::TestSupport {

using R = TPivotFieldRole;

struct TSource {
  std::vector<const char*> Region, Product;
  std::vector<TCellValue> Sales;
};

class PivotRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    Book.NewWorkbook();
    Out = Book.GetSheet(0);
    Data = Book.AddSheet("Data");
    Load({{"East", "West", "East"}, {"A", "B", "B"}, {Num(10), Num(5), Num(7)}});
    Cache = Book.PivotCaches().AddNew();
    Cache->SetSourceSheet("Data");
    Cache->SetSourceRange(TCellRange::FromA1("A1:C4"));
    auto Table = std::make_unique<TPivotTable>("P", Cache->Id(), TCellAddress::FromA1("D2"));
    Pivot = Table.get();
    Out->PivotTables().Add(std::move(Table));
  }

  static TCellValue Num(double V) { return TCellValue::FromNumber(V); }

  void Set(TWorksheet& S, const char* A1, const TCellValue& V) {
    TCell C;
    C.Value = V;
    S.SetCell(TCellAddress::FromA1(A1), C);
  }

  void Load(const TSource& Src) {
    Set(*Data, "A1", TCellValue::FromText("Region"));
    Set(*Data, "B1", TCellValue::FromText("Product"));
    Set(*Data, "C1", TCellValue::FromText("Sales"));
    for (size_t I = 0; I < Src.Region.size(); ++I) {
      const std::string Row = std::to_string(I + 2);
      Set(*Data, ("A" + Row).c_str(), TCellValue::FromText(Src.Region[I]));
      Set(*Data, ("B" + Row).c_str(), TCellValue::FromText(Src.Product[I]));
      Set(*Data, ("C" + Row).c_str(), Src.Sales[I]);
    }
  }

  void Place(std::initializer_list<TPivotFieldRef> Fields) {
    Pivot->ClearLayout();
    for (const auto& F : Fields) Pivot->AddField(F);
    TPivotEngine::Refresh(&Book, Out, Pivot);
  }
  static TPivotFieldRef F(int32_t Field, R Role, TPivotAgg Agg = TPivotAgg::paSum) {
    return TPivotFieldRef::Create(Field, Role, Agg);
  }

  // "text" for texts, the number's shortest form, "" for empty.
  std::string At(const char* A1) const {
    const TCellValue V = Out->GetCell(TCellAddress::FromA1(A1)).Value;
    return V.ToDisplayString();
  }
  double NumAt(const char* A1) const { return Out->GetCell(TCellAddress::FromA1(A1)).Value.Number; }
  int32_t IndentAt(const char* A1) const {
    const TCell C = Out->GetCell(TCellAddress::FromA1(A1));
    return C.HasFormatOverride ? C.FormatOverride().Alignment.Indent : 0;
  }
  void ExpectCells(std::initializer_list<std::pair<const char*, const char*>> Cells) const {
    for (const auto& [A1, Want] : Cells) EXPECT_EQ(At(A1), Want) << A1;
  }

  TWorkbook Book;
  TWorksheet* Out = nullptr;
  TWorksheet* Data = nullptr;
  TPivotCache* Cache = nullptr;
  TPivotTable* Pivot = nullptr;
};

}  // namespace Tablora::TestSupport
