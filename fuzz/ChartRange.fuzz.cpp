// Chart series range formulas and ODS chart addresses as they come from
// untrusted files, read against a small workbook.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/model/Chart.Data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static Tablora::TWorkbook* Book = [] {
    auto* B = new Tablora::TWorkbook();
    Tablora::TCell C;
    C.Value = Tablora::TCellValue::FromText("1,234.5");
    B->ActiveSheet()->SetCell(Tablora::TCellAddress{2, 2}, C);
    B->AddSheet("My Sheet")->SetCell(Tablora::TCellAddress{1, 3}, C);
    return B;
  }();
  std::string Text(reinterpret_cast<const char*>(Data), Size);
  std::vector<double> Values;
  std::vector<std::string> Labels;
  Tablora::ReadChartRangeNumbers(Book, Text, Values);
  Tablora::ReadChartRangeLabels(Book, Text, Labels);
  if (Values.size() != Labels.size() || Values.size() > static_cast<size_t>(Tablora::MaxChartRangeEntries))
    std::abort();
  // A formula that reads has an address.
  std::string Ods = Tablora::ChartRangeOdsAddressFromFormula(Text);
  if (!Values.empty() && Ods.empty()) std::abort();
  Tablora::ChartRangeFormulaFromOdsAddress(Text);
  Tablora::ChartRangeFormulaFromOdsAddress(Ods);
  return 0;
}
