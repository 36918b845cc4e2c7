#include "core/io/ods/IO.Ods.Common.h"

#include "core/model/Structure.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

std::string WithoutDollars(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  for (char C : S)
    if (C != '$') Out.push_back(C);
  return Out;
}

// The sheet part of one corner: before the last ".", unless there is none or
// it is the first character.
std::string CornerSheet(std::string_view S) {
  size_t Dot = S.rfind('.');
  if (Dot == std::string_view::npos || Dot == 0) return {};
  return OdsUnquoteSheetName(S.substr(0, Dot));
}

std::string CornerCell(std::string_view S) {
  size_t Dot = S.rfind('.');
  return WithoutDollars(Dot == std::string_view::npos ? S : S.substr(Dot + 1));
}

}  // namespace

std::string OdsUnquoteSheetName(std::string_view Name) {
  std::string_view S = TrimView(Name);
  if (!S.empty() && S.front() == '$') S = TrimView(S.substr(1));
  if (S.size() < 2 || S.front() != '\'' || S.back() != '\'') return std::string(S);
  std::string_view Inner = S.substr(1, S.size() - 2);
  std::string Out;
  Out.reserve(Inner.size());
  for (size_t I = 0; I < Inner.size(); ++I) {
    Out.push_back(Inner[I]);
    if (Inner[I] == '\'' && I + 1 < Inner.size() && Inner[I + 1] == '\'') ++I;
  }
  return Out;
}

std::string OdsExcelQuoteSheetName(std::string_view Name) {
  std::string Bare = OdsUnquoteSheetName(Name);
  if (Bare.empty()) return Bare;
  bool Plain = IsAsciiLetter(Bare.front()) || Bare.front() == '_';
  for (size_t I = 1; Plain && I < Bare.size(); ++I) {
    char C = Bare[I];
    Plain = IsAsciiLetter(C) || IsAsciiDigit(C) || C == '_';
  }
  if (Plain) return Bare;
  std::string Out = "'";
  for (char C : Bare) {
    Out.push_back(C);
    if (C == '\'') Out.push_back('\'');
  }
  Out.push_back('\'');
  return Out;
}

bool OdsParseSheetRangeAddress(std::string_view Address, std::string& SheetName, TCellRange& Range) {
  SheetName.clear();
  Range = TCellRange::Create(1, 1, 1, 1);
  std::string_view Text = TrimView(Address);
  if (Text.empty()) return false;
  if (Text.size() >= 2 && Text.front() == '[' && Text.back() == ']') Text = Text.substr(1, Text.size() - 2);

  std::string Start, End;
  size_t Colon = Text.find(':');
  // Sheet names hold no ":", so a second one means a list of ranges, which
  // would otherwise read as the box from the first corner to the last.
  if (Colon != std::string_view::npos && Text.find(':', Colon + 1) != std::string_view::npos) return false;
  if (Colon == std::string_view::npos) {
    SheetName = CornerSheet(Text);
    Start = End = CornerCell(Text);
  } else {
    std::string_view Left = TrimView(Text.substr(0, Colon));
    std::string_view Right = TrimView(Text.substr(Colon + 1));
    SheetName = CornerSheet(Left);
    if (SheetName.empty()) SheetName = CornerSheet(Right);
    Start = CornerCell(Left);
    End = CornerCell(Right);
  }

  if (SheetName.empty()) {
    size_t Bang = FindSheetSeparator(Text);
    if (Bang != std::string_view::npos) {
      SheetName = OdsUnquoteSheetName(Text.substr(0, Bang));
      std::string_view Rest = Text.substr(Bang + 1);
      size_t RestColon = Rest.find(':');
      Start = WithoutDollars(Rest.substr(0, RestColon));
      End = RestColon == std::string_view::npos ? Start : WithoutDollars(Rest.substr(RestColon + 1));
    }
  }

  TCellAddress First, Last;
  if (!TryReadPlainA1(Start, First) || !TryReadPlainA1(End, Last)) return false;
  Range = TCellRange::Create(First.Col, First.Row, Last.Col, Last.Row).Normalize();
  return true;
}

}  // namespace Tablora
