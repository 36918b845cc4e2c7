#include "core/formula/Formula.Compat.h"

#include <array>
#include <cstdint>

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

// The functions whose saved placeholders are recovered.
constexpr std::array<std::string_view, 8> RecoveredFunctions{
    "SPARKLINE(", "QUERY(", "GOOGLEFINANCE(", "IMPORTXML(", "IMPORTHTML(", "IMPORTDATA(", "IMPORTFEED(", "IMPORTRANGE("};

}  // namespace

std::string UnwrapXlUdfDummyFunction(std::string_view Formula) {
  std::string_view Work = TrimView(Formula);
  if (!Work.empty() && Work.front() == '=') Work.remove_prefix(1);
  // ASCII lower-casing keeps byte offsets aligned with Work.
  std::string Lower = AsciiLower(Work);
  std::string_view Marker = "__xludf.dummyfunction(";
  size_t At = Lower.find(Marker);
  if (At == std::string::npos) {
    Marker = "_xludf.dummyfunction(";
    At = Lower.find(Marker);
  }
  if (At == std::string::npos) return std::string(Formula);
  size_t Paren = At + Marker.size() - 1;
  if (Paren + 1 >= Work.size()) return std::string(Formula);
  size_t P = Paren + 1;
  while (P < Work.size() && static_cast<unsigned char>(Work[P]) <= 32) ++P;
  if (P >= Work.size() || Work[P] != '"') return std::string(Formula);

  // The string literal; "" is an escaped quote.
  std::string Inner;
  bool Closed = false;
  for (size_t I = P + 1; I < Work.size(); ++I) {
    if (Work[I] == '"') {
      if (I + 1 < Work.size() && Work[I + 1] == '"') {
        Inner.push_back('"');
        ++I;
        continue;
      }
      Closed = true;
      break;
    }
    Inner.push_back(Work[I]);
  }
  if (!Closed) return std::string(Formula);
  std::string_view Body = TrimView(Inner);
  if (Body.empty()) return std::string(Formula);
  for (std::string_view Name : RecoveredFunctions) {
    if (StartsWithText(Body, Name)) {
      std::string Result(1, '=');
      Result.append(Body);
      return Result;
    }
  }
  return std::string(Formula);
}

std::string OdsSeparatorsToExcel(std::string_view Formula) {
  std::string Out;
  Out.reserve(Formula.size());
  bool InString = false;
  int32_t Depth = 0;
  for (size_t I = 0; I < Formula.size(); ++I) {
    char C = Formula[I];
    if (InString) {
      Out.push_back(C);
      if (C == '"') {
        if (I + 1 < Formula.size() && Formula[I + 1] == '"')
          Out.push_back(Formula[++I]);
        else
          InString = false;
      }
      continue;
    }
    switch (C) {
      case '"': InString = true; break;
      case '{': ++Depth; break;
      case '}': if (Depth > 0) --Depth; break;
      case ';': if (Depth == 0) C = ','; break;
      default: break;
    }
    Out.push_back(C);
  }
  return Out;
}

}  // namespace Tablora
