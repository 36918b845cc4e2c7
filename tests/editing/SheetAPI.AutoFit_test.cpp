#include <gtest/gtest.h>

#include "core/editing/SheetAPI.h"
#include "core/grid/Grid.AutoRowHeight.h"
#include "core/model/Workbook.h"

namespace Tablora {
namespace {

class AuthoringAutoFitTest : public ::testing::Test {
 protected:
  TWorkbook Book;
  TAuthoringSheet S = UseActiveSheet(&Book);

  void PutText(int32_t Col, int32_t Row, const char* Text, float SizePt = 11) {
    TCell C;
    C.Value = TCellValue::FromText(Text);
    if (SizePt != 11) {
      TCellFormat F;
      F.Font.Size = SizePt;
      C.SetFormatOverride(F);
      C.HasFormatOverride = true;
    }
    S.FSheet->SetCell({Col, Row}, C);
  }
  double WantedWidth(int32_t Col) {
    return TGridAutoRowHeight::ComputeColContentWidthChars(S.FSheet, &Book, Col, 96);
  }
};

TEST_F(AuthoringAutoFitTest, ColumnsAndRowsFitAsUndoSteps) {
  PutText(2, 1, "A rather long text for one column");
  const double Wanted = WantedWidth(2);
  ASSERT_GT(Wanted, S.GetColWidthChars(2) + 1);
  S.AutoFitColumn(2);
  EXPECT_DOUBLE_EQ(S.GetColWidthChars(2), Wanted);
  Book.UndoManager().Undo();
  EXPECT_DOUBLE_EQ(S.GetColWidthChars(2), S.FSheet->Sizing().DefaultColWidth());
  EXPECT_FALSE(Book.UndoManager().CanUndo());

  // Within 0.05 characters counts as fitted: no step.
  S.SetColWidthChars(2, 2, Wanted + 0.04);
  S.AutoFitColumn(2);
  EXPECT_FALSE(Book.UndoManager().CanUndo());
  S.AutoFitColumn(0);
  EXPECT_FALSE(Book.UndoManager().CanUndo());

  PutText(1, 3, "Tall", 28);
  const double Height = TGridAutoRowHeight::ComputeRowContentHeightPt(S.FSheet, &Book, 3, 96);
  ASSERT_GT(Height, S.GetRowHeightPt(3));
  S.AutoFitRows(4, 2);  // either order; each row its own step
  EXPECT_DOUBLE_EQ(S.GetRowHeightPt(3), Height);
  ASSERT_TRUE(Book.UndoManager().CanUndo());
  Book.UndoManager().Undo();
  EXPECT_FALSE(Book.UndoManager().CanUndo());  // rows 2 and 4 were fitted already

  TWorksheet Outside("Outside");
  TCell C;
  C.Value = TCellValue::FromText("A rather long text for one column");
  Outside.SetCell({1, 1}, C);
  TAuthoringSheet::Create(&Book, &Outside).AutoFitColumns(1, 1);  // set directly, no step
  EXPECT_GT(Outside.Sizing().GetColWidthChars(1), Outside.Sizing().DefaultColWidth());
  EXPECT_FALSE(Book.UndoManager().CanUndo());
}

}  // namespace
}  // namespace Tablora
