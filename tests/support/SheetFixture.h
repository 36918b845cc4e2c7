// A workbook with one sheet and its evaluator, for tests that write a few
// cells by their A1 text, recalculate and read back what they hold or show.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/formula/Formula.Evaluator.h"
#include "core/model/Cell.h"
#include "core/model/Types.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"

namespace Tablora::TestSupport {

class TSheetFixture : public ::testing::Test {
 protected:
  TWorkbook Book;
  TFormulaEvaluator Evaluator{&Book};

  TWorksheet& Sheet() { return *Book.ActiveSheet(); }
  // The address of an A1 text; a bad text fails the test.
  static TCellAddress At(std::string_view ARef);

  // Text beginning with "=" becomes a formula, text that reads wholly as a
  // number a number, empty text clears the cell, anything else is text. The
  // cell keeps its other fields.
  void Set(std::string_view ARef, std::string_view AInput);
  void Set(std::string_view ARef, const char* AInput) { Set(ARef, std::string_view(AInput)); }
  void Set(std::string_view ARef, double ANumber);
  void Set(std::string_view ARef, const TCellValue& AValue);
  // The text the cell shows, through the workbook's style sheet.
  std::string Text(std::string_view ARef);
  // Recalculates the whole workbook.
  void Recalc() { Evaluator.RecalculateAll(); }
  // The value that counts: a formula's cached result, a spilled value, or
  // the stored value.
  TCellValue Value(std::string_view ARef);
};

// Every field of the two records, number bits included; the failure names
// the first field that differs.
::testing::AssertionResult SameCell(const TCell& AExpected, const TCell& AActual);

}  // namespace Tablora::TestSupport
