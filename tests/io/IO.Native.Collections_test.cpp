#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/io/Cloud.ApiClient.h"
#include "core/io/Cloud.SyncEngine.h"
#include "core/io/IO.Native.h"
#include "core/model/Cell.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"
#include "core/pivot/Pivot.Olap.h"
#include "core/pivot/Pivot.h"
#include "core/platform/Platform.Stream.h"

namespace Tablora {
namespace {

std::string Save(const TWorkbook& Book) {
  TMemoryStream S;
  TTbqIO::SaveToStream(Book, S);
  S.SetPosition(0);
  return S.ReadToEnd();
}

void Load(TWorkbook& Book, const std::string& Text) {
  TMemoryStream S;
  S.WriteString(Text);
  S.SetPosition(0);
  TTbqIO::LoadFromStream(Book, S);
}

std::string SheetDoc(const std::string& Members) { return R"({"sheets":[{)" + Members + "}]}"; }

TEST(NativeCollections, ReadingRules) {
  TWorkbook Book;
  Load(Book, SheetDoc(R"("hyperlinks":{"A0":"x","B2":5,"C3":"https://example.org","D4":"  "},
      "comments":{"A1":{"author":"me","text":""},"B1":{"author":"me","text":"hi"}},
      "tables":[7,{"ref":{"sc":1,"sr":1,"ec":3,"er":5}}],
      "validations":["x",{"ranges":[1,{"sc":2,"sr":2,"ec":2,"er":9}],"type":99}],
      "conditionalFormats":["x",{"hasFill":false,"fill":{"pattern":1},"operator":3}],
      "pivotTables":[{"dest":"nowhere","fields":[{"field":2,"role":4,"agg":42}]}],
      "slicers":[{"anchor":"AAAA0"},{}],
      "pageSetup":{"paperSize":8,"hasPrintArea":true,"hasTitleRows":true,
                   "titleRows":{"sc":1,"sr":2,"ec":16384,"er":3},"rowBreaks":["x",5]})"));
  const TWorksheet& S = *Book.GetSheet(0);
  ASSERT_EQ(S.Hyperlinks().size(), 1u);
  EXPECT_EQ(S.Hyperlinks().at("C3"), "https://example.org");
  EXPECT_EQ(S.Comments().Count(), 1);
  ASSERT_EQ(S.Tables().Count(), 1);
  const TSheetTable& T = *S.Tables().GetItem(0);
  EXPECT_EQ(T.FName, "Table2");
  EXPECT_EQ(T.FDisplayName, "Table2");
  EXPECT_TRUE(T.FHasHeaderRow && T.FShowAutoFilter && T.FShowRowStripes);
  EXPECT_FALSE(T.FHasTotalsRow || T.FShowColumnStripes);
  ASSERT_EQ(S.Validations().Count(), 2);
  EXPECT_EQ(S.Validations().GetRule(0), TDataValidationRule{});  // allows no blanks
  EXPECT_FALSE(S.Validations().GetRule(0).AllowBlank);
  EXPECT_TRUE(S.Validations().GetRule(1).AllowBlank);
  EXPECT_EQ(S.Validations().GetRule(1).ValidationType, TDataValidationType::dvtNone);
  ASSERT_EQ(S.Validations().GetRule(1).Ranges.size(), 2u);
  EXPECT_EQ(S.Validations().GetRule(1).Ranges[0], TCellRange::Create(1, 1, 1, 1));
  ASSERT_EQ(S.ConditionalFormats().Count(), 2);
  EXPECT_TRUE(S.ConditionalFormats().GetRule(0).Ranges.empty());
  EXPECT_FALSE(S.ConditionalFormats().GetRule(1).HasFill);
  EXPECT_EQ(S.ConditionalFormats().GetRule(1).Fill, TCellFillInfo{});
  ASSERT_EQ(S.PivotTables().Count(), 1);
  const TPivotTable& P = *S.PivotTables().GetItem(0);
  EXPECT_EQ(P.Name(), "Pivot1");
  EXPECT_EQ(P.Dest(), (TCellAddress{1, 1}));  // not (0, 0), outside the sheet
  EXPECT_EQ(P.StyleName(), "PivotStyleMedium2");
  ASSERT_EQ(P.Fields().size(), 1u);
  EXPECT_EQ(P.Fields()[0].Agg, TPivotAgg::paSum);  // outside the enumeration
  ASSERT_EQ(S.Slicers().Count(), 2);
  EXPECT_EQ(S.Slicers().GetItem(0)->FName, "Slicer");
  EXPECT_EQ(S.Slicers().GetItem(1)->FName, "Slicer");
  EXPECT_EQ(S.Slicers().GetItem(0)->FAnchor, (TCellAddress{1, 1}));
  const TPageSetup& Page = S.PageSetup();
  double W = 0, H = 0;
  PaperSizeDimensionsInches(TPaperSize::psA4, W, H);
  EXPECT_EQ(Page.FPaperWidthInches, W);
  EXPECT_TRUE(Page.FHasPrintArea);
  EXPECT_EQ(Page.FPrintArea, TCellRange::Create(1, 1, 1, 1));
  EXPECT_EQ(Page.FTitleRows.StartRow, 2);
  EXPECT_EQ(Page.FTitleRows.EndRow, 3);
  EXPECT_EQ(Page.RowBreaks(), std::vector<int32_t>{5});  // the word reads as 0, which is no break
}

TEST(NativeCollections, PivotCachesAndEmptySheets) {
  TWorkbook Book;
  Load(Book, R"({"pivotCaches":[{},5,{"fieldNames":["a","b"]},{"id":7}],"connections":[{}]})");
  ASSERT_EQ(Book.PivotCaches().Count(), 3);
  EXPECT_EQ(Book.PivotCaches().GetItem(0)->Id(), 1);
  EXPECT_EQ(Book.PivotCaches().GetItem(1)->Id(), 3);
  EXPECT_EQ(Book.PivotCaches().GetItem(2)->Id(), 7);
  EXPECT_EQ(Book.PivotCaches().AddNew()->Id(), 8);
  ASSERT_EQ(Book.Connections().Count(), 1);
  EXPECT_EQ(Book.Connections().GetItem(0)->Id(), "Conn1");
  EXPECT_EQ(Book.Connections().GetItem(0)->Provider(), "mock");

  TWorkbook Empty;
  const std::string Json = Save(Empty);
  for (const char* Absent : {"pivotCaches", "connections", "hyperlinks", "\"comments\"", "autoFilter", "\"tables\"",
                             "pivotTables", "slicers", "validations", "conditionalFormats", "printArea"})
    EXPECT_EQ(Json.find(Absent), std::string::npos) << Absent;
}

TEST(NativeCollections, RoundTripAndRefresh) {
  TWorkbook Book;
  TWorksheet& S = *Book.GetSheet(0);
  const char* Rows[][2] = {{"Region", "Sales"}, {"East", "1"}, {"West", "2"}, {"East", "4"}};
  for (int32_t R = 0; R < 4; ++R)
    for (int32_t C = 0; C < 2; ++C) {
      TCell Cell;
      Cell.Value = R > 0 && C == 1 ? TCellValue::FromNumber(std::stod(Rows[R][C])) : TCellValue::FromText(Rows[R][C]);
      S.SetCell({C + 1, R + 1}, Cell);
    }
  S.SetHyperlink(3, 3, "https://example.org/a?b=\"c\"");
  S.Comments().SetComment(2, 2, "Ann", "Check\nthis");
  S.AutoFilter().Enable(TCellRange::FromA1("A1:B4"));
  TSheetTable* Table = S.Tables().GetItem(S.Tables().Add(std::make_unique<TSheetTable>("Sales", TCellRange::FromA1("A1:B4"))));
  Table->SetColumnNames({"Region", "Sales"});
  Table->FStyleName = "TableStyleMedium9";
  TDataValidationRule V;
  V.Ranges = {TCellRange::FromA1("B2:B4")};
  V.ValidationType = TDataValidationType::dvtWhole;
  V.Operator_ = TDataValidationOperator::dvoGreaterThan;
  V.Formula1 = "0";
  V.Error = "Positive only";
  S.Validations().AddRule(V);
  TConditionalFormatRule F;
  F.Ranges = {TCellRange::FromA1("B2:B4")};
  F.Operator_ = TCfOperator::cfoGreaterThan;
  F.Formula1 = "1";
  F.HasFill = true;
  F.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFC7CE));
  F.HasBold = F.Bold = true;
  S.ConditionalFormats().AddRule(F);
  TPivotCache* Cache = Book.PivotCaches().AddNew();
  Cache->SetSourceSheet(S.Name());
  Cache->SetSourceRange(TCellRange::FromA1("A1:B4"));
  auto Pivot = std::make_unique<TPivotTable>("P", Cache->Id(), TCellAddress::FromA1("E1"));
  Pivot->AddField(TPivotFieldRef::Create(0, TPivotFieldRole::pfrRow, TPivotAgg::paSum));
  TPivotFieldRef Value = TPivotFieldRef::Create(1, TPivotFieldRole::pfrValue, TPivotAgg::paSum);
  Value.NumberFormat = "0.0";
  Pivot->AddField(Value);
  TPivotTable* P = Pivot.get();
  S.PivotTables().Add(std::move(Pivot));
  TPivotEngine::Refresh(&Book, &S, P);
  auto Slicer = TSheetSlicer::Create("Region", TSlicerKind::skSlicer, Cache->Id(), 0, TCellAddress::FromA1("H2"));
  Slicer->FSelected = {"East"};
  Slicer->FPivotNames = {"P"};
  S.Slicers().Add(std::move(Slicer));
  auto Conn = std::make_unique<TOlapConnection>("Sales cube");
  Conn->SetConnectionString("Provider=mock;Data Source=x");
  Book.Connections().Add(std::move(Conn));
  TPageSetup& Page = S.PageSetup();
  Page.FOrientation = TPageOrientation::poLandscape;
  Page.SetPaperSize(TPaperSize::psA4);
  Page.FHeader.Center = "&P of &N";
  Page.SetPrintArea(TCellRange::FromA1("A1:F20"));
  Page.SetTitleRows(1, 1);
  Page.AddRowBreak(10);

  const std::string Json = Save(Book);
  TWorkbook Back;
  Load(Back, Json);
  EXPECT_EQ(Save(Back), Json);
  const TWorksheet& R = *Back.GetSheet(0);
  EXPECT_EQ(R.Hyperlinks(), S.Hyperlinks());
  TCellComment C;
  ASSERT_TRUE(R.Comments().TryGet(2, 2, C));
  EXPECT_EQ(C.Text, "Check\nthis");
  EXPECT_TRUE(R.AutoFilter().IsEnabled());
  EXPECT_EQ(R.Tables().GetItem(0)->FColumnNames, Table->FColumnNames);
  EXPECT_EQ(R.Validations().GetRule(0), V);
  EXPECT_EQ(R.ConditionalFormats().GetRule(0), F);
  EXPECT_EQ(R.Slicers().GetItem(0)->FSelected, std::vector<std::string>{"East"});
  EXPECT_EQ(R.PageSetup().FHeader, Page.FHeader);
  EXPECT_EQ(R.PageSetup().RowBreaks(), Page.RowBreaks());
  EXPECT_EQ(Back.Connections().GetItem(0)->ConnectionString(), "Provider=mock;Data Source=x");

  // The loaded definition renders what the original rendered.
  TWorksheet& RS = *Back.GetSheet(0);
  TPivotTable* RP = RS.PivotTables().GetItem(0);
  RS.Slicers().GetItem(0)->ClearSelection();
  S.Slicers().GetItem(0)->ClearSelection();
  TPivotEngine::Refresh(&Book, &S, P);
  TPivotEngine::Refresh(&Back, &RS, RP);
  for (int32_t Row = 1; Row <= 5; ++Row)
    for (int32_t Col = 5; Col <= 6; ++Col)
      EXPECT_EQ(RS.GetCell({Col, Row}).Value.ToDisplayString(), S.GetCell({Col, Row}).Value.ToDisplayString());
}

TEST(CloudStub, ClientAndSyncEngine) {
  TTabloraCloudApiClient Client("https://docs.example");
  Client.SetAuthToken("secret");
  EXPECT_FALSE(Client.Login("user", "password"));
  EXPECT_TRUE(Client.AuthToken().empty());
  EXPECT_TRUE(Client.ListDocuments().empty());
  for (const char* Bad : {"", ".", "..", "../x", "a/b", "a\\b", "C:x"})
    EXPECT_FALSE(TTabloraCloudApiClient::IsAcceptableId(Bad)) << Bad;
  EXPECT_FALSE(TTabloraCloudApiClient::IsAcceptableId(std::string("a\0b", 3)));
  const std::string Folder = TTabloraCloudApiClient::DocumentFolder();
  ASSERT_FALSE(Folder.empty());
  EXPECT_EQ(std::filesystem::status(Folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  TWorkbook Book;
  Book.GetSheet(0)->SetName("Mine");
  TTabloraSyncEngine Engine(&Book, &Client);
  Engine.Connect("tablora-test-missing-document");
  EXPECT_EQ(Book.GetSheet(0)->Name(), "Mine");
  EXPECT_EQ(Engine.LocalVersion(), 0);

  TCellPatch Patch{0, {1, 1}, TCellValue::FromNumber(3), 0};
  Engine.PushPatch(Patch);
  Engine.PushPatch(Patch);
  ASSERT_EQ(Engine.PendingPatches().size(), 2u);
  EXPECT_EQ(Engine.PendingPatches()[1].Version, 2);
  Patch.Version = 2;
  Engine.ApplyRemotePatch(Patch);
  EXPECT_FALSE(Book.GetSheet(0)->HasCell({1, 1}));
  Patch.Version = 5;
  Engine.ApplyRemotePatch(Patch);
  EXPECT_EQ(Book.GetSheet(0)->GetCell({1, 1}).Value.Number, 3.0);
  EXPECT_EQ(Engine.LocalVersion(), 5);
  Patch.SheetIndex = 9;
  Patch.Version = 6;
  Engine.ApplyRemotePatch(Patch);
  EXPECT_EQ(Engine.LocalVersion(), 6);

  // Upload and download through the folder; a refused id touches nothing.
  const std::string Id = "tablora-test-" + std::to_string(::getpid());
  Engine.Connect(Id);
  Engine.Sync();
  EXPECT_TRUE(Engine.PendingPatches().empty());
  ASSERT_TRUE(std::filesystem::exists(Folder + Id + ".tbq"));
  TWorkbook Other;
  Client.DownloadDocument(Id, Other);
  EXPECT_EQ(Other.GetSheet(0)->Name(), "Mine");
  Client.UploadDocument("../x", Other);
  EXPECT_FALSE(std::filesystem::exists(Folder + "../x.tbq"));
  std::filesystem::remove(Folder + Id + ".tbq");
}

}  // namespace
}  // namespace Tablora
